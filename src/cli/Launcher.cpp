// mirel-cli as scripts start it: a small program without Qt that answers
// --version and writes the PNG images of `barcode render --no-text` and
// `pdf417 -o` itself, and hands every other command line to the full program
// (MIREL_FULL_CLI, relative to this program's folder) unchanged. A script that
// renders thousands of symbols then pays for neither Qt's libraries nor their
// start.
//
// It takes a command line only when it understands all of it: every option
// known, each given once, in the forms "--name VALUE", "--name=VALUE" or
// "-o FILE", the text printable ASCII (the same bytes in the code page), every
// value in range. Anything else, and every failure on the way (a text the
// symbology refuses, a folder that cannot be written), goes to the full program,
// which says what is wrong in its own words and exit codes. The images are the
// full program's pixels in the same PNG encoding (core/GreyImage.h), byte for
// byte.

#include "barcode/SymbolGeometry.h"
#include "barcode/TfrBarcode.h"
#include "core/GreyImage.h"
#include "core/Numbers.h"
#include "pdf417/E2DBarcodeError.h"
#include "pdf417/Pdf417Image.h"
#include "pdf417/Pdf417Symbol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using mirel::core::GreyImage;

// The largest image the fast path makes; a larger one is the full program's.
constexpr long long kMaxFastPixels = 64LL * 1024 * 1024;

// -------------------------------------------------------------------------
// The command line

struct OptionRule {
    std::string_view name;
    bool takesValue;
};

// The options given, by their long name; a flag holds an empty value.
using GivenOptions = std::map<std::string, std::string, std::less<>>;

bool printableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Reads the arguments after the command as options of `rules`; nothing when any
// of them is not plainly one of those options.
std::optional<GivenOptions> parseOptions(std::span<char* const> args, std::span<const OptionRule> rules) {
    GivenOptions given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view name;
        std::optional<std::string_view> attached;
        if (arg == "-o") {
            name = "output";
        } else if (arg.starts_with("--") && arg.size() > 2) {
            name = arg.substr(2);
            if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
                attached = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
        } else {
            return std::nullopt; // a positional argument, "--", or a single-dash form
        }
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.name == name; });
        if (rule == rules.end() || given.contains(name))
            return std::nullopt;
        std::string_view value;
        if (rule->takesValue) {
            if (attached) {
                value = *attached;
            } else {
                if (i + 1 >= args.size())
                    return std::nullopt;
                value = args[++i];
            }
            if (value.empty() || value.front() == '-' || !printableAscii(value))
                return std::nullopt;
        } else if (attached) {
            return std::nullopt;
        }
        given.emplace(std::string(name), std::string(value));
    }
    return given;
}

std::optional<std::string_view> valueOf(const GivenOptions& given, std::string_view name) {
    const auto it = given.find(name);
    if (it == given.end())
        return std::nullopt;
    return std::string_view(it->second);
}

// A whole number option within [low, high]; `fallback` when not given; nothing
// when given but not such a number.
std::optional<long long> integerOption(const GivenOptions& given, std::string_view name, long long fallback,
                                       long long low, long long high) {
    const auto text = valueOf(given, name);
    if (!text)
        return fallback;
    const auto value = mirel::core::tryParseInteger(*text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return *value;
}

std::optional<double> decimalOption(const GivenOptions& given, std::string_view name, double fallback) {
    const auto text = valueOf(given, name);
    if (!text)
        return fallback;
    const auto value = mirel::core::tryParseDecimal(*text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return *value;
}

// -------------------------------------------------------------------------
// Writing

// Writes the file whole under its name: into "TARGET.PID-N.part" beside it, on
// the disk, then renamed over the target, as the full program's files are (its
// next write into the folder removes what a killed run left). False, with
// nothing left behind, on any failure: the full program then tries and says why.
bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + '.' + std::to_string(::getpid()) + '-' + std::to_string(counter.fetch_add(1)) + ".part";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    written = written && (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name on the disk too.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writePng(const std::string& path, const GreyImage& image, int dotsPerMetre) {
    try {
        return writeFileAtomically(path, mirel::core::encodePng(image, dotsPerMetre));
    } catch (const std::exception&) {
        return false;
    }
}

bool endsWithPng(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() <= 4)
        return false;
    std::string suffix(name.substr(name.size() - 4));
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](char c) { return mirel::core::lowerAscii(c); });
    return suffix == ".png";
}

// -------------------------------------------------------------------------
// barcode render --no-text -o FILE.png

