/*
 * Turns a print dialog's range, copies and collation into a list of zero-based page indices. It
 * then sends those pages, in that order, to a printer sink or a PDF sink from output/PageOutput.h.
 * printOrderFor reads the dialog's choices from the QPrinter and may reset its copy count, so it
 * must run before printPages is given that printer.
 */
#include "preview/PreviewOutput.h"

#include "output/PageOutput.h"

#include <QFile>
#include <QPrinter>
#include <algorithm>

namespace mirel::preview {

std::vector<int> printOrder(int pageCount, int first, int last, int copies, bool collate) {
    std::vector<int> order;
    if (pageCount <= 0)
        return order;
    // Example: with 5 pages, first 0 and last 9 give pages 1 to 5, while first 4 and last 2 are
    // swapped to 2 to 4. With copies 2, that range gives indices 1 2 3 1 2 3 when collated and 1 1
    // 2 2 3 3 otherwise.
    first = first <= 0 ? 1 : std::min(first, pageCount);
    last = last <= 0 ? pageCount : std::min(last, pageCount);
    if (first > last)
        std::swap(first, last);
    copies = std::max(copies, 1);
    order.reserve(static_cast<size_t>(last - first + 1) * static_cast<size_t>(copies));
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int p = first; p <= last; ++p)
                order.push_back(p - 1);
    } else {
        for (int p = first; p <= last; ++p)
            for (int c = 0; c < copies; ++c)
                order.push_back(p - 1);
    }
    return order;
}

std::vector<int> printOrderFor(QPrinter& printer, int pageCount, int currentPage) {
    int first = 0, last = 0;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        first = printer.fromPage();
        last = printer.toPage();
        break;
    case QPrinter::CurrentPage: first = last = std::clamp(currentPage, 0, std::max(pageCount - 1, 0)) + 1; break;
    case QPrinter::AllPages:
    case QPrinter::Selection: break;
    }
    int copies = 1;
    // When the printer makes copies itself, its count is left alone and one set is sent. Otherwise
    // the pages are repeated and the count is set to 1, so they are not multiplied twice.
    if (!printer.supportsMultipleCopies()) {
        copies = printer.copyCount();
        printer.setCopyCount(1);
    }
    return printOrder(pageCount, first, last, copies, printer.collateCopies());
}

output::OutputResult printPages(QPrinter& printer, const tmpl::PreparedPageSource& pages, const std::vector<int>& order,
                                const output::OutputProgress& progress, const output::JobFollow& follow,
                                const tmpl::PageCalibration& calibration) {
    // An empty order sends nothing and reports a default-constructed result.
    if (order.empty())
        return {};
    const auto sink = output::printerOutput(printer, follow);
    sink->SetCalibration(calibration);
    output::OutputResult result = output::writePages(pages, order, *sink, progress);
    // A printer writing a file keeps what it wrote when aborted.
    if (!result.ok() && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
    return result;
}

output::OutputResult exportPdf(const QString& path, const tmpl::PreparedPageSource& pages,
                               const std::vector<int>& order, const QString& title,
                               const output::OutputProgress& progress) {
    if (order.empty())
        return {};
    const auto sink = output::pdfOutput(path, title);
    return output::writePages(pages, order, *sink, progress);
}

} // namespace mirel::preview
