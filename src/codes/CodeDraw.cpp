#include "codes/CodeDraw.h"

#include "codes/Cipher.h"

#include <algorithm>
#include <numeric>

namespace mirel::codes {

std::string blockSeed(std::string_view seed, std::int64_t block) {
    std::string extended(seed);
    if (block <= 0)
        return extended;
    char digits[16];
    int n = 0;
    for (std::uint64_t b = static_cast<std::uint64_t>(block); b > 0; b /= 36) {
        const int d = static_cast<int>(b % 36);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    }
    while (n > 0)
        extended += digits[--n];
    return extended;
}

CodeDraw::CodeDraw(std::string_view seed, std::map<std::int64_t, int> used, TakenStarts taken)
    : m_seed(seed), m_used(std::move(used)), m_taken(std::move(taken)) {
    std::random_device device;
    std::seed_seq seq{device(), device(), device(), device(), device(), device(), device(), device()};
    m_random.seed(seq);
}

void CodeDraw::enterNextBlock() {
    for (;;) {
        ++m_block;
        const auto used = m_used.find(m_block);
        const int count = used == m_used.end() ? 0 : used->second;
        if (count >= kBlockStarts)
            continue;
        m_starts.resize(kBlockStarts);
        std::iota(m_starts.begin(), m_starts.end(), 0);
        if (count > 0 && m_taken) {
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
        m_blockSeed = blockSeed(m_seed, m_block);
        return;
    }
}

DrawnCode CodeDraw::next() {
    if (m_block < 0 || m_nextStart >= m_starts.size())
        enterNextBlock();
    if (m_blocks.empty() || m_blocks.back() != m_block)
        m_blocks.push_back(m_block);
    const int start = m_starts[m_nextStart++];
    return DrawnCode{Encipher(m_blockSeed, kCodeKey, start), m_block, start};
}

} // namespace mirel::codes
