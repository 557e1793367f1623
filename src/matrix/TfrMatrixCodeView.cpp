/*
 * Stores, paints and describes a QR Code or Data Matrix object on a template page. Paint and
 * PlaceSymbol both start from the first text line (in the designer, the value of its expression
 * when that can be told) and turn it into symbol data: the line as UTF-8, or a Digital Link URI
 * with the line as the serial. That data is encoded to modules and fitted into the frame, on whole
 * dots when the output's resolution is known, as a layout kept in a cache shared by the whole
 * class. The record tail is read and written in one fixed order. The property table gives each
 * field its text, JSON and XML forms, with setters that refuse bad values.
 */
#include "matrix/TfrMatrixCodeView.h"

#include "core/Encoding.h"
#include "matrix/Gs1.h"
#include "matrix/MatrixDrawing.h"
#include "template/AddinRegistry.h"
#include "template/PropertyText.h"
#include "template/RecordStream.h"
#include "template/ViewPainting.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

// The object's tool-button picture is compiled into this static library, and a
// program links it in only when something asks for it by name.
static void initMatrixIcons() { Q_INIT_RESOURCE(matrix_icons); }

namespace mirel::matrix {
namespace {

// The encoder and digitalLinkUri take UTF-8, while the object's fields hold code-page text.
std::string utf8Of(const AnsiString& text) { return core::toUnicode(text).toStdString(); }

// A rotation other than exactly 90, 180 or 270 counts as 0, so a record holding 45 is drawn
// unturned; setRotation accepts only these four values and 0.
int rightAngle(double rotation) {
    return rotation == 90.0 ? 90 : rotation == 180.0 ? 180 : rotation == 270.0 ? 270 : 0;
}

} // namespace

// A new object holds a sample text, so it shows a symbol as soon as it is placed.
TfrMatrixCodeView::TfrMatrixCodeView() { Memo = {"ABC123"}; }

TfrMatrixCodeView::~TfrMatrixCodeView() = default;

// Reads the tail in the order WriteRecord writes it. A symbology byte of 4 or more falls back to
// QR Code, and an Ecc byte above H falls back to M, so an unexpected byte still loads.
void TfrMatrixCodeView::ReadRecord(tmpl::RecordReader& in) {
    TfrView::ReadRecord(in);
    FormatVersion = in.ReadByte();
    const std::uint8_t symbology = in.ReadByte();
    Symbology = symbology < kMatrixTypeCount ? static_cast<MatrixType>(symbology) : MatrixType::QrCode;
    const std::uint8_t ecc = in.ReadByte();
    Ecc = ecc <= static_cast<std::uint8_t>(QrEcc::H) ? static_cast<QrEcc>(ecc) : QrEcc::M;
    DigitalLink = in.ReadByte() != 0;
    // Size is not range-checked here; encodeMatrix receives it as read.
    Size = in.ReadInt();
    Zoom = in.ReadDouble();
    Rotation = in.ReadDouble();
    Resolver = in.ReadCountedString();
    Gtin = in.ReadCountedString();
}

// Must stay field for field in step with ReadRecord, or every field after a mismatch is read from
// the wrong place.
void TfrMatrixCodeView::WriteRecord(tmpl::RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteByte(FormatVersion);
    out.WriteByte(static_cast<std::uint8_t>(Symbology));
    out.WriteByte(static_cast<std::uint8_t>(Ecc));
    out.WriteByte(DigitalLink ? 1 : 0);
    out.WriteInt(Size);
    out.WriteDouble(Zoom);
    out.WriteDouble(Rotation);
    out.WriteCountedString(Resolver);
    out.WriteCountedString(Gtin);
}

// With DigitalLink on, the line becomes the serial of a URI built from Resolver and Gtin, and a
// bad part throws out of here and then out of LayOut.
std::string TfrMatrixCodeView::SymbolData(const AnsiString& line) const {
    if (!DigitalLink)
        return utf8Of(line);
    return digitalLinkUri(utf8Of(Resolver), utf8Of(Gtin), utf8Of(line));
}

// No lines, or one empty line, give nothing, so Paint draws nothing and PlaceSymbol reports no
// placement. Lines after the first are ignored.
std::optional<AnsiString> TfrMatrixCodeView::FirstLine(const tmpl::PaintContext& context) const {
    if (Memo.empty() || (Memo.size() == 1 && Memo.front().empty()))
        return std::nullopt;
    const AnsiString& text = Memo.front();
    // The designer shows what the job prints for an expression when it can tell.
    if (context.designMode && context.expressionText && !text.empty() && text.front() == '[')
        if (std::optional<AnsiString> value = context.expressionText(*this, text))
            return value;
    // Outside the designer, or when the expression's value cannot be told, the raw line is used,
    // brackets included.
    return text;
}

// The function-local static is built on first use and shared by every object of the class, within
// a budget of kSymbolLayoutBytes.
tmpl::SymbolLayoutCache<TfrMatrixCodeView::Layout>& TfrMatrixCodeView::Layouts() {
    static tmpl::SymbolLayoutCache<Layout> layouts(tmpl::kSymbolLayoutBytes);
    return layouts;
}

std::size_t TfrMatrixCodeView::LayoutsMade() { return Layouts().Made(); }
std::size_t TfrMatrixCodeView::LayoutsShared() { return Layouts().Hits(); }

// The key combines the object, the context and the line. On a miss, MakeLayout runs inside Get, so
// an encoder exception passes straight out of LayOut.
std::shared_ptr<const TfrMatrixCodeView::Layout> TfrMatrixCodeView::LayOut(const tmpl::PaintContext& context,
                                                                           const AnsiString& line) const {
    return Layouts().Get(tmpl::symbolLayoutKey(*this, context, line), [&] { return MakeLayout(context, line); });
}

std::shared_ptr<const TfrMatrixCodeView::Layout> TfrMatrixCodeView::MakeLayout(const tmpl::PaintContext& context,
                                                                               const AnsiString& line) const {
    // The text is encoded first, so that a text the symbology refuses is
    // told also for a frame without area.
    MatrixModules modules = encodeMatrix(SymbolData(line), {.type = Symbology, .ecc = Ecc, .size = Size});
    // The text is already encoded by this point, so a refused text throws even here. A frame
    // without area gives null, and Paint then draws only the background and frame.
    if (Width <= 0 || Height <= 0)
        return nullptr;
    auto made = std::make_shared<Layout>();
    Layout& layout = *made;
    layout.angle = rightAngle(Rotation);
    // At 90 or 270 degrees the module grid's width and height swap places for the fit.
    const bool turned = layout.angle == 90 || layout.angle == 270;
    layout.dotsPerUnit = tmpl::dotsPerUnit(context);
    const double dpu = layout.dotsPerUnit;
    // With a positive dots-per-unit the layout works in device dots; otherwise it works in page
    // units with perPageUnit 1.
    const bool dots = dpu > 0;
    // In dots, each edge of the frame is rounded to a dot separately, so the width is the
    // difference of two rounded edges.
    const QRectF frame =
        dots
            ? QRectF(QPointF(static_cast<double>(tmpl::toDots(Left, dpu)), static_cast<double>(tmpl::toDots(Top, dpu))),
                     QPointF(static_cast<double>(tmpl::toDots(Left + Width, dpu)),
                             static_cast<double>(tmpl::toDots(Top + Height, dpu))))
            : QRectF(Left, Top, Width, Height);
    const double perPageUnit = dots ? dpu : 1.0;
    const int quiet = quietZoneModules(Symbology);
    // For example, a 21 x 21 QR grid with its quiet zone of 4 gives across = down = 29 modules.
    const int across = (turned ? modules.height : modules.width) + 2 * quiet;
    const int down = (turned ? modules.width : modules.height) + 2 * quiet;
    const double zoom = Zoom > 0 ? Zoom : 1.0;
    // The module is the least of what fits across, what fits down, and the zoomed default. For a
    // 300-dot-square frame at 4 dots per unit and Zoom 1, that is min(10.34, 10.34, 8) = 8 dots.
    double module =
        std::min({frame.width() / across, frame.height() / down, kDefaultMatrixModuleUnits * zoom * perPageUnit});
    // A whole number of dots gives every module the same printed width. The 1e-9 stops a quotient
    // such as 7.9999999 from flooring to 7, and the minimum of one dot holds even when the frame
    // is smaller than the symbol.
    if (dots)
        module = std::max(1.0, std::floor(module + 1e-9));
    layout.module = module;
    const double w = (turned ? modules.height : modules.width) * module;
    const double h = (turned ? modules.width : modules.height) * module;
    // The symbol is centred without its quiet zone, so the quiet zone falls in the frame's margin.
    // For a 300-dot frame, w = 21 × 8 = 168 and x = left + 66.
    double x = frame.left() + (frame.width() - w) / 2;
    double y = frame.top() + (frame.height() - h) / 2;
    // A floored origin keeps every module edge on a dot boundary.
    if (dots) {
        x = std::floor(x);
        y = std::floor(y);
    }
    layout.symbol = QRectF(x, y, w, h);
    tmpl::SymbolPlacement& p = layout.placement;
    // The placement is measured in page units, so dot measures are divided by perPageUnit; q is
    // the width of the quiet zone.
    const double q = quiet * module / perPageUnit;
    p.symbol = QRectF(x / perPageUnit, y / perPageUnit, w / perPageUnit, h / perPageUnit);
    p.clearArea = p.symbol.adjusted(-q, -q, q, q);
    p.along = turned ? Qt::Vertical : Qt::Horizontal;
    p.module = module / perPageUnit;
    p.minimum = tmpl::minimumModule(context.dotsPerInch);
    // The frame's side the symbol fills, and what it needs at the smallest module.
    const bool wide = frame.width() / across <= frame.height() / down;
    p.length = (wide ? frame.width() : frame.height()) / perPageUnit;
    p.neededAtMinimum = (wide ? across : down) * p.minimum;
    // The modules are moved in last because the sizes above still read them.
    layout.modules = std::move(modules);
    return made;
}

std::optional<tmpl::SymbolPlacement> TfrMatrixCodeView::PlaceSymbol(const tmpl::PaintContext& context) {
    const std::optional<AnsiString> line = FirstLine(context);
    if (!line)
        return std::nullopt;
    // The layout is passed as a function, so placementIn makes it only if it needs it.
    return tmpl::placementIn(QRectF(Left, Top, Width, Height), context.dotsPerInch,
                             [&] { return LayOut(context, *line); });
}

void TfrMatrixCodeView::Paint(QPainter& painter, const tmpl::PaintContext& context) {
    const std::optional<AnsiString> line = FirstLine(context);
    if (!line)
        return;
    std::shared_ptr<const Layout> layout;
    try {
        // In the designer, or without an objectFailed handler, a refused text is rethrown. On a
        // prepared page it is reported with its message, and the object, background included, is
        // not drawn.
        layout = LayOut(context, *line);
    } catch (const std::exception& e) {
        if (context.designMode || !context.objectFailed)
            throw;
        context.objectFailed(*this, e.what());
        return;
    }
    // The background is painted before the null check, so a frame without area still shows its
    // background and frame.
    PaintBackground(painter, context);
    if (!layout) {
        PaintFrame(painter, context);
        return;
    }
    // The object is white behind its symbol, so the quiet zone is.
    painter.fillRect(tmpl::deviceRect(*this, context), Qt::white);
    PaintModules(painter, context, *layout);
    PaintFrame(painter, context);
}

void TfrMatrixCodeView::PaintModules(QPainter& painter, const tmpl::PaintContext& context, const Layout& layout) const {
    const MatrixModules& modules = layout.modules;
    // perUnit turns dots back into page units; without dots the layout is already in page units.
    const double perUnit = layout.dotsPerUnit > 0 ? 1.0 / layout.dotsPerUnit : 1.0;
    const QRectF& s = layout.symbol;
    const double m = layout.module;
    const double w = modules.width * m;
    const double h = modules.height * m;
    // Modules to layout units, turned counter-clockwise about the symbol.
    const QTransform place = tmpl::symbolTurn(layout.angle, s, w, h);
    // On a vector output made for a printer's dots every edge moves a hair
    // inward (see tmpl::barInsetDots).
    const double inset = layout.dotsPerUnit > 0 ? tmpl::barInsetDots(painter, context) / m : 0;
    tmpl::PainterStateKeeper keeper(painter);
    // Qt applies the product left to right to a point: module to layout units, the turn about the
    // symbol, layout to page units and then to device units, and finally the offset. The true
    // argument combines this with the painter's current transform; the keeper restores that
    // transform when it goes out of scope.
    painter.setTransform(QTransform::fromScale(m, m) * place *
                             QTransform::fromScale(context.scaleX * perUnit, context.scaleY * perUnit) *
                             QTransform::fromTranslate(context.offsetX, context.offsetY),
                         true);
    drawModules(painter, modules, inset);
}

void TfrMatrixCodeView::EmitPrepared(tmpl::PrepareContext& context, tmpl::RecordWriter& out) {
    EmitSymbolPrepared(context, out, SymbolLine::Expanded);
}

namespace {

QString symbologyText(const tmpl::TfrView& view) {
    return QString::fromLatin1(matrixTypeName(static_cast<const TfrMatrixCodeView&>(view).Symbology));
}
// The name is trimmed and looked up. An unknown name leaves Symbology unchanged and returns false,
// so the caller can refuse the edit.
bool setSymbology(tmpl::TfrView& view, const QString& text) {
    const auto type = matrixTypeFromName(text.trimmed().toStdString());
    if (type)
        static_cast<TfrMatrixCodeView&>(view).Symbology = *type;
    return type.has_value();
}
QString eccText(const tmpl::TfrView& view) {
    return QString::fromLatin1(qrEccName(static_cast<const TfrMatrixCodeView&>(view).Ecc));
}
bool setEcc(tmpl::TfrView& view, const QString& text) {
    const auto ecc = qrEccFromName(text.trimmed().toStdString());
    if (ecc)
        static_cast<TfrMatrixCodeView&>(view).Ecc = *ecc;
    return ecc.has_value();
}
bool setZoom(tmpl::TfrView& view, const QString& text) {
    const std::optional<double> value = tmpl::parseReal(text);
    // Accepts numbers above 0 up to 1000; !(*value > 0) also refuses NaN.
    if (!value || !(*value > 0) || *value > 1000)
        return false;
    static_cast<TfrMatrixCodeView&>(view).Zoom = *value;
    return true;
}
template <auto Member>
QString realText(const tmpl::TfrView& view) {
    return QString::number(tmpl::fieldOf<Member>(view));
}
bool setRotation(tmpl::TfrView& view, const QString& text) {
    const std::optional<double> value = tmpl::parseReal(text);
    // Only 0 and the three right angles that rightAngle turns by are accepted.
    if (!value || (*value != 0 && *value != 90 && *value != 180 && *value != 270))
        return false;
    static_cast<TfrMatrixCodeView&>(view).Rotation = *value;
    return true;
}
template <auto Member>
QString ansiField(const tmpl::TfrView& view) {
    return tmpl::ansiText(tmpl::fieldOf<Member>(view));
}
template <auto Member>
bool setAnsiField(tmpl::TfrView& view, const QString& text) {
    // The text is trimmed and converted to the code page; this setter never refuses a value.
    static_cast<TfrMatrixCodeView&>(view).*Member = tmpl::textAnsi(text.trimmed());
    return true;
}

} // namespace

// The base's properties come first, then these. kOwn is built once. Entries with only a JSON or
// only an XML form, such as formatVersion and DataSet, appear only in that serialization. Size
// accepts 0 to 40.
void TfrMatrixCodeView::ListProperties(std::vector<tmpl::PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    using namespace tmpl;
    using V = TfrMatrixCodeView;
    static const PropertyEntry kOwn[] = {
        {.name = "Barcode", .kind = property::kEditor, .read = symbolTextShown, .xml = {"Text", symbolTextXml}},
        {.name = "Symbology",
         .kind = property::kText,
         .read = symbologyText,
         .write = setSymbology,
         .json = {"symbology", [](const TfrView& v) { return QJsonValue(symbologyText(v)); }},
         .xml = {"Symbology",
                 [](const TfrView& v) { return std::optional<std::string>(symbologyText(v).toStdString()); }}},
        {.name = "ErrorCorrection",
         .kind = property::kText,
         .read = eccText,
         .write = setEcc,
         .json = {"errorCorrection", [](const TfrView& v) { return QJsonValue(eccText(v)); }},
         .xml = {"ErrorCorrection",
                 [](const TfrView& v) { return std::optional<std::string>(eccText(v).toStdString()); }}},
        {.name = "Size",
         .kind = property::kInteger,
         .read = numberText<&V::Size>,
         .write = setNumber<&V::Size, 0, 40>,
         .json = {"size", jsonOf<&V::Size>},
         .xml = {"Size", xmlOf<&V::Size>}},
        {.name = "Zoom",
         .kind = property::kReal,
         .read = realText<&V::Zoom>,
         .write = setZoom,
         .json = {"zoom", jsonOf<&V::Zoom>},
         .xml = {"Zoom", xmlOf<&V::Zoom>}},
        {.name = "Rotation",
         .kind = property::kReal,
         .read = realText<&V::Rotation>,
         .write = setRotation,
         .json = {"rotation", jsonOf<&V::Rotation>},
         .xml = {"Rotation", xmlOf<&V::Rotation>}},
        {.name = "DigitalLink",
         .kind = property::kBoolean,
         .read = [](const TfrView& v) { return boolText(fieldOf<&V::DigitalLink>(v)); },
         .write = [](TfrView& v, const QString& t) { return setBool(t, static_cast<V&>(v).DigitalLink); },
         .json = {"digitalLink", jsonOf<&V::DigitalLink>},
         .xml = {"DigitalLink", xmlOf<&V::DigitalLink>}},
        {.name = "Resolver",
         .kind = property::kText,
         .read = ansiField<&V::Resolver>,
         .write = setAnsiField<&V::Resolver>,
         .json = {"resolver", jsonOf<&V::Resolver>},
         .xml = {"Resolver", xmlOf<&V::Resolver>}},
        {.name = "Gtin",
         .kind = property::kText,
         .read = ansiField<&V::Gtin>,
         .write = setAnsiField<&V::Gtin>,
         .json = {"gtin", jsonOf<&V::Gtin>},
         .xml = {"Gtin", xmlOf<&V::Gtin>}},
        {.json = {"formatVersion", jsonOf<&V::FormatVersion>}},
        {.xml = {"DataSet", symbolDataSetXml}},
        {.name = "DataField",
         .kind = property::kDataField,
         .read = symbolFieldShown,
         .xml = {"DataField", symbolDataFieldXml}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

bool TfrMatrixCodeView::OpenEditor(tmpl::DesignerContext& context) {
    // The registry's editor for this class is installed by registerMatrixEditor; this object holds
    // no editing logic of its own.
    return tmpl::addinRegistry().Edit(*this, context);
}

void registerMatrixObjects() {
    // The icon resource is initialized before registration, so the ":/matrix/icons/matrix.svg"
    // path can be found.
    initMatrixIcons();
    tmpl::addinRegistry().Register(tmpl::AddinClass{
        .className = "TfrMatrixCodeView",
        .create = [] { return std::make_unique<TfrMatrixCodeView>(); },
        .icon = QStringLiteral(":/matrix/icons/matrix.svg"),
        .hint = QStringLiteral("插入二维码对象（QR 码、Data Matrix）"),
        .defaultSize = QSize(72, 72), // 20 x 20 mm
    });
}

} // namespace mirel::matrix
