#pragma once
// The main window: the frame over its pages (the label data every label job
// reads, LabelDataPage; the code store, CodeStorePage; the external data
// source, ExternalDataPage), the label jobs, and the doors to the text tools
// and the backup window.
//
// A borderless window of 540 × 400 (685 with the 2D-code panel) that is moved by
// dragging its background. Showing it reads system.ini (section "kz") and opens
// the code store; closing it writes system.ini. Every question it asks goes
// through mirel::ui::dialogs().
//
// Controls (objectName = member name):
//   Image2            the close picture, hint "退出"
//   SpeedButton1..6   navigation: "流 程" "钥 匙" "系 统" "设 计" "打 印" "外部库"
//   Notebook1         pages "lc" "yl" "ys" "wbsj" "gy"
//   page "yl"         LabelDataPage
//   Panel1            the 2D-code panel: cxMemo1
//   page "ys"         CodeStorePage
//   page "wbsj"       ExternalDataPage
//   page "gy"         Memo2 (introduction), Label17 (contact), Label18 (version)
//   footer            Label19 "帮 助", Label20 "关 于", Label21 "下载更多模板",
//                     Label23 "作业记录" (the job log window, JobLogForm), Label22
//   F1                the guide at the part about the page in view

#include "app/BlockingCommand.h"
#include "app/ExternalSource.h"
#include "app/LabelJobRunner.h"
#include "codes/CodeList.h"
#include "codes/CodeStore.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace mirel::texttools {
class TForm3;
}

namespace mirel::app {

class CodeStorePage;
class ExternalDataPage;
class LabelDataPage;
class LinkLabel;
class NavButton;
class PictureButton;
class TForm4;

// Window caption; with no title bar it is shown on the about page.
inline constexpr char kMainCaption[] = "mirel条形码编辑打印软件 8.0713";
// Application title: the task-bar text and the name of the single-instance lock.
inline constexpr char kApplicationTitle[] = "mirel标签设计";
// The operator's guide shipped with the program, in its data folders
// (core::findDataFile), opened by "帮 助" when there is no Help.chm.
inline constexpr char kGuideFile[] = "help/index.html";

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The runner does the label jobs; without one the window runs them through
    // the report engine (EngineLabelJobRunner).
    explicit TForm1(std::unique_ptr<LabelJobRunner> runner = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    QString caption() const { return QString::fromUtf8(kMainCaption); }
    // 0 while the window is 540 wide, 1 while it is 685 wide with the 2D-code panel.
    int widthFlag() const { return m_widthFlag; }

    // The code store opened at show (nullptr before, or when it could not be opened).
    codes::CodeStore* codeStore() const;
    // The codes of the last generation or import of this run, which the export writes.
    const codes::CodeList& codeList() const;
    ExternalSource& externalSource();
    LabelJobRunner& runner() const { return *m_runner; }
    // A file the program was started with (`mirel FILE`, a file manager's
    // "open with"): a label template (.frf) becomes the template and opens in
    // the designer, a prepared report (.frp) opens in the preview. A path that
    // names no file is said in a message box and nothing opens.
    void openFile(const QString& path);
    texttools::TForm3* form3() const { return m_form3; }
    TForm4* form4() const { return m_form4; }

    // The label variable answerer handed to the engine: reads the fields now.
    void answerVariable(const AnsiString& name, std::optional<engine::Value>& value) const;

    void showPage(const QString& name);

    // F1 in this window, the text tool or the backup window: the operator's
    // guide (a Help.chm when there is one), at the part about the page in
    // view or the tool window that has the focus.
    void openHelp();
    // The guide's part (an id of its page) for the window that has the focus.
    QString helpAnchor() const;

public slots:
    void SpeedButton1Click(); // "流 程"
    void SpeedButton2Click(); // "钥 匙"
    void SpeedButton3Click(); // "系 统"
    void SpeedButton4Click(); // "设 计": design job
    void SpeedButton5Click(); // "打 印": print job
    void SpeedButton6Click(); // "外部库"
    void Label9Click();       // "二维码－>": the 2D-code panel
    void Label19Click();      // "帮 助"
    void Label20Click();      // "关 于"
    void Label21Click();      // "下载更多模板"
    void Label23Click();      // "作业记录": the job log, and reprints from it

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildFlowPage();
    QWidget* buildAboutPage();
    void buildCodePanel();
    void buildFooter();
    void setWindowWidth(int width);
    void openGuide(const QString& anchor);

    void FormShow();
    LabelJobSources sources() const;
    void showError(const QString& text);
    // What failed, in Chinese, with the failure's own message after it.
    void showError(const QString& what, const std::exception& failure);

    std::unique_ptr<LabelJobRunner> m_runner;
    BlockingCommand m_commands;
    texttools::TForm3* m_form3;
    TForm4* m_form4;
    int m_widthFlag = 0;
    bool m_shown = false;

    PictureButton* Image2;
    NavButton* SpeedButton1;
    NavButton* SpeedButton2;
    NavButton* SpeedButton3;
    NavButton* SpeedButton4;
    NavButton* SpeedButton5;
    NavButton* SpeedButton6;
    QStackedWidget* Notebook1;
    LabelDataPage* m_labelPage;
    CodeStorePage* m_codePage;
    ExternalDataPage* m_externalPage;
    QWidget* Panel1;
    QPlainTextEdit* cxMemo1;
    QPlainTextEdit* Memo2;
    QLabel* Label17;
    QLabel* Label18;
    LinkLabel* Label19;
    LinkLabel* Label20;
    LinkLabel* Label21;
    LinkLabel* Label23;
    QLabel* Label22;
};

} // namespace mirel::app
