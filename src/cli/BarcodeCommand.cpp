// mirel-cli barcode: the element pattern of a linear symbol, or the symbol drawn
// as a barcode template object paints it.

#include "barcode/BarcodePicture.h"
#include "barcode/TfrBarcode.h"
#include "cli/Cli.h"
#include "cli/Command.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Json.h"
#include "core/Numbers.h"
#include "core/gui/PngImages.h"
#include "matrix/Gs1.h"
#include "matrix/MatrixDrawing.h"
#include "matrix/MatrixSymbol.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QTransform>
#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>

namespace mirel::cli {
namespace {

using barcode::TfrBarcode;
using barcode::TfrBarcodeType;

// Page units: 18 per 5 mm.
constexpr double kMillimetresPerUnit = 5.0 / 18.0;
// The widest wide element, in pixels, a pattern stores with room for the
// widest element (twice the wide one) in a signed byte.
constexpr double kMaxWideModules = 63.5;

// A whole number in 0..kBarcodeTypeCount-1 is taken as the type number. Anything else, an
// out-of-range number included, goes to the exact name lookup, so both '5' and 'EAN13' work.
std::optional<TfrBarcodeType> parseType(const QString& value) {
    if (const auto n = core::tryParseInteger(value.toStdString()); n && *n >= 0 && *n < barcode::kBarcodeTypeCount)
        return static_cast<TfrBarcodeType>(*n);
    return barcode::typeFromName(value.toStdString());
}

// The options both verbs share.
struct SymbolOptions {
    // runRender tries this value as a 2D symbol name first; only when that fails does apply read
    // it with parseType.
    QCommandLineOption type{
        QStringLiteral("type"),
        QStringLiteral("Symbology: number 0-22 or its name (\"EAN13\", \"Code128B\", \"UPC Supp2\", \"Codebar\", ...); "
                       "render also draws the 2D symbols QR, DataMatrix, GS1DataMatrix and GS1QR."),
        QStringLiteral("T")};
    QCommandLineOption text{QStringLiteral("text"), QStringLiteral("Text to encode (converted to the code page)."),
                            QStringLiteral("TEXT")};
    QCommandLineOption checksum{QStringLiteral("checksum"),
                                QStringLiteral("Add the check digit or character the symbology offers.")};

    void addTo(OptionParser& parser) const { parser.addOptions({type, text, checksum}); }

    // Sets up the generator; false (with a message) on a wrong command line.
    bool apply(const QCommandLineParser& parser, const QString& verb, TfrBarcode& symbol) const {
        // Both verbs need a type and a text. For a linear symbol an empty text is allowed here and
        // left to the encoder.
        if (!parser.isSet(type) || !parser.isSet(text)) {
            printError(verb + QStringLiteral(": --type and --text are required"));
            return false;
        }
        const auto t = parseType(parser.value(type));
        if (!t) {
            printError(QStringLiteral("--type: '%1' is no barcode type (0-22 or a name such as EAN13)")
                           .arg(parser.value(type)));
            return false;
        }
        symbol.SetTyp(*t);
        // The text is converted to the code page before encoding. Modul 1 and Ratio 2.0 are set
        // explicitly so each verb starts from the same module widths.
        symbol.SetText(core::fromUnicode(parser.value(text)));
        symbol.SetChecksum(parser.isSet(checksum));
        symbol.SetModul(1);
        symbol.SetRatio(2.0);
        return true;
    }
};

// Rejects unparsable and infinite values with a message; on failure, value keeps whatever the
// caller put in it.
bool optionDecimal(const QCommandLineParser& parser, const QString& option, double& value) {
    const auto v = core::tryParseDecimal(parser.value(option).toStdString());
    if (!v || !std::isfinite(*v)) {
        printError(QStringLiteral("--%1: '%2' is not a number").arg(option, parser.value(option)));
        return false;
    }
    value = *v;
    return true;
}

// Encoder errors carry code page text (the Code 93 message quotes the text).
int encoderFailure(const std::exception& e) {
    printError(core::toUnicode(e.what()));
    return kExitFailure;
}

// The order matters: type and text come first, then --modul, then --ratio, because the ratio's
// range depends on the Modul already set.
int runPattern(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds the element pattern of a linear symbol and prints it as one line of JSON:\n"
        "{\"type\":N,\"text\":\"shown text\",\"pattern\":\"element codes\",\"width\":W,\"modul\":M,\"ratio\":R}"));
    const SymbolOptions symbolOptions;
    symbolOptions.addTo(parser);
    const QCommandLineOption modul(QStringLiteral("modul"), QStringLiteral("Narrow module width 1-49 (default 1)."),
                                   QStringLiteral("M"));
    const QCommandLineOption ratio(
        QStringLiteral("ratio"), QStringLiteral("Wide-to-narrow ratio, 1 or more (default 2.0)."), QStringLiteral("R"));
    parser.addOptions({modul, ratio});
    // A non-negative result from parseArguments ends the verb with that exit code; a negative one
    // goes on.
    if (const int rc = parseArguments(parser, QStringLiteral("barcode pattern"), args); rc >= 0)
        return rc;

