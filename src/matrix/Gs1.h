#pragma once
// GS1 element strings in the bracket form people write them in,
// "(01)09521234543213(21)ABC123", checked before a symbol is made: every
// application identifier known, its data of the length and characters it
// takes, dates real, check digits right. And GS1 Digital Link URIs, the form a
// phone opens: "https://brand.example/01/09521234543213/21/ABC123".

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::matrix {

// A text that breaks a GS1 rule; what() names the element ("(01) 0952123454321: the
// check digit should be 3").
class Gs1Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Gs1Element {
    std::string ai;   // "01"
    std::string data; // "09521234543213"
};

// The elements of a bracket-form text; throws Gs1Error for the first one that
// breaks a rule (or text outside brackets, an empty text).
std::vector<Gs1Element> parseGs1(std::string_view text);

// The check digit (0-9) of the digits of `digits` as GS1 computes it for a
// GTIN, SSCC or GLN: the weights 3 and 1 from the right. -1 for a text that is
// not all digits or empty.
int gs1CheckDigit(std::string_view digits);

// A GTIN of 8, 12, 13 or 14 digits as the 14 digits of AI (01) (zeros in
// front); throws Gs1Error for another length, other characters or a wrong
// check digit.
std::string normalizedGtin(std::string_view gtin);

// Percent-encodes a path segment as GS1 Digital Link does: the unreserved
// characters A-Z a-z 0-9 - . _ ~ are kept, every other byte of the UTF-8 text
// becomes %XX (upper-case hex).
std::string percentEncode(std::string_view utf8);

// The Digital Link URI of a GTIN and a serial: the resolver address (its
// trailing slashes dropped; it must begin with http:// or https://), "/01/"
// the 14-digit GTIN, and when `serial` is not empty "/21/" and the serial
// percent-encoded. Throws Gs1Error for a bad resolver or GTIN, or a serial
// longer than AI (21)'s 20 characters.
std::string digitalLinkUri(std::string_view resolver, std::string_view gtin, std::string_view serial);

} // namespace mirel::matrix
