/*
 * Reads and writes prepared report (.frp) files. The readPrepared template reads over either an
 * in-memory RecordReader or a DeviceReader, so LoadFromBytes and readPreparedFile follow the same
 * rules. It first reads the labels block kept after the file's last byte, then reads from the
 * start, in either the oldest layout (a line-list header, metafile pages turned into picture
 * streams) or the current one. SaveToBytes writes a whole file at once, and PreparedFileWriter
 * writes one page at a time; both share writeFileHead, writePageEntryFields, writeLabels and
 * closeLabels. A PreparedFileWriter needs its constructor, then AddPage for each page, then a
 * single Finish, which seeks back to patch the page count.
 */
#include "template/PreparedReport.h"

#include "template/BuiltinViews.h"
#include "template/TfrReport.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace mirel::tmpl {

namespace {

// GraphicKind value given to the whole-page picture that metafilePageStream builds.
constexpr std::uint8_t kPictureMetafile = 2;

// Tenths of a millimetre to page units (18 per 5 mm).
std::int32_t toPageUnits(std::int32_t tenths) { return static_cast<std::int32_t>(std::lround(tenths * 18.0 / 50.0)); }

// Printing to the default printer leaves the selection alone, and so does a stored name that is
// not among the layer's printers.
void selectPrinter(const AnsiString& name, const TfrReport& report) {
    if (report.PrintToDefault)
        return;
    PrinterLayer& layer = printers();
    const QString printer = core::toUnicode(name);
    if (layer.PrinterNames().contains(printer))
        layer.SelectPrinter(printer);
}

// The page stream of an oldest-layout page: one picture object holding the
// page's metafile over the whole page.
std::string metafilePageStream(const TfrPreparedPage& page, std::string metafile) {
    // The picture covers the whole paper; for example, a width of 2100 tenths gives lround(2100 *
    // 18 / 50) = 756 page units.
    TfrPictureView picture;
    picture.Width = toPageUnits(page.PaperWidth);
    picture.Height = toPageUnits(page.PaperHeight);
    picture.GraphicKind = kPictureMetafile;
    picture.Graphic = std::move(metafile);
    // Same layout as any current page stream: the version byte, then one prepared object record.
    RecordWriter out(RecordForm::Prepared);
    out.WriteByte(kCurrentVersion);
    writePreparedObject(picture, out);
    return out.TakeBytes();
}

} // namespace

// Linear search that returns the first cell whose range [firstObject, firstObject + objectCount)
// holds `object`; with firstObject 4 and objectCount 3 that covers objects 4 to 6. Cells with
// firstObject -1 never match.
const LabelCell* TfrPreparedPage::LabelOfObject(int object) const {
    for (const LabelCell& cell : Labels)
        if (cell.firstObject >= 0 && object >= cell.firstObject && object < cell.firstObject + cell.objectCount)
            return &cell;
    return nullptr;
}

// Size, dimensions and orientation come from the paper applyPaper settles on, and the printable
// area is computed for that paper too; the bin is taken from the request as given.
TfrPreparedPage preparedPage(const PaperSettings& requested) {
    TfrPreparedPage page;
    const PaperSettings effective = applyPaper(requested);
    page.Size = static_cast<std::uint16_t>(effective.size);
    page.PaperWidth = effective.width;
    page.PaperHeight = effective.height;
    page.Orientation = static_cast<std::uint8_t>(effective.orientation);
    page.PaperBin = requested.bin;
    page.Printable = printers().Printable(effective);
    return page;
}

namespace {

// A .frp file read from a device with the byte reader's rules: a read past
// the end gives zeros for the missing bytes, a length never reads past the
// end, a failing device reads as the end of the file.
class DeviceReader {
public:
    // The size is taken once here; afterwards only a failed seek or a short read lowers it.
    explicit DeviceReader(QIODevice& in) : m_in(in), m_size(in.size()) { Seek(0); }

    size_t Position() const { return static_cast<size_t>(m_position); }
    size_t Size() const { return static_cast<size_t>(m_size); }
    bool AtEnd() const { return m_position >= m_size; }
    void Seek(size_t position) {
        // Positions past the end are clamped to the size. A seek the device refuses sets the size
        // to that position, so every later read behaves as if at the end.
        m_position = std::min<std::int64_t>(static_cast<std::int64_t>(position), m_size);
        if (!m_in.seek(m_position))
            m_size = m_position;
    }