    TfrBarcode symbol;
    if (!symbolOptions.apply(parser, QStringLiteral("barcode pattern"), symbol))
        return kExitUsage;
    if (parser.isSet(modul)) {
        long long m = 0;
        if (!optionInteger(parser, QStringLiteral("modul"), m))
            return kExitUsage;
        // Checked here with a message, because SetModul would drop an out-of-range value silently.
        if (m < 1 || m > 49) {
            printError(QStringLiteral("--modul: %1 is not in 1..49").arg(m));
            return kExitUsage;
        }
        symbol.SetModul(static_cast<int>(m));
    }
    if (parser.isSet(ratio)) {
        double r = 0;
        if (!optionDecimal(parser, QStringLiteral("ratio"), r))
            return kExitUsage;
        // A wide element at least as wide as a narrow one, and one the symbol
        // model can hold (twice the wide module below 128).
        const double wide = symbol.Modul() * r;
        // With --modul 1 any ratio from 1 up to below 63.5 passes; with --modul 10 the ratio must
        // stay below 6.35.
        if (r < 1.0 || wide >= kMaxWideModules) {
            printError(core::format(QStringLiteral("--ratio: %1 is out of range: 1 or more, below %2 with --modul %3"),
                                    r, kMaxWideModules / symbol.Modul(), symbol.Modul()));
            return kExitUsage;
        }
        // ComputeModules may still clamp the ratio for its symbology, so 5 becomes 3 for EAN-13,
        // and the JSON reports the ratio after that.
        symbol.SetRatio(r);
    }

    std::string pattern;
    int width = 0;
    try {
        // The build runs first, so PatternWidth measures with the module widths the build has just
        // computed.
        pattern = symbol.MakePattern();
        width = symbol.PatternWidth(pattern);
    } catch (const std::exception& e) {
        return encoderFailure(e);
    }
    // Prints the type, the shown text after normalisation, the pattern, its width, and the Modul
    // and Ratio the build used.
    printLine(
        core::format(QStringLiteral("{\"type\":%1,\"text\":%2,\"pattern\":%3,\"width\":%4,\"modul\":%5,\"ratio\":%6}"),
                     static_cast<int>(symbol.Typ()), core::jsonString(core::toUnicode(symbol.Text())),
                     core::jsonString(QString::fromStdString(pattern)), width, symbol.Modul(),
                     QString::fromStdString(core::formatGeneral(symbol.Ratio()))));
    return kExitOk;
}

// Draws the picture on white: `margin` page units of white around the frame,
// `scale` output pixels per page unit.
void paintOnWhite(QPainter& painter, const barcode::BarcodeLayout& layout, QSizeF canvas, double margin, double scale) {
    // The whole canvas turns white first, so a layout without a picture yields a plain white
    // image.
    painter.fillRect(QRectF(QPointF(0, 0), canvas), Qt::white);
    if (layout.picture)
        layout.picture->play(painter, QRectF(margin * scale, margin * scale, layout.frameSize.width() * scale,
                                             layout.frameSize.height() * scale));
}

// The options of `barcode render` a 2D symbol takes, and those only a linear
// symbol does.
struct MatrixRenderOptions {
    // References to options owned by runRender's locals; the struct is used only within that call.
    const QCommandLineOption& text;
    const QCommandLineOption& ecc;
    const QCommandLineOption& scale;
    const QCommandLineOption& rotation;
    const QCommandLineOption& output;
    std::initializer_list<std::reference_wrapper<const QCommandLineOption>> linearOnly;
};

