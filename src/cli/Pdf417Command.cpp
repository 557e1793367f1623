// mirel-cli pdf417: encodes a text as a PDF417 symbol, prints its codewords and
// writes its image.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/gui/PngImages.h"
#include "pdf417/TStPDF417Barcode.h"

#include <QByteArray>

#include <algorithm>
#include <optional>
#include <string>

namespace mirel::cli {

namespace {

// Hexadecimal bytes, blanks allowed between them.
bool parseHexBytes(const QString& text, std::string& bytes) {
    // Only plain spaces are removed, so "0a 1B" becomes "0a1B", four digits and the bytes 0x0a,
    // 0x1b. An odd digit count is rejected before any decoding. Empty text gives zero digits,
    // which passes, and leaves bytes empty with true.
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.size() % 2 != 0)
        return false;
    // Each remaining character must be a digit or a letter a..f in either case.
    // QByteArray::fromHex skips characters it cannot read instead of failing, so this pass is what
    // turns a bad character into an error.
    for (const QChar c : digits)
        if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))))
            return false;
    const QByteArray raw = QByteArray::fromHex(digits.toLatin1());
    bytes.assign(raw.constData(), static_cast<std::size_t>(raw.size()));
    return true;
}

// Reads level, size and length from the generator's current symbol, then lists the matrix
// codewords row by row, left to right within a row. For example, 2 rows of 3 columns give six
// numbers.
QString codewordsJson(const pdf417::TStPDF417Barcode& generator) {
    const pdf417::Pdf417Symbol& symbol = generator.Symbol();
    const pdf417::SymbolLayout layout = symbol.Layout();
    QString json =
        core::format(QStringLiteral("{\"level\":%1,\"columns\":%2,\"rows\":%3,\"length\":%4,\"codewords\":["),
                     layout.level, layout.columns, layout.rows, layout.length);
    for (int row = 0; row < layout.rows; ++row)
        for (int column = 0; column < layout.columns; ++column) {
            // A comma goes before every entry except the one at row 0, column 0, so the list has
            // no leading or trailing comma.
            if (row > 0 || column > 0)
                json += QLatin1Char(',');
            json += QString::number(symbol.MatrixCodeword(row, column));
        }
    json += QStringLiteral("]}");
    return json;
}

} // namespace

