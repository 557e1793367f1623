#pragma once
// Symbol layouts kept by everything they are made from, so that a symbol is
// laid out once per label: the print job's check places it, and the painter
// draws that very layout (encoding, pattern, placement in whole dots and the
// human-readable text), however many times the page is read afresh from its
// stream in between.
//
// A layout is found by its key (symbolLayoutKey): the object's class and its
// whole record as written (text, frame, type, check digit, zoom, rotation,
// colours, every option of the class), the text the symbol is built from, and
// what the layout reads from the paint context (the output's resolution, a
// plain PDF's grid, designer or prepared page). Anything that differs gives
// another key and so a fresh layout: a painter never draws a layout made for
// other input than its own. The painter's scale and offset (the device, a
// printer's calibration, a label's shift on a sheet) are no part of it: a
// layout lies in dots from the paper's corner and is placed by the painter.
//
// The cache holds layouts of at most its capacity in bytes (each counted as
// its key, its size and what its HeapBytes() says it holds besides); past it
// the oldest layouts are dropped (and made again when asked for), so memory
// does not grow with a job. Layouts are immutable once kept and shared by the threads that check
// and paint pages.

#include "template/TfrView.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace mirel::tmpl {

// The key of `view`'s symbol layout for `context`, built from `text`.
std::string symbolLayoutKey(const TfrView& view, const PaintContext& context, std::string_view text);

// What a placement holds beside its own size, bytes (roughly).
inline std::size_t heapBytes(const SymbolPlacement& placement) {
    return placement.elements.bars.capacity() * sizeof(std::pair<double, double>) +
           sizeof(QChar) * std::size_t(placement.refused.capacity() + placement.checkDigit.symbology.capacity());
}

template <class Layout>
class SymbolLayoutCache {
public:
    explicit SymbolLayoutCache(std::size_t capacityBytes) : m_capacity(capacityBytes) {}

    // The layout kept under `key`, else the one `make` returns (a
    // std::shared_ptr<const Layout>; null for a symbol that draws nothing),
    // kept when it is not null; Layout tells its heap bytes with
    // `std::size_t HeapBytes() const`. What `make` throws passes to the
    // caller and nothing is kept: a text the symbology refuses is tried again.
    template <class Make>
    std::shared_ptr<const Layout> Get(const std::string& key, Make&& make) {
        {
            const std::lock_guard lock(m_mutex);
            if (const auto found = m_layouts.find(key); found != m_layouts.end()) {
                ++m_hits;
                return found->second;
            }
        }
        // Made outside the lock: another thread may make the same layout
        // meanwhile, and the first one kept is the one both use.
        std::shared_ptr<const Layout> made = std::forward<Make>(make)();
        if (!made)
            return made;
        const std::lock_guard lock(m_mutex);
        ++m_made;
        const std::size_t bytes = 2 * key.size() + sizeof(Layout) + made->HeapBytes();
        const auto [at, added] = m_layouts.emplace(key, std::move(made));
        if (!added)
            return at->second;
        std::shared_ptr<const Layout> kept = at->second;
        m_order.emplace_back(key, bytes);
        m_bytes += bytes;
        // The newest stays, whatever its size.
        while (m_bytes > m_capacity && m_order.size() > 1) {
            m_bytes -= m_order.front().second;
            m_layouts.erase(m_order.front().first);
            m_order.pop_front();
        }
        return kept;
    }

    // Layouts found and made since the start (for tests and profiles).
    std::size_t Hits() const {
        const std::lock_guard lock(m_mutex);
        return m_hits;
    }
    std::size_t Made() const {
        const std::lock_guard lock(m_mutex);
        return m_made;
    }
    std::size_t Size() const {
        const std::lock_guard lock(m_mutex);
        return m_layouts.size();
    }

private:
    mutable std::mutex m_mutex;
    std::size_t m_capacity;
    std::unordered_map<std::string, std::shared_ptr<const Layout>> m_layouts;
    std::deque<std::pair<std::string, std::size_t>> m_order; // keys and bytes, oldest first
    std::size_t m_bytes = 0;
    std::size_t m_hits = 0;
    std::size_t m_made = 0;
};

// The bytes of layouts each symbol class keeps: every symbol of a job of some
// thousand labels, checked before its first page is painted.
inline constexpr std::size_t kSymbolLayoutBytes = std::size_t(16) << 20;

} // namespace mirel::tmpl
