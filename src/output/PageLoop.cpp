// The page loop of every output: prepared pages handed to a sink one at a
// time, in the report's order or another, with progress and cancelling, and
// the failures it met described for the operator.

#include "core/Format.h"
#include "output/PageOutput.h"
#include "template/PreparedPageStore.h"

namespace mirel::output {

namespace {

// Sends `total` pages, each given by `page(i)`, to the sink and ends it.
template <class PageAt>
OutputResult sendAll(int total, PageAt page, engine::PageSink& sink, const OutputProgress& progress) {
    OutputResult report;
    int done = 0;
    while (done < total) {
        bool added = false;
        try {
            added = sink.AddPage(page(done));
        } catch (const tmpl::PreparedPageError& e) {
            report.error = QString::fromUtf8(e.what());
        }
        if (!added)
            break;
        ++done;
        if (progress && !progress(done, total)) {
            report.cancelled = true;
            break;
        }
    }
    if (report.cancelled || !sink.Error().isEmpty() || !report.error.isEmpty())
        sink.Cancel();
    else
        sink.Finish();
    if (report.error.isEmpty())
        report.error = sink.Error();
    // A wait for the printer that the watch cancelled is a cancelled output.
    report.job = printJobOf(sink);
    report.cups = cupsResultOf(sink);
    if (report.cups && report.cups->cancelled) {
        report.cancelled = true;
        report.error.clear();
    }
    report.pages = done;
    report.failures = sink.Failures();
    return report;
}

} // namespace

OutputResult writePages(std::span<const tmpl::TfrPreparedPage> pages, engine::PageSink& sink,
                        const OutputProgress& progress) {
    return sendAll(
        static_cast<int>(pages.size()),
        [&](int i) -> const tmpl::TfrPreparedPage& { return pages[static_cast<size_t>(i)]; }, sink, progress);
}

OutputResult writePages(const tmpl::PreparedPageSource& pages, engine::PageSink& sink, const OutputProgress& progress) {
    return sendAll(
        pages.PageCount(), [&](int i) { return pages.Page(i); }, sink, progress);
}

OutputResult writePages(const tmpl::PreparedPageSource& pages, std::span<const int> order, engine::PageSink& sink,
                        const OutputProgress& progress) {
    OutputResult report = sendAll(
        static_cast<int>(order.size()), [&](int i) { return pages.Page(order[static_cast<size_t>(i)]); }, sink,
        progress);
    // The sink counts the pages it took; the report knows them by their place.
    for (tmpl::PaintFailure& failure : report.failures)
        if (failure.page >= 0 && static_cast<size_t>(failure.page) < order.size())
            failure.page = order[static_cast<size_t>(failure.page)];
    return report;
}

QString describeFailure(const tmpl::PaintFailure& f) {
    QString object =
        f.name.isEmpty() ? QStringLiteral("object %1").arg(f.object + 1) : QStringLiteral("object %1").arg(f.name);
    if (!f.className.isEmpty())
        object += QStringLiteral(" (%1)").arg(f.className);
    if (!f.frame.isNull() || !f.className.isEmpty())
        object += core::format(QStringLiteral(" at %1,%2"), f.frame.left(), f.frame.top());
    return core::format(QStringLiteral("page %1, %2: %3"), f.page + 1, object, f.message);
}

} // namespace mirel::output
