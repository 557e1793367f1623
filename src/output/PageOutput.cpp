#include "output/PageOutput.h"

#include "core/Files.h"
#include "core/Format.h"
#include "output/GreyPng.h"
#include "output/PdfPageSizes.h"
#include "output/PdfTextLayer.h"
#include "output/Printers.h"
#include "template/PreparedPageStore.h"
#include "template/TfrReport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace mirel::output {
namespace {

constexpr int kPdfResolution = 1200;
// Largest PNG page, in pixels (4 bytes each while a page with colour is painted).
constexpr long long kMaxPngPixels = 256LL * 1024 * 1024;

// The page's paper as a PDF page: its width and height as it lies.
QPageLayout pdfLayout(const tmpl::TfrPreparedPage& page) {
    const QSizeF mm(std::max(1, page.PaperWidth) / 10.0, std::max(1, page.PaperHeight) / 10.0);
    return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// Paints a page (`objects`, read from its stream) and files its failures under
// the page's index. `outputDpi`: the resolution it prints at; 0 for a plain
// PDF, laid out on the dot grid printers of 300 and 600 dpi share.
void paintPage(QPainter& painter, const tmpl::TfrPreparedPage& page, tmpl::PreparedObjects& objects, double dpiX,
               double dpiY, double outputDpi, int index, std::vector<tmpl::PaintFailure>& failures,
               const tmpl::PageCalibration& calibration) {
    const size_t first = failures.size();
    tmpl::PageDevice device;
    device.calibration = calibration;
    device.dpiX = dpiX;
    device.dpiY = dpiY;
    device.outputDpi = outputDpi > 0 ? outputDpi : tmpl::kPlainPdfDpi;
    device.plainPdf = outputDpi <= 0;
    tmpl::paintPreparedPage(painter, page, objects, device, &failures);
    for (size_t i = first; i < failures.size(); ++i)
        failures[i].page = index;
}

void paintPage(QPainter& painter, const tmpl::TfrPreparedPage& page, double dpiX, double dpiY, double outputDpi,
               int index, std::vector<tmpl::PaintFailure>& failures, const tmpl::PageCalibration& calibration) {
    tmpl::PreparedObjects objects = tmpl::readPreparedObjects(page);
    paintPage(painter, page, objects, dpiX, dpiY, outputDpi, index, failures, calibration);
}

// The paper of a page in points, as the page lies.
QSizeF pagePoints(const tmpl::TfrPreparedPage& page) {
    return paperPoints(std::max(1, page.PaperWidth), std::max(1, page.PaperHeight));
}

// Moves the painter's page up by what Qt's whole-point page adds at the top,
// so the page keeps its place once the file gets its exact paper size.
void keepPageTop(QPainter& painter, const QPageLayout& layout, const tmpl::TfrPreparedPage& page, double resolution) {
    painter.resetTransform();
    painter.translate(0, -pdfTopShift(layout, pagePoints(page).height()) * resolution / 72.0);
}

// Writes `pdf` to `path` atomically with the exact paper sizes of its pages
// (as it is when the file is not as Qt writes it). Empty, or why it failed.
QString writeExactPdf(std::string_view pdf, std::span<const QSizeF> sizes, const QString& path) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    bool failed = false;
    const auto write = [&](std::string_view bytes) {
        failed =
            failed || out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size());
    };
    if (!writeWithExactPageSizes(pdf, sizes, write))
        write(pdf);
    if (failed || !out.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    return {};
}

// Gives a finished PDF file written by Qt its text layer and the exact paper
// sizes of its pages, in place. False, with the reason in `error`, when it
// cannot be read or written back.
bool finishPdfFile(const QString& path, std::span<const QSizeF> sizes, QString& error) {
    if (!mendPdfTextLayerFile(path, &error))
        return false;
    QFile file(path);
    const uchar* bytes = file.open(QIODevice::ReadOnly) && file.size() > 0 ? file.map(0, file.size()) : nullptr;
    if (bytes == nullptr) {
        error = core::format(QStringLiteral("cannot read %1: %2"), path, file.errorString());
        return false;
    }
    error = writeExactPdf(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(file.size())),
                          sizes, path);
    return error.isEmpty();
}

// The PDF is written into a temporary file beside its place, through a
// device that gives it its exact paper sizes and text layer as it is written,
// and renamed over the target when complete.
class PdfSink final : public engine::PageSink {
public:
    PdfSink(QString path, QString title, int dpi) : m_path(std::move(path)), m_title(std::move(title)), m_dpi(dpi) {}
    ~PdfSink() override { Cancel(); }

