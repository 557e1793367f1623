/*
 * Turns a text into the module grid of a QR Code or Data Matrix through libzint, and maps type and
 * QR error-correction names to their enum values and back. encodeMatrix checks GS1 texts with
 * parseGs1 first and configures a zint_symbol for the type. It then encodes, turns libzint
 * failures into MatrixError, and unpacks libzint's bit rows into MatrixModules.
 */
#include "matrix/MatrixSymbol.h"

#include "matrix/Gs1.h"

#include <algorithm>
#include <memory>
#include <zint.h>

namespace mirel::matrix {
namespace {

// Lets unique_ptr free the zint symbol on every path out of encodeMatrix, throws included.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// Indexed by the MatrixType value, and mapped back to it in matrixTypeFromName, so this order must
// be the enum's order.
constexpr const char* kTypeNames[kMatrixTypeCount] = {"QR", "DataMatrix", "GS1DataMatrix", "GS1QR"};
constexpr const char* kEccNames[] = {"L", "M", "Q", "H"};

// ASCII case-insensitive, and the lengths must be equal: "qr" matches "QR" but "QRC" does not.
bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool asciiOnly(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

const char* matrixTypeName(MatrixType type) { return kTypeNames[static_cast<int>(type)]; }

std::optional<MatrixType> matrixTypeFromName(std::string_view name) {
    for (int i = 0; i < kMatrixTypeCount; ++i)
        if (sameName(name, kTypeNames[i]))
            return static_cast<MatrixType>(i);
    // Also accepts the longer spellings, with the same case rule.
    if (sameName(name, "QRCode"))
        return MatrixType::QrCode;
    if (sameName(name, "GS1QRCode"))
        return MatrixType::Gs1QrCode;
    return std::nullopt;
}

std::optional<QrEcc> qrEccFromName(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (sameName(name, kEccNames[i]))
            return static_cast<QrEcc>(i);
    return std::nullopt;
}

const char* qrEccName(QrEcc ecc) { return kEccNames[static_cast<int>(ecc)]; }

bool isGs1(MatrixType type) { return type == MatrixType::Gs1DataMatrix || type == MatrixType::Gs1QrCode; }
bool isQr(MatrixType type) { return type == MatrixType::QrCode || type == MatrixType::Gs1QrCode; }
int quietZoneModules(MatrixType type) { return isQr(type) ? 4 : 1; }

MatrixModules encodeMatrix(std::string_view text, const MatrixOptions& options) {
    if (text.empty())
        throw MatrixError("no text to encode");
    const bool gs1 = isGs1(options.type);
    if (gs1)
        parseGs1(text); // names the element that breaks a rule
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw MatrixError("out of memory");
    symbol->symbology = isQr(options.type) ? BARCODE_QRCODE : BARCODE_DATAMATRIX;
    if (gs1) {
        symbol->input_mode = GS1_MODE | GS1PARENS_MODE;
    } else {
        // UNICODE_MODE reads the text as UTF-8. A text with any byte from 0x80 up also gets ECI
        // 26, the UTF-8 designator.
        symbol->input_mode = UNICODE_MODE;
        // ASCII reads the same in every character set: no ECI to spend bits on
        // and to trouble old readers.
        if (!asciiOnly(text))
            symbol->eci = 26;
    }
    // The QR levels L, M, Q and H become libzint's 1 to 4; a Data Matrix is kept to square sizes
    // instead.
    if (isQr(options.type))
        symbol->option_1 = static_cast<int>(options.ecc) + 1;
    else
        symbol->option_3 = DM_SQUARE;
    // 0 leaves the size to libzint, and the too-long message adds "of this size" only when a size
    // was set.
    symbol->option_2 = options.size;
    // Warnings fail the encode too, so they reach the rc >= ZINT_ERROR branch.
    symbol->warn_level = WARN_FAIL_ALL;
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
    if (rc >= ZINT_ERROR) {
        std::string why = symbol->errtxt;
        // libzint's messages begin with a number of its own ("Error 541: ...").
        if (const size_t colon = why.find(": "); why.starts_with("Error ") && colon != std::string::npos)
            why.erase(0, colon + 2);
        // "Too long" is recognised by the return code or by the message text, and reported with
        // the type's name, e.g. "text too long for QR (...)".
        if (rc == ZINT_ERROR_TOO_LONG || why.find("too long") != std::string::npos)
            throw MatrixError("text too long for " + std::string(matrixTypeName(options.type)) +
                              (options.size > 0 ? " of this size" : "") + " (" + why + ")");
        throw MatrixError(why);
    }
    MatrixModules modules;
    modules.width = symbol->width;
    modules.height = symbol->rows;
    modules.dark.resize(static_cast<size_t>(modules.width) * static_cast<size_t>(modules.height));
    // encoded_data holds each row as bits, least significant first within each byte. Module x sits
    // in byte x >> 3 at bit x & 7, so x = 10 is bit 2 of byte 1. dark is row-major, indexed y *
    // width + x.
    for (int y = 0; y < modules.height; ++y)
        for (int x = 0; x < modules.width; ++x)
            modules.dark[static_cast<size_t>(y) * static_cast<size_t>(modules.width) + static_cast<size_t>(x)] =
                (symbol->encoded_data[y][x >> 3] >> (x & 7)) & 1;
    return modules;
}

} // namespace mirel::matrix
