/*
 * Keeps a report's prepared pages out of memory: each page's stream, followed by its label cells
 * and blanked objects, is added to a pending buffer that is appended to an unnamed temporary spool
 * file once it reaches about a megabyte. Pages that share a layout keep one copy of their header
 * fields in a table keyed by those fields' bytes, so an entry holds only a layout index, an offset
 * and a length. Page joins a stored layout with its record, read back from the file or the pending
 * buffer, and PageHeader returns the layout alone without reading the record.
 */
#include "template/PreparedPageStore.h"

#include <QDir>
#include <QTemporaryFile>
#include <cstring>
#include <limits>

namespace mirel::tmpl {

namespace {

// Streams are written to the spool file in pieces of about this size.
constexpr size_t kWriteBuffer = 1 << 20;

// The fields that make a page's layout, as bytes: the key of the layout table.
std::string layoutKey(const TfrPreparedPage& page) {
    // Two pages get the same layout index only when these bytes match, so a field left out here
    // would make a later page show an earlier page's value.
    RecordWriter key;
    writePageEntryFields(page, key);
    key.WriteInt(page.Printable.offsetLeft);
    key.WriteInt(page.Printable.offsetTop);
    key.WriteInt(page.Printable.width);
    key.WriteInt(page.Printable.height);
    // The labels' shape belongs to the layout the page keeps.
    if (page.Shape) {
        const LabelShape& shape = *page.Shape;
        // One is added so that the shape's kind byte is never 0; a page without a shape writes
        // nothing here.
        key.WriteByte(static_cast<std::uint8_t>(shape.kind) + 1);
        for (const double v : {shape.width, shape.height, shape.cornerRadius, shape.radius})
            key.WriteDouble(v);
        for (const ShapeHole& hole : shape.holes)
            for (const double v : {hole.x, hole.y, hole.radius})
                key.WriteDouble(v);
    }
    return key.TakeBytes();
}

// What a page holds beyond its stream and layout, its labels and blanked
// symbols, follows the stream in the spool: the values, then their length in
// 4 bytes.
template <class T>
void put(std::string& out, T value) {
    // The value's bytes go out as they lie in memory, so a record is read back only by this
    // process, in the same byte order.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T take(std::string_view& in) {
    T value{};
    // A record cut short throws instead of reading past its end.
    if (in.size() < sizeof value)
        throw PreparedPageError("a spooled page is damaged");
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return value;
}

void appendCells(std::string& out, const TfrPreparedPage& page) {
    const size_t start = out.size();
    put<std::uint32_t>(out, static_cast<std::uint32_t>(page.Labels.size()));
    for (const LabelCell& cell : page.Labels) {
        put<std::int32_t>(out, cell.rect.x());
        put<std::int32_t>(out, cell.rect.y());
        put<std::int32_t>(out, cell.rect.width());
        put<std::int32_t>(out, cell.rect.height());
        put<std::int64_t>(out, cell.number);
        put<double>(out, cell.shift.x());
        put<double>(out, cell.shift.y());
        put<double>(out, cell.size.width());
        put<double>(out, cell.size.height());
        put<std::int32_t>(out, cell.firstObject);
        put<std::int32_t>(out, cell.objectCount);
    }
    put<std::uint32_t>(out, static_cast<std::uint32_t>(page.Blanked.size()));
    for (const int object : page.Blanked)
        put<std::int32_t>(out, object);
    // The length counts the block before it and not its own 4 bytes. Each cell takes 64 bytes, so
    // 2 cells and 1 blanked object give 4 + 128 + 4 + 4 = 140.
    put<std::uint32_t>(out, static_cast<std::uint32_t>(out.size() - start));
}

// Splits a spooled record into the page's stream and its cells.
void readRecord(std::string&& record, TfrPreparedPage& page) {
    std::string_view tail(record);
    if (tail.size() < 4)
        throw PreparedPageError("a spooled page is damaged");
    std::string_view lengthBytes = tail.substr(tail.size() - 4);
    const auto extra = take<std::uint32_t>(lengthBytes);
    // The block and its length field must fit inside the record; what comes before them is the
    // stream.
    if (extra + 4 > record.size())
        throw PreparedPageError("a spooled page is damaged");
    std::string_view cells = std::string_view(record).substr(record.size() - 4 - extra, extra);
    page.Labels.resize(take<std::uint32_t>(cells));
    for (LabelCell& cell : page.Labels) {
        const auto x = take<std::int32_t>(cells), y = take<std::int32_t>(cells);
        const auto w = take<std::int32_t>(cells), h = take<std::int32_t>(cells);
        cell.rect = QRect(x, y, w, h);
        cell.number = take<std::int64_t>(cells);
        const auto sx = take<double>(cells), sy = take<double>(cells);
        cell.shift = QPointF(sx, sy);
        const auto sw = take<double>(cells), sh = take<double>(cells);
        cell.size = QSizeF(sw, sh);
        cell.firstObject = take<std::int32_t>(cells);
        cell.objectCount = take<std::int32_t>(cells);
    }
    page.Blanked.resize(take<std::uint32_t>(cells));
    for (int& object : page.Blanked)
        object = take<std::int32_t>(cells);
    // Cutting off the block and the length leaves exactly the bytes that Add copied from the
    // page's stream.
    record.resize(record.size() - 4 - extra);
    page.Stream = std::move(record);
}

// Where spool files go (the file itself has no name: see Flush).
std::string spoolFolder() { return QDir::toNativeSeparators(QDir::tempPath()).toStdString(); }

} // namespace

PreparedPageStore::PreparedPageStore() = default;

PreparedPageStore::~PreparedPageStore() = default;

// The members start empty, so after the assignment's swaps the moved-from store is left empty.
PreparedPageStore::PreparedPageStore(PreparedPageStore&& other) noexcept { *this = std::move(other); }

PreparedPageStore& PreparedPageStore::operator=(PreparedPageStore&& other) noexcept {
    if (this == &other)
        return *this;
    // Clearing first gives the other store empty members in the swap, and destroys this store's
    // own spool file.
    Clear();
    m_entries.swap(other.m_entries);
    m_layouts.swap(other.m_layouts);
    m_layoutIndex.swap(other.m_layoutIndex);
    m_file.swap(other.m_file);
    m_pending.swap(other.m_pending);
    std::swap(m_fileBytes, other.m_fileBytes);
    return *this;
}

void PreparedPageStore::Clear() {
    m_entries = {};
    m_layouts = {};
    m_layoutIndex = {};
    // Destroying the temporary file object closes the spool and deletes its file.
    m_file.reset();
    m_pending = {};
    m_fileBytes = 0;
}

std::uint32_t PreparedPageStore::LayoutOf(const TfrPreparedPage& page) {
    std::string key = layoutKey(page);
    const auto found = m_layoutIndex.find(key);
    if (found != m_layoutIndex.end())
        return found->second;
    const auto index = static_cast<std::uint32_t>(m_layouts.size());
    // The stored layout drops the per-page parts, which Page fills in again from the record.
    TfrPreparedPage layout = page;
    layout.Stream.clear();
    layout.Stream.shrink_to_fit();
    layout.Labels.clear();
    layout.Blanked.clear();
    m_layouts.push_back(std::move(layout));
    m_layoutIndex.emplace(std::move(key), index);
    return index;
}

void PreparedPageStore::Add(const TfrPreparedPage& page) {
    // Pages are looked up by an int index, so the count stops at the largest int.
    if (m_entries.size() >= static_cast<size_t>(std::numeric_limits<int>::max()))
        throw PreparedPageError("too many prepared pages");
    const size_t before = m_pending.size();
    m_pending += page.Stream;
    appendCells(m_pending, page);
    const size_t length = m_pending.size() - before;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        m_pending.resize(before);
        throw PreparedPageError("a prepared page is too large to keep");
    }
    // Page reads the offset as a position in the file's bytes followed by the pending bytes, so it
    // is where this record begins.
    const Entry entry{StreamBytes() - static_cast<std::int64_t>(length), static_cast<std::uint32_t>(length),
                      LayoutOf(page)};
    m_entries.push_back(entry);
    if (m_pending.size() >= kWriteBuffer) {
        try {
            Flush();
        } catch (...) {
            // Only this page is taken back; earlier pages still pending stay and go out with the
            // next flush.
            m_entries.pop_back();
            m_pending.resize(before);
            throw;
        }
    }
}

