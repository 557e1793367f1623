#include "codes/CodeDraw.h"

#include "codes/Cipher.h"
#include "codes/CodeStoreError.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>

using mirel::codes::blockCount;
using mirel::codes::blockSeed;
using mirel::codes::CodeDraw;
using mirel::codes::DrawnCode;
using mirel::codes::Encipher;
using mirel::codes::kCodeKey;
using mirel::codes::requireSeedRoom;
using mirel::codes::seedCapacity;

namespace {

// Block 0 is the seed itself; block b XORs the seed's last bytes (at most 8)
// with b * 0x9E3779B97F4A7C15, most significant byte first. The expected
// bytes were worked out apart from the code (in a few lines of Python), as
// anyone checking a code would.
struct BlockSeedCase {
    std::string seed;
    std::int64_t block;
    std::string derivedHex;
};

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

TEST(CodeDraw, BlockSeedsKeepTheSeedsLength) {
    const BlockSeedCase cases[] = {
        {"abcd", 0, "61626364"},
        {"abcd", 1, "1e281f71"},
        {"abcd", 2, "9ff69b4e"},
        {"a", 255, "8a"},
        {"ab", 1, "1d77"},
        {"0123456789", 3, "3031e89559194be84c06"},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexOf(blockSeed(c.seed, c.block)), c.derivedHex) << c.seed << " block " << c.block;
    // Beyond the blocks a seed offers, and below 0, there is no block seed.
    EXPECT_THROW(blockSeed("a", 256), std::invalid_argument);
    EXPECT_THROW(blockSeed("", 1), std::invalid_argument);
    EXPECT_THROW(blockSeed("abcd", -1), std::invalid_argument);
}

TEST(CodeDraw, WhatASeedOffers) {
    EXPECT_EQ(blockCount(0), 1);
    EXPECT_EQ(blockCount(1), 256);
    EXPECT_EQ(blockCount(3), 1 << 24);
    EXPECT_EQ(blockCount(12), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(seedCapacity(0), 1024);
    EXPECT_EQ(seedCapacity(1), 262144);
    EXPECT_EQ(seedCapacity(2), 67108864);
    EXPECT_GE(seedCapacity(3), 1000000);
    EXPECT_EQ(seedCapacity(9), std::numeric_limits<std::int64_t>::max());
    EXPECT_NO_THROW(requireSeedRoom("a", 262144));
    EXPECT_THROW(requireSeedRoom("a", 262145), mirel::codes::CodeStoreError);
    EXPECT_THROW(requireSeedRoom("a", 262144, 1), mirel::codes::CodeStoreError);
    EXPECT_THROW(requireSeedRoom("", 1025), mirel::codes::CodeStoreError);
}

// A run three times as long as one seed's codes: no code repeats, blocks are
// used up one after the other, every code is its block seed enciphered with its
// start, and every code has block 0's length (2 + 2 per seed byte), also for
// the 9-byte seeds the default templates are sized for.
TEST(CodeDraw, ALongRunNeverRepeatsKeepsOneLengthAndStaysVerifiable) {
    for (const std::string seed : {"abcd", "SN2026LOT"}) {
        CodeDraw draw(seed);
        std::set<std::string> seen;
        for (int i = 0; i < 3 * 1024; ++i) {
            const DrawnCode drawn = draw.next();
            ASSERT_TRUE(seen.insert(drawn.code).second) << "repeated " << drawn.code << " at " << i;
            ASSERT_EQ(drawn.block, i / 1024);
            ASSERT_EQ(drawn.code, Encipher(blockSeed(seed, drawn.block), kCodeKey, drawn.start));
            ASSERT_EQ(drawn.code.size(), 2 + 2 * seed.size()) << drawn.code << " of block " << drawn.block;
        }
        EXPECT_EQ(draw.blocks(), (std::vector<std::int64_t>{0, 1, 2}));
    }
}

// A one-byte seed gives its 262,144 codes, all different, and then says it
// has no more instead of repeating one.
TEST(CodeDraw, ASeedUsedUpIsSaidNotRepeated) {
    CodeDraw draw("Q");
    std::set<std::string> seen;
    for (std::int64_t i = 0; i < seedCapacity(1); ++i)
        seen.insert(draw.next().code);
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), seedCapacity(1));
    EXPECT_THROW(draw.next(), mirel::codes::CodeStoreError);
}

// Starts issued by earlier runs are not drawn again: a full block is passed
// over, a partly used one offers only its free starts.
TEST(CodeDraw, StartsIssuedBeforeAreLeftOut) {
    std::vector<int> takenOfBlock1;
    for (int s = 0; s < 1000; ++s)
        takenOfBlock1.push_back(s);
    std::vector<std::int64_t> asked;
    CodeDraw draw("abcd", {{0, 1024}, {1, 1000}}, [&](std::int64_t block) {
        asked.push_back(block);
        return block == 1 ? takenOfBlock1 : std::vector<int>{};
    });
    std::set<int> starts;
    for (int i = 0; i < 24; ++i) {
        const DrawnCode drawn = draw.next();
        EXPECT_EQ(drawn.block, 1);
        EXPECT_GE(drawn.start, 1000);
        starts.insert(drawn.start);
    }
    EXPECT_EQ(starts.size(), 24u);
    EXPECT_EQ(draw.next().block, 2);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{1})); // an unused block needs no look-up
}

} // namespace
