// The label designer, driven through its palette, the mouse, the keys, the
// inspector and its menus, with every question answered by a script. The
// designer's own dialogs (memo editor, data-field chooser, page setup...) are
// left unanswered here: they are tested with their windows.

#include "designer/DesignerInspector.h"
#include "designer/DesignerPageView.h"
#include "designer/DesignerProperties.h"
#include "designer/DesignerUndo.h"
#include "designer/ReportDesigner.h"
#include "designer/TfrDesignerForm.h"
#include "preview/TfrPreviewForm.h"

#include "barcode/TfrBarCodeView.h"
#include "barcode/ui/TfrBarCodeForm.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "core/Encoding.h"
#include "core/ui/Dialogs.h"
#include "jobs/LabelDesignSession.h"
#include "jobs/LabelJob.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "pdf417/ui/Tfr2BarCodePDFForm.h"
#include "support/TestSupport.h"
#include "template/AddinRegistry.h"
#include "template/BuiltinViews.h"
#include "template/TfrReport.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <ZXing/ReadBarcode.h>

using namespace mirel::designer;
using mirel::AnsiString;
using mirel::jobs::LabelJob;
using mirel::test::ansi;
using mirel::ui::MessageResult;
using mirel::ui::ScriptedDialogs;
namespace tmpl = mirel::tmpl;
namespace barcode = mirel::barcode;
namespace pdf417 = mirel::pdf417;

namespace {

QString uni(const AnsiString& text) { return mirel::core::toUnicode(text); }

// A designer on a fresh job, shown, with the dialogs scripted.
struct Designer {
    ScriptedDialogs dialogs;
    LabelJob job;
    mirel::jobs::LabelDesignSession session{job};
    std::unique_ptr<TfrDesignerForm> form;

    // Builds the form on the session and shows it. The wait for exposure makes the mouse and key
    // events of later steps reach a mapped window. A failed QVERIFY here only returns from the
    // constructor, but the failure is still recorded for the running test.
    explicit Designer(const QString& file = QString()) {
        form = std::make_unique<TfrDesignerForm>(session, file);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // The form is hidden on destruction. Members are destroyed in reverse order, so the form goes
    // before the session, the job and the dialogs it was built on. The job is declared before the
    // session that is constructed from it.
    ~Designer() {
        // Nothing unsaved is asked about when the test ends.
        dialogs.answerMessage(MessageResult::No);
        form->hide();
    }

    // The page view does all coordinate mapping. `ToWidget` turns page units into widget pixels
    // for every synthetic mouse event below.
    DesignerPageView* view() const { return form->PageView(); }
    // Dereferences the current page without a check, so it assumes the report has at least one
    // page. A fresh designer gives it one, as the modal entry test checks.
    tmpl::TfrPage& page() const { return *form->CurrentPage(); }

    // Looks up a palette button by object name. A missing button aborts the whole run with qFatal
    // rather than failing one check, because every caller goes on to click the result.
    QToolButton* palette(const QString& name) const {
        auto* button = form->findChild<QToolButton*>(name);
        if (!button)
            qFatal("no palette button %s", qPrintable(name));
        return button;
    }
    // Clicks a palette button, then the page at (x, y) page units.
    void place(const QString& button, int x, int y) {
        palette(button)->click();
        QTest::mouseClick(view(), Qt::LeftButton, {}, view()->ToWidget(QPointF(x, y)).toPoint());
    }
    // The same, dragging from (x, y) to (x2, y2).
    void drag(int x, int y, int x2, int y2, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint a = view()->ToWidget(QPointF(x, y)).toPoint();
        const QPoint b = view()->ToWidget(QPointF(x2, y2)).toPoint();
        QTest::mousePress(view(), Qt::LeftButton, modifiers, a);
        // The global position is mapped from the widget position so that both coordinates of the
        // event agree.
        QMouseEvent move(QEvent::MouseMove, QPointF(b), view()->mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(view(), &move);
        QTest::mouseRelease(view(), Qt::LeftButton, modifiers, b);
    }
    // Objects are kept in page order with new ones appended, so the back is the most recently
    // placed or pasted object. It returns nullptr on an empty page.
    tmpl::TfrView* last() const { return page().Objects.empty() ? nullptr : page().Objects.back().get(); }

    // Sets an inspector entry of the selection as typed in place.
    void type(const char* entry, const QString& text) {
        DesignerInspector* inspector = form->Inspector();
        const int row = inspector->RowOf(entry);
        QVERIFY2(row >= 0, entry);
        inspector->item(row, 1)->setText(text);
    }
    // Reads the value column as shown. An entry that the inspector does not list gives "(absent)",
    // so a comparison against an expected value fails with a readable difference instead of
    // crashing on a null item.
    QString shown(const char* entry) const {
        DesignerInspector* inspector = form->Inspector();
        const int row = inspector->RowOf(entry);
        return row < 0 ? QStringLiteral("(absent)") : inspector->item(row, 1)->text();
    }
};

// Queues an answer for the next dialog, the band-type chooser. It ticks the radio button named
// "BandType<type>". If that button is missing or disabled the dialog is rejected, which is how a
// type the chooser no longer offers ends up inserting nothing.
void chooseBand(ScriptedDialogs& dialogs, int type) {
    dialogs.answerDialog([type](QDialog& d) {
        auto* button = d.findChild<QRadioButton*>(QStringLiteral("BandType%1").arg(type));
        if (!button || !button->isEnabled())
            return int(QDialog::Rejected);
        button->setChecked(true);
        return int(QDialog::Accepted);
    });
}

// Answers the inspector's text editor with `text`.
void answerText(ScriptedDialogs& dialogs, const QString& text) {
    dialogs.answerDialog([text](QDialog& d) {
        d.findChild<QPlainTextEdit*>(QStringLiteral("TextEdit"))->setPlainText(text);
        return int(QDialog::Accepted);
    });
}

// Decodes every Code 128 symbol in a PNG and returns their raw bytes as text, one entry per symbol
// found, so a page holding exactly one readable code gives a one-element list.
QStringList readCode128(const QString& png) {
    // ZXing's luminance view wants one byte per pixel, so the image is first converted to 8-bit
    // grayscale.
    const QImage gray = QImage(png).convertToFormat(QImage::Format_Grayscale8);
    // The row stride is passed as bytesPerLine because QImage pads scanlines. Passing the width
    // instead would skew every row after the first.
    const ZXing::ImageView image(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                 static_cast<int>(gray.bytesPerLine()));
    QStringList texts;
    for (const ZXing::Result& r :
         ZXing::ReadBarcodes(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128).setTryHarder(true)))
        texts << QString::fromStdString(std::string(r.bytes().begin(), r.bytes().end()));
    return texts;
}

} // namespace

class DesignerFormTest : public QObject {
    Q_OBJECT

private slots:
    // Registers the barcode and PDF417 object classes once for the whole run, so the palette, the
    // inspector and loading all know them.
    void initTestCase() {
        barcode::registerBarcodeObjects();
        pdf417::registerPdf417Objects();
    }

    // The program's own editors, which a case may have replaced.
    void init() {
        // Runs before every test. Several tests replace or clear an add-in's editor through
        // SetEditor, and re-registering here puts the program's own editors back before the next
        // test starts.
        barcode::registerBarcodeEditor();
        pdf417::registerPdf417Editor();
    }

    void paletteOffersEveryRegisteredClass() {
        Designer d;
        // Each registered add-in class must have a palette button named "Palette_" plus its class
        // name, and the button's tooltip must be the class's hint.
        for (const tmpl::AddinClass& addin : tmpl::addinRegistry().Classes()) {
            QToolButton* button = d.palette(QStringLiteral("Palette_") + QString::fromStdString(addin.className));
            QCOMPARE(button->toolTip(), addin.hint);
        }
        // No two buttons of the palette share a hint.
        QStringList hints;
        // Gathers the tooltips of all palette buttons, both the built-in ones ("PaletteMemo"...)
        // and the add-in ones ("Palette_...").
        for (QToolButton* button : d.form->findChildren<QToolButton*>())
            if (button->objectName().startsWith(QLatin1String("Palette")))
                hints << button->toolTip();
        QVERIFY(!hints.isEmpty());
        // Converting to a set drops duplicates, so the two sizes match only when every hint is
        // distinct.
        QCOMPARE(QSet<QString>(hints.begin(), hints.end()).size(), hints.size());
    }