void PreparedPageStore::Flush() {
    if (m_pending.empty())
        return;
    if (!m_file) {
        // On Linux the file is made without a name (O_TMPFILE) as long as
        // nobody asks for one: it disappears with the process, even one that
        // crashes.
        auto file = std::make_unique<QTemporaryFile>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("mirel-pages-XXXXXX.spool")));
        if (!file->open())
            throw PreparedPageError("cannot create a spool file for the prepared pages in " + spoolFolder() + ": " +
                                    file->errorString().toStdString());
        m_file = std::move(file);
    }
    // Writing always starts at the end of what was written last, never at the file's current
    // position.
    if (!m_file->seek(m_fileBytes) ||
        m_file->write(m_pending.data(), static_cast<qint64>(m_pending.size())) !=
            static_cast<qint64>(m_pending.size()) ||
        !m_file->flush()) {
        const std::string reason = m_file->errorString().toStdString();
        // What went half-way into the file is written again with the next flush.
        m_file->resize(m_fileBytes);
        throw PreparedPageError("cannot write the prepared pages to the spool file in " + spoolFolder() + ": " +
                                reason);
    }
    m_fileBytes += static_cast<std::int64_t>(m_pending.size());
    m_pending.clear();
}

TfrPreparedPage PreparedPageStore::PageHeader(int index) const {
    // at() throws for an index outside the pages added.
    return m_layouts[m_entries.at(static_cast<size_t>(index)).layout];
}

TfrPreparedPage PreparedPageStore::Page(int index) const {
    const Entry& entry = m_entries.at(static_cast<size_t>(index));
    TfrPreparedPage page = m_layouts[entry.layout];
    std::string record;
    // A whole flush empties the pending buffer, so a record lies entirely in the file or entirely
    // in the buffer. With 1,048,600 bytes in the file, a record at offset 1,048,700 of length 300
    // is pending.substr(100, 300).
    if (entry.offset >= m_fileBytes) {
        record = m_pending.substr(static_cast<size_t>(entry.offset - m_fileBytes), entry.length);
    } else {
        record.resize(entry.length);
        if (entry.length > 0 && (!m_file->seek(entry.offset) ||
                                 m_file->read(record.data(), entry.length) != static_cast<qint64>(entry.length)))
            throw PreparedPageError("cannot read prepared page " + std::to_string(index + 1) +
                                    " back from the spool file in " + spoolFolder() + ": " +
                                    m_file->errorString().toStdString());
    }
    readRecord(std::move(record), page);
    return page;
}

} // namespace mirel::tmpl
