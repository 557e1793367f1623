// GS1 element strings checked before a symbol is made, and Digital Link URIs.

#include "matrix/Gs1.h"
#include "matrix/MatrixSymbol.h"

#include <gtest/gtest.h>

namespace mirel::matrix {
namespace {

// Tests the GS1 and matrix-symbol functions as black boxes: each input is paired with the
// elements, check digit, URI, escaped text, symbol width or exception it must give. The error
// cases compare what() strings word for word, so the message wording is part of what these
// functions must keep. parseGs1 and digitalLinkUri throw Gs1Error, and encodeMatrix throws
// MatrixError, except that a GS1 QR text fails with Gs1Error. The tests share no state and can run
// in any order.
TEST(Gs1, GoodTextsGiveTheirElements) {
    // This mixes fixed-length elements, (01) and (17), with variable-length ones, (10) and (21),
    // so the parser must find where each element ends from the next bracketed identifier.
    const auto elements = parseGs1("(01)09521234543213(17)251231(10)LOT-7/A(21)ABC123");
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].ai, "01");
    EXPECT_EQ(elements[0].data, "09521234543213");
    // Elements stay in input order, so index 2 is the (10) lot, and its '-' and '/' pass the
    // character check.
    EXPECT_EQ(elements[2].data, "LOT-7/A");
    EXPECT_EQ(elements[3].ai, "21");
    // Day 00 is the month's end; a measure with its decimal point in the AI;
    // an element of two parts.
    for (const char* good : {"(17)250200", "(3103)001250", "(253)9521234543213ABC", "(8200)https://x.example/a",
                             "(00)095212345000000018", "(17)240229"})
        EXPECT_NO_THROW(parseGs1(good)) << good;
}

