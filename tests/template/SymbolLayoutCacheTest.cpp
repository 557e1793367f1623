// The cache of symbol layouts: a layout found by its key, made once; a key
// for every input a layout is made from (the object's record, its text, the
// output's resolution and grid, designer or prepared page) and for none of
// the painter's placing (scale, offset); the oldest dropped past the bytes it
// may hold; a failed or empty layout never kept.

#include "template/SymbolLayoutCache.h"
#include "template/BuiltinViews.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirel::tmpl {
namespace {

struct FakeLayout {
    int value = 0;
    std::size_t heap = 0;
    std::size_t HeapBytes() const { return heap; }
};

std::shared_ptr<const FakeLayout> layoutOf(int value, std::size_t heap = 0) {
    return std::make_shared<const FakeLayout>(FakeLayout{value, heap});
}

TEST(SymbolLayoutCache, MadeOnceThenFoundAndTheOldestDroppedPastItsBytes) {
    // Room for two layouts of 1000 bytes, not three.
    const std::size_t each = 2 * 1 + sizeof(FakeLayout) + 1000;
    SymbolLayoutCache<FakeLayout> cache(2 * each + each / 2);
    int makes = 0;
    const auto get = [&](const std::string& key, int value) {
        return cache.Get(key, [&] {
            ++makes;
            return layoutOf(value, 1000);
        });
    };
    const auto a = get("a", 1);
    EXPECT_EQ(get("a", 99), a); // the same layout, not made again
    EXPECT_EQ(get("b", 2)->value, 2);
    EXPECT_EQ(makes, 2);
    EXPECT_EQ(cache.Hits(), 1u);
    EXPECT_EQ(cache.Made(), 2u);
    get("c", 3); // "a" goes
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(get("b", 99)->value, 2);
    EXPECT_EQ(get("a", 4)->value, 4);
    EXPECT_EQ(makes, 4);
    // A layout held by a painter stays whole when the cache drops it.
    EXPECT_EQ(a->value, 1);
    // One layout larger than the whole cache is still kept, alone.
    EXPECT_EQ(cache.Get("huge", [] { return layoutOf(5, 10 * each); })->value, 5);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(cache.Get("huge", [] { return layoutOf(6); })->value, 5);
}

TEST(SymbolLayoutCache, AFailedOrEmptyLayoutIsNeverKept) {
    SymbolLayoutCache<FakeLayout> cache(1 << 20);
    int makes = 0;
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(cache.Get("refused",
                               [&]() -> std::shared_ptr<const FakeLayout> {
                                   ++makes;
                                   throw std::runtime_error("Code too large for barcode");
                               }),
                     std::runtime_error);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(cache.Get("empty",
                            [&]() -> std::shared_ptr<const FakeLayout> {
                                ++makes;
                                return nullptr;
                            }),
                  nullptr);
    EXPECT_EQ(makes, 4);
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(SymbolLayoutCache, EveryInputOfALayoutIsInItsKeyAndThePaintersPlacingIsNot) {
    const auto base = [] {
        auto view = std::make_unique<TfrMemoView>();
        view->Name = "Code";
        view->Left = 10;
        view->Top = 20;
        view->Width = 100;
        view->Height = 40;
        view->Memo = {"K-1"};
        return view;
    };
    PaintContext context;
    context.designMode = false;
    context.dotsPerInch = 300;
    const auto original = base();
    const std::string key = symbolLayoutKey(*original, context, "K-1");
    struct Case {
        const char* what;
        std::function<void(TfrView&, PaintContext&, std::string&)> change;
        bool sameKey;
    };
    const Case kCases[] = {
        {"text", [](TfrView&, PaintContext&, std::string& t) { t = "K-2"; }, false},
        {"text longer", [](TfrView&, PaintContext&, std::string& t) { t += '\0'; }, false},
        {"first line", [](TfrView& v, PaintContext&, std::string&) { v.Memo = {"K-2"}; }, false},
        {"left", [](TfrView& v, PaintContext&, std::string&) { v.Left += 1; }, false},
        {"top", [](TfrView& v, PaintContext&, std::string&) { v.Top += 1; }, false},
        {"width", [](TfrView& v, PaintContext&, std::string&) { v.Width += 1; }, false},
        {"height", [](TfrView& v, PaintContext&, std::string&) { v.Height += 1; }, false},
        {"fill", [](TfrView& v, PaintContext&, std::string&) { v.FillColor = 0xFFFFFF; }, false},
        {"resolution", [](TfrView&, PaintContext& c, std::string&) { c.dotsPerInch = 203; }, false},
        {"plain PDF", [](TfrView&, PaintContext& c, std::string&) { c.plainPdf = true; }, false},
        {"designer", [](TfrView&, PaintContext& c, std::string&) { c.designMode = true; }, false},
        // A layout lies in dots from the paper's corner; the painter places it.
        {"device scale", [](TfrView&, PaintContext& c, std::string&) { c.scaleX = c.scaleY = 300 / 91.44; }, true},
        {"calibration and a label's shift",
         [](TfrView&, PaintContext& c, std::string&) {
             c.offsetX = 12.5;
             c.offsetY = -3;
         },
         true},
    };
    for (const Case& c : kCases) {
        const auto view = base();
        PaintContext changed = context;
        std::string text = "K-1";
        c.change(*view, changed, text);
        EXPECT_EQ(symbolLayoutKey(*view, changed, text) == key, c.sameKey) << c.what;
    }
}

} // namespace
} // namespace mirel::tmpl