// A QR Code or Data Matrix symbol with its quiet zone, `--scale` pixels a
// module (default 4), into a PNG, SVG or PDF file (a PDF of 300 pixels an inch).
int renderMatrix(const QCommandLineParser& parser, matrix::MatrixType type, const MatrixRenderOptions& o) {
    const QString verb = QStringLiteral("barcode render");
    // Options that mean something only for a linear symbol are refused by name, as --checksum is
    // with QR.
    for (const QCommandLineOption& option : o.linearOnly)
        if (parser.isSet(option)) {
            printError(QStringLiteral("--%1: applies to linear symbols only, not to %2")
                           .arg(option.names().constFirst(), QString::fromLatin1(matrix::matrixTypeName(type))));
            return kExitUsage;
        }
    // Unlike the linear path, an empty text is rejected here before encoding.
    if (!parser.isSet(o.text) || parser.value(o.text).isEmpty()) {
        printError(verb + QStringLiteral(": --text is required and must not be empty"));
        return kExitUsage;
    }
    if (!parser.isSet(o.output) || parser.value(o.output).isEmpty()) {
        printError(verb + QStringLiteral(": -o FILE is required"));
        return kExitUsage;
    }
    const QString file = parser.value(o.output);
    // The suffix is lowercased, so 'OUT.PNG' is written as a PNG.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        printError(QStringLiteral("-o: '%1' is not a .png, .svg or .pdf file").arg(file));
        return kExitUsage;
    }
    matrix::MatrixOptions options;
    options.type = type;
    if (parser.isSet(o.ecc)) {
        const auto level = matrix::qrEccFromName(parser.value(o.ecc).toStdString());
        // Any --ecc on Data Matrix is refused, even a valid level. On QR the name must be one
        // qrEccFromName accepts.
        if (!matrix::isQr(type) || !level) {
            printError(matrix::isQr(type)
                           ? QStringLiteral("--ecc: '%1' is not L, M, Q or H").arg(parser.value(o.ecc))
                           : QStringLiteral("--ecc: Data Matrix has one error correction, no levels to choose"));
            return kExitUsage;
        }
        options.ecc = *level;
    }
    long long scale = 4;
    long long angle = 0;
    // The defaults are 4 pixels a module and no turn; a value that is not a whole number fails in
    // optionInteger.
    if ((parser.isSet(o.scale) && !optionInteger(parser, QStringLiteral("scale"), scale)) ||
        (parser.isSet(o.rotation) && !optionInteger(parser, QStringLiteral("rotation"), angle)))
        return kExitUsage;
    if (scale < 1 || scale > 100) {
        printError(QStringLiteral("--scale: pixels a module, a whole number from 1 to 100 for a 2D symbol"));
        return kExitUsage;
    }
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
        printError(QStringLiteral("--rotation: must be 0, 90, 180 or 270"));
        return kExitUsage;
    }
    // Unlike the linear path's code page conversion, the 2D text is passed on as UTF-8 bytes.
    const std::string text = parser.value(o.text).toStdString(); // UTF-8
    matrix::MatrixModules modules;
    try {
        // A GS1 syntax error counts as a usage error of --text; any other encoder failure is a
        // plain failure.
        modules = matrix::encodeMatrix(text, options);
    } catch (const matrix::Gs1Error& e) {
        printError(QStringLiteral("--text: ") + QString::fromUtf8(e.what()));
        return kExitUsage;
    } catch (const std::exception& e) {
        printError(QString::fromLatin1(matrix::matrixTypeName(type)) + QStringLiteral(": ") +
                   QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    const int quiet = matrix::quietZoneModules(type);
    const bool turned = angle == 90 || angle == 270;
    // Width and height swap for 90 and 270. Example with a quiet zone of 4: a 21 x 21 symbol at
    // scale 4 gives (21 + 8) x 4 = 116 pixels a side.
    const int across = (turned ? modules.height : modules.width) + 2 * quiet;
    const int down = (turned ? modules.width : modules.height) + 2 * quiet;
    const QSize pixels(static_cast<int>(across * scale), static_cast<int>(down * scale));
    // Module coordinates to pixels: the quiet zone, the turn (counter-clockwise
    // like the linear symbols) about the symbol, the scale.
    QTransform place;
    const double w = modules.width;
    const double h = modules.height;
    switch (angle) {
    // x' = y + quiet and y' = quiet + w - x, so module (0, 0) lands at (quiet, quiet + w). The
    // symbol's left edge ends at the bottom, a counter-clockwise turn with y pointing down.
    case 90: place = QTransform(0, -1, 1, 0, quiet, quiet + w); break;
    // x' = quiet + w - x and y' = quiet + h - y, a half turn within the same box.
    case 180: place = QTransform(-1, 0, 0, -1, quiet + w, quiet + h); break;
    // x' = quiet + h - y and y' = quiet + x, so module (0, 0) lands at (quiet + h, quiet), the
    // top-right corner.
    case 270: place = QTransform(0, 1, -1, 0, quiet + h, quiet); break;
    default: place = QTransform::fromTranslate(quiet, quiet); break;
    }
    const auto paint = [&](QPainter& painter, double pixelsPerModule) {
        // The white covers the whole output, quiet zone included, in device pixels before the
        // transform is set.
        painter.fillRect(QRectF(0, 0, across * pixelsPerModule, down * pixelsPerModule), Qt::white);
        // place acts first and the scale after it, so the quiet-zone offsets are in modules and
        // grow with pixelsPerModule.
        painter.setTransform(place * QTransform::fromScale(pixelsPerModule, pixelsPerModule));
        matrix::drawModules(painter, modules);
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (suffix == QLatin1String("png")) {
        // One grey channel is enough for black modules on white.
        QImage image(pixels, QImage::Format_Grayscale8);
        {
            // The painter closes at the end of its block, so the image is complete before it is
            // saved.
            QPainter painter(&image);
            paint(painter, static_cast<double>(scale));
        }
        image.save(&buffer, "PNG");
    } else if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(pixels);
        svg.setViewBox(QRectF(QPointF(0, 0), QSizeF(pixels)));
        svg.setTitle(QString::fromLatin1(matrix::matrixTypeName(type)));
        QPainter painter(&svg);
        paint(painter, static_cast<double>(scale));
    } else {
        constexpr double kPdfDpi = 300;
        QPdfWriter pdf(&buffer);
        // The page size is in points, pixels / 300 * 72, so 116 pixels make a page 27.84 points
        // wide.
        pdf.setPageSize(
            QPageSize(QSizeF(pixels.width() / kPdfDpi * 72, pixels.height() / kPdfDpi * 72), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(1200);
        pdf.setCreator(QStringLiteral("mirel-cli"));
        QPainter painter(&pdf);
        // At 1200 dots an inch each module gets scale * 4 dots, the same physical size as scale
        // pixels at 300 an inch.
        paint(painter, static_cast<double>(scale) * 1200 / kPdfDpi);
    }
    buffer.close();
    // The whole file is built in memory and written in one call, so nothing is written when
    // encoding fails.
    core::writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return kExitOk;
}

int runRender(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draws a linear symbol as a barcode template object paints it, on white, into a PNG,\n"
                       "SVG or PDF file (by the extension of the output file). --type QR, DataMatrix (ECC 200),\n"
                       "GS1DataMatrix or GS1QR draws a 2D symbol with its quiet zone (4 modules for QR, 1 for\n"
                       "Data Matrix), --scale pixels a module; a text outside ASCII goes in as UTF-8 with\n"
                       "ECI 26, a GS1 text is written in brackets, \"(01)09521234543213(21)ABC123\", and\n"
                       "checked (each element's identifier, length, characters, dates and check digits)."));
    const SymbolOptions symbolOptions;
    symbolOptions.addTo(parser);
    const QCommandLineOption noText(QStringLiteral("no-text"), QStringLiteral("Leave out the human-readable text."));
    const QCommandLineOption zoom(QStringLiteral("zoom"), QStringLiteral("Page units per module (default 1)."),
                                  QStringLiteral("Z"));
    const QCommandLineOption rotation(QStringLiteral("rotation"),
                                      QStringLiteral("0, 90, 180 or 270 degrees (default 0)."), QStringLiteral("DEG"));
    const QCommandLineOption height(QStringLiteral("height"),
                                    QStringLiteral("Frame size across the bars in page units, 18 per 5 mm (the frame's "
                                                   "height at 0 and 180, its width at 90 and 270; default 60)."),
                                    QStringLiteral("H"));
    const QCommandLineOption scale(
        QStringLiteral("scale"),
        QStringLiteral("Output pixels per page unit (default 3); for a 2D symbol pixels per module (default 4)."),
        QStringLiteral("S"));
    const QCommandLineOption margin(QStringLiteral("margin"),
                                    QStringLiteral("White around the frame in page units (default 0)."),
                                    QStringLiteral("U"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Output file: .png, .svg or .pdf."), QStringLiteral("FILE"));
    const QCommandLineOption ecc(QStringLiteral("ecc"),
                                 QStringLiteral("QR Code's error correction: L, M (default), Q or H (QR and GS1QR)."),
                                 QStringLiteral("L|M|Q|H"));
    parser.addOptions({noText, zoom, rotation, height, scale, margin, output, ecc});
    if (const int rc = parseArguments(parser, QStringLiteral("barcode render"), args); rc >= 0)
        return rc;
    // A type that names a 2D symbol takes the matrix path, which never reaches
    // SymbolOptions::apply; linear-only options are refused there.
    if (parser.isSet(symbolOptions.type))
        if (const auto matrixType = matrix::matrixTypeFromName(parser.value(symbolOptions.type).toStdString()))
            return renderMatrix(parser, *matrixType,
                                {.text = symbolOptions.text,
                                 .ecc = ecc,
                                 .scale = scale,
                                 .rotation = rotation,
                                 .output = output,
                                 .linearOnly = {symbolOptions.checksum, noText, zoom, height, margin}});
    // --ecc with a linear type is refused, because error correction levels exist only on the QR
    // path.
    if (parser.isSet(ecc)) {
        printError(QStringLiteral("--ecc: only QR Code has error correction levels (--type QR or GS1QR)"));
        return kExitUsage;
    }

    TfrBarcode symbol;
    if (!symbolOptions.apply(parser, QStringLiteral("barcode render"), symbol))
        return kExitUsage;
    if (!parser.isSet(output)) {
        printError(QStringLiteral("barcode render: -o FILE is required"));
        return kExitUsage;
    }
    const QString file = parser.value(output);
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        printError(QStringLiteral("-o: '%1' is not a .png, .svg or .pdf file").arg(file));
        return kExitUsage;
    }
    // The defaults are zoom 1, 3 pixels per page unit, no margin, no turn, and a frame 60 units
    // across the bars.
    double zoomValue = 1.0;
    double scaleValue = 3.0;
    double marginValue = 0.0;
    long long angle = 0;
    long long across = 60;
    if ((parser.isSet(zoom) && !optionDecimal(parser, QStringLiteral("zoom"), zoomValue)) ||
        (parser.isSet(scale) && !optionDecimal(parser, QStringLiteral("scale"), scaleValue)) ||
        (parser.isSet(margin) && !optionDecimal(parser, QStringLiteral("margin"), marginValue)) ||
        (parser.isSet(rotation) && !optionInteger(parser, QStringLiteral("rotation"), angle)) ||
        (parser.isSet(height) && !optionInteger(parser, QStringLiteral("height"), across)))
        return kExitUsage;
    // Zoom must lie in (0, 1000], scale in (0, 100] and margin in [0, 10000].
    if (zoomValue <= 0 || zoomValue > 1000 || scaleValue <= 0 || scaleValue > 100 || marginValue < 0 ||
        marginValue > 10000) {
        printError(QStringLiteral("barcode render: --zoom, --scale and --margin must be positive and sensible"));
        return kExitUsage;
    }
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
        printError(QStringLiteral("--rotation: must be 0, 90, 180 or 270"));
        return kExitUsage;
    }
    if (across < 1 || across > 10000) {
        printError(QStringLiteral("--height: must be 1..10000"));
        return kExitUsage;
    }
    symbol.SetColor(barcode::kWhite);
    symbol.SetColorBar(barcode::kBlack);

    barcode::BarcodeLayout layout;
    try {
        // --height fixes the frame's height for 0 and 180 and its width for 90 and 270. The other
        // side is passed as 0, and the size used afterwards is layout.frameSize.
        const bool vertical = angle == 90 || angle == 270;
        const QSize frame = vertical ? QSize(static_cast<int>(across), 0) : QSize(0, static_cast<int>(across));
        layout =
            barcode::makeBarcodePicture(symbol, frame, static_cast<double>(angle), !parser.isSet(noText), zoomValue);
    } catch (const std::exception& e) {
        return encoderFailure(e);
    }

    // The frame plus a margin on each side, in page units. Example: a 200 x 60 frame with --margin
    // 5 is 210 x 70 units, which at --scale 3 makes a 630 x 210 PNG.
    const QSizeF units(layout.frameSize.width() + 2 * marginValue, layout.frameSize.height() + 2 * marginValue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (suffix == QLatin1String("png")) {
        // Rounded up, so a last partial pixel column or row is kept.
        const QSize pixels(static_cast<int>(std::ceil(units.width() * scaleValue)),
                           static_cast<int>(std::ceil(units.height() * scaleValue)));
        // An empty image, or one over 400 million pixels, is refused before QImage tries to
        // allocate it.
        if (pixels.isEmpty() || static_cast<long long>(pixels.width()) * pixels.height() > 400'000'000LL) {
            printError(core::format(QStringLiteral("barcode render: an image of %1 x %2 pixels cannot be made"),
                                    pixels.width(), pixels.height()));
            return kExitFailure;
        }
        QImage image(pixels, QImage::Format_RGB32);
        // 96 dpi whatever the screen, and also when no QGuiApplication (and
        // so no screen) was made, as for a symbol without its text.
        constexpr int kDotsPerMetreAt96Dpi = 3780;
        // 96 / 0.0254 is 3779.5, rounded to 3780 dots a metre.
        image.setDotsPerMeterX(kDotsPerMetreAt96Dpi);
        image.setDotsPerMeterY(kDotsPerMetreAt96Dpi);
        {
            QPainter painter(&image);
            // The painter closes at the end of the block, before the image is converted.
            paintOnWhite(painter, layout, pixels, marginValue, scaleValue);
        }
        // Grey pixels (always, but for a coloured text edge) go through the
        // encoder that mirel-cli's lean start writes the same symbol with.
        if (const auto png = gui::greyPng(image))
            bytes = QByteArray(png->data(), static_cast<qsizetype>(png->size()));
        else
            image.save(&buffer, "PNG");
    } else if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        // The SVG size and view box are both the unit size times the scale, so the drawing fills
        // the view box one to one.
        const QSizeF size = units * scaleValue;
        svg.setSize(size.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), size));
        svg.setTitle(QStringLiteral("barcode"));
        QPainter painter(&svg);
        paintOnWhite(painter, layout, size, marginValue, scaleValue);
    } else {
        QPdfWriter pdf(&buffer);
        // 18 page units make 5 mm, so a 210 x 70 unit page is about 58.3 x 19.4 mm.
        pdf.setPageSize(QPageSize(QSizeF(units.width() * kMillimetresPerUnit, units.height() * kMillimetresPerUnit),
                                  QPageSize::Millimeter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(1200);
        pdf.setCreator(QStringLiteral("mirel-cli"));
        // Device dots per page unit at 1200 dpi: 1200 * 5 / 18 / 25.4 ≈ 13.12.
        const double pixelsPerUnit = 1200.0 * kMillimetresPerUnit / 25.4;
        QPainter painter(&pdf);
        paintOnWhite(painter, layout, units * pixelsPerUnit, marginValue, pixelsPerUnit);
    }
    buffer.close();
    core::writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return kExitOk;
}

// runBarcode matches the first argument against these names in order.
constexpr Subcommand kSubcommands[] = {
    {"pattern", "the element pattern of a linear symbol as JSON", runPattern},
    {"render", "the symbol drawn into a PNG, SVG or PDF file", runRender},
};

} // namespace

