#pragma once
// The starts of one code generation, drawn without repetition.
//
// One seed gives only 1,024 codes (one per start value), so a run draws the
// starts of a block in a random order without putting any back, and once a
// block is used up it goes on with the next block: the seed followed by the
// block number in base 36 ("abcd", "abcd1", ..., "abcdZ", "abcd10", ...),
// enciphered exactly as before. Block 0 is the plain seed, so the first 1,024
// codes of a seed look as they always did; every code remains
// Encipher(blockSeed(seed, block), kCodeKey, start) and can be checked that way.
// Codes that were issued before (in an earlier run, by another station) are
// left out: their blocks and starts are named by the caller.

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

// The seed a block is enciphered with: block 0 the seed itself, block b > 0 the
// seed followed by b in base 36, digits 0-9 then A-Z ("abcd" block 36 -> "abcd10").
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

    // `used`: how many starts of each block of `seed` were issued before (blocks
    // not named were never used); `taken` is asked for the starts of a block
    // only when that block is partly used.
    CodeDraw(std::string_view seed, std::map<std::int64_t, int> used = {}, TakenStarts taken = {});

    // The next code: a start of the current block that neither this draw nor an
    // earlier run took, in random order; then the next block with a free start.
    DrawnCode next();

    // Blocks this draw has handed out codes from, in order.
    const std::vector<std::int64_t>& blocks() const { return m_blocks; }

private:
    void enterNextBlock();

    std::string m_seed;
    std::map<std::int64_t, int> m_used;
    TakenStarts m_taken;
    std::int64_t m_block = -1;
    std::string m_blockSeed;
    std::vector<int> m_starts; // the free starts of the block, shuffled
    size_t m_nextStart = 0;
    std::vector<std::int64_t> m_blocks;
    std::mt19937_64 m_random;
};

} // namespace mirel::codes
