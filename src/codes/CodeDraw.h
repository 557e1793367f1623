#pragma once
// The starts of one code generation, drawn without repetition.
//
// One seed gives only 1,024 codes (one per start value), so a run draws the
// starts of a block in a random order without putting any back, and once a
// block is used up it goes on with the next block. A block's seed has the
// seed's length, so every code of a seed has the same length (2 characters
// for the start and 2 per seed byte): block 0 is the seed itself, block b the
// seed with its last bytes (at most 8) XORed with b scrambled by a fixed odd
// multiplier (blockSeed). Every code is Encipher(blockSeed(seed, block),
// kCodeKey, start) and can be checked that way; since the cipher gives
// different codes for different seeds of one length, no two blocks share a
// code. Codes that were issued before (in an earlier run, by another station)
// are left out: their blocks and starts are named by the caller.
//
// A seed of n bytes offers 256^n blocks: 1,024 codes for an empty seed,
// 262,144 for one byte, 67,108,864 for two, billions from three on.

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::codes {

// The start values a seed offers per block (a code's first pair).
inline constexpr int kBlockStarts = 1024;

// The multiplier that scrambles a block number: odd, so that multiplying by it
// modulo 2^64 (and modulo 256^m for m < 8) is a one-to-one mapping.
inline constexpr std::uint64_t kBlockMultiplier = 0x9E3779B97F4A7C15ULL;

// How many blocks a seed of `seedBytes` bytes offers: 256^seedBytes, at most
// the largest std::int64_t.
std::int64_t blockCount(size_t seedBytes);
// How many codes a seed of `seedBytes` bytes offers: 1,024 per block, at most
// the largest std::int64_t.
std::int64_t seedCapacity(size_t seedBytes);

// Throws CodeStoreError naming the seed when a run of `count` codes needs more
// than the seed offers after the `issued` codes of it issued before.
void requireSeedRoom(std::string_view seed, std::int64_t count, std::int64_t issued = 0);

// The seed a block is enciphered with, as long as the seed: with m = min(n, 8)
// for a seed of n bytes, x = block * kBlockMultiplier modulo 2^64, the last m
// bytes of the seed are XORed with the m low bytes of x, the most significant
// of them with the first of those seed bytes. Block 0 is the seed itself.
// `block` must lie in 0..blockCount(n) - 1 (std::invalid_argument otherwise).
std::string blockSeed(std::string_view seed, std::int64_t block);

// One drawn code and where it comes from.
struct DrawnCode {
    std::string code;
    std::int64_t block = 0;
    int start = 0;
};

class CodeDraw {
public:
    // The starts already issued from one block of the seed.
    using TakenStarts = std::function<std::vector<int>(std::int64_t block)>;

    // Asked before a block is drawn from: false when another generation has
    // it (the block is then passed over).
    using ClaimBlock = std::function<bool(std::int64_t block)>;

    // `used`: how many starts of each block of `seed` were issued before (blocks
    // not named were never used); `taken` is asked for the starts of a block
    // when that block is partly used, and of every block claimed through
    // `claim` (generations running at once may have used it meanwhile).
    CodeDraw(std::string_view seed, std::map<std::int64_t, int> used = {}, TakenStarts taken = {},
             ClaimBlock claim = {});

    // The next code: a start of the current block that neither this draw nor an
    // earlier run took, in random order; then the next block with a free start.
    // Throws CodeStoreError when the seed has no free start left.
    DrawnCode next();

    // Blocks this draw has handed out codes from, in order.
    const std::vector<std::int64_t>& blocks() const { return m_blocks; }

private:
    void enterNextBlock();

    std::string m_seed;
    std::int64_t m_blockLimit;
    std::map<std::int64_t, int> m_used;
    TakenStarts m_taken;
    ClaimBlock m_claim;
    std::int64_t m_block = -1;
    std::string m_blockSeed;
    std::vector<int> m_starts; // the free starts of the block, shuffled
    size_t m_nextStart = 0;
    std::vector<std::int64_t> m_blocks;
    std::mt19937_64 m_random;
};

} // namespace mirel::codes