    bool AddPage(const tmpl::TfrPreparedPage& page) override {
        if (!m_error.isEmpty())
            return false;
        // The size before the page is begun: the writer writes the previous
        // page's object as the next one starts.
        m_sizes.push_back(pagePoints(page));
        if (!m_writer) {
            m_file = std::make_unique<QSaveFile>(m_path);
            if (!m_file->open(QIODevice::WriteOnly)) {
                m_error = core::format(QStringLiteral("cannot write %1: %2"), m_path, m_file->errorString());
                m_file.reset();
                return false;
            }
            m_device = std::make_unique<ExactPdfDevice>(*m_file, m_sizes);
            m_writer = std::make_unique<QPdfWriter>(m_device.get());
            m_writer->setResolution(kPdfResolution);
            m_writer->setCreator(QStringLiteral("mirel"));
            if (!m_title.isEmpty())
                m_writer->setTitle(m_title);
            m_writer->setPageLayout(pdfLayout(page));
            if (!m_painter.begin(m_writer.get())) {
                m_error = core::format(QStringLiteral("cannot write %1"), m_path);
                return false;
            }
        } else {
            m_writer->setPageLayout(pdfLayout(page));
            if (!m_writer->newPage()) {
                m_error = core::format(QStringLiteral("cannot add a page to %1"), m_path);
                return false;
            }
        }
        keepPageTop(m_painter, m_writer->pageLayout(), page, kPdfResolution);
        paintPage(m_painter, page, kPdfResolution, kPdfResolution, m_dpi, m_pages, m_failures, m_calibration);
        ++m_pages;
        return true;
    }

    bool Finish() override {
        if (!m_writer)
            return m_error.isEmpty();
        m_painter.end();
        m_writer.reset();
        if (m_error.isEmpty() && m_device->Failed())
            m_error = core::format(QStringLiteral("cannot write %1: %2"), m_path, m_device->errorString());
        if (m_error.isEmpty() && !m_file->commit())
            m_error = core::format(QStringLiteral("cannot write %1: %2"), m_path, m_file->errorString());
        Cancel();
        return m_error.isEmpty();
    }

    void Cancel() override {
        if (m_painter.isActive())
            m_painter.end();
        m_writer.reset();
        m_device.reset();
        if (m_file) {
            m_file->cancelWriting();
            m_file.reset();
        }
    }

private:
    QString m_path;
    QString m_title;
    int m_dpi;
    std::vector<QSizeF> m_sizes; // points, page by page
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<ExactPdfDevice> m_device;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
};

// Paints, encodes and writes one PNG page; one per thread, with its image
// reused from page to page of the same size and kind.
class PngPagePainter {
public:
    // The page's file, or an error message; failures get the page's index.
    bool Write(const tmpl::TfrPreparedPage& page, QSize size, int index, int dpi, const QString& folder,
               const tmpl::PageCalibration& calibration, std::vector<tmpl::PaintFailure>& failures, QString& path,
               QString& error) {
        // A page that cannot hold colour is painted in grey, a quarter of the
        // memory and no conversion; one that may in colour.
        tmpl::PreparedObjects objects = tmpl::readPreparedObjects(page);
        const QImage::Format format =
            tmpl::mayPaintColour(page, objects) ? QImage::Format_RGB32 : QImage::Format_Grayscale8;
        if (m_image.size() != size || m_image.format() != format) {
            m_image = QImage(); // the page of the other kind goes before the new one is made
            m_image = QImage(size, format);
            if (m_image.isNull()) {
                error = QStringLiteral("not enough memory for page %1 at %2 dpi").arg(index + 1).arg(dpi);
                return false;
            }
            const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
            m_image.setDotsPerMeterX(dotsPerMetre);
            m_image.setDotsPerMeterY(dotsPerMetre);
        }
        m_image.fill(Qt::white);
        {
            QPainter painter(&m_image);
            paintPage(painter, page, objects, dpi, dpi, dpi, index, failures, calibration);
        }
        // Grey is written in grey (1 bit a dot when the page is black and
        // white), also from a page that might have held colour and did not;
        // colour in colour. Labels are large areas of one colour: the fastest
        // deflate level (PNG quality 80) already packs them well.
        QByteArray bytes;
        if (!encodeGreyPng(m_image, bytes)) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setQuality(80);
            if (!writer.write(m_image)) {
                error = QStringLiteral("cannot encode page %1: %2").arg(index + 1).arg(writer.errorString());
                return false;
            }
        }
        path = QDir(folder).filePath(pngPageName(index));
        try {
            core::writeFileAtomically(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        } catch (const core::FileError& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
        return true;
    }

private:
    QImage m_image;
};

// PNG pages painted by several threads at once. The caller's thread checks a
// page and queues it; a few pages wait at most, so memory does not grow with
// the job. Each file is named after the page's place, so which thread wrote
// it does not matter.
class PngSink final : public engine::PageSink {
public:
    PngSink(QString folder, int dpi, int threads)
        : m_folder(std::move(folder)), m_dpi(dpi),
          m_threads(threads > 0 ? threads : std::max(1, QThread::idealThreadCount())) {}
    ~PngSink() override { Stop(true); }

