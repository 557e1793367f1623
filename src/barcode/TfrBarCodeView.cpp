#include "barcode/TfrBarCodeView.h"

#include "barcode/BarcodePicture.h"
#include "barcode/Encoders.h"
#include "core/Encoding.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "template/AddinRegistry.h"
#include "template/PropertyText.h"
#include "template/ViewPainting.h"

#include <QPainter>
#include <algorithm>

// The barcode object's tool-button picture is compiled into this static library, and
// a program links it in only when something asks for it by name.
static void initBarcodeIcons() { Q_INIT_RESOURCE(barcode_icons); }

namespace mirel::barcode {

namespace {

constexpr char kSample[] = "12345678";

// The generator's colour (0x00BBGGRR) for a stored fill colour, system colours
// in their usual look.
TColor spaceColor(std::uint32_t fill) {
    if (fill == tmpl::kNoColor)
        return kWhite;
    const QColor c = tmpl::toQColor(fill);
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

bool isNumericOnly(std::uint8_t type) {
    return isKnownType(static_cast<TfrBarcodeType>(type)) && typeInfo(static_cast<TfrBarcodeType>(type)).numericOnly;
}

// A retail symbol whose text gives a wrong check digit, leaves it out or has
// more digits than the symbol: the symbol prints, but no reader decodes it (or
// it carries another number than the label's).
void refuseWrongDigits(tmpl::SymbolPlacement& placement, TfrBarcodeType type, std::string_view digits, bool checksum) {
    const std::optional<CheckDigitFault> fault = checkDigitFault(type, digits, checksum);
    if (!fault)
        return;
    const std::string name(typeInfo(type).name);
    using Kind = CheckDigitFault::Kind;
    if (fault->kind == Kind::TooManyDigits) {
        placement.refused = QString::fromStdString(name + " holds " + std::to_string(fault->symbolDigits) +
                                                   " digits, the text has " + std::to_string(fault->textDigits));
        return;
    }
    std::string message = "wrong check digit: should be " + std::to_string(fault->expected);
    if (fault->kind == Kind::MissingDigit)
        message += " (the check digit is missing: " + name + " has " + std::to_string(fault->symbolDigits) +
                   " digits, the text " + std::to_string(fault->textDigits) + ")";
    else if (fault->textDigits < fault->symbolDigits)
        message += " (" + name + " has " + std::to_string(fault->symbolDigits) + " digits, the text " +
                   std::to_string(fault->textDigits) + ", padded with zeros in front)";
    placement.refused = QString::fromStdString(message);
    placement.checkDigit.expected = fault->expected;
    placement.checkDigit.textDigits = static_cast<int>(fault->textDigits);
    placement.checkDigit.symbolDigits = static_cast<int>(fault->symbolDigits);
    placement.checkDigit.symbology = QString::fromStdString(name);
}

// The bars of a picture laid out in whole dots along its direction: dots from
// the paper's edge, the symbol starting at `origin` and `length` dots long.
tmpl::ElementLine barLine(const BarcodePicture& picture, bool horizontal, double origin, double length, int modul,
                          double dpi, double inset) {
    tmpl::ElementLine line;
    line.module = modul;
    line.gridDpi = dpi;
    line.inset = inset;
    const double logical = horizontal ? picture.logicalSize().width() : picture.logicalSize().height();
    if (logical <= 0)
        return line;
    const double scale = length / logical;
    for (const QRect& r : picture.barRects()) {
        const double begin = origin + (horizontal ? r.left() : r.top()) * scale;
        const double end = begin + (horizontal ? r.width() : r.height()) * scale;
        line.bars.emplace_back(begin, end);
    }
    // Bars split along their height (a guard bar below the text) are one bar
    // along the symbol.
    std::sort(line.bars.begin(), line.bars.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& bar : line.bars) {
        if (!merged.empty() && bar.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, bar.second);
        else
            merged.push_back(bar);
    }
    line.bars = std::move(merged);
    return line;
}

} // namespace

bool readsAsDecimalNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponent = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    return i == text.size();
}

TfrBarCodeView::TfrBarCodeView() { Memo = {kSample}; }

void TfrBarCodeView::ReadRecord(tmpl::RecordReader& in) {
    TfrView::ReadRecord(in);
    CalcCheckSum = in.ReadByte() != 0;
    ShowText = in.ReadByte() != 0;
    ReservedFlag = in.ReadByte();
    BarType = in.ReadByte();
    ReservedValue = in.ReadInt();
    Zoom = in.ReadDouble();
    Rotation = in.ReadDouble();
}

void TfrBarCodeView::WriteRecord(tmpl::RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteByte(CalcCheckSum ? 1 : 0);
    out.WriteByte(ShowText ? 1 : 0);
    out.WriteByte(ReservedFlag);
    out.WriteByte(BarType);
    out.WriteInt(ReservedValue);
    out.WriteDouble(Zoom);
    out.WriteDouble(Rotation);
}

std::optional<AnsiString> TfrBarCodeView::SymbolText(bool designMode) const {
    // The designer shows a sample for an expression. A prepared page holds the
    // evaluated text, which is printed as it is, even when it begins with "[";
    // the sample never prints on a label.
    if (Memo.empty())
        return designMode ? std::optional<AnsiString>(kSample) : std::nullopt;
    if (designMode && !Memo.front().empty() && Memo.front().front() == '[')
        return AnsiString(kSample);
    const AnsiString& text = Memo.front();
    if (isNumericOnly(BarType) && !readsAsDecimalNumber(text))
        return designMode ? std::optional<AnsiString>(kSample) : std::nullopt;
    return text;
}

std::optional<AnsiString> TfrBarCodeView::SymbolText(const tmpl::PaintContext& context) const {
    // In the designer an expression shows what the job will print there, when
    // the designer can tell.
    if (context.designMode && context.expressionText && !Memo.empty() && !Memo.front().empty() &&
        Memo.front().front() == '[')
        if (std::optional<AnsiString> text = context.expressionText(*this, Memo.front())) {
            if (!isNumericOnly(BarType) || readsAsDecimalNumber(*text))
                return text;
            return AnsiString(kSample);
        }
    return SymbolText(context.designMode);
}

std::string TfrBarCodeView::NoTextReason() const {
    if (Memo.empty())
        return "no text to print";
    return "\"" + core::toUtf8(Memo.front()) + "\" is not a number, which " +
           std::string(typeInfo(static_cast<TfrBarcodeType>(BarType)).name) + " needs; nothing printed";
}

std::size_t TfrBarCodeView::Layout::HeapBytes() const {
    std::size_t bytes = tmpl::heapBytes(placement);
    if (picture.picture) {
        const BarcodePicture& p = *picture.picture;
        bytes += (p.barRects().capacity() + p.spaceRects().capacity()) * sizeof(QRect);
        for (const BarcodeTextItem& item : p.textItems())
            bytes += sizeof(item) + sizeof(QChar) * std::size_t(item.text.capacity());
    }
    return bytes;
}

tmpl::SymbolLayoutCache<TfrBarCodeView::Layout>& TfrBarCodeView::Layouts() {
    static tmpl::SymbolLayoutCache<Layout> layouts(tmpl::kSymbolLayoutBytes);
    return layouts;
}

std::size_t TfrBarCodeView::LayoutsMade() { return Layouts().Made(); }
std::size_t TfrBarCodeView::LayoutsShared() { return Layouts().Hits(); }

std::shared_ptr<const TfrBarCodeView::Layout> TfrBarCodeView::LayOut(const tmpl::PaintContext& context,
                                                                     const AnsiString& text) {
    return Layouts().Get(tmpl::symbolLayoutKey(*this, context, text), [&] { return MakeLayout(context, text); });
}

std::shared_ptr<const TfrBarCodeView::Layout> TfrBarCodeView::MakeLayout(const tmpl::PaintContext& context,
                                                                         const AnsiString& text) {
    m_barcode.SetRatio(2.0);
    m_barcode.SetModul(1);
    m_barcode.SetChecksum(CalcCheckSum);
    m_barcode.SetColor(spaceColor(FillColor));
    m_barcode.SetTyp(static_cast<TfrBarcodeType>(BarType));
    m_barcode.SetText(text);
    auto made = std::make_shared<Layout>();
    Layout& layout = *made;
    layout.dotsPerUnit = tmpl::dotsPerUnit(context);
    const bool dots = layout.dotsPerUnit > 0;
    const int modul = dots ? tmpl::moduleDots(Zoom, context.dotsPerInch) : 1;
    layout.picture = makeBarcodePicture(m_barcode, QSize(Width, Height), Rotation, ShowText, Zoom, modul);
    if (!layout.picture.picture)
        return nullptr;

    // Where the symbol lies, page units. In whole dots it starts at the
    // frame's near edge on the dot grid and is as long as its dots; across it
    // spans the frame's edges on the grid.
    const QSize frame = layout.picture.frameSize;
    const double angle = m_barcode.Angle();
    const bool horizontal = angle == 0 || angle == 180;
    tmpl::SymbolPlacement& placement = layout.placement;
    if (dots) {
        const double dpu = layout.dotsPerUnit;
        const long long x0 = tmpl::toDots(Left, dpu);
        const long long y0 = tmpl::toDots(Top, dpu);
        const long long x1 = horizontal ? x0 + layout.picture.width : tmpl::toDots(Left + frame.width(), dpu);
        const long long y1 = horizontal ? tmpl::toDots(Top + frame.height(), dpu) : y0 + layout.picture.width;
        layout.dots = QRectF(QPointF(x0, y0), QPointF(x1, y1));
        placement.symbol = QRectF(x0 / dpu, y0 / dpu, (x1 - x0) / dpu, (y1 - y0) / dpu);
        placement.module = modul / dpu;
        placement.elements = barLine(*layout.picture.picture, horizontal, horizontal ? x0 : y0,
                                     horizontal ? layout.dots.width() : layout.dots.height(), modul,
                                     context.dotsPerInch, context.plainPdf ? tmpl::kPlainPdfInsetDots : 0.0);
    } else {
        placement.symbol = QRectF(Left, Top, frame.width(), frame.height());
        placement.module = layout.picture.modules > 0
                               ? (horizontal ? frame.width() : frame.height()) / double(layout.picture.modules)
                               : Zoom;
    }
    // The quiet zones lie before the first element and after the last: the
    // first element is at the left at 0 degrees, at the right at 180, at the
    // bottom at 90 and at the top at 270.
    const QuietZones quiet = quietZones(static_cast<TfrBarcodeType>(BarType), placement.module);
    const QRectF& r = placement.symbol;
    if (angle == 0)
        placement.clearArea = r.adjusted(-quiet.before, 0, quiet.after, 0);
    else if (angle == 180)
        placement.clearArea = r.adjusted(-quiet.after, 0, quiet.before, 0);
    else if (angle == 90)
        placement.clearArea = r.adjusted(0, -quiet.after, 0, quiet.before);
    else
        placement.clearArea = r.adjusted(0, -quiet.before, 0, quiet.after);
    placement.along = horizontal ? Qt::Horizontal : Qt::Vertical;
    placement.minimum = tmpl::minimumModule(context.dotsPerInch);
    placement.length = horizontal ? placement.clearArea.width() : placement.clearArea.height();
    placement.neededAtMinimum = placement.length * placement.minimum / placement.module;
    return made;
}

std::optional<tmpl::SymbolPlacement> TfrBarCodeView::PlaceSymbol(const tmpl::PaintContext& context) {
    if (Width < 0 || Height < 0 || (Memo.size() == 1 && Memo.front().empty()))
        return std::nullopt;
    const std::optional<AnsiString> text = SymbolText(context);
    tmpl::SymbolPlacement failed;
    failed.symbol = QRectF(Left, Top, Width, Height);
    failed.clearArea = failed.symbol;
    if (!text) {
        failed.refused = QString::fromStdString(NoTextReason());
        return failed;
    }
    if (core::trimBlanks(*text) == "0")
        return std::nullopt;
    try {
        const std::shared_ptr<const Layout> layout = LayOut(context, *text);
        if (!layout)
            return std::nullopt;
        tmpl::SymbolPlacement placement = layout->placement;
        refuseWrongDigits(placement, static_cast<TfrBarcodeType>(BarType), core::trimBlanks(*text), CalcCheckSum);
        return placement;
    } catch (const std::exception& e) {
        failed.refused = QString::fromUtf8(e.what());
        return failed;
    }
}

void TfrBarCodeView::Paint(QPainter& painter, const tmpl::PaintContext& context) {
    if (Width < 0 || Height < 0)
        return;
    if (Memo.size() == 1 && Memo.front().empty())
        return;
    const auto failed = [&](const std::string& message) {
        if (context.objectFailed)
            context.objectFailed(*this, message);
    };
    const std::optional<AnsiString> text = SymbolText(context);
    if (!text) {
        failed(NoTextReason());
        return;
    }
    // "0" marks a label whose text could not be evaluated: no symbol at all, for
    // every symbology (a numeric one would otherwise pad it into a code).
    if (core::trimBlanks(*text) == "0")
        return;

    std::shared_ptr<const Layout> layout;
    try {
        layout = LayOut(context, *text);
    } catch (const std::exception& e) {
        // On a prepared page the job learns which object failed and the other
        // objects of the page still print.
        if (context.designMode || !context.objectFailed)
            throw;
        failed(e.what());
        return;
    }
    if (!layout)
        return;
    Width = layout->picture.frameSize.width();
    Height = layout->picture.frameSize.height();
    PaintBackground(painter, context);
    QRectF frame = tmpl::deviceRect(*this, context);
    if (layout->dotsPerUnit > 0) {
        // Whole dots from the paper's corner.
        const double x = context.scaleX / layout->dotsPerUnit;
        const double y = context.scaleY / layout->dotsPerUnit;
        const QRectF& d = layout->dots;
        frame = QRectF(context.offsetX + d.left() * x, context.offsetY + d.top() * y, d.width() * x, d.height() * y);
    }
    layout->picture.picture->play(painter, frame, layout->dotsPerUnit > 0 ? tmpl::barInsetDots(painter, context) : 0);
    PaintFrame(painter, context);
}

void TfrBarCodeView::EmitPrepared(tmpl::PrepareContext& context, tmpl::RecordWriter& out) {
    EmitSymbolPrepared(context, out, SymbolLine::Expression);
}

void TfrBarCodeView::ListProperties(std::vector<tmpl::PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    tmpl::addSymbolObjectProperties<&TfrBarCodeView::ReservedFlag, &TfrBarCodeView::BarType>(entries, "reservedFlag",
                                                                                             "barType");
}

void TfrBarCodeView::FillPopupMenu(tmpl::PopupMenu& menu) { (void)menu; }

bool TfrBarCodeView::OpenEditor(tmpl::DesignerContext& context) { return tmpl::addinRegistry().Edit(*this, context); }

void registerBarcodeObjects() {
    initBarcodeIcons();
    tmpl::addinRegistry().Register(tmpl::AddinClass{
        .className = "TfrBarCodeView",
        .create = [] { return std::make_unique<TfrBarCodeView>(); },
        .icon = QStringLiteral(":/barcode/icons/barcode.svg"),
        .hint = QStringLiteral("插入一维条形码对象"),
        .defaultSize = QSize(142, 54), // the sample symbol at zoom 1, 15 mm high
    });
}

} // namespace mirel::barcode
