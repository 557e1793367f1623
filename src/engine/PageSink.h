#pragma once
// Where prepared pages go: the preparation hands each page to a sink as soon
// as it is complete; the output devices (PDF, PNG, printers, spool) are sinks.

#include "template/PagePainter.h"
#include "template/PreparedReport.h"

#include <QString>
#include <vector>

namespace mirel::engine {

// Takes prepared pages one at a time. A sink that failed (a file that cannot be
// written, a printer that refuses the job) says so in Error() and takes no
// more pages.
class PageSink {
public:
    virtual ~PageSink() = default;
    // Paints one page; false when the output failed.
    virtual bool AddPage(const tmpl::TfrPreparedPage& page) = 0;
    // Ends the output: the PDF is complete, the job goes to the printer. A sink
    // finished without any page writes nothing (no empty PDF file).
    virtual bool Finish() = 0;
    // Drops what was output: a PDF is not written, a print job is aborted, the
    // PNG files written so far are removed.
    virtual void Cancel() = 0;

    int Pages() const { return m_pages; }
    const QString& Error() const { return m_error; }
    // Objects that failed to paint, with the index of their page.
    const std::vector<tmpl::PaintFailure>& Failures() const { return m_failures; }
    // The printer's correction every page is painted with (see PageCalibration);
    // set before the first page. A prepared report file keeps the pages as they are.
    void SetCalibration(const tmpl::PageCalibration& calibration) { m_calibration = calibration; }
    const tmpl::PageCalibration& Calibration() const { return m_calibration; }

protected:
    tmpl::PageCalibration m_calibration;
    int m_pages = 0;
    QString m_error;
    std::vector<tmpl::PaintFailure> m_failures;
};

} // namespace mirel::engine
