// The windows of production printing, with real events on the offscreen
// platform: the page setup's stock sheet choice laid onto the template's page
// and band, the choice without glabels' catalogue, and the printer calibration
// dialog storing its values and printing its page through a CUPS scheduler
// the binary starts itself. Registered as one test, so it starts once.

#include "core/ui/Dialogs.h"
#include "designer/TfrPgoptForm.h"
#include "output/PageOutput.h"
#include "production/PrinterCalibration.h"
#include "production/SheetLayout.h"
#include "production/ui/CalibrationDialog.h"
#include "production/ui/LabelSheetDialog.h"
#include "support/CupsServer.h"
#include "support/DialogCheck.h"
#include "template/BuiltinViews.h"
#include "template/TfrPages.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace mirel::production {
namespace {

using mirel::test::CupsServer;
using mirel::test::SocketPrinter;

// Folder where the glabels template catalogue is installed; the first test points MIREL_SHEETS_DIR
// at it and skips when the folder is absent.
constexpr const char* kPackageFolder = "/usr/share/libglabels-3.0/templates";

// Each test gets its own MIREL_HOME in a fresh temporary folder. m_dialogs is used below to answer
// the dialog a click opens and to read the messages the code shows.
class ProductionWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary folder cannot be made, the test stops here rather than running against
        // the real home.
        ASSERT_TRUE(m_home.isValid());
        qputenv("MIREL_HOME", m_home.path().toUtf8());
    }
    void TearDown() override {
        // Both variables are removed so the next test starts clean; MIREL_SHEETS_DIR is set only
        // by the tests that need it.
        qunsetenv("MIREL_HOME");
        qunsetenv("MIREL_SHEETS_DIR");
    }

    QTemporaryDir m_home;
    mirel::ui::ScriptedDialogs m_dialogs;
};

