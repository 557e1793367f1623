#pragma once
// Prepared pages and the prepared report file (.frp) the preview saves and
// opens. Each prepared page holds its paper settings, margins, the printable
// area the printer layer gives for them, and its page stream: the version byte
// and the page's objects in prepared form (see readPreparedStream).
//
// A job of a million labels never holds its pages at once: whoever reads
// prepared pages reads them one at a time through PreparedPageSource, from
// memory (TfrPreparedPages, for a few pages) or from the spool file of a
// PreparedPageStore; .frp files are read and written page by page.

#include "template/PrinterLayer.h"
#include "template/StockSheet.h"
#include "template/TfrView.h"

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace mirel::tmpl {

class RecordWriter;
class TfrReport;

// One label on a prepared page: the place of the master data band that
// printed it (one record), page units from the paper's corner, and its number
// in the job from 1. Known only to the job that prepared the page; a .frp file
// does not keep it.
struct LabelCell {
    QRect rect;
    std::int64_t number = 0;
    // A label of a stock sheet: where the sheet has it beyond whole page units
    // (the fraction of a unit, each way at most half of one, by which its
    // objects are painted moved), its size as the sheet has it (page units;
    // empty: the rectangle's), and its objects, by their index in the page
    // stream (firstObject -1: not known, nothing is moved).
    QPointF shift;
    QSizeF size;
    int firstObject = -1;
    int objectCount = 0;

    // The label as it prints, page units: the rectangle moved by the shift, as
    // large as the sheet's label.
    QRectF Exact() const {
        return QRectF(QPointF(rect.topLeft()) + shift, size.isEmpty() ? QSizeF(rect.size()) : size);
    }

    friend bool operator==(const LabelCell&, const LabelCell&) = default;
};

struct TfrPreparedPage {
    std::uint16_t Size = 9;
    std::int32_t PaperWidth = 2100; // tenths of a millimetre
    std::int32_t PaperHeight = 2970;
    std::uint8_t Orientation = 0;
    std::int32_t PaperBin = kDefaultBin;
    bool UseMargins = false;
    std::int32_t LeftMargin = 0; // page units
    std::int32_t TopMargin = 0;
    std::int32_t RightMargin = 0;
    std::int32_t BottomMargin = 0;
    PrintableArea Printable;
    std::string Stream; // version byte, then prepared object records
    // The labels on the page (stored in .frp files after the file's last byte,
    // where other readers stop), and, not stored, the objects (by their index
    // in the stream) that are left blank when the page is painted, symbols the
    // operator chose to print without because they would not scan.
    std::vector<LabelCell> Labels;
    std::vector<int> Blanked;
    // The labels' shape on a stock sheet (size in mm); none: each label is its
    // cell's rectangle.
    std::optional<LabelShape> Shape;
    // A test print: each label's outline and crop marks at its corners are
    // painted over the page (never on a production job unless asked).
    bool Outlines = false;
    // A printer's calibration page: millimetre rulers from the paper's corner
    // and crosshairs at the corners of each label cell, painted over the page.
    bool CalibrationMarks = false;

    PaperSettings Paper() const { return {Size, PaperWidth, PaperHeight, Orientation, PaperBin}; }
    // The label whose objects include the stream's `object`, nullptr for none
    // (or none known).
    const LabelCell* LabelOfObject(int object) const;

    friend bool operator==(const TfrPreparedPage&, const TfrPreparedPage&) = default;
};

// What a .frp read found.
struct PreparedLoadResult {
    int version = 0;     // 0 when the file has no version byte
    int compression = 0; // the compression byte; -1 for the oldest layout
    bool oldestLayout = false;
    AnsiString printerName; // as stored
};

// A new prepared page whose paper comes from the printer layer for
// `requested` (the paper it can give, its printable area); no stream yet.
TfrPreparedPage preparedPage(const PaperSettings& requested);

// A prepared page that cannot be stored or read back (a full disk under the
// spool file, a .frp file that cannot be written); the message says which and why.
class PreparedPageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prepared pages read by index, one at a time.
class PreparedPageSource {
public:
    virtual ~PreparedPageSource() = default;
    virtual int PageCount() const = 0;
    // The page's paper settings, margins and printable area; its stream empty.
    virtual TfrPreparedPage PageHeader(int index) const = 0;
    // The whole page. Throws PreparedPageError when it cannot be read back.
    virtual TfrPreparedPage Page(int index) const = 0;
};

// Pages held in memory, for the few pages of a test or a designer check.
class TfrPreparedPages final : public PreparedPageSource {
public:
    // Reads a .frp file. Never throws: damaged data ends the page list. The
    // printer named in the file is made current unless the report prints to
    // the default printer; the generator version goes into the report.
    PreparedLoadResult LoadFromBytes(std::string_view bytes, TfrReport& report);
    // Writes a .frp file (version 25, uncompressed) with the current printer's
    // name and the report's generator version.
    std::string SaveToBytes(const TfrReport& report) const;

    // Appends a page whose paper comes from the printer layer for `requested`.
    TfrPreparedPage& Add(const PaperSettings& requested) { return Pages.emplace_back(preparedPage(requested)); }

    int PageCount() const override { return static_cast<int>(Pages.size()); }
    TfrPreparedPage PageHeader(int index) const override;
    TfrPreparedPage Page(int index) const override { return Pages.at(static_cast<size_t>(index)); }

    std::vector<TfrPreparedPage> Pages;
};

// Writes a .frp file (version 25, uncompressed) page by page onto a device
// opened for writing, as TfrPreparedPages::SaveToBytes writes it whole. The
// page count is patched in by Finish, so the device must be seekable. End
// offsets are 32-bit: a file that would pass 2 GB is refused with
// PreparedPageError, as is a device that does not take the bytes.
class PreparedFileWriter {
public:
    PreparedFileWriter(QIODevice& out, const AnsiString& printerName);
    void AddPage(const TfrPreparedPage& page);
    void Finish(std::uint8_t generatorVersion);
    int Pages() const { return m_pages; }

private:
    void Write(std::string_view bytes);

    QIODevice& m_out;
    std::int64_t m_position = 0;
    std::int64_t m_countPosition = 0;
    int m_pages = 0;
    RecordWriter m_labels; // the pages' labels, written after the file's last byte
};

// Writes every page of `pages` as a .frp file with the current printer's name
// and the report's generator version. Throws PreparedPageError.
void writePreparedFile(const PreparedPageSource& pages, const TfrReport& report, QIODevice& out);

// Reads a .frp file from a device opened for reading, page by page, with the
// rules of TfrPreparedPages::LoadFromBytes: each page goes to `add` as it is
// read, so a file of any size takes the memory of one page. A device that
// fails to read ends the page list as the end of the file would.
PreparedLoadResult readPreparedFile(QIODevice& in, TfrReport& report,
                                    const std::function<void(TfrPreparedPage&&)>& add);

// A page entry's fields after its end offset: size, paper, orientation, bin and
// margins, as the file stores them.
void writePageEntryFields(const TfrPreparedPage& page, RecordWriter& out);

} // namespace mirel::tmpl
