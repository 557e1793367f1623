#pragma once
// QR Code and Data Matrix (ECC 200), plain and GS1: the module matrix of a
// text, encoded by libzint. We draw the modules ourselves (on whole printer
// dots, like every other symbol), so only the matrix is taken from the library.
//
// A plain text is UTF-8; one that holds characters outside ASCII goes in with
// ECI 26 (UTF-8), which tells a phone how to read it, so Chinese reads right on
// any phone. A GS1 text is written in bracket form, "(01)09521234543213(21)ABC",
// and checked by parseGs1 first, so its errors name the element.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::matrix {

enum class MatrixType : std::uint8_t { QrCode = 0, DataMatrix = 1, Gs1DataMatrix = 2, Gs1QrCode = 3 };
inline constexpr int kMatrixTypeCount = 4;

// QR Code's error correction levels (about 7, 15, 25 and 30 % of the symbol).
enum class QrEcc : std::uint8_t { L = 0, M = 1, Q = 2, H = 3 };

// A text the symbology cannot hold (too long, a bad GS1 element, ...).
class MatrixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The names of the command line and the dump: "QR", "DataMatrix",
// "GS1DataMatrix", "GS1QR" (letter case ignored when parsed).
const char* matrixTypeName(MatrixType type);
std::optional<MatrixType> matrixTypeFromName(std::string_view name);
std::optional<QrEcc> qrEccFromName(std::string_view name); // "L", "M", "Q", "H"
const char* qrEccName(QrEcc ecc);

bool isGs1(MatrixType type);
bool isQr(MatrixType type);
// The quiet zone on every side, in modules: 4 for QR Code, 1 for Data Matrix.
int quietZoneModules(MatrixType type);

struct MatrixModules {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dark; // row by row, 1 for a dark module

    bool at(int x, int y) const {
        return dark[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0;
    }
    bool empty() const { return width == 0; }
};

struct MatrixOptions {
    MatrixType type = MatrixType::QrCode;
    QrEcc ecc = QrEcc::M; // QR Code only
    // The symbol's size: QR Code's version 1-40, Data Matrix's size 1-30 in
    // libzint's numbering (10 x 10 up); 0 the smallest that holds the text.
    int size = 0;
};

// The module matrix of `text` (UTF-8, or a GS1 bracket text for the GS1
// types). Throws Gs1Error for a GS1 text that breaks a rule, MatrixError for
// any other text the symbol cannot hold, an empty one included.
MatrixModules encodeMatrix(std::string_view text, const MatrixOptions& options);

} // namespace mirel::matrix
