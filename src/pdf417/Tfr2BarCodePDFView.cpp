#include "pdf417/Tfr2BarCodePDFView.h"

#include "core/Encoding.h"
#include "core/Numbers.h"
#include "pdf417/E2DBarcodeError.h"
#include "pdf417/ReedSolomon.h"
#include "template/AddinRegistry.h"
#include "template/PropertyText.h"
#include "template/ViewPainting.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

// The PDF417 object's tool-button picture is compiled into this static library, and
// a program links it in only when something asks for it by name.
static void initPdf417Icons() { Q_INIT_RESOURCE(pdf417_icons); }

namespace mirel::pdf417 {

Tfr2BarCodePDFView::Tfr2BarCodePDFView() { Memo = {"ABCDEFGH"}; }

Tfr2BarCodePDFView::~Tfr2BarCodePDFView() = default;

void Tfr2BarCodePDFView::ReadRecord(tmpl::RecordReader& in) {
    TfrView::ReadRecord(in);
    CalcCheckSum = in.ReadByte() != 0;
    ShowText = in.ReadByte() != 0;
    ReservedByte = in.ReadByte();
    BarTypeField = in.ReadInt();
    ReservedValue = in.ReadInt();
    Zoom = in.ReadDouble();
    Rotation = in.ReadDouble();
}

void Tfr2BarCodePDFView::WriteRecord(tmpl::RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteByte(CalcCheckSum ? 1 : 0);
    out.WriteByte(ShowText ? 1 : 0);
    out.WriteByte(ReservedByte);
    out.WriteInt(BarTypeField);
    out.WriteInt(ReservedValue);
    out.WriteDouble(Zoom);
    out.WriteDouble(Rotation);
}

std::optional<AnsiString> Tfr2BarCodePDFView::SymbolText(const tmpl::PaintContext& context) const {
    if (Memo.size() == 1 && Memo.front().empty())
        return std::nullopt;
    const AnsiString text = Memo.empty() ? AnsiString() : Memo.front();
    // The designer shows what the job prints for an expression when it can
    // tell; otherwise the expression as typed.
    if (context.designMode && context.expressionText && !text.empty() && text.front() == '[')
        if (std::optional<AnsiString> value = context.expressionText(*this, text))
            return value;
    return text;
}

tmpl::SymbolLayoutCache<Tfr2BarCodePDFView::Layout>& Tfr2BarCodePDFView::Layouts() {
    static tmpl::SymbolLayoutCache<Layout> layouts(tmpl::kSymbolLayoutBytes);
    return layouts;
}

std::size_t Tfr2BarCodePDFView::LayoutsMade() { return Layouts().Made(); }
std::size_t Tfr2BarCodePDFView::LayoutsShared() { return Layouts().Hits(); }

std::shared_ptr<const Tfr2BarCodePDFView::Layout> Tfr2BarCodePDFView::LayOut(const tmpl::PaintContext& context,
                                                                             const AnsiString& text) {
    if (Width <= 0 || Height <= 0)
        return nullptr;
    return Layouts().Get(tmpl::symbolLayoutKey(*this, context, text), [&] { return MakeLayout(context, text); });
}

std::shared_ptr<const Tfr2BarCodePDFView::Layout> Tfr2BarCodePDFView::MakeLayout(const tmpl::PaintContext& context,
                                                                                 const AnsiString& text) const {
    const int angle = Rotation == 0.0 ? 0 : Rotation == 90.0 ? 90 : Rotation == 180.0 ? 180 : 270;
    const bool turned = angle == 90 || angle == 270;
    auto made = std::make_shared<Layout>();
    Layout& layout = *made;
    layout.angle = angle;
    layout.dotsPerUnit = tmpl::dotsPerUnit(context);
    const double dpu = layout.dotsPerUnit;
    const bool dots = dpu > 0;
    // The frame in the units the symbol is laid out in: dots from the paper's
    // corner, or page units.
    if (dots)
        layout.frame = QRectF(QPointF(tmpl::toDots(Left, dpu), tmpl::toDots(Top, dpu)),
                              QPointF(tmpl::toDots(Left + Width, dpu), tmpl::toDots(Top + Height, dpu)));
    else
        layout.frame = QRectF(Left, Top, Width, Height);
    const double unitsPerPageUnit = dots ? dpu : 1.0;

    // The codewords of the text, then the columns for the frame's shape.
    Pdf417Symbol symbol;
    symbol.SetCode(text);
    symbol.EncodeCode();
    const int count = symbol.CodewordCount();
    const int ecc = eccCodewordCount(effectiveEccLevel(symbol.ECCLevel(), count));
    const double zoom = Zoom > 0 ? Zoom : 1.0;
    const double along = turned ? layout.frame.height() : layout.frame.width();
    const double across = turned ? layout.frame.width() : layout.frame.height();
    const std::optional<Pdf417Fit> fit =
        fitPdf417(count, ecc, along, across, kDefaultModuleUnits * zoom * unitsPerPageUnit, dots);
    if (!fit)
        throw E2DBarcodeError("Code too large for barcode");
    layout.fit = *fit;

    // The symbol in the middle of the frame (on whole dots), turned about it.
    const double w = turned ? fit->height() : fit->width();
    const double h = turned ? fit->width() : fit->height();
    double x = layout.frame.left() + (layout.frame.width() - w) / 2;
    double y = layout.frame.top() + (layout.frame.height() - h) / 2;
    if (dots) {
        x = std::floor(x);
        y = std::floor(y);
    }
    layout.symbol = QRectF(x, y, w, h);
    const double quiet = kQuietZoneModules * fit->module;
    tmpl::SymbolPlacement& placement = layout.placement;
    placement.symbol = QRectF(x / unitsPerPageUnit, y / unitsPerPageUnit, w / unitsPerPageUnit, h / unitsPerPageUnit);
    placement.clearArea = placement.symbol.adjusted(-quiet / unitsPerPageUnit, -quiet / unitsPerPageUnit,
                                                    quiet / unitsPerPageUnit, quiet / unitsPerPageUnit);
    placement.along = turned ? Qt::Vertical : Qt::Horizontal;
    placement.module = fit->module / unitsPerPageUnit;
    placement.minimum = tmpl::minimumModule(context.dotsPerInch);
    placement.length = along / unitsPerPageUnit;
    placement.neededAtMinimum = placement.length;
    if (placement.TooSmall()) {
        // The frame, grown in its own shape, that would hold the symbol at
        // the smallest module.
        const double m = placement.minimum * unitsPerPageUnit;
        double grow = 0;
        for (int columns = 1; columns <= kMaxColumns; ++columns) {
            const SymbolDimensions size = symbolSize(columns, 0, ecc, count);
            if (size.columns * size.rows < count + ecc)
                continue;
            const double k = std::max((17.0 * size.columns + 69 + 2 * kQuietZoneModules) * m / along,
                                      (size.rows * kMinRowHeightModules + 2.0 * kQuietZoneModules) * m / across);
            grow = grow == 0 ? k : std::min(grow, k);
        }
        placement.neededAtMinimum = along * grow / unitsPerPageUnit;
    }
    if (fit->module > 0) {
        // The symbol with its error correction at the fit's columns.
        symbol.SetNumColumns(fit->columns);
        symbol.CompleteSymbol();
        layout.rows.resize(static_cast<std::size_t>(fit->rows));
        for (int row = 0; row < fit->rows; ++row)
            symbol.RowModules(row, false, layout.rows[static_cast<std::size_t>(row)]);
    }
    return made;
}

std::optional<tmpl::SymbolPlacement> Tfr2BarCodePDFView::PlaceSymbol(const tmpl::PaintContext& context) {
    const std::optional<AnsiString> text = SymbolText(context);
    if (!text)
        return std::nullopt;
    // A frame without area holds no symbol.
    return tmpl::placementIn(QRectF(Left, Top, Width, Height), context.dotsPerInch,
                             [&] { return LayOut(context, *text); });
}

void Tfr2BarCodePDFView::Paint(QPainter& painter, const tmpl::PaintContext& context) {
    const std::optional<AnsiString> text = SymbolText(context);
    if (!text)
        return;
    std::shared_ptr<const Layout> layout;
    try {
        layout = LayOut(context, *text);
    } catch (const std::exception& e) {
        if (context.designMode || !context.objectFailed)
            throw;
        context.objectFailed(*this, e.what());
        return;
    }
    PaintBackground(painter, context);
    if (!layout) {
        PaintFrame(painter, context);
        return;
    }
    // The object is white behind its symbol, so the quiet zones are.
    painter.fillRect(tmpl::deviceRect(*this, context), Qt::white);
    if (layout->fit.module > 0)
        PaintModules(painter, context, *layout);
    PaintFrame(painter, context);
}

void Tfr2BarCodePDFView::PaintModules(QPainter& painter, const tmpl::PaintContext& context,
                                      const Layout& layout) const {
    // Layout units (dots or page units) to the painter's coordinates.
    const double perUnit = layout.dotsPerUnit > 0 ? 1.0 / layout.dotsPerUnit : 1.0;
    const double sx = context.scaleX * perUnit;
    const double sy = context.scaleY * perUnit;
    const Pdf417Fit& fit = layout.fit;
    const QRectF& s = layout.symbol;
    const double w = fit.width();
    const double h = fit.height();
    // The symbol is drawn in modules along the row and in rows down it, turned
    // counter-clockwise like the linear symbols and placed by the painter:
    // module and row height live in the painter's transform, so a vector file
    // holds each bar as small whole numbers ("8 12 16 1 re").
    const QTransform place = tmpl::symbolTurn(layout.angle, s, w, h);
    static thread_local std::vector<QRectF> bars;
    bars.clear();
    // On a vector output made for a printer's dots the edges move a hair
    // inward (see tmpl::barInsetDots). The symbol is then drawn in steps of
    // that hair, so that each bar is still a few whole numbers (module and
    // row height are whole dots there); otherwise in modules and rows.
    const double inset = layout.dotsPerUnit > 0 ? tmpl::barInsetDots(painter, context) : 0;
    const double stepU = inset > 0 ? fit.module / inset : 1.0;
    const double stepV = inset > 0 ? fit.rowHeight / inset : 1.0;
    const double edge = inset > 0 ? 1.0 : 0.0;
    for (int row = 0; row < static_cast<int>(layout.rows.size()); ++row) {
        const ModuleRow& modules = layout.rows[static_cast<std::size_t>(row)];
        for (int m = 0; m < modules.size();) {
            if (!modules.bar(m)) {
                ++m;
                continue;
            }
            int end = m + 1;
            while (end < modules.size() && modules.bar(end))
                ++end;
            bars.push_back(QRectF(m * stepU, row * stepV, (end - m) * stepU, stepV).adjusted(edge, edge, -edge, -edge));
            m = end;
        }
    }
    tmpl::PainterStateKeeper keeper(painter);
    const QTransform unit =
        inset > 0 ? QTransform::fromScale(inset, inset) : QTransform::fromScale(fit.module, fit.rowHeight);
    painter.setTransform(unit * place * QTransform::fromScale(sx, sy) *
                             QTransform::fromTranslate(context.offsetX, context.offsetY),
                         true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(bars.data(), static_cast<int>(bars.size()));
}

void Tfr2BarCodePDFView::EmitPrepared(tmpl::PrepareContext& context, tmpl::RecordWriter& out) {
    EmitSymbolPrepared(context, out, SymbolLine::Expression);
}

void Tfr2BarCodePDFView::ListProperties(std::vector<tmpl::PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    tmpl::addSymbolObjectProperties<&Tfr2BarCodePDFView::ReservedByte, &Tfr2BarCodePDFView::BarTypeField>(
        entries, "reservedByte", "barTypeField");
}

void Tfr2BarCodePDFView::FillPopupMenu(tmpl::PopupMenu& menu) { (void)menu; }

bool Tfr2BarCodePDFView::OpenEditor(tmpl::DesignerContext& context) {
    return tmpl::addinRegistry().Edit(*this, context);
}

void registerPdf417Objects() {
    initPdf417Icons();
    tmpl::addinRegistry().Register(tmpl::AddinClass{
        .className = "Tfr2BarCodePDFView",
        .create = [] { return std::make_unique<Tfr2BarCodePDFView>(); },
        .icon = QStringLiteral(":/pdf417/icons/pdf417.svg"),
        .hint = QStringLiteral("插入 PDF417 二维码对象"),
        .defaultSize = QSize(273, 81), // the sample symbol's image at one pixel per unit
    });
}

} // namespace mirel::pdf417