std::span<const Subcommand> barcodeSubcommands() { return kSubcommands; }

int runBarcode(const QStringList& args) {
    // The first argument must equal a verb name exactly, and the rest of the arguments go to that
    // verb.
    for (const Subcommand& sub : kSubcommands)
        if (!args.isEmpty() && args[0] == QLatin1String(sub.name))
            return sub.run(args.mid(1));
    // --help or -h counts only as the first argument; it prints the usage and exits with success.
    const bool help = !args.isEmpty() && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"));
    const QString usage = QStringLiteral(
        "Usage: mirel-cli barcode pattern --type T --text TEXT [--checksum] [--modul M] [--ratio R]\n"
        "       mirel-cli barcode render --type T --text TEXT [--checksum] [--no-text] [--zoom Z]\n"
        "                 [--rotation 0|90|180|270] [--height H] [--scale S] [--margin U] -o FILE\n"
        "       mirel-cli barcode render --type QR|DataMatrix|GS1DataMatrix|GS1QR --text TEXT [--ecc L|M|Q|H]\n"
        "                 [--scale S] [--rotation 0|90|180|270] -o FILE\n"
        "\n"
        "'mirel-cli barcode pattern --help' and 'mirel-cli barcode render --help' describe the options.");
    if (help) {
        printLine(usage);
        return kExitOk;
    }
    // No verb, or an unknown one, is a usage error.
    printError(args.isEmpty() ? QStringLiteral("barcode: say 'pattern' or 'render'")
                              : QStringLiteral("barcode: unknown verb '%1' (pattern or render)").arg(args[0]));
    return kExitUsage;
}

} // namespace mirel::cli