    // Each row names a palette button, the class it creates, the names of the first and second
    // objects placed with it, the expected first memo line, and the expected Flags value.
    void paletteCreatesObjectsWithDefaults_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("memo"); // first text line of a new object, "-" for none
        QTest::addColumn<int>("flags");    // -1: not checked
        // Class defaults of the engine's objects and of the add-ins; generated
        // names are the class's base and the lowest free number.
        // clang-format off
        QTest::newRow("text") << "PaletteMemo" << "TfrMemoView" << "Memo1" << "Memo2" << "-" << 3;
        QTest::newRow("picture") << "PalettePicture" << "TfrPictureView" << "Picture1" << "Picture2" << "-" << 5;
        QTest::newRow("line") << "PaletteLine" << "TfrLineView" << "Line1" << "Line2" << "-" << 1;
        QTest::newRow("sub-report") << "PaletteSubReport" << "TfrSubReportView" << "SubReport1" << "SubReport2"
                                    << "-" << 1;
        // Objects that print a code start with a sample memo, so they show something before a data
        // field is set.
        QTest::newRow("barcode") << "Palette_TfrBarCodeView" << "TfrBarCodeView" << "Bar1" << "Bar2" << "12345678"
                                 << 1;
        QTest::newRow("pdf417") << "Palette_Tfr2BarCodePDFView" << "Tfr2BarCodePDFView" << "2BarCPDF1"
                                << "2BarCPDF2" << "ABCDEFGH" << 1;
        QTest::newRow("shape") << "Palette_TfrShapeView" << "TfrShapeView" << "Shape1" << "Shape2" << "-" << -1;
        QTest::newRow("check box") << "Palette_TfrCheckBoxView" << "TfrCheckBoxView" << "Check1" << "Check2" << "-"
                                   << -1;
        QTest::newRow("cross-tab") << "Palette_TfrCrossView" << "TfrCrossView" << "Cross1" << "Cross2" << "-" << -1;
        // clang-format on
    }
    // Places one object at (36, 36) and checks its class, name, position, memo and flags against
    // the row. It then checks the selection, inspector and tool state after placement, and finally
    // places a second object to get the next generated name.
    void paletteCreatesObjectsWithDefaults() {
        QFETCH(QString, button);
        QFETCH(QString, className);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, memo);
        QFETCH(int, flags);
        Designer d;
        // 36 units lies on the 9-unit grid (36 = 4 × 9), so snapping leaves the position unchanged
        // and Left and Top can be compared exactly.
        d.place(button, 36, 36);
        tmpl::TfrView* a = d.last();
        QVERIFY(a);
        QCOMPARE(QString::fromLatin1(a->ClassName()), className);
        QCOMPARE(uni(a->Name), first);
        QCOMPARE(a->Left, 36);
        QCOMPARE(a->Top, 36);
        if (memo == QLatin1String("-"))
            QVERIFY(a->Memo.empty());
        else
            QCOMPARE(a->Memo, tmpl::Lines{memo.toStdString()});
        if (flags >= 0)
            QCOMPARE(int(a->Flags), flags);
        // The new object is selected, shown in the inspector, and the tool is back to selecting.
        QCOMPARE(d.form->Selection(), std::vector<tmpl::TfrView*>{a});
        QCOMPARE(d.shown("Name"), first);
        QCOMPARE(d.form->Tool(), DesignerTool::Select);
        QVERIFY(d.form->Modified());