    bool AddPage(const tmpl::TfrPreparedPage& page) override {
        TakeWorkerError();
        if (!m_error.isEmpty())
            return false;
        if (m_dpi <= 0) {
            m_error = QStringLiteral("the resolution must be a positive number of dots per inch");
            return false;
        }
        if (m_accepted == 0 && !QDir().mkpath(m_folder)) {
            m_error = QStringLiteral("cannot create the folder %1").arg(m_folder);
            return false;
        }
        const QSizeF exact = tmpl::pagePixelSize(page, m_dpi, m_dpi);
        const QSize size(std::max(1, static_cast<int>(std::lround(exact.width()))),
                         std::max(1, static_cast<int>(std::lround(exact.height()))));
        if (static_cast<long long>(size.width()) * size.height() > kMaxPngPixels) {
            m_error = QStringLiteral("page %1 is too large for an image at %2 dpi").arg(m_accepted + 1).arg(m_dpi);
            return false;
        }
        const int index = m_accepted++;
        if (m_threads == 1) {
            QString path;
            if (!m_painter.Write(page, size, index, m_dpi, m_folder, m_calibration, m_failures, path, m_error))
                return false;
            m_written.push_back(path);
            m_pages = static_cast<int>(m_written.size());
            return true;
        }
        {
            std::unique_lock lock(m_mutex);
            if (m_workers.empty())
                for (int i = 0; i < m_threads; ++i)
                    m_workers.emplace_back([this] { Work(); });
            m_room.wait(lock, [this] { return m_queue.size() < 2 * static_cast<size_t>(m_threads); });
            m_queue.push_back({index, size, page});
        }
        m_ready.notify_one();
        TakeWorkerError();
        return m_error.isEmpty();
    }

    bool Finish() override {
        Stop(false);
        TakeWorkerError();
        return m_error.isEmpty();
    }

    void Cancel() override {
        Stop(true);
        for (const QString& path : m_written)
            QFile::remove(path);
        m_written.clear();
        m_pages = 0;
    }

private:
    struct Job {
        int index;
        QSize size;
        tmpl::TfrPreparedPage page;
    };

    void Work() {
        PngPagePainter painter;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return;
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_room.notify_one();
            lock.unlock();
            std::vector<tmpl::PaintFailure> failures;
            QString path, error;
            const bool ok =
                painter.Write(job.page, job.size, job.index, m_dpi, m_folder, m_calibration, failures, path, error);
            lock.lock();
            m_failures.insert(m_failures.end(), failures.begin(), failures.end());
            if (ok) {
                m_written.push_back(path);
            } else if (m_workerErrorPage < 0 || job.index < m_workerErrorPage) {
                m_workerError = error;
                m_workerErrorPage = job.index;
            }
        }
    }

    // Waits for the threads: after the queued pages are written, or at once
    // (`drop`) with the queued pages left out.
    void Stop(bool drop) {
        {
            const std::lock_guard lock(m_mutex);
            if (drop)
                m_queue.clear();
            m_stopping = true;
        }
        m_ready.notify_all();
        m_room.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
        m_workers.clear();
        // Failures in page order, each page's in the order its objects came.
        std::stable_sort(m_failures.begin(), m_failures.end(),
                         [](const tmpl::PaintFailure& a, const tmpl::PaintFailure& b) { return a.page < b.page; });
        m_pages = static_cast<int>(m_written.size());
        m_stopping = false;
    }

