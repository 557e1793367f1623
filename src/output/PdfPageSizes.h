#pragma once
// Exact paper sizes in PDF files written by Qt. Qt's PDF writer gives every
// page a MediaBox of whole points, so a 60 x 40 mm label (170.08 x 113.39 pt)
// becomes 170 x 113 pt, 39.86 mm high, in the file and on the printer that
// prints it. The writers of this program keep Qt's whole-point page for the
// drawing and set each page's MediaBox to its exact size afterwards; what is
// painted is moved by the difference in height (pdfTopShift), so it keeps its
// place from the paper's top-left corner.

#include <QIODevice>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class QPageLayout;

namespace mirel::output {

// The paper of a page in points (1/72 inch) from its size in tenths of a
// millimetre, as the page lies.
QSizeF paperPoints(int widthTenths, int heightTenths);

// How far down, in points, a page Qt writes for `layout` has its top edge
// from where the exact paper's top lies: the exact height less Qt's whole
// points. Painting moved up by this keeps its place once the MediaBox is exact.
double pdfTopShift(const QPageLayout& layout, double exactHeightPoints);

// Writes the PDF file `pdf` (as Qt writes it: one page object per page in page
// order, a cross-reference table at the end) through `write`, piece by piece,
// with each page's MediaBox set to the size of the same index in `pointSizes`
// and the cross-reference offsets moved by what the longer numbers add. False,
// before anything is written, when the file is not laid out as expected or
// has another number of pages.
bool writeWithExactPageSizes(std::string_view pdf, std::span<const QSizeF> pointSizes,
                             const std::function<void(std::string_view)>& write);

// Stands between Qt's PDF writer and the file, and gives the file its exact
// paper sizes and its text layer as the writer writes it, in the memory of a
// few numbers a page, whatever the size of the document. Qt writes each page
// object in one piece ("<<\n/Type /Page\n..."), each ToUnicode map in one, each
// cross-reference entry as one piece of 20 bytes, and counts the offsets of
// its objects itself: the device sets each page's MediaBox to the size of the
// same index in `pointSizes` (which the caller fills page by page before the
// page is written), mends the maps' character names (see PdfTextLayer.h), and
// moves the offsets of the table and of "startxref" by what the longer boxes
// added. Anything it does not recognise passes unchanged. Write only.
class ExactPdfDevice final : public QIODevice {
public:
    ExactPdfDevice(QIODevice& target, const std::vector<QSizeF>& pointSizes);

    // Pages whose box could not be set (more pages than sizes, or a page
    // object not as expected): 0 when the file has its exact sizes.
    int PagesLeftAsWritten() const { return m_missed; }
    // Whether a write to the target failed (the reason in errorString()).
    bool Failed() const { return m_failed; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    // Where an offset the writer counted lies in the file.
    std::int64_t moved(std::int64_t offset) const;
    bool pass(std::string_view bytes);

    QIODevice& m_target;
    const std::vector<QSizeF>& m_sizes;
    std::int64_t m_written = 0; // bytes the writer gave, as it counts them
    // After each changed box: where it ended in the writer's count, and what
    // every later offset moves by.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_shifts;
    size_t m_page = 0;
    int m_missed = 0;
    bool m_inTable = false;
    bool m_failed = false;
};

} // namespace mirel::output
