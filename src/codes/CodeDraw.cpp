/*
 * Maps a seed to its blocks of codes and hands codes out in a random order without repeats.
 * blockCount and seedCapacity give the sizes, requireSeedRoom checks a run against them up front,
 * and blockSeed derives the seed each block is enciphered with. A CodeDraw walks the blocks upward
 * from 0, skipping full, refused or fully taken ones. It shuffles the free starts of the block it
 * settles on and enciphers them one by one until they run out, then moves to the next block.
 */
#include "codes/CodeDraw.h"

#include "codes/Cipher.h"
#include "codes/CodeStoreError.h"
#include "core/Encoding.h"
#include "core/Format.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace mirel::codes {

std::int64_t blockCount(size_t seedBytes) {
    // From 8 bytes on, the shift below would be by 64 or more bits, which C++ leaves undefined, so
    // the count is clamped to the largest std::int64_t instead.
    if (seedBytes >= 8)
        return std::numeric_limits<std::int64_t>::max();
    const std::uint64_t count = std::uint64_t{1} << (8 * seedBytes);
    return count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(count);
}

std::int64_t seedCapacity(size_t seedBytes) {
    const std::int64_t blocks = blockCount(seedBytes);
    // Guards the multiplication against overflow. For example, 2 bytes give 65,536 blocks times
    // 1,024, which is 67,108,864 codes; a seed of 8 or more bytes already has the clamped block
    // count and so gets the clamped capacity.
    return blocks > std::numeric_limits<std::int64_t>::max() / kBlockStarts ? std::numeric_limits<std::int64_t>::max()
                                                                            : blocks * kBlockStarts;
}

void requireSeedRoom(std::string_view seed, std::int64_t count, std::int64_t issued) {
    const std::int64_t capacity = seedCapacity(seed.size());
    // A negative `issued` counts as none, and more issued than the capacity leaves 0. For example,
    // a 1-byte seed (262,144 codes) with 262,000 issued leaves 144, so a count of 200 throws.
    const std::int64_t left = std::max<std::int64_t>(0, capacity - std::max<std::int64_t>(0, issued));
    if (count <= left)
        return;
    throw CodeStoreError(
        core::format(QStringLiteral("the seed '%1' (%2 bytes) gives %3 codes of one length, %4 of them "
                                    "issued before: %5 more cannot be generated (a longer seed gives "
                                    "more); nothing was changed"),
                     core::toUnicode(seed), seed.size(), capacity, capacity - left, count)
            .toStdString());
}

std::string blockSeed(std::string_view seed, std::int64_t block) {
    // An empty seed offers exactly one block, block 0, which comes back as the empty string.
    if (block < 0 || block >= blockCount(seed.size()))
        throw std::invalid_argument("blockSeed: the block lies beyond the blocks the seed offers");
    std::string derived(seed);
    const std::uint64_t x = static_cast<std::uint64_t>(block) * kBlockMultiplier;
    const size_t m = std::min<size_t>(derived.size(), 8);
    for (size_t i = 0; i < m; ++i) {
        // The first of the m seed bytes gets the most significant of x's m low bytes. For a 1-byte
        // seed and block 1, x is kBlockMultiplier and its low byte 0x15 is XORed into the single
        // seed byte.
        const auto byte = static_cast<unsigned char>(x >> (8 * (m - 1 - i)));
        auto& c = derived[derived.size() - m + i];
        c = static_cast<char>(static_cast<unsigned char>(c) ^ byte);
    }
    return derived;
}

CodeDraw::CodeDraw(std::string_view seed, std::map<std::int64_t, int> used, TakenStarts taken, ClaimBlock claim)
    : m_seed(seed), m_blockLimit(blockCount(seed.size())), m_used(std::move(used)), m_taken(std::move(taken)),
      m_claim(std::move(claim)) {
    // Each draw gets its own seed, so two draws of one seed shuffle their starts differently.
    std::random_device device;
    std::seed_seq seq{device(), device(), device(), device(), device(), device(), device(), device()};
    m_random.seed(seq);
}

void CodeDraw::enterNextBlock() {
    for (;;) {
        // m_block begins at -1, so the first pass tries block 0. The error comes only after every
        // remaining block has been passed over.
        if (m_block + 1 >= m_blockLimit)
            throw CodeStoreError(
                core::format(QStringLiteral("the seed '%1' (%2 bytes) has no code left: its %3 codes of "
                                            "one length are all issued"),
                             core::toUnicode(m_seed), m_seed.size(), seedCapacity(m_seed.size()))
                    .toStdString());
        ++m_block;
        const auto used = m_used.find(m_block);
        const int count = used == m_used.end() ? 0 : used->second;
        if (count >= kBlockStarts)
            continue;
        // The claim is asked only for a block that still has free starts according to `used`.
        if (m_claim && !m_claim(m_block))
            continue;
        m_starts.resize(kBlockStarts);
        std::iota(m_starts.begin(), m_starts.end(), 0);
        // The taken starts are asked for only when the block is partly used, or when a claim shows
        // that other generations may be drawing at once. Values outside 0..1023 are ignored, and a
        // block left with no free start is passed over.
        if ((count > 0 || m_claim) && m_taken) {
            std::vector<bool> gone(kBlockStarts, false);
            for (int start : m_taken(m_block))
                if (start >= 0 && start < kBlockStarts)
                    gone[static_cast<size_t>(start)] = true;
            std::erase_if(m_starts, [&](int start) { return gone[static_cast<size_t>(start)]; });
            if (m_starts.empty())
                continue;
        }
        std::shuffle(m_starts.begin(), m_starts.end(), m_random);
        m_nextStart = 0;
        // Computed once per block, since every code of the block is enciphered with it.
        m_blockSeed = blockSeed(m_seed, m_block);
        return;
    }
}

DrawnCode CodeDraw::next() {
    // Both a fresh draw (m_block still -1) and a used-up block lead to the next block.
    if (m_block < 0 || m_nextStart >= m_starts.size())
        enterNextBlock();
    // A block is recorded once, when the draw first moves into it.
    if (m_blocks.empty() || m_blocks.back() != m_block)
        m_blocks.push_back(m_block);
    const int start = m_starts[m_nextStart++];
    return DrawnCode{Encipher(m_blockSeed, kCodeKey, start), m_block, start};
}

} // namespace mirel::codes