    // The first page a thread could not write fails the output.
    void TakeWorkerError() {
        const std::lock_guard lock(m_mutex);
        if (m_error.isEmpty() && !m_workerError.isEmpty())
            m_error = m_workerError;
    }

    QString m_folder;
    int m_dpi;
    int m_threads;
    int m_accepted = 0;       // pages taken, the index of the next
    PngPagePainter m_painter; // the caller's thread, when it paints alone
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;              // guards what follows
    std::condition_variable m_ready; // a page is queued, or the threads stop
    std::condition_variable m_room;  // the queue has room
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::vector<QString> m_written;
    QString m_workerError;
    int m_workerErrorPage = -1;
};

// CUPS' name for the sides a printer prints on.
QString sidesOf(const QPrinter& printer) {
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: return QStringLiteral("one-sided");
    case QPrinter::DuplexLongSide: return QStringLiteral("two-sided-long-edge");
    case QPrinter::DuplexShortSide: return QStringLiteral("two-sided-short-edge");
    case QPrinter::DuplexAuto:
        return printer.pageLayout().orientation() == QPageLayout::Landscape ? QStringLiteral("two-sided-short-edge")
                                                                            : QStringLiteral("two-sided-long-edge");
    }
    return {};
}

// The CUPS options the print dialog chose beyond Qt's own settings (job hold,
// pages per sheet, the driver's options): a list of names and values the dialog
// keeps under this property of the print engine.
constexpr auto kCupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QStringList dialogCupsOptions(QPrinter& printer) {
    const QVariant options = printer.printEngine() ? printer.printEngine()->property(kCupsOptionsProperty) : QVariant();
    QStringList list = options.toStringList();
    if (list.size() % 2 != 0)
        list.clear();
    return list;
}

// Prints on a QPrinter. A printer that writes a file (PDF) is painted on
// directly. A printer of the system (a CUPS queue) is not: its pages are
// painted at its resolution into a PDF file of our own, which goes to CUPS as
// one job when the sink finishes; Finish() then follows the job until CUPS has
// completed, stopped or aborted it.
class PrinterSink final : public engine::PageSink {
public:
    PrinterSink(QPrinter& printer, JobFollow follow) : m_printer(printer), m_follow(std::move(follow)) { setUp(); }
    PrinterSink(std::unique_ptr<QPrinter> owned, JobFollow follow)
        : m_owned(std::move(owned)), m_printer(*m_owned), m_follow(std::move(follow)) {
        setUp();
    }
    ~PrinterSink() override {
        if (m_painter.isActive())
            m_painter.end();
    }

    const QString& Job() const { return m_job; }
    const std::optional<CupsJobResult>& Result() const { return m_result; }

    bool AddPage(const tmpl::TfrPreparedPage& page) override {
        if (!m_error.isEmpty())
            return false;
        QPrinter& target = m_spool ? *m_spool : m_printer;
        target.setFullPage(true);
        applyPaperToPrinter(target, page.Paper());
        if (!m_painter.isActive()) {
            if (!m_painter.begin(&target)) {
                m_error =
                    m_spool
                        ? core::format(QStringLiteral("cannot write the print file %1"), m_spoolFile.fileName())
                        : core::format(QStringLiteral("the printer %1 does not take the job"), m_printer.printerName());
                return false;
            }
        } else if (!target.newPage()) {
            m_error = core::format(QStringLiteral("the printer %1 does not take page %2"), m_queue, m_pages + 1);
            return false;
        }
        const int resolution = target.resolution();
        if (writesPdfFile()) {
            m_sizes.push_back(pagePoints(page));
            keepPageTop(m_painter, target.pageLayout(), page, resolution);
        }
        paintPage(m_painter, page, resolution, resolution, resolution, m_pages, m_failures, m_calibration);
        ++m_pages;
        return true;
    }