TEST_F(ProductionWindows, APageTakesTheStockSheetChosenInTheCatalogue) {
    // A missing catalogue is a skip, not a failure, because nothing can be chosen without it.
    if (!QFileInfo::exists(QString::fromLatin1(kPackageFolder)))
        GTEST_SKIP() << "glabels-data is not installed (apt-get install glabels-data): no catalogue to choose from";
    qputenv("MIREL_SHEETS_DIR", kPackageFolder);
    tmpl::TfrPage page; // A4, a band of one label
    auto band = std::make_unique<tmpl::TfrBandView>();
    band->SetBandType(tmpl::btMasterData);
    band->Top = 40;
    band->Height = 100;
    // The page takes ownership of the band, so this raw pointer is kept to read the band's columns
    // and height after Store.
    tmpl::TfrBandView* data = band.get();
    page.Objects.push_back(std::move(band));

    designer::TfrPgoptForm form;
    form.Load(page);
    // Showing the form and processing events gives it a real layout, which the size checks below
    // depend on.
    form.show();
    QApplication::processEvents();
    int found = 0;
    // The callback runs while the click below is handled. It records the row count so the outer
    // ASSERT_EQ can report it, and it rejects when nothing matched so that no sheet is chosen.
    m_dialogs.answerDialog([&](QDialog& dialog) {
        auto& sheets = dynamic_cast<production::LabelSheetDialog&>(dialog);
        // OK stays disabled until a row is selected.
        EXPECT_FALSE(sheets.OkButton->isEnabled());
        // Typed keys filter the list; this search must leave exactly one row.
        QTest::keyClicks(sheets.SearchEdit, QStringLiteral("avery l7160"));
        found = sheets.SheetList->topLevelItemCount();
        if (found == 0)
            return int(QDialog::Rejected);
        sheets.SheetList->setCurrentItem(sheets.SheetList->topLevelItem(0));
        EXPECT_TRUE(sheets.OkButton->isEnabled());
        // Column 5 shows the layout, 3 columns by 7 rows, which later gives the 21 label cells.
        EXPECT_EQ(sheets.SheetList->topLevelItem(0)->text(5), QStringLiteral("3 × 7"));
        mirel::test::saveScreenshot(sheets, QStringLiteral("LabelSheetDialog"));
        return int(QDialog::Accepted);
    });
    // The scripted dialog runs inside this click, so found and the chosen sheet are set when it
    // returns.
    QTest::mouseClick(form.SheetButton, Qt::LeftButton);
    ASSERT_EQ(found, 1);
    ASSERT_TRUE(form.ChosenSheet());
    EXPECT_TRUE(form.SheetLabel->text().startsWith(QStringLiteral("Avery L7160：21 张圆角矩形标签")))
        << form.SheetLabel->text().toStdString();
    // The caption wraps in the dialog: the fields above keep their size.
    QApplication::processEvents();
    // After the long caption wraps, none of these fields may be squeezed below its minimum size
    // hint.
    for (const QWidget* field : std::initializer_list<const QWidget*>{form.WidthEdit, form.HeightEdit,
                                                                      form.LeftMarginEdit, form.BottomMarginEdit}) {
        EXPECT_GE(field->width(), field->minimumSizeHint().width()) << field->objectName().toStdString();
        EXPECT_GE(field->height(), field->minimumSizeHint().height()) << field->objectName().toStdString();
    }
    EXPECT_LE(form.width(), 700);
    // The fields still show the A4 width and one column: the sheet reaches the page only through
    // Store.
    EXPECT_EQ(form.WidthEdit->value(), 210.0);
    EXPECT_EQ(form.ColumnsEdit->value(), 1);
    form.Store(page);
    // What the sheet gives the page, as applySheet lays it on.
    tmpl::TfrPage expected;
    // A fresh page with only applySheet gives the margins and band height that Store must produce.
    applySheet(expected, *form.ChosenSheet());
    EXPECT_EQ(page.Size, tmpl::kCustomPaper);
    // The width field's 210 is stored as 2100 on the page.
    EXPECT_EQ(page.PaperWidth, 2100);
    EXPECT_EQ(page.TopMargin, expected.TopMargin);
    EXPECT_EQ(page.BottomMargin, expected.BottomMargin);
    EXPECT_EQ(data->Columns, 3);
    EXPECT_EQ(data->Height, masterDataBand(expected)->Height);
    EXPECT_EQ(data->ColumnWidth + data->ColumnGap, 238); // 66.04 mm
    // 3 columns times 7 rows gives 21 cells.
    EXPECT_EQ(labelCells(page).size(), 21u);
    ASSERT_TRUE(page.Sheet.has_value());
    EXPECT_EQ(page.Sheet->name, QStringLiteral("Avery L7160"));

    // Opened again, the page setup shows the page's sheet and keeps it; "不用
    // 标签纸" drops it.
    designer::TfrPgoptForm again;
    again.Load(page);
    EXPECT_TRUE(again.SheetLabel->text().startsWith(QStringLiteral("Avery L7160：")))
        << again.SheetLabel->text().toStdString();
    // The clear button is enabled only while a sheet is set.
    EXPECT_TRUE(again.ClearSheetButton->isEnabled());
    // Storing without changes keeps the sheet.
    again.Store(page);
    EXPECT_TRUE(page.Sheet.has_value());
    QTest::mouseClick(again.ClearSheetButton, Qt::LeftButton);
    EXPECT_TRUE(again.SheetLabel->text().startsWith(QStringLiteral("未选择")));
    // The clear takes effect on the page only when the form is stored.
    again.Store(page);
    EXPECT_FALSE(page.Sheet.has_value());
}