// Checks every option before building anything. Each failed check prints its error and returns
// kExitUsage. Errors raised by the generator return kExitFailure.
int runPdf417(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral("Encodes a text as a PDF417 symbol."));
    const QCommandLineOption text(
        QStringLiteral("text"), QStringLiteral("Text to encode (converted to the code page)."), QStringLiteral("TEXT"));
    const QCommandLineOption hex(QStringLiteral("hex"), QStringLiteral("TEXT is hexadecimal bytes."));
    const QCommandLineOption ecc(QStringLiteral("ecc"),
                                 QStringLiteral("Error-correction level: auto (default) or 0..8."),
                                 QStringLiteral("auto|0..8"));
    const QCommandLineOption columns(QStringLiteral("columns"),
                                     QStringLiteral("Data columns 1..30 (default: automatic)."), QStringLiteral("N"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Rows 1..90 (default: automatic)."),
                                  QStringLiteral("N"));
    const QCommandLineOption truncated(QStringLiteral("truncated"),
                                       QStringLiteral("Truncated symbol: no right row indicator, one-module stop."));
    const QCommandLineOption codewords(
        QStringLiteral("codewords"),
        QStringLiteral("Prints level, size, length and the codewords of the matrix as JSON."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Writes the symbol with its quiet zone as a PNG image."),
                                    QStringLiteral("FILE.png"));
    const QCommandLineOption barWidth(QStringLiteral("bar-width"),
                                      QStringLiteral("Module width in pixels (default 2)."), QStringLiteral("PX"));
    const QCommandLineOption rowHeight(QStringLiteral("row-height"),
                                       QStringLiteral("Row height in pixels (default 4 modules)."),
                                       QStringLiteral("PX"));
    parser.addOptions({text, hex, ecc, columns, rows, truncated, codewords, output, barWidth, rowHeight});
    // A non-negative result is an exit code to return at once; a negative one means go on.
    if (const int rc = parseArguments(parser, QStringLiteral("pdf417"), args); rc >= 0)
        return rc;
    if (!parser.isSet(text)) {
        printError(QStringLiteral("pdf417: --text is required"));
        return kExitUsage;
    }
    std::string code;
    if (parser.isSet(hex)) {
        if (!parseHexBytes(parser.value(text), code)) {
            printError(QStringLiteral("--text: '%1' is not hexadecimal bytes").arg(parser.value(text)));
            return kExitUsage;
        }
    } else {
        code = core::fromUnicode(parser.value(text));
    }
    auto level = pdf417::ecAuto;
    // An absent --ecc or the word "auto" both keep ecAuto; anything else must parse as an integer.
    if (parser.isSet(ecc) && parser.value(ecc) != QLatin1String("auto")) {
        long long n = -1;
        if (!optionInteger(parser, QStringLiteral("ecc"), n))
            return kExitUsage;
        if (n < 0 || n > 8) {
            printError(QStringLiteral("--ecc: %1 is not auto or 0..8").arg(n));
            return kExitUsage;
        }
        // The level enumerators are taken as consecutive from ecLevel0, so --ecc 3 gives ecLevel0
        // + 3.
        level = static_cast<pdf417::TStPDF417ECCLevels>(pdf417::ecLevel0 + n);
    }
    // These stay 0 when their option is absent. Ranges are checked only for options that were
    // given, so an absent size reaches the generator as 0.
    long long columnCount = 0;
    long long rowCount = 0;
    long long module = 0;
    long long rowPixels = 0;
    if ((parser.isSet(columns) && !optionInteger(parser, QStringLiteral("columns"), columnCount)) ||
        (parser.isSet(rows) && !optionInteger(parser, QStringLiteral("rows"), rowCount)) ||
        (parser.isSet(barWidth) && !optionInteger(parser, QStringLiteral("bar-width"), module)) ||
        (parser.isSet(rowHeight) && !optionInteger(parser, QStringLiteral("row-height"), rowPixels)))
        return kExitUsage;
    // The sizes the symbol model takes; pixel sizes beyond a few hundred make
    // images no printer needs.
    constexpr long long kMaxPixels = 1000;
    // Each entry pairs an option with a copy of its parsed value and inclusive bounds.
    // names().constLast() is the long name, as each option here has one name.
    const struct {
        const QCommandLineOption& option;
        long long value;
        long long low, high;
    } ranges[] = {
        {columns, columnCount, 1, 30},
        {rows, rowCount, 1, 90},
        {barWidth, module, 1, kMaxPixels},
        {rowHeight, rowPixels, 1, kMaxPixels},
    };
    for (const auto& r : ranges) {
        if (parser.isSet(r.option) && (r.value < r.low || r.value > r.high)) {
            printError(core::format(QStringLiteral("--%1: %2 is not in %3..%4"), r.option.names().constLast(), r.value,
                                    r.low, r.high));
            return kExitUsage;
        }
    }
    // This check comes after the value checks, so a bad number is reported first even when no
    // output was asked for.
    if (!parser.isSet(codewords) && !parser.isSet(output)) {
        printError(QStringLiteral("pdf417: say what to make: --codewords, -o FILE.png or both"));
        return kExitUsage;
    }

    // The level first and the text last: every setting regenerates the symbol,
    // and a fixed size may only fit at the level asked for.
    pdf417::TStPDF417Barcode generator;
    try {
        generator.SetECCLevel(level);
        // Validated values lie within 1..30 and 1..90 and absent ones are 0, so the clamp leaves
        // them unchanged and only keeps the cast to int in range.
        generator.SetNumColumns(static_cast<int>(std::clamp(columnCount, -1LL, 1000LL)));
        generator.SetNumRows(static_cast<int>(std::clamp(rowCount, -1LL, 1000LL)));
        generator.SetTruncated(parser.isSet(truncated));
        if (parser.isSet(barWidth))
            generator.SetBarWidth(static_cast<int>(module));
        // Without --row-height neither call is made and the generator keeps its own height.
        if (parser.isSet(rowHeight)) {
            generator.SetBarHeight(static_cast<int>(rowPixels));
            generator.SetBarHeightToWidth(0);
        }
        generator.SetCode(code);
    } catch (const pdf417::E2DBarcodeError& e) {
        printError(QString::fromStdString(e.what()));
        return kExitFailure;
    }

    // The JSON is printed before the image is written, so with both options it appears even when
    // writing the file fails.
    if (parser.isSet(codewords))
        printLine(codewordsJson(generator));
    if (parser.isSet(output)) {
        // The image holds the whole symbol and its quiet zone on every side.
        const int quiet = generator.QuietZone();
        // The quiet zone is added on both sides. For example, a 200-pixel symbol with a 4-pixel
        // zone gives a 208-pixel width.
        generator.SetWidth(generator.SymbolPixelWidth() + 2 * quiet);
        generator.SetHeight(generator.SymbolPixelHeight(0) + 2 * quiet);
        // The bitmap read below is produced by this call, at the width and height just set.
        generator.RenderImage(generator.Width(), generator.Height());
        const QString path = parser.value(output);
        // Encoded in memory, then written whole under its name: a killed
        // command leaves no part of an image there.
        // Black and white only: the encoder mirel-cli's lean start writes the
        // same symbol with.
        const std::optional<std::string> png = gui::greyPng(generator.Bitmap());
        // An encoding failure exits before the file is touched, so nothing is created or replaced.
        if (!png) {
            printError(QStringLiteral("cannot write %1: the image cannot be encoded").arg(path));
            return kExitFailure;
        }
        try {
            core::writeFileAtomically(path, *png);
        } catch (const core::FileError& e) {
            printError(QString::fromUtf8(e.what()));
            return kExitFailure;
        }
    }
    return kExitOk;
}

} // namespace mirel::cli