    bool Finish() override {
        QPrinter& target = m_spool ? *m_spool : m_printer;
        if (m_painter.isActive())
            m_painter.end();
        if (!m_error.isEmpty())
            return false;
        if (target.printerState() == QPrinter::Error) {
            m_error = m_spool
                          ? core::format(QStringLiteral("cannot write the print file %1"), m_spoolFile.fileName())
                          : core::format(QStringLiteral("the printer %1 reported an error"), m_printer.printerName());
            return false;
        }
        // The PDF file, ours for CUPS or the one the printer writes, gets its
        // text layer and exact paper sizes as pdfOutput gives them.
        if (writesPdfFile() && m_pages > 0 && !finishPdfFile(pdfFileName(), m_sizes, m_error))
            return false;
        if (!m_spool || m_pages == 0)
            return true;
        CupsJobOptions options;
        options.title = m_printer.docName();
        options.copies = m_printer.copyCount();
        options.collate = m_printer.collateCopies();
        options.media = m_spool->pageLayout().pageSize().key();
        options.sides = sidesOf(m_printer);
        options.landscape = m_spool->pageLayout().orientation() == QPageLayout::Landscape;
        options.extra = dialogCupsOptions(m_printer);
        // CUPS keeps its own copy of the document once it took it: the spool
        // file goes at once, so that no program ended during the wait leaves it.
        JobFollow follow = m_follow;
        follow.submitted = [this](const QString& job) {
            m_spoolFile.remove();
            if (m_follow.submitted)
                m_follow.submitted(job);
        };
        const CupsJobResult result = printPdfFile(m_queue, m_spoolFile.fileName(), options, follow);
        m_spoolFile.remove();
        m_result = result;
        m_job = result.job;
        if (result.cancelled)
            m_error = core::format(QStringLiteral("job %1 was cancelled"), result.job);
        else
            m_error = result.error;
        return m_error.isEmpty();
    }

    void Cancel() override {
        if (m_painter.isActive()) {
            (m_spool ? *m_spool : m_printer).abort();
            m_painter.end();
        }
    }

private:
    // A printer of the system prints through our own PDF file and CUPS.
    void setUp() {
        if (m_printer.outputFormat() != QPrinter::NativeFormat)
            return;
        m_queue = m_printer.printerName();
        // The spool file names the program that writes it, so that the file
        // of a program that was killed is known as nobody's and removed.
        core::removeOrphanedFiles(QDir::tempPath(), QStringLiteral("mirel-print-"), QStringLiteral(".pdf"));
        m_spoolFile.setFileTemplate(
            QDir::temp().filePath(QStringLiteral("mirel-print-%1-XXXXXX.pdf").arg(QCoreApplication::applicationPid())));
        if (m_queue.isEmpty() || !m_spoolFile.open()) {
            m_error = m_queue.isEmpty() ? QStringLiteral("no printer was chosen")
                                        : core::format(QStringLiteral("cannot make a print file in %1: %2"),
                                                       QDir::tempPath(), m_spoolFile.errorString());
            return;
        }
        m_spoolFile.close();
        m_spool = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_spool->setOutputFormat(QPrinter::PdfFormat);
        m_spool->setOutputFileName(m_spoolFile.fileName());
        m_spool->setResolution(m_printer.resolution());
        m_spool->setDocName(m_printer.docName());
        m_spool->setCreator(QStringLiteral("mirel"));
        m_spool->setFullPage(true);
    }

    // Whether the pages go into a PDF file: our own for CUPS, or the file a
    // PDF printer writes.
    bool writesPdfFile() const {
        return m_spool || (m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty());
    }
    QString pdfFileName() const { return m_spool ? m_spoolFile.fileName() : m_printer.outputFileName(); }

    std::unique_ptr<QPrinter> m_owned;
    QPrinter& m_printer;
    JobFollow m_follow;
    std::optional<CupsJobResult> m_result;
    QString m_queue;
    QTemporaryFile m_spoolFile;
    std::unique_ptr<QPrinter> m_spool;
    QString m_job;
    QPainter m_painter;
    std::vector<QSizeF> m_sizes; // points, page by page, for a PDF file
};

// A .frp file written as the pages come: into a temporary file beside the
// target, renamed over it when complete.
class PreparedFileSink final : public engine::PageSink {
public:
    PreparedFileSink(QString path, const tmpl::TfrReport& report) : m_path(std::move(path)), m_report(report) {}
    ~PreparedFileSink() override { Cancel(); }

