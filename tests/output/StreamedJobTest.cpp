// The streamed print job: a job that stops, because a page fails the check
// run before anything goes out, because the operator cancels, or because an
// output cannot be written, leaves no output behind.

#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "jobs/LabelJob.h"
#include "output/PageOutput.h"
#include "output/PrintJob.h"
#include "support/ReportBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace mirel::output {
namespace {

using namespace mirel::jobs;

class QuietHost final : public tmpl::TemplateHost {
public:
    void ShowError(const QString& text, const QString&) override { ADD_FAILURE() << text.toStdString(); }
    std::optional<AnsiString> AskPassword() override { return std::nullopt; }
};

TEST(StreamedJob, AJobThatStopsLeavesNoOutputBehind) {
    engine::test::registerBarcodeObjects();
    QTemporaryDir dir;
    codes::LocalCodeStore store(dir.filePath(QStringLiteral("dbno.csh")));
    codes::CodeList list;
    ASSERT_TRUE(store.generate("abcd", 60, list)); // 24 labels a page: three pages

    struct Case {
        const char* name;
        int refusePage;        // the check refuses this page (-1: no check)
        std::int64_t cancelAt; // the progress cancels at this label (0: never)
        bool badPngFolder;     // the PNG folder is a file
        const char* error;     // the start of the job's error; empty: cancelled
    };
    const Case cases[] = {
        {"a page fails the check", 1, 0, false, "page 2: symbol Code128 would not scan"},
        {"the operator cancels", -1, 30, false, ""},
        {"an output fails", -1, 0, true, "cannot create the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("labels.pdf"));
        const QString frp = out.filePath(QStringLiteral("labels.frp"));
        const QString png = out.filePath(QStringLiteral("png"));
        mirel::test::writeFile(pdf, "an earlier file");
        if (c.badPngFolder)
            mirel::test::writeFile(png, "a file");

        LabelJob job;
        job.CodeStoreAdapter.SetStore(&store);
        QuietHost host;
        ASSERT_TRUE(job.LoadTemplate(QStringLiteral(MIREL_SOURCE_DIR "/data/模板/infoNO.frf"), host));
        auto toFrp = preparedFileOutput(frp, job.Report);
        auto toPdf = pdfOutput(pdf);
        auto toPng = pngOutput(png, 100, 2);
        PageSink* outputs[] = {toFrp.get(), toPdf.get(), toPng.get()};
        PrintJobOptions options;
        std::vector<int> checked;
        if (c.refusePage >= 0) {
            options.check = [&](const tmpl::TfrPreparedPage&, int index) {
                checked.push_back(index);
                return index == c.refusePage ? QStringLiteral("symbol Code128 would not scan") : QString();
            };
        }
        if (c.cancelAt > 0)
            options.progress = [&](std::int64_t labels, int) { return labels < c.cancelAt; };
        const PrintJobReport report = runPrintJob(job, outputs, options);

        EXPECT_FALSE(report.ok());
        EXPECT_EQ(report.cancelled, *c.error == '\0');
        if (*c.error == '\0')
            EXPECT_TRUE(report.error.isEmpty()) << report.error.toStdString();
        else
            EXPECT_TRUE(report.error.startsWith(QString::fromUtf8(c.error))) << report.error.toStdString();
        EXPECT_EQ(report.failedPage, c.refusePage);
        if (c.refusePage >= 0) {
            // Checked up to the page refused, and nothing went to an output.
            EXPECT_EQ(checked, (std::vector<int>{0, 1}));
            EXPECT_EQ(toPdf->Pages(), 0);
        }
        EXPECT_EQ(mirel::test::readFile(pdf), "an earlier file");
        EXPECT_FALSE(QFileInfo::exists(frp));
        if (!c.badPngFolder) {
            EXPECT_TRUE(QDir(png).entryList(QDir::Files).isEmpty());
        }
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), c.badPngFolder ? 2 : 1)
            << QDir(out.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
} // namespace mirel::output