    // ReadByte, ReadWord and ReadInt are little-endian over ReadRaw, so bytes missing at the end
    // read as zero; for example, bytes 0x34 0x12 give the word 0x1234.
    std::uint8_t ReadByte() {
        unsigned char b[1];
        ReadRaw(b, 1);
        return b[0];
    }
    std::uint16_t ReadWord() {
        unsigned char b[2];
        ReadRaw(b, 2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::int32_t ReadInt() {
        unsigned char b[4];
        ReadRaw(b, 4);
        // The top byte is widened to unsigned before the shift by 24, so a byte of 0x80 or above
        // cannot overflow a signed int.
        return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
    }
    std::string ReadBytes(size_t count) {
        // The count is limited to what remains; the max with 0 covers a position that sits at or
        // beyond the size.
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(count), m_size - m_position);
        std::string out(static_cast<size_t>(std::max<std::int64_t>(n, 0)), '\0');
        // An empty request never reaches the device.
        const qint64 got = out.empty() ? 0 : m_in.read(out.data(), static_cast<qint64>(out.size()));
        if (got < static_cast<qint64>(out.size())) {
            // The device failed: what it gave is all there is.
            out.resize(static_cast<size_t>(std::max<qint64>(got, 0)));
            m_size = m_position + static_cast<std::int64_t>(out.size());
        }
        m_position += static_cast<std::int64_t>(out.size());
        return out;
    }
    // An end offset at or before the current position gives nothing, so a damaged offset cannot
    // make the reader go back.
    std::string ReadBytesUntil(std::int64_t endPosition) {
        if (endPosition <= m_position)
            return {};
        return ReadBytes(static_cast<size_t>(endPosition - m_position));
    }
    // A 16-bit length, that many bytes, then one trailing byte that is read and dropped.
    AnsiString ReadCountedString() {
        const std::uint16_t n = ReadWord();
        AnsiString text = ReadBytes(n);
        ReadByte();
        return text;
    }
    // Bytes up to a zero byte (or the end), lines ended by CR, as
    // RecordReader::ReadOldLineList reads them.
    Lines ReadOldLineList() {
        // Reads in chunks of 4096 bytes until a zero byte appears. The Seek then puts the reader
        // just past that zero: a chunk read from position p with its zero at index 10 leaves
        // Position() at p + chunk size, so the seek goes to p + 11.
        std::string text;
        for (;;) {
            const std::string chunk = ReadBytes(4096);
            const size_t zero = chunk.find('\0');
            if (zero != std::string::npos) {
                text.append(chunk, 0, zero);
                Seek(Position() - chunk.size() + zero + 1);
                break;
            }
            text += chunk;
            if (chunk.empty())
                break;
        }
        // The zero is appended even when the file ended without one, so the RecordReader always
        // finds the terminator.
        text.push_back('\0');
        RecordReader lines(text);
        return lines.ReadOldLineList();
    }

private:
    // Zero-filling first is what makes a short read yield zeros for the missing bytes.
    void ReadRaw(unsigned char* into, size_t count) {
        const std::string bytes = ReadBytes(count);
        std::memset(into, 0, count);
        // Raw record bytes, not a C string: nothing to terminate.
        std::memcpy(into, bytes.data(), bytes.size()); // NOLINT(bugprone-not-null-terminated-result)
    }

    QIODevice& m_in;
    std::int64_t m_size;
    std::int64_t m_position = 0;
};

// Moves to an entry's end offset, never back before where the reader is, so
// every entry takes at least its fixed fields.
template <class Reader>
void seekForward(Reader& in, std::int32_t end) {
    // Compared as 64-bit values; a negative end offset, or one behind the reader, leaves the
    // position unchanged.
    if (end > static_cast<std::int64_t>(in.Position()))
        in.Seek(static_cast<size_t>(end));
}

// The labels of the pages, after the file's last byte, where readers of .frp
// files stop: for each page with labels its index and its cells (the label's
// rectangle, number, the fraction of a unit it prints moved by, its size as
// the sheet has it and its objects), then the block's length and a tag. A
// saved job painted again places each label where the print did.
constexpr std::string_view kLabelsTag = "mirelLB1";

// A page without labels writes nothing. Every cell takes 64 bytes, and its 64-bit number is stored
// as its low half and then its high half.
void writeLabels(RecordWriter& out, int page, const std::vector<LabelCell>& cells) {
    if (cells.empty())
        return;
    out.WriteInt(page);
    out.WriteInt(static_cast<std::int32_t>(cells.size()));
    for (const LabelCell& cell : cells) {
        out.WriteInt(cell.rect.x());
        out.WriteInt(cell.rect.y());
        out.WriteInt(cell.rect.width());
        out.WriteInt(cell.rect.height());
        out.WriteInt(static_cast<std::int32_t>(cell.number & 0xFFFFFFFF));
        out.WriteInt(static_cast<std::int32_t>(cell.number >> 32));
        out.WriteDouble(cell.shift.x());
        out.WriteDouble(cell.shift.y());
        out.WriteDouble(cell.size.width());
        out.WriteDouble(cell.size.height());
        out.WriteInt(cell.firstObject);
        out.WriteInt(cell.objectCount);
    }
}

// The block's length and tag after the labels written since `start`.
void closeLabels(RecordWriter& out, size_t start) {
    // The length counts only the page records written since `start`, not the length field itself
    // or the tag; readLabels depends on this.
    out.WriteInt(static_cast<std::int32_t>(out.Position() - start));
    out.WriteBytes(kLabelsTag);
}

// The pages' labels kept after the file's last byte, by page; none when the
// file has none (written before they were kept, or by another program) or
// they are damaged.
template <class Reader>
std::unordered_map<int, std::vector<LabelCell>> readLabels(Reader& in) {
    // Works back from the end of the file: the tag, then the length before it, then the block
    // before that. For example, a size of 1000 with a length of 72 puts the block at 916..987, the
    // length at 988..991 and the tag at 992..999.
    std::unordered_map<int, std::vector<LabelCell>> labels;
    const size_t size = in.Size();
    if (size < kLabelsTag.size() + 4)
        return labels;
    in.Seek(size - kLabelsTag.size());
    if (in.ReadBytes(kLabelsTag.size()) != kLabelsTag)
        return labels;
    in.Seek(size - kLabelsTag.size() - 4);
    const std::int32_t length = in.ReadInt();
    if (length <= 0 || static_cast<size_t>(length) > size - kLabelsTag.size() - 4)
        return labels;
    in.Seek(size - kLabelsTag.size() - 4 - static_cast<size_t>(length));
    const std::string block = in.ReadBytes(static_cast<size_t>(length));
    RecordReader r(block);
    // 64 bytes, matching what writeLabels writes for each cell.
    constexpr size_t kCellBytes = 4 * 4 + 8 + 4 * 8 + 2 * 4;
    while (r.Remaining() >= 8) {
        const std::int32_t page = r.ReadInt();
        const std::int32_t count = r.ReadInt();
        // Checking the count against the bytes left stops a damaged count from resizing to a huge
        // vector. Any bad page record drops every label in the file.
        if (page < 0 || count < 0 || static_cast<size_t>(count) > r.Remaining() / kCellBytes)
            return {};
        std::vector<LabelCell>& cells = labels[page];
        cells.resize(static_cast<size_t>(count));
        for (LabelCell& cell : cells) {
            const std::int32_t x = r.ReadInt(), y = r.ReadInt(), w = r.ReadInt(), h = r.ReadInt();
            cell.rect = QRect(x, y, w, h);
            const auto low = static_cast<std::uint32_t>(r.ReadInt());
            const auto high = static_cast<std::int64_t>(r.ReadInt());
            // Puts the two halves back together; the low half is widened as unsigned so that it is
            // not sign-extended.
            cell.number = static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
            const double sx = r.ReadDouble(), sy = r.ReadDouble();
            cell.shift = QPointF(sx, sy);
            const double sw = r.ReadDouble(), sh = r.ReadDouble();
            cell.size = QSizeF(sw, sh);
            cell.firstObject = r.ReadInt();
            cell.objectCount = r.ReadInt();
            // A shift is a fraction of a unit; anything else is not ours.
            if (!(std::abs(cell.shift.x()) <= 1) || !(std::abs(cell.shift.y()) <= 1))
                return {};
        }
    }
    return labels;
}

// The .frp reading rules over a byte reader or a device reader: pages go to
// `add` one at a time.
template <class Reader, class Add>
PreparedLoadResult readPrepared(Reader& in, TfrReport& report, Add add) {
    // Labels come first because reading them seeks to the end of the file; the Seek(0) after it
    // returns to the head.
    std::unordered_map<int, std::vector<LabelCell>> labels = readLabels(in);
    in.Seek(0);
    PreparedLoadResult result;
    int version = in.ReadByte();
    // Only a first byte from 24 to 31 counts as a version; any other value means the file has no
    // version byte, so reading starts again from byte 0.
    if (version < 24 || version > 31) {
        version = 0;
        in.Seek(0);
    }
    result.version = version;
    const std::uint8_t compression = in.ReadByte();
    // A compression byte of 0, 1 or 255 marks the current layout; any other value sends the whole
    // file to the oldest-layout reader, starting from byte 0.
    const bool current = compression == 0 || compression == 1 || compression == 255;
    if (!current) {
        in.Seek(0);
        result.oldestLayout = true;
        result.compression = -1;
        const Lines header = in.ReadOldLineList();
        result.printerName = header.empty() ? AnsiString() : header.front();
        selectPrinter(result.printerName, report);
        const std::int32_t n = in.ReadInt();
        // The loop also stops at the end of the file, so a damaged page count cannot make it run
        // past the data.
        for (std::int32_t i = 0; i < n && !in.AtEnd(); ++i) {
            const std::int32_t end = in.ReadInt();
            TfrPreparedPage page;
            page.Size = in.ReadWord();
            page.PaperWidth = in.ReadInt();
            page.PaperHeight = in.ReadInt();
            page.Orientation = in.ReadByte();
            page.UseMargins = in.ReadByte() != 0;
            // In the oldest layout, everything up to the end offset is the page's metafile. These
            // entries have no bin or margins, and this layout has no labels and no generator
            // version byte.
            page.Stream = metafilePageStream(page, in.ReadBytesUntil(end));
            page.Printable = printers().Printable(applyPaper(page.Paper()));
            seekForward(in, end);
            add(std::move(page));
        }
        return result;
    }
    result.compression = compression;
    result.printerName = in.ReadCountedString();
    selectPrinter(result.printerName, report);
    const std::int32_t n = in.ReadInt();
    for (std::int32_t i = 0; i < n && !in.AtEnd(); ++i) {
        const std::int32_t end = in.ReadInt();
        TfrPreparedPage page;
        page.Size = in.ReadWord();
        page.PaperWidth = in.ReadInt();
        page.PaperHeight = in.ReadInt();
        page.Orientation = in.ReadByte();
        // A version is either 0 or 24 to 31, so this test is true exactly when the file has a
        // version byte; only then are the bin and margins stored.
        page.PaperBin = version > 23 ? in.ReadInt() : kDefaultBin;
        page.UseMargins = in.ReadByte() != 0;
        if (version > 23) {
            page.LeftMargin = in.ReadInt();
            page.TopMargin = in.ReadInt();
            page.RightMargin = in.ReadInt();
            page.BottomMargin = in.ReadInt();
        }
        std::string stream = in.ReadBytesUntil(end);
        // No compressor exists: compressed page data is left out.
        if (compression == 0)
            page.Stream = std::move(stream);
        page.Printable = printers().Printable(applyPaper(page.Paper()));
        // Labels are matched to pages by their index in the file.
        if (const auto cells = labels.find(i); cells != labels.end())
            page.Labels = std::move(cells->second);
        seekForward(in, end);
        add(std::move(page));
    }
    // The generator version byte comes after the last page entry, and the labels block follows it.
    report.GeneratorVersion = in.ReadByte();
    return result;
}

// The file's head up to the page count: version 25, uncompressed, the printer.
void writeFileHead(const AnsiString& printerName, RecordWriter& out) {
    // The version byte, compression 0, then the printer's name as a counted string.
    out.WriteByte(kCurrentVersion);
    out.WriteByte(0);
    out.WriteCountedString(printerName);
}

} // namespace

// Same field order that readPrepared reads from files with a version byte.
void writePageEntryFields(const TfrPreparedPage& page, RecordWriter& out) {
    out.WriteWord(page.Size);
    out.WriteInt(page.PaperWidth);
    out.WriteInt(page.PaperHeight);
    out.WriteByte(page.Orientation);
    out.WriteInt(page.PaperBin);
    out.WriteByte(page.UseMargins ? 1 : 0);
    out.WriteInt(page.LeftMargin);
    out.WriteInt(page.TopMargin);
    out.WriteInt(page.RightMargin);
    out.WriteInt(page.BottomMargin);
}

// Any pages already held are dropped first, even when the bytes turn out to hold none.
PreparedLoadResult TfrPreparedPages::LoadFromBytes(std::string_view bytes, TfrReport& report) {
    Pages.clear();
    RecordReader in(bytes);
    return readPrepared(in, report, [this](TfrPreparedPage&& page) { Pages.push_back(std::move(page)); });
}

PreparedLoadResult readPreparedFile(QIODevice& in, TfrReport& report,
                                    const std::function<void(TfrPreparedPage&&)>& add) {
    // The reader takes the device's size and seeks it to the start.
    DeviceReader reader(in);
    return readPrepared(reader, report, add);
}

// Copies paper, margins and printable area only; the stream, labels, blanked objects, shape and
// mark flags stay at their defaults. A bad index throws std::out_of_range from at().
TfrPreparedPage TfrPreparedPages::PageHeader(int index) const {
    const TfrPreparedPage& page = Pages.at(static_cast<size_t>(index));
    TfrPreparedPage header;
    header.Size = page.Size;
    header.PaperWidth = page.PaperWidth;
    header.PaperHeight = page.PaperHeight;
    header.Orientation = page.Orientation;
    header.PaperBin = page.PaperBin;
    header.UseMargins = page.UseMargins;
    header.LeftMargin = page.LeftMargin;
    header.TopMargin = page.TopMargin;
    header.RightMargin = page.RightMargin;
    header.BottomMargin = page.BottomMargin;
    header.Printable = page.Printable;
    return header;
}

// Each entry's end offset is first a placeholder, patched once the entry's fields and stream have
// been written.
std::string TfrPreparedPages::SaveToBytes(const TfrReport& report) const {
    RecordWriter out;
    writeFileHead(core::fromUnicode(printers().CurrentPrinter()), out);
    out.WriteInt(static_cast<std::int32_t>(Pages.size()));
    for (const TfrPreparedPage& page : Pages) {
        const size_t end = out.WritePlaceholder();
        writePageEntryFields(page, out);
        out.WriteBytes(page.Stream);
        out.PatchEndOffset(end);
    }
    out.WriteByte(report.GeneratorVersion);
    const size_t start = out.Position();
    for (size_t i = 0; i < Pages.size(); ++i)
        writeLabels(out, static_cast<int>(i), Pages[i].Labels);
    // The length and tag are written only when some page has labels, so a job without labels ends
    // with the generator version byte.
    if (out.Position() > start)
        closeLabels(out, start);
    return out.TakeBytes();
}

// The head goes out at once, with the page count written as zero at the position recorded for
// Finish.
PreparedFileWriter::PreparedFileWriter(QIODevice& out, const AnsiString& printerName) : m_out(out) {
    RecordWriter head;
    writeFileHead(printerName, head);
    m_countPosition = static_cast<std::int64_t>(head.Position());
    head.WriteInt(0); // the page count, patched by Finish
    Write(head.Bytes());
}

void PreparedFileWriter::AddPage(const TfrPreparedPage& page) {
    RecordWriter entry;
    entry.WriteInt(0);
    writePageEntryFields(page, entry);
    // The end offset is absolute: the bytes already written, plus this entry's fields and stream.
    const std::int64_t end = m_position + static_cast<std::int64_t>(entry.Position() + page.Stream.size());
    if (end > std::numeric_limits<std::int32_t>::max())
        throw PreparedPageError("a prepared report file holds at most 2 GB: page " + std::to_string(m_pages + 1) +
                                " does not fit");
    // Patches the leading int of the entry, its end offset, before the entry is written.
    entry.PatchInt(0, static_cast<std::int32_t>(end));
    Write(entry.Bytes());
    Write(page.Stream);
    // The label record takes the page's index before m_pages is incremented, matching the index
    // readPrepared assigns.
    writeLabels(m_labels, m_pages, page.Labels);
    ++m_pages;
}

// Writes the generator byte and the labels block (start 0, because m_labels holds only labels),
// then seeks back to patch the count and returns to the end of the file.
void PreparedFileWriter::Finish(std::uint8_t generatorVersion) {
    const char version = static_cast<char>(generatorVersion);
    Write(std::string_view(&version, 1));
    if (m_labels.Position() > 0) {
        closeLabels(m_labels, 0);
        Write(m_labels.Bytes());
    }
    RecordWriter count;
    count.WriteInt(m_pages);
    const std::int64_t end = m_position;
    if (!m_out.seek(m_countPosition))
        throw PreparedPageError("cannot write the page count: " + m_out.errorString().toStdString());
    m_position = m_countPosition;
    Write(count.Bytes());
    if (!m_out.seek(end))
        throw PreparedPageError("cannot write the prepared report: " + m_out.errorString().toStdString());
    m_position = end;
}

// A short write throws. m_position counts the bytes written so that end offsets and the count
// position stay absolute.
void PreparedFileWriter::Write(std::string_view bytes) {
    if (bytes.empty())
        return;
    if (m_out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw PreparedPageError("cannot write the prepared report: " + m_out.errorString().toStdString());
    m_position += static_cast<std::int64_t>(bytes.size());
}

// Pages are fetched in full one at a time, so only one is held in memory; a PreparedPageError from
// Page or from the writer reaches the caller.
void writePreparedFile(const PreparedPageSource& pages, const TfrReport& report, QIODevice& out) {
    PreparedFileWriter writer(out, core::fromUnicode(printers().CurrentPrinter()));
    for (int i = 0; i < pages.PageCount(); ++i)
        writer.AddPage(pages.Page(i));
    writer.Finish(report.GeneratorVersion);
}

} // namespace mirel::tmpl