constexpr OptionRule kRenderOptions[] = {
    {"type", true},   {"text", true},  {"checksum", false}, {"no-text", false}, {"zoom", true}, {"rotation", true},
    {"height", true}, {"scale", true}, {"margin", true},    {"output", true},   {"ecc", true},
};

std::optional<mirel::barcode::TfrBarcodeType> linearType(std::string_view value) {
    if (const auto n = mirel::core::tryParseInteger(value); n && *n >= 0 && *n < mirel::barcode::kBarcodeTypeCount)
        return static_cast<mirel::barcode::TfrBarcodeType>(*n);
    return mirel::barcode::typeFromName(value);
}

// One axis of the device pixels under a frame: device = round(offset) +
// round(scale * v), as the full program puts every bar edge on whole pixels.
struct PixelAxis {
    double scale;
    double origin;
    long long at(int v) const { return static_cast<long long>(origin + std::round(scale * v)); }
};

bool renderBarcode(std::span<char* const> args) {
    const auto given = parseOptions(args, kRenderOptions);
    if (!given || !given->contains("no-text") || given->contains("ecc"))
        return false;
    const auto typeText = valueOf(*given, "type");
    const auto text = valueOf(*given, "text");
    const auto output = valueOf(*given, "output");
    if (!typeText || !text || !output || !endsWithPng(*output))
        return false;
    const auto type = linearType(*typeText);
    const auto zoom = decimalOption(*given, "zoom", 1.0);
    const auto scale = decimalOption(*given, "scale", 3.0);
    const auto margin = decimalOption(*given, "margin", 0.0);
    const auto angle = integerOption(*given, "rotation", 0, 0, 270);
    const auto across = integerOption(*given, "height", 60, 1, 10000);
    if (!type || !zoom || !scale || !margin || !angle || !across)
        return false;
    if (*zoom <= 0 || *zoom > 1000 || *scale <= 0 || *scale > 100 || *margin < 0 || *margin > 10000 || *angle % 90 != 0)
        return false;

    mirel::barcode::TfrBarcode symbol;
    symbol.SetTyp(*type);
    symbol.SetText(std::string(*text));
    symbol.SetChecksum(given->contains("checksum"));
    symbol.SetModul(1);
    symbol.SetRatio(2.0);
    mirel::barcode::SymbolGeometry geometry;
    try {
        const bool vertical = *angle == 90 || *angle == 270;
        geometry = mirel::barcode::layOutSymbol(symbol, vertical ? static_cast<int>(*across) : 0,
                                                vertical ? 0 : static_cast<int>(*across), static_cast<double>(*angle),
                                                false, *zoom);
    } catch (const std::exception&) {
        return false;
    }

    const double unitsWide = geometry.frameWidth + 2 * *margin;
    const double unitsHigh = geometry.frameHeight + 2 * *margin;
    const double pixelsWide = std::ceil(unitsWide * *scale);
    const double pixelsHigh = std::ceil(unitsHigh * *scale);
    if (pixelsWide < 1 || pixelsHigh < 1 || pixelsWide * pixelsHigh > static_cast<double>(kMaxFastPixels))
        return false;
    GreyImage image(static_cast<int>(pixelsWide), static_cast<int>(pixelsHigh), 255);
    if (geometry.drawn && geometry.logicalWidth > 0 && geometry.logicalHeight > 0) {
        // The frame stretched over its pixels; below a pixel a unit the full
        // program draws without whole pixels, which is its to do.
        const PixelAxis x{geometry.frameWidth * *scale / geometry.logicalWidth, std::round(*margin * *scale)};
        const PixelAxis y{geometry.frameHeight * *scale / geometry.logicalHeight, std::round(*margin * *scale)};
        if (std::abs(x.scale) < 1 || std::abs(y.scale) < 1)
            return false;
        for (const mirel::barcode::UnitRect& bar : geometry.bars) {
            const long long x0 = x.at(bar.left);
            const long long x1 = x.at(bar.left + bar.width);
            const long long y0 = y.at(bar.top);
            const long long y1 = y.at(bar.top + bar.height);
            image.fill(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), 0);
        }
    }
    return writePng(std::string(*output), image, mirel::core::kDotsPerMetreAt96Dpi);
}

// -------------------------------------------------------------------------
// pdf417 -o FILE

constexpr OptionRule kPdf417Options[] = {
    {"text", true},       {"hex", false},       {"ecc", true},    {"columns", true},   {"rows", true},
    {"truncated", false}, {"codewords", false}, {"output", true}, {"bar-width", true}, {"row-height", true},
};