        // The second object goes at y = 180, clear of the first, so the click lands on empty paper
        // and places a new object instead of selecting the old one.
        d.place(button, 36, 180);
        QCOMPARE(uni(d.last()->Name), second);
    }

    void newObjectsKeepTheirClassDetails() {
        Designer d;
        d.place(QStringLiteral("Palette_TfrBarCodeView"), 18, 18);
        // The reference dynamic_cast throws std::bad_cast if the palette created some other class,
        // which fails the test.
        const auto& bar = dynamic_cast<barcode::TfrBarCodeView&>(*d.last());
        QCOMPARE(int(bar.BarType), int(barcode::bcCode39));
        QVERIFY(bar.CalcCheckSum && bar.ShowText);
        QCOMPARE(bar.Zoom, 1.0);
        QVERIFY(bar.Height > 0);

        // A line dragged mostly across lies flat along its top side; one dragged
        // down stands along its left side.
        d.palette(QStringLiteral("PaletteLine"))->click();
        d.drag(18, 180, 200, 190);
        QCOMPARE(d.last()->Height, 0);
        QCOMPARE(d.last()->Width, 180); // snapped to the 2.5 mm grid
        QCOMPARE(int(d.last()->FrameTyp), 8);
        d.palette(QStringLiteral("PaletteLine"))->click();
        // Here the drag is mostly vertical, 182 units down but only 10 across, so the width
        // collapses to 0 instead.
        d.drag(300, 18, 310, 200);
        QCOMPARE(d.last()->Width, 0);
        QCOMPARE(int(d.last()->FrameTyp), 4);

        // A sub-report brings the page it prints.
        d.place(QStringLiteral("PaletteSubReport"), 18, 300);
        // Placing a sub-report appends a page. Its SubPage of 1 is the 0-based index of that new
        // page, and the tab bar grows to match.
        QCOMPARE(int(d.job.Report.Pages.Count()), 2);
        QCOMPARE(dynamic_cast<tmpl::TfrSubReportView&>(*d.last()).SubPage, 1);
        QCOMPARE(d.form->findChild<QTabBar*>(QStringLiteral("PageTabs"))->count(), 2);
    }

    void bandsFromTheTypeChooser() {
        Designer d;
        // The chooser's answer has to be queued before the click, because the chooser opens during
        // placement.
        chooseBand(d.dialogs, tmpl::btMasterData);
        d.place(QStringLiteral("PaletteBand"), 18, 72);
        auto* band = dynamic_cast<tmpl::TfrBandView*>(d.last());
        QVERIFY(band);
        QCOMPARE(uni(band->Name), QStringLiteral("Band1"));
        QCOMPARE(band->BandType(), int(tmpl::btMasterData));
        QCOMPARE(int(band->Flags), 48);
        QVERIFY(band->Height > 0);
        QCOMPARE(d.dialogs.dialogsShown().last(), QStringLiteral("TfrBandTypesForm"));
        // The data band offers its data source and columns in the inspector.
        QCOMPARE(d.shown("BandType"), QStringLiteral("主项数据"));
        // The DataSet entry is stored in the band's FormatStr. The test checks it byte for byte
        // against the typed name.
        d.type("DataSet", QStringLiteral("frDBDataSet1"));
        QCOMPARE(band->FormatStr, AnsiString("frDBDataSet1"));
        QVERIFY(d.form->Inspector()->RowOf("Columns") >= 0);
        // A master data band lists Columns but not Condition, so the inspector's entries depend on
        // the band type.
        QCOMPARE(d.form->Inspector()->RowOf("Condition"), -1);

        // A page holds one page header: the chooser no longer offers a second.
        chooseBand(d.dialogs, tmpl::btPageHeader);
        d.place(QStringLiteral("PaletteBand"), 18, 0);
        QCOMPARE(dynamic_cast<tmpl::TfrBandView&>(*d.last()).BandType(), int(tmpl::btPageHeader));
        const size_t count = d.page().Objects.size();
        // Asking for a second page header: the chooser's button for it is disabled, the scripted
        // answer rejects, and the object count stays the same.
        chooseBand(d.dialogs, tmpl::btPageHeader);
        d.place(QStringLiteral("PaletteBand"), 18, 300);
        QCOMPARE(d.page().Objects.size(), count);
        // Cancelling the chooser inserts nothing either.
        d.place(QStringLiteral("PaletteBand"), 18, 300);
        QCOMPARE(d.page().Objects.size(), count);
    }

    void keysMoveAndResize() {
        Designer d;
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        tmpl::TfrView* memo = d.last();
        const int width = memo->Width, height = memo->Height;
        // The view gets keyboard focus before any arrow keys are sent to it.
        d.view()->setFocus();
        // Worked example: Right, Right, Down from (36, 36) moves one unit per key, giving (38,
        // 37). Ctrl+Left then moves one grid step of 9 units, from 38 to 29.
        QTest::keyClick(d.view(), Qt::Key_Right);
        QTest::keyClick(d.view(), Qt::Key_Right);
        QTest::keyClick(d.view(), Qt::Key_Down);
        QCOMPARE(memo->Left, 38);
        QCOMPARE(memo->Top, 37);
        QTest::keyClick(d.view(), Qt::Key_Left, Qt::ControlModifier); // a grid step
        QCOMPARE(memo->Left, 29);
        // With Shift the arrows resize instead: Right widens by one unit and Up shortens by one.
        QTest::keyClick(d.view(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(d.view(), Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(memo->Width, width + 1);
        QCOMPARE(memo->Height, height - 1);
        // 29 units at 18 per 5 mm is 29 / 3.6 = 8.055… mm, shown rounded to two decimals.
        QCOMPARE(d.shown("Left"), QStringLiteral("8.06")); // 29 units in millimetres
        // Each key press is one undo step.
        QCOMPARE(int(d.form->UndoStack().UndoCount()), 1 + 6);

        // What may not move or size stays where it is.
        memo->Restrictions = restriction::kDontMove | restriction::kDontSize;
        // Both refused keys leave Left, Width and the undo count unchanged, so a refused move
        // records no step.
        QTest::keyClick(d.view(), Qt::Key_Right);
        QTest::keyClick(d.view(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(memo->Left, 29);
        QCOMPARE(memo->Width, width + 1);
        QCOMPARE(int(d.form->UndoStack().UndoCount()), 7);
    }

    void mouseSelectsMovesAndResizes() {
        Designer d;
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        tmpl::TfrView* a = d.last();
        d.place(QStringLiteral("PaletteMemo"), 36, 108);
        tmpl::TfrView* b = d.last();
        // Shift+click adds to the selection; a click on the paper clears it.
        QTest::mouseClick(d.view(), Qt::LeftButton, {}, d.view()->ToWidget(QPointF(40, 40)).toPoint());
        QTest::mouseClick(d.view(), Qt::LeftButton, Qt::ShiftModifier, d.view()->ToWidget(QPointF(40, 112)).toPoint());
        QCOMPARE(d.form->Selection(), (std::vector<tmpl::TfrView*>{a, b}));
        // (500, 500) is away from both memos, on empty paper.
        QTest::mouseClick(d.view(), Qt::LeftButton, {}, d.view()->ToWidget(QPointF(500, 500)).toPoint());
        QVERIFY(d.form->Selection().empty());
        // A rubber band around both selects both.
        d.drag(18, 18, 300, 150);
        QCOMPARE(d.form->Selection().size(), size_t(2));
        // Dragging moves the whole selection, the first object onto the grid.
        d.drag(40, 40, 80, 62);
        QCOMPARE(a->Left, 72);
        QCOMPARE(a->Top, 54);
        QCOMPARE(b->Left, 72);
        QCOMPARE(b->Top, 126);
        // The bottom-right handle of a single selection resizes.
        QTest::mouseClick(d.view(), Qt::LeftButton, {}, d.view()->ToWidget(QPointF(80, 60)).toPoint());
        const QPoint corner = d.view()->ToWidget(QPointF(a->Left + a->Width, a->Top + a->Height)).toPoint();
        const QPointF target(a->Left + a->Width + 36, a->Top + a->Height + 18);
        // Drags the bottom-right corner by 36 across and 18 down. The right edge goes from 72 +
        // 108 to 72 + 108 + 36 and the height from 18 to 36, both already on the grid.
        d.drag(a->Left + a->Width, a->Top + a->Height, int(target.x()), int(target.y()));
        (void)corner;
        QCOMPARE(a->Left + a->Width, 72 + 108 + 36);
        QCOMPARE(a->Height, 18 + 18);
        // Snapping off: a drag moves by the units dragged.
        d.form->findChild<QAction*>(QStringLiteral("SnapAction"))->setChecked(false);
        d.drag(a->Left + 5, a->Top + 5, a->Left + 12, a->Top + 5);
        QCOMPARE(a->Left, 79);
    }

    void inspectorEditsInPlace() {
        Designer d;
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        auto* memo = dynamic_cast<tmpl::TfrMemoView*>(d.last());
        // Millimetres in, page units stored.
        d.type("Left", QStringLiteral("10"));
        d.type("Width", QStringLiteral("25.5"));
        QCOMPARE(memo->Left, 36);
        QCOMPARE(memo->Width, 92);
        QCOMPARE(d.shown("Width"), QStringLiteral("25.56"));
        d.type("FrameTyp", QStringLiteral("15"));
        QCOMPARE(int(memo->FrameTyp), 15);
        d.type("FrameWidth", QStringLiteral("1.5"));
        QCOMPARE(memo->FrameWidth, 1.5);
        // Typed as #RRGGBB and stored with red in the low byte, so pure red is stored as 0x0000FF.
        d.type("FillColor", QStringLiteral("#FF0000"));
        QCOMPARE(memo->FillColor, 0x0000FFu); // stored as 0x00BBGGRR
        QCOMPARE(d.shown("FillColor"), QStringLiteral("#FF0000"));
        // The Tag is stored in the program's ANSI encoding, which is why the expected value goes
        // through `ansi()`.
        d.type("Tag", QStringLiteral("批号"));
        QCOMPARE(memo->Tag, ansi("批号"));
        // A boolean is ticked.
        DesignerInspector* inspector = d.form->Inspector();
        // A boolean entry is toggled through the cell's check state, not its text. Unchecking
        // WordWrap clears the kWordWrap flag.
        inspector->item(inspector->RowOf("WordWrap"), 1)->setCheckState(Qt::Unchecked);
        QVERIFY(!(memo->Flags & tmpl::kWordWrap));
        // The undo count is taken before the refused entries, so the test can show below that
        // refusals add no steps.
        const size_t steps = d.form->UndoStack().UndoCount();

        // Values an entry cannot take are refused with a message and change nothing.
        struct Bad {
            const char* entry;
            const char* text;
        };
        // Each bad value must raise exactly one message with the error caption. The cases are
        // non-numeric text, a negative size, an out-of-range frame style, a malformed colour and
        // an empty name.
        for (const Bad& bad : {Bad{"Left", "abc"}, Bad{"Width", "-3"}, Bad{"FrameStyle", "9"},
                               Bad{"FillColor", "#GG0000"}, Bad{"Name", ""}}) {
            const int before = int(d.dialogs.messages().size());
            d.type(bad.entry, QString::fromUtf8(bad.text));
            QCOMPARE(int(d.dialogs.messages().size()), before + 1);
            QCOMPARE(d.dialogs.messages().back().caption, QStringLiteral("错误"));
        }
        QCOMPARE(memo->Left, 36);
        QCOMPARE(memo->Width, 92);
        QCOMPARE(d.form->UndoStack().UndoCount(), steps);
        // After the refusal the cell shows the last good value again. 36 units is exactly 10 mm,
        // so it reads "10".
        QCOMPARE(d.shown("Left"), QStringLiteral("10"));

        // Names stay unique in the report.
        d.place(QStringLiteral("PaletteMemo"), 36, 180);
        // "Memo1" is already taken by the first memo, so renaming the second memo to it leaves the
        // second memo as "Memo2".
        d.type("Name", QStringLiteral("Memo1"));
        QCOMPARE(uni(d.last()->Name), QStringLiteral("Memo2"));
        d.type("Name", QStringLiteral("批号"));
        QCOMPARE(uni(d.last()->Name), QStringLiteral("批号"));

        // Several selected objects take a typed value together.
        d.form->SelectAll();
        d.type("Top", QStringLiteral("20"));
        QCOMPARE(memo->Top, 72);
        QCOMPARE(d.last()->Top, 72);
    }

    void inspectorDialogs() {
        Designer d;
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        auto* memo = dynamic_cast<tmpl::TfrMemoView*>(d.last());
        DesignerInspector* inspector = d.form->Inspector();
        // The memo lines through the text editor.
        answerText(d.dialogs, QStringLiteral("编号 [条形码编号]\n第二行"));
        inspector->ActivateRow(inspector->RowOf("Memo"));
        QCOMPARE(memo->Memo, (tmpl::Lines{ansi("编号 [条形码编号]"), ansi("第二行")}));
        QCOMPARE(d.shown("Memo.Count"), QStringLiteral("2"));
        // A colour through the colour dialog.
        d.dialogs.answerDialog([](QDialog& dialog) {
            // A QColor of (0, 128, 255) is #0080FF, stored with red in the low byte as 0xFF8000.
            static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(0, 128, 255));
            return int(QDialog::Accepted);
        });
        inspector->ActivateRow(inspector->RowOf("FrameColor"));
        QCOMPARE(d.dialogs.dialogsShown().last(), QStringLiteral("ColorDialog"));
        QCOMPARE(memo->FrameColor, 0xFF8000u);
        // A cancelled colour dialog changes nothing.
        inspector->ActivateRow(inspector->RowOf("FrameColor"));
        QCOMPARE(memo->FrameColor, 0xFF8000u);
        // The font dialog: bold is bit 1, italic bit 0 as stored.
        QFont chosen;
        d.dialogs.answerDialog([&chosen](QDialog& dialog) {
            QFont font = QApplication::font();
            font.setPointSize(14);
            font.setItalic(true);
            auto& fonts = static_cast<QFontDialog&>(dialog);
            fonts.setCurrentFont(font);
            // The font actually chosen is read back from the dialog because the installed fonts
            // may substitute the family or the style. The expected family and style bits are then
            // derived from `chosen` rather than from the requested font.
            chosen = fonts.currentFont(); // what the machine's fonts make of it
            return int(QDialog::Accepted);
        });
        inspector->ActivateRow(inspector->RowOf("Font"));
        QCOMPARE(d.dialogs.dialogsShown().last(), QStringLiteral("FontDialog"));
        QCOMPARE(memo->FontSize, 14);
        QCOMPARE(uni(memo->FontName), chosen.family());
        QCOMPARE(int(memo->FontStyle),
                 (chosen.italic() ? int(tmpl::kFontItalic) : 0) | (chosen.bold() ? int(tmpl::kFontBold) : 0));

        // "Barcode" runs the object's editor; "DataField" the data-field chooser,
        // which unanswered changes nothing.
        d.place(QStringLiteral("Palette_TfrBarCodeView"), 36, 180);
        auto* bar = dynamic_cast<barcode::TfrBarCodeView*>(d.last());
        int edits = 0;
        QWidget* parent = nullptr;
        // Replaces the barcode class's editor with a probe. It counts its calls, records the
        // parent window from the context, adds its own undo point and switches the type to Code
        // 128B. `init()` restores the real editor before the next test.
        mirel::tmpl::addinRegistry().SetEditor(
            "TfrBarCodeView", [&](mirel::tmpl::TfrView& object, mirel::tmpl::DesignerContext& context) {
                auto& view = dynamic_cast<barcode::TfrBarCodeView&>(object);
                ++edits;
                parent = context.Window();
                context.AddUndoPoint();
                view.BarType = barcode::bcCode128B;
                return true;
            });
        const size_t steps = d.form->UndoStack().UndoCount();
        inspector->ActivateRow(inspector->RowOf("Barcode"));
        QCOMPARE(edits, 1);
        // The editor's context hands it the designer form as its window.
        QCOMPARE(parent, static_cast<QWidget*>(d.form.get()));
        QCOMPARE(int(bar->BarType), int(barcode::bcCode128B));
        // The editor's own undo point is the one step.
        QCOMPARE(d.form->UndoStack().UndoCount(), steps + 1);
        d.form->Undo();
        // Undo restores the class default, Code 39. The object is read again through `last()`
        // rather than through `bar`, so the test does not rely on the old object surviving the
        // undo.
        QCOMPARE(int(dynamic_cast<barcode::TfrBarCodeView&>(*d.last()).BarType), int(barcode::bcCode39));
        // An editor that made its undo point and was cancelled leaves no empty step.
        mirel::tmpl::addinRegistry().SetEditor("TfrBarCodeView",
                                               [](mirel::tmpl::TfrView& object, mirel::tmpl::DesignerContext& context) {
                                                   (void)object;
                                                   context.AddUndoPoint();
                                                   return false;
                                               });
        const size_t kept = d.form->UndoStack().UndoCount();
        // The inspector pointer is fetched again after the undo before its rows are activated.
        inspector = d.form->Inspector();
        inspector->ActivateRow(inspector->RowOf("Barcode"));
        QCOMPARE(d.form->UndoStack().UndoCount(), kept);
        // The data-field chooser is left unanswered, so the barcode keeps its sample memo.
        inspector->ActivateRow(inspector->RowOf("DataField"));
        QCOMPARE(d.last()->Memo, tmpl::Lines{"12345678"});
        // An empty function clears the editor override for the rest of this test.
        mirel::tmpl::addinRegistry().SetEditor("TfrBarCodeView", {});
    }

    void doubleClickOpensTheObjectsEditor() {
        Designer d;
        d.place(QStringLiteral("Palette_Tfr2BarCodePDFView"), 36, 36);
        int opened = 0;
        mirel::tmpl::addinRegistry().SetEditor("Tfr2BarCodePDFView",
                                               [&](mirel::tmpl::TfrView& object, mirel::tmpl::DesignerContext&) {
                                                   auto& view = dynamic_cast<pdf417::Tfr2BarCodePDFView&>(object);
                                                   ++opened;
                                                   view.Memo = {ansi("[二维码]")};
                                                   return true;
                                               });
        // (50, 50) lies inside the PDF417 object placed at (36, 36), so the double-click opens
        // that object's editor.
        QTest::mouseDClick(d.view(), Qt::LeftButton, {}, d.view()->ToWidget(QPointF(50, 50)).toPoint());
        QCOMPARE(opened, 1);
        QCOMPARE(d.last()->Memo, tmpl::Lines{ansi("[二维码]")});
        // An editor that made no undo point of its own still gets one.
        d.form->Undo();
        QCOMPARE(d.last()->Memo, tmpl::Lines{"ABCDEFGH"});
        // "Don't edit contents" keeps the editor closed.
        d.last()->Restrictions = restriction::kDontEditContents;
        QTest::mouseDClick(d.view(), Qt::LeftButton, {}, d.view()->ToWidget(QPointF(50, 50)).toPoint());
        QCOMPARE(opened, 1);
        mirel::tmpl::addinRegistry().SetEditor("Tfr2BarCodePDFView", {});

        // A text object opens the memo editor; unanswered it changes nothing.
        d.place(QStringLiteral("PaletteMemo"), 36, 360);
        const size_t steps = d.form->UndoStack().UndoCount();
        // (40, 364) is inside the memo placed at (36, 360). The memo editor is left unanswered,
        // and the undo count stays the same.
        QTest::mouseDClick(d.view(), Qt::LeftButton, {}, d.view()->ToWidget(QPointF(40, 364)).toPoint());
        QCOMPARE(d.form->UndoStack().UndoCount(), steps);
    }

    void undoAndRedo() {
        Designer d;
        // Snapshots of the whole report are taken at each stage. Later steps compare against them
        // to show that undo and redo restore exact states.
        const DesignerSnapshot empty = DesignerSnapshot::Take(d.job.Report);
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        const DesignerSnapshot placed = DesignerSnapshot::Take(d.job.Report);
        d.type("Left", QStringLiteral("20"));
        QTest::keyClick(d.view(), Qt::Key_Down);
        const DesignerSnapshot moved = DesignerSnapshot::Take(d.job.Report);
        d.form->DeleteSelection();
        QVERIFY(d.page().Objects.empty());

        // One undo reverses the deletion and restores the selection with the object. Two more
        // reverse the key press and the typed Left, giving back the state just after placement.
        d.form->Undo();
        QVERIFY(DesignerSnapshot::Take(d.job.Report) == moved);
        // The selection comes back with the object.
        QCOMPARE(d.form->Selection().size(), size_t(1));
        QCOMPARE(uni(d.form->Selection().front()->Name), QStringLiteral("Memo1"));
        d.form->Undo();
        d.form->Undo();
        QVERIFY(DesignerSnapshot::Take(d.job.Report) == placed);
        d.form->Undo();
        QVERIFY(DesignerSnapshot::Take(d.job.Report) == empty);
        QVERIFY(!d.form->UndoStack().CanUndo());
        // With nothing left to undo, the call is a no-op and the report still equals the empty
        // snapshot.
        d.form->Undo(); // nothing left: nothing happens
        QVERIFY(DesignerSnapshot::Take(d.job.Report) == empty);

        // Redo replays the three steps in order: placement, then typed Left and key press,
        // reaching the state before the deletion.
        d.form->Redo();
        QVERIFY(DesignerSnapshot::Take(d.job.Report) == placed);
        d.form->Redo();
        d.form->Redo();
        QVERIFY(DesignerSnapshot::Take(d.job.Report) == moved);
        // A new change drops what could be redone.
        d.form->Undo();
        // A fresh change after an undo discards the redo history.
        QTest::keyClick(d.view(), Qt::Key_Up);
        QVERIFY(!d.form->UndoStack().CanRedo());

        // Undo covers the dictionary, the report options and added pages too.
        d.form->AddPage();
        QCOMPARE(int(d.job.Report.Pages.Count()), 2);
        QCOMPARE(d.form->CurrentPageIndex(), 1);
        d.form->Undo();
        QCOMPARE(int(d.job.Report.Pages.Count()), 1);
        QCOMPARE(d.form->CurrentPageIndex(), 0);
    }

    void copyPasteAndDuplicate() {
        Designer d;
        d.place(QStringLiteral("Palette_TfrBarCodeView"), 36, 36);
        auto& bar = dynamic_cast<barcode::TfrBarCodeView&>(*d.last());
        // Class-specific and reserved fields are set directly, so the copy test can show that
        // Paste keeps them.
        bar.BarType = barcode::bcCodeEAN13;
        bar.Memo = {"690123456789"};
        bar.ReservedValue = 7;
        d.form->Copy();
        d.form->Paste();
        auto& copy = dynamic_cast<barcode::TfrBarCodeView&>(*d.last());
        QVERIFY(&copy != &bar);
        QCOMPARE(uni(copy.Name), QStringLiteral("Bar2"));
        // The record copy carries every field, the reserved ones too.
        QCOMPARE(int(copy.BarType), int(barcode::bcCodeEAN13));
        QCOMPARE(copy.Memo, bar.Memo);
        QCOMPARE(copy.ReservedValue, 7);
        // Placed a grid step off its original, and selected.
        QCOMPARE(copy.Left, bar.Left + 9);
        QCOMPARE(copy.Top, bar.Top + 9);
        QCOMPARE(d.form->Selection(), std::vector<tmpl::TfrView*>{&copy});

        // Duplicate gives the next free name, Bar3.
        d.form->Duplicate();
        QCOMPARE(uni(d.last()->Name), QStringLiteral("Bar3"));
        QCOMPARE(d.page().Objects.size(), size_t(3));

        // Cut takes what may be deleted; "don't delete" stays.
        d.last()->Restrictions = restriction::kDontDelete;
        d.form->Cut();
        QCOMPARE(d.page().Objects.size(), size_t(3));
        d.form->SelectAll();
        d.form->DeleteSelection();
        QCOMPARE(d.page().Objects.size(), size_t(1));
        QCOMPARE(uni(d.last()->Name), QStringLiteral("Bar3"));
    }

    void alignSizeAndOrder() {
        Designer d;
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        tmpl::TfrView* a = d.last();
        // The first memo is made 200 × 40, so alignment and sizing have clear reference values.
        // The other memos keep their default size.
        a->Width = 200;
        a->Height = 40;
        d.place(QStringLiteral("PaletteMemo"), 90, 180);
        tmpl::TfrView* b = d.last();
        d.place(QStringLiteral("PaletteMemo"), 144, 270);
        tmpl::TfrView* c = d.last();
        c->Restrictions = restriction::kDontMove;
        // The selection is a, b, c, and a's edges are the reference in the checks below. c is
        // kDontMove and keeps its Left of 144 through the alignments.
        d.form->Select({a, b, c});
        d.form->Align(DesignerAlignment::Left);
        QCOMPARE(b->Left, 36);
        QCOMPARE(c->Left, 144); // may not move
        // Right alignment puts b's right edge at a's: 36 + 200 = 236.
        d.form->Align(DesignerAlignment::Right);
        QCOMPARE(b->Left + b->Width, 236);
        // Vertical centring: b's centre matches a's. With b's default height of 18 this is 36 +
        // (40 − 18) / 2 = 47.
        d.form->Align(DesignerAlignment::VerticalCentre);
        QCOMPARE(b->Top, 36 + (40 - b->Height) / 2);
        // SameSize gives b and c a's width and height. c is only kDontMove, not kDontSize, so it
        // is resized too.
        d.form->SameSize(true, true);
        QCOMPARE(b->Width, 200);
        QCOMPARE(b->Height, 40);
        QCOMPARE(c->Width, 200);

        d.form->Select({a});
        // Bringing to front moves the object to the back of the page's Objects list, and sending
        // to back moves it to the front.
        d.form->BringToFront();
        QCOMPARE(d.page().Objects.back().get(), a);
        d.form->Select({c});
        d.form->SendToBack();
        QCOMPARE(d.page().Objects.front().get(), c);
    }

    void saveAndReloadGiveTheSameTemplate() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("label.frf"));
        DesignerSnapshot designed;
        {
            Designer d;
            chooseBand(d.dialogs, tmpl::btMasterData);
            d.place(QStringLiteral("PaletteBand"), 0, 36);
            d.place(QStringLiteral("PaletteMemo"), 18, 40);
            d.type("Tag", QStringLiteral("标签"));
            d.place(QStringLiteral("Palette_TfrBarCodeView"), 18, 200);
            d.place(QStringLiteral("Palette_Tfr2BarCodePDFView"), 200, 200);
            d.place(QStringLiteral("PaletteLine"), 18, 400);
            d.place(QStringLiteral("PalettePicture"), 300, 400);
            // The dictionary's variables are set directly on the report, so the save, the
            // dictionary file and the XML export all carry them.
            d.job.Report.Dictionary.Variables = {{" 标签", ""}, {ansi("批号"), "[编头]"}};
            d.dialogs.answerFile(file);
            // The report was never saved, so SaveReport asks for a file name. The queued answer
            // supplies it, and the question's filter is checked after.
            QVERIFY(d.form->SaveReport()); // never saved: asks for a name
            QCOMPARE(d.dialogs.fileQuestions().back().options.filter, QStringLiteral("报表文件(*.frf)|*.frf"));
            QVERIFY(!d.form->Modified());
            QVERIFY(d.form->SavedOnce());
            QCOMPARE(d.form->FileName(), file);
            designed = DesignerSnapshot::Take(d.job.Report);

            // The dictionary to its own file and back.
            const QString frd = dir.filePath(QStringLiteral("vars.frd"));
            d.dialogs.answerFile(frd);
            d.form->SaveDictionary();
            // Clearing the dictionary and loading the saved file must bring back both variables.
            d.job.Report.Dictionary.Clear();
            d.dialogs.answerFile(frd);
            d.form->LoadDictionary();
            QCOMPARE(d.job.Report.Dictionary.Variables.size(), size_t(2));

            // The XML export carries each object's attributes.
            const QString xml = dir.filePath(QStringLiteral("label.xml"));
            d.dialogs.answerFile(xml);
            d.form->ExportXml();
            // The export is searched as bytes. The attribute texts must appear verbatim, including
            // the ANSI-encoded Tag.
            const std::string text = mirel::test::readFile(xml);
            QVERIFY(text.find("<Object Class=\"TfrBarCodeView\" Name=\"Bar1\"") != std::string::npos);
            QVERIFY(text.find("BarType=\"3\" CalcCheckSum=\"1\" Rotation=\"0\" ShowText=\"1\" Zoom=\"1\"") !=
                    std::string::npos);
            QVERIFY(text.find("Text=\"ABCDEFGH\"") != std::string::npos);
            QVERIFY(text.find(ansi("Tag=\"标签\"")) != std::string::npos);

            // A new-report template gives the same pages to a new, unnamed report.
            const QString frt = dir.filePath(QStringLiteral("label.frt"));
            d.dialogs.answerFile(frt);
            // Saving as a new-report template and opening it gives a report with no file name but
            // all six objects: band, memo, barcode, PDF417, line and picture.
            d.form->SaveAsNewReportTemplate();
            d.dialogs.answerFile(frt);
            d.form->OpenReport();
            QVERIFY(d.form->FileName().isEmpty());
            QCOMPARE(d.job.Report.Pages[0].Objects.size(), size_t(6));
        }
        // A designer opening the file shows the same template.
        Designer again;
        again.dialogs.answerFile(file);
        again.form->OpenReport();
        QCOMPARE(again.form->FileName(), file);
        QVERIFY(DesignerSnapshot::Take(again.job.Report) == designed);
        QVERIFY(!again.form->Modified());
        QVERIFY(!again.form->UndoStack().CanUndo());
        // Saving it unchanged writes the same objects and pages.
        const std::string first = mirel::test::readFile(file);
        QVERIFY(again.form->SaveReport());
        const std::string second = mirel::test::readFile(file);
        QCOMPARE(first.size(), second.size());
        // Only the information section at the end holds the time of saving.
        QCOMPARE(first.substr(0, first.size() - 16), second.substr(0, second.size() - 16));
    }

    void unsavedChangesAreAskedAbout() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("asked.frf"));
        // The designer starts with a file name, so answering Yes saves there without asking for a
        // name.
        Designer d(file);
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        // Cancel: the designer stays open.
        d.dialogs.answerMessage(MessageResult::Cancel);
        d.form->close();
        QVERIFY(d.form->isVisible());
        QCOMPARE(d.dialogs.messages().back().buttons, mirel::ui::MessageButtons::YesNoCancel);
        // Yes: saved to its file, then closed.
        d.dialogs.answerMessage(MessageResult::Yes);
        d.form->close();
        QVERIFY(!d.form->isVisible());
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(d.form->SavedOnce());

        // No: closed, nothing written. A new report asks the same question.
        Designer other;
        other.place(QStringLiteral("PaletteMemo"), 36, 36);
        // NewReport raises the same question. Cancel keeps the placed memo; No discards it and
        // leaves an unmodified empty page.
        other.dialogs.answerMessage(MessageResult::Cancel);
        other.form->NewReport();
        QCOMPARE(other.page().Objects.size(), size_t(1));
        other.dialogs.answerMessage(MessageResult::No);
        other.form->NewReport();
        QVERIFY(other.page().Objects.empty());
        QVERIFY(!other.form->Modified());
        // Saving with the name question cancelled keeps the designer open.
        other.place(QStringLiteral("PaletteMemo"), 36, 36);
        // This designer has no file name, so Yes leads to the name question. Answering that with
        // `nullopt` cancels the save, and the close is abandoned.
        other.dialogs.answerMessage(MessageResult::Yes);
        other.dialogs.answerFile(std::nullopt);
        other.form->close();
        QVERIFY(other.form->isVisible());
        // A save that fails is reported and keeps the changes.
        other.form->hide();
    }

    void saveErrorsAreShown() {
        // The folder does not exist, so writing the file fails. The error caption is shown and the
        // report stays modified and never saved.
        Designer d(QStringLiteral("/nonexistent-folder/x/label.frf"));
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        QVERIFY(!d.form->SaveReport());
        QCOMPARE(d.dialogs.messages().back().caption, QStringLiteral("错误"));
        QVERIFY(d.form->Modified());
        QVERIFY(!d.form->SavedOnce());
    }

    void designedFromScratchPrintsThroughTheCli() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("scratch.frf"));
        const QString db = dir.filePath(QStringLiteral("dbno.csh"));
        std::vector<AnsiString> codes;
        {
            mirel::codes::LocalCodeStore store(db);
            mirel::codes::CodeList list;
            // Generates three codes into a temporary store. The key1 of each record is kept to
            // compare with what the rendered pages decode to.
            QVERIFY(store.generate("scratch", 3, list));
            for (const mirel::codes::CodeRecord& r : store.records(0, 3))
                codes.push_back(r.key1);
        }
        {
            Designer d;
            // A 100 x 40 mm label, as the page setup would set it.
            tmpl::TfrPage& page = d.page();
            // 1000 × 400 are the page's paper fields for the label size named in the comment
            // above. ApplyPaper and PageChanged must follow, so the page and then the view take
            // the new size.
            page.Size = tmpl::kCustomPaper;
            page.PaperWidth = 1000;
            page.PaperHeight = 400;
            page.ApplyPaper();
            d.view()->PageChanged();
            chooseBand(d.dialogs, tmpl::btMasterData);
            // The band goes at y = 9, and its Height of 35 mm becomes 126 units.
            d.place(QStringLiteral("PaletteBand"), 0, 9);
            d.type("Height", QStringLiteral("35"));
            d.type("DataSet", QStringLiteral("frDBDataSet1"));
            d.place(QStringLiteral("PaletteMemo"), 18, 18);
            answerText(d.dialogs, QStringLiteral("标签 [frDBDataSet1.\"NO\"]"));
            d.form->Inspector()->ActivateRow(d.form->Inspector()->RowOf("Memo"));
            d.place(QStringLiteral("Palette_TfrBarCodeView"), 18, 45);
            answerText(d.dialogs, QStringLiteral("[frDBDataSet1.\"key1\"]"));
            // The barcode's memo is set to the key1 field, so each printed label carries one code
            // from the store.
            d.form->Inspector()->ActivateRow(d.form->Inspector()->RowOf("Memo"));
            mirel::tmpl::addinRegistry().SetEditor(
                "TfrBarCodeView", [](mirel::tmpl::TfrView& object, mirel::tmpl::DesignerContext& context) {
                    auto& view = dynamic_cast<barcode::TfrBarCodeView&>(object);
                    context.AddUndoPoint();
                    view.BarType = barcode::bcCode128B;
                    return true;
                });
            QTest::mouseDClick(d.view(), Qt::LeftButton, {}, d.view()->ToWidget(QPointF(30, 60)).toPoint());
            mirel::tmpl::addinRegistry().SetEditor("TfrBarCodeView", {});
            // Height 15 mm is 54 units. It is typed while the barcode is still the selection.
            d.type("Height", QStringLiteral("15"));
            d.dialogs.answerFile(file);
            QVERIFY(d.form->SaveReportAs());
        }
        const QString frp = dir.filePath(QStringLiteral("labels.frp"));
        // Prints the saved template through the command-line program with the store and a quantity
        // of 3. The output must report three pages and three labels.
        auto r =
            mirel::test::runProgram({QStringLiteral("print"), file, QStringLiteral("--db"), db,
                                     QStringLiteral("--quantity"), QStringLiteral("3"), QStringLiteral("--frp"), frp});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromStdString(r.out).trimmed(), QStringLiteral("{\"pages\":3,\"labels\":3}"));
        const QString png = dir.filePath(QStringLiteral("png"));
        r = mirel::test::runProgram({QStringLiteral("render"), frp, QStringLiteral("--png"), png});
        QCOMPARE(r.exitCode, 0);
        // The rendered PNGs are listed sorted by name, and the i-th file must decode to exactly
        // the i-th code from the store.
        const QStringList pages = QDir(png).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QCOMPARE(pages.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(readCode128(QDir(png).filePath(pages[i])), QStringList{uni(codes[size_t(i)])});
    }

    void barcodesShowTheJobsCodesAndWhatWillNotFit() {
        // A 60 x 40 mm label with a Code 93 of the store's codes. The designer
        // draws it for the longest code in the store, so its frame is as long
        // as the labels will print it; one that runs past the label with its
        // quiet zones is marked in red and named in the status bar.
        QTemporaryDir dir;
        struct Case {
            const char* code; // the longest code in the store; nullptr: an empty store
            int width;        // the frame the designer gives the symbol, page units
            bool fits;
        };
        // Code 93 of n characters is 9 n + 37 modules, 0.9 units each; an
        // empty store shows the sample "12345678".
        const Case cases[] = {{"ABCDEFGHIJ0123456789", 195, true},
                              {"ABCDEFGHIJ0123456789ABCDEFGHIJ0123", 309, false},
                              {nullptr, 98, true}};
        int n = 0;
        for (const Case& c : cases) {
            // Each case gets its own store file, named by the running counter, so no case sees
            // another's codes.
            mirel::codes::LocalCodeStore store(dir.filePath(QStringLiteral("store%1.csh").arg(++n)));
            mirel::codes::CodeList list;
            if (c.code)
                QVERIFY(store.importBytes(std::string("1 SHORT1\r\n2 ") + c.code + "\r\n3 SHORT3\r\n", list));
            Designer d;
            // The store is attached to the job before anything is drawn.
            d.job.CodeStoreAdapter.SetStore(&store);
            tmpl::TfrPage& page = d.page();
            page.Size = tmpl::kCustomPaper;
            page.PaperWidth = 600;
            page.PaperHeight = 400;
            page.ApplyPaper();
            // The band and the barcode are built directly and appended, not placed through the
            // palette. The band is 216 × 144 units, which is 60 × 40 mm at 3.6 units per mm.
            auto band = std::make_unique<tmpl::TfrBandView>();
            band->SetBandType(tmpl::btMasterData);
            band->Name = "MasterData1";
            band->Width = 216;
            band->Height = 144;
            band->FormatStr = "frDBDataSet1";
            page.Objects.push_back(std::move(band));
            auto bar = std::make_unique<barcode::TfrBarCodeView>();
            bar->Name = "Code93";
            bar->Left = 10;
            bar->Top = 30;
            bar->Width = 100;
            bar->Height = 36;
            bar->BarType = barcode::bcCode93;
            bar->CalcCheckSum = false;
            // Worked example at a module of 0.9 units: 20 characters give 9 × 20 + 37 = 217
            // modules, 195.3 units, so 195. 34 characters give 343 modules, 308.7 units, so 309.
            // The 8-character sample gives 109 modules, 98.1 units, so 98.
            bar->Zoom = 0.9;
            bar->Memo = {"[frDBDataSet1.\"key1\"]"};
            barcode::TfrBarCodeView& view = *bar;
            page.Objects.push_back(std::move(bar));
            // PageChanged, a synchronous repaint and processing pending events make sure a full
            // draw has run before the frame width and the failures are read.
            d.view()->PageChanged();
            d.view()->repaint();
            QApplication::processEvents();
            QCOMPARE(view.Width, c.width);
            const auto& failures = d.view()->Failures();
            const QString problem = d.form->findChild<QLabel*>(QStringLiteral("ProblemLabel"))->text();
            if (c.fits) {
                QVERIFY2(failures.empty(), qPrintable(problem));
                QVERIFY(problem.isEmpty());
                continue;
            }
            // Only the over-long code gives a failure, one that would not scan.
            QCOMPARE(failures.size(), size_t(1));
            QVERIFY(failures.front().wouldNotScan);
            // Checked for a PDF file, on a plain PDF's dots of 300 dpi: a module
            // of 0.9 units is 2 dots (0.61 units), and with its quiet zones the
            // symbol still runs past the label's 216; marked over its frame as
            // drawn (309 units from 10).
            QCOMPARE(failures.front().frame.right(), 318);
            // Which edge, and what to do: it is wider than the label.
            QVERIFY2(problem.startsWith(QStringLiteral("Code93：右侧静区超出标签 ")), qPrintable(problem));
            QVERIFY2(problem.endsWith(QStringLiteral("须缩小条码")), qPrintable(problem));
        }
    }

    void inspectorValuesAsShown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units"); // -1: refused
        // Millimetres to page units (18 per 5 mm), rounded to the nearest unit.
        // clang-format off
        QTest::newRow("whole") << "10" << 36;
        QTest::newRow("fraction") << "2.5" << 9;
        QTest::newRow("comma") << "2,5" << 9;
        QTest::newRow("rounded") << "0.2" << 1;
        QTest::newRow("blanks") << " 5 " << 18;
        // A unit suffix, empty text and an out-of-range value are refused. For these rows
        // `unitsFromMillimetres` must return no value.
        QTest::newRow("letters") << "5mm" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("huge") << "1e12" << -1;
        // clang-format on
    }
    void inspectorValuesAsShown() {
        QFETCH(QString, text);
        QFETCH(int, units);
        // The parse must have a value exactly when the row expects one, and then that value must
        // equal the expected units.
        const auto parsed = unitsFromMillimetres(text);
        QCOMPARE(parsed.has_value(), units >= 0);
        if (parsed)
            QCOMPARE(*parsed, units);
    }

    void coloursAsShown() {
        // Stored 0x00BBGGRR; shown as #RRGGBB; no colour and system colours by their own names.
        struct Case {
            const char* text;
            std::uint32_t stored;
        };
        // Each pair is checked in both directions: parsing the text gives the stored value, and
        // formatting the stored value gives the same text back.
        for (const Case& c : {Case{"#FF0000", 0x0000FF}, Case{"#0080FF", 0xFF8000}, Case{"无", tmpl::kNoColor},
                              Case{"$FF00000F", tmpl::kButtonFaceColor}}) {
            QCOMPARE(parseColor(QString::fromUtf8(c.text)), std::optional<std::uint32_t>(c.stored));
            QCOMPARE(colorText(c.stored), QString::fromUtf8(c.text));
        }
        // Five hex digits and a colour name are both rejected.
        QVERIFY(!parseColor(QStringLiteral("#12345")));
        QVERIFY(!parseColor(QStringLiteral("red")));
    }

    void restrictionsKeepTheInspectorAndMenusAway() {
        Designer d;
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        tmpl::TfrView* memo = d.last();
        // The restriction is typed as its number, as a user would enter it in the inspector.
        d.type("Restrictions", QString::number(restriction::kDontModify));
        QCOMPARE(int(memo->Restrictions), int(restriction::kDontModify));
        // "Don't modify": entries are shown but not edited; Restrictions itself stays editable.
        DesignerInspector* inspector = d.form->Inspector();
        // Under kDontModify the Left cell loses its editable flag. The Restrictions cell keeps it,
        // so the restriction can still be lifted.
        QVERIFY(!(inspector->item(inspector->RowOf("Left"), 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(inspector->item(inspector->RowOf("Restrictions"), 1)->flags() & Qt::ItemIsEditable);
        const int before = int(d.dialogs.dialogsShown().size());
        // Activating the Memo row opens no dialog while the object may not be modified, so the
        // count of shown dialogs stays the same.
        inspector->ActivateRow(inspector->RowOf("Memo"));
        QCOMPARE(int(d.dialogs.dialogsShown().size()), before);
        // Typing 0 clears every restriction, and Left becomes editable again.
        d.type("Restrictions", QStringLiteral("0"));
        QVERIFY(inspector->item(inspector->RowOf("Left"), 1)->flags() & Qt::ItemIsEditable);
    }

    void popupMenuEntriesOfTheObject() {
        Designer d;
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        tmpl::TfrView* memo = d.last();
        const QPoint at = d.view()->ToWidget(QPointF(40, 40)).toPoint();
        // The context menu event carries both the widget position and the global one, and it is
        // delivered synchronously.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, d.view()->mapToGlobal(at));
        QApplication::sendEvent(d.view(), &event);
        // The popup is found among the form's child menus as the one holding the stretch entry.
        // The lambda gives nullptr when no menu has it, and the VERIFY below fails on that.
        auto* menu = d.form->findChildren<QMenu*>().isEmpty() ? nullptr : [&] {
            for (QMenu* m : d.form->findChildren<QMenu*>())
                for (QAction* a : m->actions())
                    if (a->text() == QStringLiteral("伸展"))
                        return m;
            return static_cast<QMenu*>(nullptr);
        }();
        QVERIFY(menu);
        QAction* stretch = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("伸展"))
                stretch = a;
        // A new memo is stretched, so its entry starts checked. Triggering it clears the flag as
        // one undoable step, and Undo brings it back.
        QVERIFY(stretch->isChecked());
        stretch->trigger();
        QVERIFY(!memo->Stretched());
        menu->hide();
        d.form->Undo();
        QVERIFY(d.last()->Stretched());

        // A barcode adds no stretch entry.
        d.place(QStringLiteral("Palette_TfrBarCodeView"), 36, 180);
        const QPoint atBar = d.view()->ToWidget(QPointF(40, 190)).toPoint();
        QContextMenuEvent onBar(QContextMenuEvent::Mouse, atBar, d.view()->mapToGlobal(atBar));
        QApplication::sendEvent(d.view(), &onBar);
        // After the barcode's popup, no child menu of the form may hold the stretch entry.
        for (QMenu* m : d.form->findChildren<QMenu*>())
            for (QAction* a : m->actions())
                QVERIFY(a->text() != QStringLiteral("伸展"));
        // All popups are hidden so none is left open when the test ends.
        for (QMenu* m : d.form->findChildren<QMenu*>())
            m->hide();
    }

    void pagesAsTabs() {
        Designer d;
        auto* tabs = d.form->findChild<QTabBar*>(QStringLiteral("PageTabs"));
        d.place(QStringLiteral("PaletteMemo"), 36, 36);
        // AddPage switches to the new page, which gets the tab text "Page2" and no objects.
        // Picking tab 0 switches the current page back.
        d.form->AddPage();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QStringLiteral("Page2"));
        QVERIFY(d.page().Objects.empty());
        tabs->setCurrentIndex(0);
        QCOMPARE(d.form->CurrentPageIndex(), 0);
        QCOMPARE(d.page().Objects.size(), size_t(1));
        // Deleting a page asks first.
        d.dialogs.answerMessage(MessageResult::No);
        d.form->DeletePage();
        QCOMPARE(int(d.job.Report.Pages.Count()), 2);
        d.dialogs.answerMessage(MessageResult::Yes);
        d.form->DeletePage();
        QCOMPARE(int(d.job.Report.Pages.Count()), 1);
        QCOMPARE(tabs->count(), 1);
        QVERIFY(d.page().Objects.empty());
        d.form->Undo();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(d.job.Report.Pages[0].Objects.size(), size_t(1));
    }

    void subReportsFollowDeletedPages() {
        Designer d;
        // Each sub-report appends its own page. The first prints index 1 and the second index 2.
        d.place(QStringLiteral("PaletteSubReport"), 18, 18); // prints page 2
        d.place(QStringLiteral("PaletteSubReport"), 18, 72); // prints page 3
        auto& first = dynamic_cast<tmpl::TfrSubReportView&>(*d.page().Objects[0]);
        auto& second = dynamic_cast<tmpl::TfrSubReportView&>(*d.page().Objects[1]);
        QCOMPARE(second.SubPage, 2);
        // Deleting page index 1, the first sub-report's page, drops that link to −1. The second
        // sub-report's page moves from index 2 down to 1.
        d.form->SetCurrentPage(1);
        d.dialogs.answerMessage(MessageResult::Yes);
        d.form->DeletePage();
        auto& after = dynamic_cast<tmpl::TfrSubReportView&>(*d.job.Report.Pages[0].Objects[1]);
        QCOMPARE(after.SubPage, 1);
        QCOMPARE(dynamic_cast<tmpl::TfrSubReportView&>(*d.job.Report.Pages[0].Objects[0]).SubPage, -1);
        (void)first;
    }

    void previewShowsTheDesignedLabels() {
        Designer d;
        // The job's field prefix is set before previewing. The memo below uses a bracketed
        // variable.
        d.job.Fields.prefix = "BJ";
        chooseBand(d.dialogs, tmpl::btMasterData);
        d.place(QStringLiteral("PaletteBand"), 0, 36);
        d.type("DataSet", QStringLiteral("2")); // two empty records
        d.place(QStringLiteral("PaletteMemo"), 18, 40);
        d.last()->Memo = {ansi("[编头]")};
        int pages = -1;
        QString title;
        // The preview is scripted. It records the page count and the window title, then rejects.
        d.dialogs.answerDialog([&](QDialog& dialog) {
            auto& preview = dynamic_cast<mirel::preview::TfrPreviewForm&>(dialog);
            pages = preview.Pages()->PageCount();
            title = preview.windowTitle();
            return int(QDialog::Rejected);
        });
        d.form->findChild<QAction*>(QStringLiteral("PreviewAction"))->trigger();
        // The shown dialog is recorded under the name "frPreviewForm", and the two labels fit on
        // one preview page.
        QCOMPARE(d.dialogs.dialogsShown().last(), QStringLiteral("frPreviewForm"));
        QCOMPARE(pages, 1);
        QCOMPARE(title, QStringLiteral("预览"));
        // Previewing changes nothing in the template.
        QVERIFY(!d.form->UndoStack().CanRedo());
    }

    void designJobEntryOpensTheModalDesigner() {
        ScriptedDialogs dialogs;
        LabelJob job;
        mirel::jobs::LabelDesignSession session(job);
        bool seen = false;
        // The entry point runs the designer as a modal dialog. The scripted answer checks that it
        // is modal and carries the given file name, then rejects it.
        dialogs.answerDialog([&](QDialog& dialog) {
            auto& form = dynamic_cast<TfrDesignerForm&>(dialog);
            seen = form.isModal() && form.FileName() == QStringLiteral("/tmp/none.frf");
            return int(QDialog::Rejected);
        });
        // A rejected designer makes designReport return false. It is called with no parent window.
        QVERIFY(!designReport(nullptr, session, QStringLiteral("/tmp/none.frf")));
        QVERIFY(seen);
        QCOMPARE(dialogs.dialogsShown(), QStringList{QStringLiteral("TfrDesignerForm")});
        // An empty report gets a page to design on.
        QCOMPARE(int(job.Report.Pages.Count()), 1);
    }

    void screenshot() {
        Designer d;
        tmpl::TfrPage& page = d.page();
        // A two-column page with margins, a page header and a master data band holding a memo, a
        // barcode and a PDF417. It is drawn at 1.25 zoom and saved as a PNG in the temp folder.
        page.Size = tmpl::kCustomPaper;
        page.PaperWidth = 1400;
        page.PaperHeight = 800;
        page.LeftMargin = page.TopMargin = page.RightMargin = page.BottomMargin = 18;
        page.Columns = 2;
        page.ColumnGap = 18;
        page.ApplyPaper();
        d.view()->PageChanged();
        chooseBand(d.dialogs, tmpl::btPageHeader);
        d.place(QStringLiteral("PaletteBand"), 18, 18);
        chooseBand(d.dialogs, tmpl::btMasterData);
        d.place(QStringLiteral("PaletteBand"), 18, 63);
        d.type("Height", QStringLiteral("40"));
        d.type("DataSet", QStringLiteral("frDBDataSet1"));
        d.place(QStringLiteral("PaletteMemo"), 27, 72);
        d.job.Report.Pages[0].Objects.back()->Memo = {ansi("编号 [条形码编号]")};
        // Its quiet zone on the label: 10 units before it.
        d.place(QStringLiteral("Palette_TfrBarCodeView"), 36, 99);
        d.place(QStringLiteral("Palette_Tfr2BarCodePDFView"), 27, 165);
        // The PDF417 object is sized directly so it fits the band's column below the barcode, and
        // the view reports no failures.
        d.last()->Width = 200; // inside the label (the band's column) below the barcode
        d.last()->Height = 40;
        d.form->SetZoom(1.25);
        d.form->resize(1200, 800);
        d.view()->update();
        QTest::qWait(50);
        const QString path = QDir::temp().filePath(QStringLiteral("mirel-designer.png"));
        // The grab must save, and the path is logged for inspection. The page tabs must be
        // visible, and the view must report no failures, with the status text as the message.
        QVERIFY(d.form->grab().save(path));
        qInfo("designer screenshot: %s", qPrintable(path));
        QVERIFY(d.form->findChild<QTabBar*>(QStringLiteral("PageTabs"))->isVisible());
        QVERIFY2(d.view()->Failures().empty(),
                 qPrintable(d.form->findChild<QLabel*>(QStringLiteral("ProblemLabel"))->text()));
    }

    // A stock sheet's label is drawn over the master data band as it is: a
    // round label's disc, a rectangle's rounded corners, a CD with its hole.
    // The outline's ink is looked for around points on the shape (mm from the
    // label's corner), and must be missing where a plain rectangle would have
    // it and inside the CD's hole.
    void theSheetsLabelShapeIsDrawnOverTheBand() {
        struct Case {
            const char* what;
            tmpl::LabelShape shape;
            std::vector<QPointF> on;
            std::vector<QPointF> off;
        };
        // Builds a label shape from its kind, size, corner radius, radius and holes.
        const auto shape = [](tmpl::LabelShape::Kind kind, double w, double h, double corner, double radius,
                              std::vector<tmpl::ShapeHole> holes = {}) {
            tmpl::LabelShape s;
            s.kind = kind;
            s.width = w;
            s.height = h;
            s.cornerRadius = corner;
            s.radius = radius;
            s.holes = std::move(holes);
            return s;
        };
        using Kind = tmpl::LabelShape::Kind;
        // Points are in mm from the label's corner. Round: the four edge midpoints lie on the
        // circle, while the corners and the centre do not. Rounded rectangle: the sides' midpoints
        // are on the outline, while the corners lie off it because an 8 mm radius cuts each corner
        // by about 3.3 mm. CD: the hole's edge is at 58.5 − 11 = 47.5, and (58.5, 30) lies between
        // the hole and the rim.
        const Case cases[] = {
            {"round",
             shape(Kind::Round, 50, 50, 0, 25),
             {{25, 0}, {0, 25}, {50, 25}, {25, 50}},
             {{0, 0}, {50, 0}, {0, 50}, {25, 25}}},
            {"rounded",
             shape(Kind::Rectangle, 60, 40, 8, 0),
             {{30, 0}, {0, 20}, {60, 20}, {30, 40}},
             {{0, 0}, {60, 0}, {0, 40}, {60, 40}, {30, 20}}},
            {"cd",
             shape(Kind::Cd, 117, 117, 0, 58.5, {{58.5, 58.5, 11}}),
             {{58.5, 0}, {0, 58.5}, {58.5, 47.5}},
             {{0, 0}, {117, 117}, {58.5, 58.5}, {58.5, 30}}},
        };
        for (const Case& c : cases) {
            Designer d;
            chooseBand(d.dialogs, tmpl::btMasterData);
            d.place(QStringLiteral("PaletteBand"), 36, 72);
            auto* band = dynamic_cast<tmpl::TfrBandView*>(d.last());
            QVERIFY(band);
            tmpl::StockSheet sheet;
            sheet.name = QStringLiteral("Test %1").arg(QLatin1String(c.what));
            sheet.paperWidth = 210;
            sheet.paperHeight = 297;
            sheet.label = c.shape;
            // The sheet is assigned to the page and the view is redrawn, so the band is drawn with
            // the sheet's label shape over it.
            sheet.layouts = {{1, 1, 10, 20, 0, 0}};
            d.page().Sheet = sheet;
            d.form->SetZoom(1.5);
            d.form->resize(1400, 1100);
            d.view()->PageChanged();
            d.view()->update();
            QTest::qWait(20);
            // The grab is converted to RGB32 so every pixel reads the same way through pixelColor.
            const QImage image = d.view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The outline's pen is dashed: a box of 9 pixels always holds some of it.
            const auto inkNear = [&](QPointF mm) {
                // A point in mm becomes page units at 3.6 per mm, offset from the band's top-left
                // corner, and is then mapped to widget pixels.
                const QPoint at =
                    d.view()->ToWidget(QPointF(band->Left + mm.x() * 3.6, band->Top + mm.y() * 3.6)).toPoint();
                for (int y = at.y() - 4; y <= at.y() + 4; ++y)
                    for (int x = at.x() - 4; x <= at.x() + 4; ++x) {
                        // Pixels outside the grab are skipped, so points near the image edge are
                        // still tested safely.
                        if (!image.rect().contains(x, y))
                            continue;
                        const QColor p = image.pixelColor(x, y);
                        // A pixel counts as outline ink only when green exceeds red by more than
                        // 30 and also exceeds blue. The paper and other objects do not pass that
                        // test.
                        if (p.green() - p.red() > 30 && p.green() > p.blue())
                            return true;
                    }
                return false;
            };
            for (const QPointF& mm : c.on)
                QVERIFY2(inkNear(mm), qPrintable(QStringLiteral("%1: no outline at %2, %3 mm")
                                                     .arg(QLatin1String(c.what))
                                                     .arg(mm.x())
                                                     .arg(mm.y())));
            for (const QPointF& mm : c.off)
                QVERIFY2(!inkNear(mm), qPrintable(QStringLiteral("%1: an outline at %2, %3 mm")
                                                      .arg(QLatin1String(c.what))
                                                      .arg(mm.x())
                                                      .arg(mm.y())));
        }
    }
};

// Creates the application object that the widgets need and runs every private slot of the class as
// a test.
QTEST_MAIN(DesignerFormTest)
#include "DesignerFormTest.moc"
