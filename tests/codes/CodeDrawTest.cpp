#include "codes/CodeDraw.h"

#include "codes/Cipher.h"

#include <gtest/gtest.h>

#include <set>

using mirel::codes::blockSeed;
using mirel::codes::CodeDraw;
using mirel::codes::DrawnCode;
using mirel::codes::Encipher;
using mirel::codes::kCodeKey;

namespace {

// Block 0 is the seed itself; later blocks append the block number in base 36
// with the cipher's own digits 0-9, A-Z.
struct BlockSeedCase {
    const char* seed;
    std::int64_t block;
    const char* extended;
};
constexpr BlockSeedCase kBlockSeedCases[] = {
    {"abcd", 0, "abcd"},    {"abcd", 1, "abcd1"},     {"abcd", 35, "abcdZ"},
    {"abcd", 36, "abcd10"}, {"abcd", 1295, "abcdZZ"}, {"", 10, "A"},
};

TEST(CodeDraw, BlockSeeds) {
    for (const auto& c : kBlockSeedCases)
        EXPECT_EQ(blockSeed(c.seed, c.block), c.extended) << c.seed << " block " << c.block;
}

// A run three times as long as one seed's codes: no code repeats, blocks are
// used up one after the other, every code is its block seed enciphered with its
// start, and the first block's codes have the plain form (2 + 2 per seed byte).
TEST(CodeDraw, ALongRunNeverRepeatsAndStaysVerifiable) {
    CodeDraw draw("abcd");
    std::set<std::string> seen;
    for (int i = 0; i < 3 * 1024; ++i) {
        const DrawnCode drawn = draw.next();
        ASSERT_TRUE(seen.insert(drawn.code).second) << "repeated " << drawn.code << " at " << i;
        ASSERT_EQ(drawn.block, i / 1024);
        ASSERT_EQ(drawn.code, Encipher(blockSeed("abcd", drawn.block), kCodeKey, drawn.start));
        if (drawn.block == 0) {
            ASSERT_EQ(drawn.code.size(), 10u);
        }
    }
    EXPECT_EQ(draw.blocks(), (std::vector<std::int64_t>{0, 1, 2}));
}

// Starts issued by earlier runs are not drawn again: a full block is passed
// over, a partly used one offers only its free starts.
TEST(CodeDraw, StartsIssuedBeforeAreLeftOut) {
    std::vector<int> takenOfBlock1;
    for (int s = 0; s < 1000; ++s)
        takenOfBlock1.push_back(s);
    std::vector<std::int64_t> asked;
    CodeDraw draw("abcd", {{0, 1024}, {1, 1000}}, [&](std::int64_t block) {
        asked.push_back(block);
        return block == 1 ? takenOfBlock1 : std::vector<int>{};
    });
    std::set<int> starts;
    for (int i = 0; i < 24; ++i) {
        const DrawnCode drawn = draw.next();
        EXPECT_EQ(drawn.block, 1);
        EXPECT_GE(drawn.start, 1000);
        starts.insert(drawn.start);
    }
    EXPECT_EQ(starts.size(), 24u);
    EXPECT_EQ(draw.next().block, 2);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{1})); // an unused block needs no look-up
}

} // namespace