// Each bad text must throw Gs1Error whose what() equals the expected message exactly, naming the
// failing element first, e.g. "(21) ABC#1: '#' at position 4 …", where positions count from 1
// within the element's data.
TEST(Gs1, BadTextsAreNamedByTheirElement) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "empty GS1 text: write it as (AI)data, e.g. (01)09521234543213(21)ABC123"},
        {"0109521234543213", "GS1 text must begin with an application identifier in brackets, e.g. (01)"},
        {"(01)09521234543214", "(01) 09521234543214: wrong check digit, should be 3"},
        {"(01)0952123454321", "(01) 0952123454321: must be 14 digits, not 13"},
        {"(01)095212345432130", "(01) 095212345432130: must be 14 digits, not 15"},
        {"(01)0952123454321X", "(01) 0952123454321X: 'X' at position 14 is no digit"},
        {"(01)09521234543213(21)", "(21) : the element has no data"},
        {"(01)09521234543213(21)ABC 123", "(21) ABC 123: ' ' at position 4 is not allowed in a GS1 element"},
        {"(21)ABC#1", "(21) ABC#1: '#' at position 4 is not allowed in a GS1 element"},
        {"(21)123456789012345678901", "(21) 123456789012345678901: must be 1 to 20 characters, not 21"},
        {"(21)防伪", "(21) 防伪: a character outside ASCII at position 1 is not allowed in a GS1 element"},
        {"(17)251301", "(17) 251301: not a date (YYMMDD)"},
        {"(17)250230", "(17) 250230: not a date (YYMMDD)"},
        {"(17)250229", "(17) 250229: not a date (YYMMDD)"},
        {"(19)ABC", "(19): unknown application identifier"},
        {"(1)ABC", "(1): an application identifier is 2 to 4 digits"},
        {"(0A)ABC", "(0A): an application identifier is 2 to 4 digits"},
        {"(01", "'(' at position 1 is not closed"},
        {"(01)09521234543213(21", "'(' at position 19 is not closed"},
        {"(10)A)B", "(10) A)B: ')' is not allowed in a GS1 element"},
        {"(253)952123454321", "(253) 952123454321: must be 13 digits, not 12"},
        {"(253)9521234543213", "(253) 9521234543213: too short: the element's second part is missing"},
        {"(253)9521234543212ABC", "(253) 9521234543212ABC: wrong check digit, should be 3"},
    };
    // If parseGs1 throws anything other than Gs1Error, the exception escapes the try and the test
    // fails there instead of checking the remaining cases.
    for (const auto& c : cases) {
        try {
            parseGs1(c.text);
            // ADD_FAILURE is non-fatal, so a text that was wrongly accepted is reported and the
            // loop still checks every other case.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const Gs1Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// "0952123454321" and "952123454321" both give 3, so a leading zero leaves the digit unchanged; an
// empty string or a non-digit gives -1 rather than throwing.
TEST(Gs1, CheckDigits) {
    const struct {
        const char* digits;
        int check;
    } cases[] = {{"0952123454321", 3}, {"952123454321", 3},      {"400638133393", 1},
                 {"9638507", 4},       {"00000000000000000", 0}, {"", -1},
                 {"12a", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(gs1CheckDigit(c.digits), c.check) << c.digits;
}

// A GTIN of 8 digits such as "96385074" is padded to 14 as "00000096385074". An empty serial drops
// the /21 segment altogether, and the resolver's doubled trailing slash is cut to none.
TEST(Gs1, DigitalLinkUris) {
    const struct {
        const char* resolver;
        const char* gtin;
        const char* serial;
        const char* uri;
    } cases[] = {
        {"https://brand.example", "09521234543213", "ABC123", "https://brand.example/01/09521234543213/21/ABC123"},
        // A GTIN-13 takes its leading zero; trailing slashes of the resolver go.
        {"https://brand.example/", "9521234543213", "X1", "https://brand.example/01/09521234543213/21/X1"},
        {"http://id.example/gs1//", "96385074", "", "http://id.example/gs1/01/00000096385074"},
        // The characters a path segment must not carry raw are escaped.
        {"https://b.example", "09521234543213", "A/B%C&D'E",
         "https://b.example/01/09521234543213/21/A%2FB%25C%26D%27E"},
        {"https://b.example", "09521234543213", "a-b.c_d", "https://b.example/01/09521234543213/21/a-b.c_d"},
    };
    // The serial is streamed with a failure because it is what tells most of these cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(digitalLinkUri(c.resolver, c.gtin, c.serial), c.uri) << c.serial;

    // The serial goes through the same (21) checks as parseGs1, so a space or a 21-character
    // serial gets the parser's wording, not a URI-specific one.
    const struct {
        const char* resolver;
        const char* gtin;
        const char* serial;
        const char* message;
    } bad[] = {
        {"https://brand.example", "09521234543214", "A", "GTIN 09521234543214: wrong check digit, should be 3"},
        {"https://brand.example", "0952123454", "A", "GTIN 0952123454: must be 8, 12, 13 or 14 digits"},
        {"brand.example", "09521234543213", "A",
         "resolver brand.example: must be an http:// or https:// address without ? or #"},
        {"https://brand.example/?q=1", "09521234543213", "A",
         "resolver https://brand.example/?q=1: must be an http:// or https:// address without ? or #"},
        {"https://brand.example", "09521234543213", "A B",
         "(21) A B: ' ' at position 2 is not allowed in a GS1 element"},
        {"https://brand.example", "09521234543213", "123456789012345678901",
         "(21) 123456789012345678901: must be 1 to 20 characters, not 21"},
    };
    for (const auto& c : bad) {
        try {
            digitalLinkUri(c.resolver, c.gtin, c.serial);
            ADD_FAILURE() << c.resolver << " " << c.gtin << " " << c.serial << " was taken";
        } catch (const Gs1Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Only letters, digits and "-._~" pass through unchanged; every other byte becomes %XX in
// upper-case hex.
TEST(Gs1, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEncode(" !\"#$%&'()*+,/:;<=>?@[]"),
              "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5D");
    // The two characters become six escapes, one for each UTF-8 byte, so encoding works on bytes,
    // not characters.
    EXPECT_EQ(percentEncode("防伪"), "%E9%98%B2%E4%BC%AA");
}

// width is the symbol's side in modules, so these cases compare symbol sizes, not pixel sizes.
TEST(MatrixSymbol, SizesAndRefusals) {
    // The smallest symbols: QR version 1 (21 x 21), Data Matrix 10 x 10; a
    // larger error correction needs a larger QR for the same text.
    EXPECT_EQ(encodeMatrix("A", {.type = MatrixType::QrCode}).width, 21);
    EXPECT_EQ(encodeMatrix("A", {.type = MatrixType::DataMatrix}).width, 10);
    // With 40 'A's, ECC level H needs more modules than level L, so the L symbol must come out
    // strictly narrower.
    const std::string text(40, 'A');
    EXPECT_LT(encodeMatrix(text, {.type = MatrixType::QrCode, .ecc = QrEcc::L}).width,
              encodeMatrix(text, {.type = MatrixType::QrCode, .ecc = QrEcc::H}).width);
    // An empty text is refused even with all options left at their defaults.
    EXPECT_THROW(encodeMatrix("", {}), MatrixError);
    EXPECT_THROW(encodeMatrix(std::string(8000, '9'), {.type = MatrixType::QrCode}), MatrixError);
    // With .size = 1, a 100-character text is refused with MatrixError rather than given a larger
    // symbol.
    EXPECT_THROW(encodeMatrix(std::string(100, 'A'), {.type = MatrixType::QrCode, .size = 1}), MatrixError);
    // Gs1QrCode checks the text as GS1 before encoding, so the wrong check digit throws Gs1Error,
    // not MatrixError.
    EXPECT_THROW(encodeMatrix("(01)09521234543214", {.type = MatrixType::Gs1QrCode}), Gs1Error);
}

} // namespace
} // namespace mirel::matrix
