#include "codes/Cipher.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using mirel::codes::Encipher;
using mirel::codes::kCodeKey;

// Vectors worked out by hand from the algorithm (key bytes R=82 k=107 7=55 !=33 ...).
// "abcd", start 0: v=0 "00"; a: 97^82=51 "1F"; b: (51+98)^107=254 "72";
// c: (254+99)^55=342 "9I"; d: (342+100)^33=411 "BF".
struct CipherCase {
    const char* seedHex;
    const char* key;
    int start;
    const char* code;
};
constexpr CipherCase kCipherCases[] = {
    {"61626364", "Rk7!mQ2w", 0, "001F729IBF"},
    {"", "Rk7!mQ2w", 0, "00"},
    {"", "Rk7!mQ2w", 35, "0Z"},
    {"", "Rk7!mQ2w", 36, "10"},
    {"", "Rk7!mQ2w", 1023, "SF"},
    // start 1023, 'a': (1023+97) mod 1024 = 96, 96^82 = 50 -> "1E"
    {"61", "Rk7!mQ2w", 1023, "SF1E"},
    // 中 = D6 D0, start 36: (36+214)^82 = 168 "4O"; (168+208)^107 = 275 "7N"
    {"D6D0", "Rk7!mQ2w", 36, "104O7N"},
    // a one-byte key cycles at once: 0^65 = 65 "1T", then (65+0)^65 = 0 "00"
    {"0000", "A", 0, "001T00"},
};

TEST(Cipher, HandWorkedVectors) {
    for (const CipherCase& c : kCipherCases)
        EXPECT_EQ(Encipher(mirel::test::hexBytes(c.seedHex), c.key, c.start), c.code) << c.seedHex << " " << c.start;
}

TEST(Cipher, CodeLengthAndAlphabet) {
    for (const char* seed : {"", "abcd", "中", "a long seed text with blanks 123"}) {
        const std::string bytes = mirel::test::ansi(seed);
        const std::string code = Encipher(bytes, kCodeKey, -1);
        ASSERT_EQ(code.size(), 2 + 2 * bytes.size()) << seed;
        for (size_t i = 0; i < code.size(); ++i) {
            const char c = code[i];
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << code;
            if (i % 2 == 0) { // a pair's high digit is at most 28 ('S')
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'S')) << code;
            }
        }
    }
}

TEST(Cipher, RandomStartsAreIndependentInQuickSuccession) {
    // 2,000 codes made back to back: their starts must spread over 0..1023 rather
    // than repeat while a clock stands still. With uniform draws, about 884 distinct
    // starts are expected; a clock-seeded generator gives a handful.
    std::set<std::string> starts;
    for (int i = 0; i < 2000; ++i)
        starts.insert(Encipher("abcd", kCodeKey, -1).substr(0, 2));
    EXPECT_GT(starts.size(), 800u);
    EXPECT_LE(starts.size(), 1024u);
}

TEST(Cipher, SameStartSameCode) { EXPECT_EQ(Encipher("abcd", kCodeKey, 517), Encipher("abcd", kCodeKey, 517)); }

TEST(Cipher, RefusesWhatItCannotEncipher) {
    EXPECT_THROW(Encipher("abcd", "", 0), std::invalid_argument);
    EXPECT_THROW(Encipher("abcd", kCodeKey, 1024), std::invalid_argument);
    EXPECT_THROW(Encipher("abcd", kCodeKey, -2), std::invalid_argument);
}