TEST_F(ProductionWindows, WithoutTheCatalogueThePageSetupSaysSo) {
    // A folder that does not exist makes the dialog report the catalogue as missing.
    qputenv("MIREL_SHEETS_DIR", "/nonexistent/libglabels-3.0/templates");
    tmpl::TfrPage page;
    designer::TfrPgoptForm form;
    form.Load(page);
    QString status;
    m_dialogs.answerDialog([&](QDialog& dialog) {
        auto& sheets = dynamic_cast<production::LabelSheetDialog&>(dialog);
        status = sheets.StatusLabel->text();
        EXPECT_FALSE(sheets.SheetList->isEnabled());
        EXPECT_FALSE(sheets.OkButton->isEnabled());
        return int(QDialog::Rejected);
    });
    // The scripted callback captures the status text and rejects, so no sheet is chosen.
    QTest::mouseClick(form.SheetButton, Qt::LeftButton);
    EXPECT_TRUE(status.contains(QStringLiteral("未安装标签纸目录"))) << status.toStdString();
    EXPECT_FALSE(form.ChosenSheet());
    // The page setup goes on as before.
    form.Store(page);
    // The page size is still written without a sheet, and no message box appears: a missing
    // catalogue is reported only in the dialog's own status line.
    EXPECT_EQ(page.Size, 9);
    EXPECT_TRUE(m_dialogs.messages().empty());
}

TEST_F(ProductionWindows, TheCalibrationDialogStoresItsValuesAndPrintsItsPage) {
    // One scheduler serves the whole process; if it cannot start, error() explains why.
    CupsServer& cups = CupsServer::shared();
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    SocketPrinter printer;
    // A raw queue sends the printed bytes unchanged to the local socket printer, so the document
    // can be checked as it was produced.
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Win1"), printer.deviceUri())) << cups.error().toStdString();
    // The stored values are offset X, offset Y, scale X and a fourth value, as the checks below
    // show; the dialog must start from them.
    CalibrationStore().store(QStringLiteral("Win1"), {0.5, 0, 1, 1});

    tmpl::TfrPage page;
    // The dialog calls this to print its page; the job is submitted through output::printPage
    // under a fixed title.
    const auto print = [](const QString& name, const tmpl::TfrPreparedPage& sheet,
                          const tmpl::PageCalibration& calibration, QString& error) {
        return output::printPage(name, sheet, calibration, QStringLiteral("mirel calibration"), error);
    };
    // The dialog is opened with Win1 preselected, so it shows that printer's stored calibration.
    production::CalibrationDialog dialog(calibrationPage(page), print, QStringLiteral("Win1"));
    ASSERT_EQ(dialog.PrinterBox->currentText(), QStringLiteral("Win1"));
    EXPECT_EQ(dialog.OffsetXEdit->value(), 0.5); // what is stored
    // These edits are used for the printed page but are not stored until Save.
    dialog.OffsetYEdit->setValue(-2);
    dialog.ScaleXEdit->setValue(1.01);
    dialog.show();
    mirel::test::saveScreenshot(dialog, QStringLiteral("CalibrationDialog"));
    QTest::mouseClick(dialog.PageButton, Qt::LeftButton);
    // Printing shows exactly one message, which names the job as Win1- followed by its number; the
    // scheduler's error log is appended on failure.
    ASSERT_EQ(m_dialogs.messages().size(), 1u);
    EXPECT_TRUE(m_dialogs.messages()[0].text.startsWith(QStringLiteral("校准页已打印（打印作业 Win1-")))
        << m_dialogs.messages()[0].text.toStdString() << cups.errorLog();
    const std::optional<std::string> document = printer.takeDocument();
    ASSERT_TRUE(document);
    // The raw queue passed the bytes through, so the job sent was a PDF.
    EXPECT_EQ(document->rfind("%PDF", 0), 0u);
    // Printing the page keeps nothing; saving does.
    EXPECT_EQ(CalibrationStore().of(QStringLiteral("Win1")), (tmpl::PageCalibration{0.5, 0, 1, 1}));
    // Save accepts the dialog and stores the edited values in place of the stored ones.
    QTest::mouseClick(dialog.SaveButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(CalibrationStore().of(QStringLiteral("Win1")), (tmpl::PageCalibration{0.5, -2, 1.01, 1}));
}

} // namespace
} // namespace mirel::production