std::optional<std::string> hexBytes(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    if (digits.size() % 2 != 0)
        return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        const char lower = mirel::core::lowerAscii(c);
        return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = nibble(digits[i]);
        const int low = nibble(digits[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// The generator of the full program renders its image after every setting that
// changes it, and fails there as it fails at the end: the rows' codewords are
// looked up again.
void renderCheck(mirel::pdf417::Pdf417Symbol& symbol, bool truncated) {
    const mirel::pdf417::SymbolLayout layout = symbol.PrepareMatrix();
    mirel::pdf417::ModuleRow modules;
    for (int row = 0; row < layout.rows; ++row)
        symbol.RowModules(row, truncated, modules);
}

bool renderPdf417(std::span<char* const> args) {
    const auto given = parseOptions(args, kPdf417Options);
    if (!given || given->contains("codewords"))
        return false;
    const auto text = valueOf(*given, "text");
    const auto output = valueOf(*given, "output");
    if (!text || !output)
        return false;
    const std::optional<std::string> code = given->contains("hex") ? hexBytes(*text) : std::string(*text);
    std::optional<long long> level = -1;
    if (const auto ecc = valueOf(*given, "ecc"); ecc && *ecc != "auto")
        level = integerOption(*given, "ecc", -1, 0, 8);
    const auto columns = integerOption(*given, "columns", 0, 1, 30);
    const auto rows = integerOption(*given, "rows", 0, 1, 90);
    const auto barWidth = integerOption(*given, "bar-width", 2, 1, 1000);
    const auto rowPixels = integerOption(*given, "row-height", 0, 1, 1000);
    if (!code || !level || !columns || !rows || !barWidth || !rowPixels)
        return false;
    const bool truncated = given->contains("truncated");
    // Rows of 4 modules unless --row-height gives their pixels.
    const int rowHeight = *rowPixels != 0 ? static_cast<int>(*rowPixels) : 4 * static_cast<int>(*barWidth);
    constexpr int kQuietZone = 8;

    // The settings in the full program's order, each one the generator would
    // act on checked as it does.
    mirel::pdf417::Pdf417Symbol symbol;
    try {
        symbol.GenerateSymbol();
        const auto regenerate = [&] {
            symbol.GenerateSymbol();
            renderCheck(symbol, false);
        };
        if (*level != -1) {
            symbol.SetECCLevel(static_cast<int>(*level));
            regenerate();
        }
        if (*columns != 0) {
            symbol.SetNumColumns(static_cast<int>(*columns));
            regenerate();
        }
        if (*rows != 0) {
            symbol.SetNumRows(static_cast<int>(*rows));
            regenerate();
        }
        if (*code != symbol.Code()) {
            symbol.SetCode(*code);
            symbol.GenerateSymbol();
        }
        renderCheck(symbol, truncated);
        const mirel::pdf417::SymbolImageSize size =
            mirel::pdf417::symbolImageSize(symbol, truncated, static_cast<int>(*barWidth), rowHeight, kQuietZone);
        if (size.width * size.height > kMaxFastPixels)
            return false;
        const GreyImage image =
            mirel::pdf417::symbolImage(symbol, truncated, static_cast<int>(*barWidth), rowHeight, kQuietZone);
        return writePng(std::string(*output), image, mirel::pdf417::kSymbolImageDotsPerMetre);
    } catch (const std::exception&) {
        return false;
    }
}

// -------------------------------------------------------------------------

// This program's folder, from the kernel's link to it.
std::string ownFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

[[noreturn]] void startFullProgram(char** argv) {
    const std::string folder = ownFolder();
    const std::string program = folder + "/" MIREL_FULL_CLI;
    if (folder.empty()) {
        std::fprintf(stderr, "mirel-cli: cannot find the folder of this program (/proc/self/exe)\n");
        std::exit(1);
    }
    // The full program keeps its files (home folder, templates) where this
    // program lies, as if it were this program.
    ::setenv("MIREL_CLI_FOLDER", folder.c_str(), 1);
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "mirel-cli: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const std::span<char* const> args(argv, static_cast<std::size_t>(std::max(argc, 0)));
    if (args.size() == 2 && std::string_view(args[1]) == "--version") {
        std::fputs("mirel-cli " MIREL_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (args.size() >= 3) {
        const std::string_view command = args[1];
        if (command == "barcode" && std::string_view(args[2]) == "render" && renderBarcode(args.subspan(3)))
            return 0;
        if (command == "pdf417" && renderPdf417(args.subspan(2)))
            return 0;
    }
    startFullProgram(argv);
}