    bool AddPage(const tmpl::TfrPreparedPage& page) override {
        if (!m_error.isEmpty())
            return false;
        try {
            if (!m_writer) {
                m_file = std::make_unique<QSaveFile>(m_path);
                if (!m_file->open(QIODevice::WriteOnly)) {
                    m_error = QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
                    m_file.reset();
                    return false;
                }
                m_writer.emplace(*m_file, core::fromUnicode(tmpl::printers().CurrentPrinter()));
            }
            m_writer->AddPage(page);
        } catch (const tmpl::PreparedPageError& e) {
            m_error = QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(e.what()));
            return false;
        }
        ++m_pages;
        return true;
    }

    bool Finish() override {
        if (!m_error.isEmpty() || !m_writer) {
            Cancel();
            return m_error.isEmpty();
        }
        try {
            m_writer->Finish(m_report.GeneratorVersion);
        } catch (const tmpl::PreparedPageError& e) {
            m_error = QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(e.what()));
            Cancel();
            return false;
        }
        m_writer.reset();
        if (!m_file->commit()) {
            m_error = QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
            m_file.reset();
            return false;
        }
        m_file.reset();
        return true;
    }

    void Cancel() override {
        m_writer.reset();
        if (m_file) {
            m_file->cancelWriting();
            m_file.reset();
        }
    }

private:
    QString m_path;
    const tmpl::TfrReport& m_report;
    std::unique_ptr<QSaveFile> m_file;
    std::optional<tmpl::PreparedFileWriter> m_writer;
};

class StoreSink final : public engine::PageSink {
public:
    explicit StoreSink(tmpl::PreparedPageStore& store) : m_store(store) {}

    bool AddPage(const tmpl::TfrPreparedPage& page) override {
        if (!m_error.isEmpty())
            return false;
        try {
            m_store.Add(page);
        } catch (const tmpl::PreparedPageError& e) {
            m_error = QString::fromUtf8(e.what());
            return false;
        }
        ++m_pages;
        return true;
    }
    bool Finish() override { return m_error.isEmpty(); }
    void Cancel() override { m_store.Clear(); }

private:
    tmpl::PreparedPageStore& m_store;
};

} // namespace

std::unique_ptr<engine::PageSink> preparedFileOutput(const QString& path, const tmpl::TfrReport& report) {
    return std::make_unique<PreparedFileSink>(path, report);
}

std::unique_ptr<engine::PageSink> storeOutput(tmpl::PreparedPageStore& store) {
    return std::make_unique<StoreSink>(store);
}

std::unique_ptr<engine::PageSink> pdfOutput(const QString& path, const QString& title, int dpi) {
    return std::make_unique<PdfSink>(path, title, dpi);
}

std::unique_ptr<engine::PageSink> pngOutput(const QString& folder, int dpi, int threads) {
    return std::make_unique<PngSink>(folder, dpi, threads);
}

QString pngPageName(int index) { return QStringLiteral("page-%1.png").arg(index + 1, 4, 10, QLatin1Char('0')); }

std::unique_ptr<engine::PageSink> printerOutput(const QString& printerName, const PrintOptions& options) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setResolution(printerResolution(printerName, printer->resolution(), options.resolution));
    printer->setFullPage(true);
    printer->setCopyCount(std::max(1, options.copies));
    printer->setDocName(options.jobName);
    return std::make_unique<PrinterSink>(std::move(printer), options.follow);
}

std::unique_ptr<engine::PageSink> printerOutput(QPrinter& printer, const JobFollow& follow) {
    return std::make_unique<PrinterSink>(printer, follow);
}

QString printPage(const QString& printerName, const tmpl::TfrPreparedPage& page,
                  const tmpl::PageCalibration& calibration, const QString& jobName, QString& error) {
    if (error = queueRefusal(printerName); !error.isEmpty())
        return {};
    PrintOptions options;
    options.jobName = jobName;
    const auto sink = printerOutput(printerName, options);
    if (!sink) {
        error = core::format(QStringLiteral("%1: no such printer"), printerName);
        return {};
    }
    sink->SetCalibration(calibration);
    if (!sink->AddPage(page) || !sink->Finish()) {
        error = sink->Error().isEmpty() ? core::format(QStringLiteral("%1: the page was not printed"), printerName)
                                        : sink->Error();
        return {};
    }
    return printJobOf(*sink);
}

QString printJobOf(const engine::PageSink& sink) {
    const auto* printer = dynamic_cast<const PrinterSink*>(&sink);
    return printer ? printer->Job() : QString();
}

std::optional<CupsJobResult> cupsResultOf(const engine::PageSink& sink) {
    const auto* printer = dynamic_cast<const PrinterSink*>(&sink);
    return printer ? printer->Result() : std::nullopt;
}

int printerOutputResolution(const QString& printerName, const PrintOptions& options) {
    const QPrinter printer(QPrinterInfo::printerInfo(printerName), QPrinter::HighResolution);
    return printerResolution(printerName, printer.resolution(), options.resolution);
}

} // namespace mirel::output
