/*
 * Builds and runs the main window. The constructor places the fixed-position navigation buttons, a
 * stacked widget of pages (flow, label data, code store, external data, about), the 2D-code side
 * panel and the footer links, and wires the text-tool and backup windows to the code store page.
 * Pages are found by objectName, so showPage and helpAnchor depend on the names set when each page
 * is built. Label jobs (design, print, reprint and prepared preview) go through the
 * LabelJobRunner: a click while m_commands is busy returns at once, and a running job holds a
 * BlockingCommand::Job. While a job runs, the engine calls answerVariable, which reads current
 * values from the pages and the panel memo.
 */
#include "app/TForm1.h"

#include "app/CodeGridModel.h"
#include "app/CodeStorePage.h"
#include "app/Controls.h"
#include "app/DesktopOpener.h"
#include "app/EngineLabelJobRunner.h"
#include "app/ExternalDataPage.h"
#include "app/JobLogForm.h"
#include "app/LabelDataPage.h"
#include "app/MainSettings.h"
#include "app/PageWidgets.h"
#include "app/Pictures.h"
#include "app/TForm4.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/HomeFolder.h"
#include "core/Numbers.h"
#include "core/ui/Dialogs.h"
#include "jobs/LabelJob.h"
#include "texttools/ui/TForm3.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

namespace mirel::app {
namespace {

// This style sheet is applied once, to the main window in the constructor, and covers the buttons,
// text fields, progress bars and tables of its child widgets.
const char* const kStyleSheet = R"(
QPushButton { background: white; border: 1px solid #c6d3e1; border-radius: 4px; padding: 3px 6px; color: #1f2a37; }
QPushButton:hover { background: #e6eff8; border-color: #1e5a96; }
QPushButton:pressed { background: #1e5a96; color: white; }
QLineEdit, QPlainTextEdit, QComboBox { border: 1px solid #c6d3e1; border-radius: 3px; padding: 1px 4px; background: white;
    selection-background-color: #1e5a96; }
QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border-color: #1e5a96; }
QProgressBar { border: 1px solid #c6d3e1; border-radius: 3px; background: white; }
QProgressBar::chunk { background: #1e5a96; }
QTableView { border: 1px solid #c6d3e1; gridline-color: #dde5ee; background: white;
    selection-background-color: #e6eff8; selection-color: #1f2a37; }
QTableView QHeaderView::section { background: #c8102e; color: white; border: none;
    border-right: 1px solid #e2707f; padding: 2px 4px; }
QTableView QTableCornerButton::section { background: #c8102e; border: none; }
)";

QFont windowFont() {
    // SimSun where it is installed; the CJK face stands in for it elsewhere.
    QFont font;
    // The families are listed in order of preference for font matching.
    font.setFamilies(
        {QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    // The size is given in pixels, the same unit as the fixed geometries used throughout the
    // window, so text stays in proportion to them.
    font.setPixelSize(13);
    return font;
}

// A red tag with white text, as the work-flow page marks its steps.
QLabel* tag(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    // A fixed 70 × 20 keeps every tag in the column the same size whatever its text.
    l->setFixedSize(70, 20);
    l->setStyleSheet(QStringLiteral("background: #c8102e; color: white; border-radius: 3px;"));
    return l;
}

} // namespace

TForm1::TForm1(std::unique_ptr<LabelJobRunner> runner, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_runner(std::move(runner)), m_commands(*this) {
    // A null runner, which is the default argument, falls back to the engine runner. This means
    // m_runner is never null after construction, and runner() can dereference it.
    if (!m_runner)
        m_runner = std::make_unique<EngineLabelJobRunner>();
    setObjectName(QStringLiteral("Form1"));
    // The task bar shows the application title, as it always has; the caption
    // of the window is shown on the about page.
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    setFont(windowFont());
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    // The window starts narrow. setWindowWidth later switches between the narrow and wide widths,
    // always keeping the fixed height.
    setFixedSize(layout::kNarrowWidth, layout::kHeight);

    Image2 = new PictureButton(Glyph::Close, this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setToolTip(QStringLiteral("退出"));
    // Closing goes through closeEvent, which may refuse while a code command is changing the
    // store.
    connect(Image2, &QAbstractButton::clicked, this, &QWidget::close);

    // Each row holds where to store the button pointer, its object name, picture, caption and
    // slot, so one loop can build every button the same way.
    struct Nav {
        NavButton** button;
        const char* name;
        Glyph glyph;
        const char* caption;
        void (TForm1::*click)();
    };
    const Nav navigation[] = {
        {&SpeedButton1, "SpeedButton1", Glyph::Flow, "流 程", &TForm1::SpeedButton1Click},
        {&SpeedButton2, "SpeedButton2", Glyph::Key, "钥 匙", &TForm1::SpeedButton2Click},
        {&SpeedButton3, "SpeedButton3", Glyph::System, "系 统", &TForm1::SpeedButton3Click},
        {&SpeedButton4, "SpeedButton4", Glyph::Design, "设 计", &TForm1::SpeedButton4Click},
        {&SpeedButton5, "SpeedButton5", Glyph::Print, "打 印", &TForm1::SpeedButton5Click},
        {&SpeedButton6, "SpeedButton6", Glyph::Database, "外部库", &TForm1::SpeedButton6Click},
    };
    for (size_t i = 0; i < std::size(navigation); ++i) {
        auto* b = new NavButton(navigation[i].glyph, QString::fromUtf8(navigation[i].caption), this);
        b->setObjectName(QString::fromLatin1(navigation[i].name));
        // The buttons stack downwards at a fixed step: button i sits at kNavTop + i × kNavStep, so
        // the third (i = 2) is two steps below the first.
        b->move(layout::kNavLeft, layout::kNavTop + static_cast<int>(i) * layout::kNavStep);
        // SpeedButton4 and SpeedButton5 start jobs; the other buttons switch pages.
        connect(b, &QAbstractButton::clicked, this, navigation[i].click);
        *navigation[i].button = b;
    }

    // The order of pages in the stack does not matter to the code, because showPage and helpAnchor
    // look pages up by objectName.
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Notebook1->setGeometry(layout::kNotebook);
    Notebook1->addWidget(buildFlowPage());
    m_labelPage = new LabelDataPage;
    // The label data page reports the 2D-code panel toggle, and Label9Click flips the window
    // between narrow and wide.
    connect(m_labelPage, &LabelDataPage::codePanelToggled, this, &TForm1::Label9Click);
    Notebook1->addWidget(m_labelPage);
    m_codePage = new CodeStorePage(m_commands);
    Notebook1->addWidget(m_codePage);
    m_externalPage = new ExternalDataPage(m_commands);
    Notebook1->addWidget(m_externalPage);
    Notebook1->addWidget(buildAboutPage());
    // Panel1 and the footer are children of the window itself, not of a page, so they stay in
    // place whichever page is showing.
    buildCodePanel();
    buildFooter();
    // This call must come after buildCodePanel and buildFooter, because it sets Panel1's
    // visibility and moves Image2.
    setWindowWidth(layout::kNarrowWidth);
    showPage(QStringLiteral("lc"));

    m_form3 = new texttools::TForm3(this);
    m_form3->setAttribute(Qt::WA_WindowPropagation);
    m_form4 = new TForm4(this);
    m_form4->setAttribute(Qt::WA_WindowPropagation);
    // The code grid model is suspended from backupStarting until backupFinished.
    connect(m_form4, &TForm4::backupStarting, m_codePage->gridModel(), &CodeGridModel::suspend);
    connect(m_form4, &TForm4::backupFinished, m_codePage->gridModel(), &CodeGridModel::resume);
    // The backup window follows whichever store the code page reports through storeChanged.
    connect(m_codePage, &CodeStorePage::storeChanged, m_form4, &TForm4::setCodeStore);
    connect(m_codePage, &CodeStorePage::textToolRequested, this, [this] {
        m_form3->show();
        m_form3->raise();
        m_form3->activateWindow();
    });
    connect(m_codePage, &CodeStorePage::backupRequested, this, [this] {
        m_form4->show();
        m_form4->raise();
        m_form4->activateWindow();
    });
    // A QShortcut is active only in its own window by default, so F1 is bound separately in each
    // of the three windows. All three lead to openHelp, which picks the guide's part from the
    // active window.
    for (QWidget* window :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(m_form3), static_cast<QWidget*>(m_form4)}) {
        auto* help = new QShortcut(QKeySequence::HelpContents, window);
        help->setObjectName(QStringLiteral("HelpShortcut"));
        connect(help, &QShortcut::activated, this, &TForm1::openHelp);
    }

    // The narrow window is centred on the primary screen's available area. With no screen, the
    // window stays where the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(layout::kNarrowWidth / 2, layout::kHeight / 2));
}

TForm1::~TForm1() {
    // The backup window reads the store, which goes with its page.
    m_form4->setCodeStore(nullptr);
}

codes::CodeStore* TForm1::codeStore() const { return m_codePage->store(); }

const codes::CodeList& TForm1::codeList() const { return m_codePage->codeList(); }

ExternalSource& TForm1::externalSource() { return m_externalPage->source(); }

QWidget* TForm1::buildFlowPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("lc"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(7);
    // The heading is bold and dark blue; the rows of steps below it each pair a red tag with a
    // sentence.
    auto* heading = label(page, QStringLiteral("使用帮助流程图："), "Label1");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setStyleSheet(QStringLiteral("color: #143f6b;"));
    layout->addWidget(heading);
    // The note is optional; when grey is set, it is coloured as a secondary hint below the text.
    struct Step {
        const char* tag;
        const char* text;
        const char* note; // a grey line below, or a second line of text
        bool grey;
    };
    const Step steps[] = {
        {"第 一 步", "选择需要打印的标签数量，生成防伪码。", nullptr, false},
        {"第 二 步", "填写条形码标签序列和相关内容。", "对于已设计好的标签或单据，跳转第四步打印。", true},
        {"第 三 步", "设计标签或者单据，使用请阅读帮助说明。", nullptr, false},
        {"第 四 步", "打印会先进入预览状态，感觉满意即可打印。", nullptr, false},
        {"扩充功能", "外部数据源可以把已有的 ERP、进销存等管理信息系统的数据库或 CSV 文件接入标签，每条记录打印一张。",
         nullptr, false},
    };
    for (const Step& step : steps) {
        auto* row = new QGridLayout;
        row->setHorizontalSpacing(10);
        row->setVerticalSpacing(1);
        // The tag is aligned to the top of its cell, so it lines up with the first line of a
        // wrapped text.
        row->addWidget(tag(page, QString::fromUtf8(step.tag)), 0, 0, Qt::AlignTop);
        QLabel* text = label(page, QString::fromUtf8(step.text));
        // A step's text is one sentence, on as many lines as it takes.
        text->setWordWrap(true);
        row->addWidget(text, 0, 1);
        if (step.note) {
            QLabel* note = label(page, QString::fromUtf8(step.note));
            if (step.grey)
                note->setStyleSheet(QStringLiteral("color: #7a8694;"));
            row->addWidget(note, 1, 1);
        }
        // Only the text column stretches; the tag column stays as wide as the tag.
        row->setColumnStretch(1, 1);
        layout->addLayout(row);
    }
    // The stretch keeps the rows packed at the top instead of spread down the page.
    layout->addStretch();
    return page;
}

QWidget* TForm1::buildAboutPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gy"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    Memo2 = new QPlainTextEdit(page);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setPlainText(QStringLiteral("mirel 是为中小企业设计的条形码标签设计与打印软件。\n"
                                       "它可以设计标签模板，打印一维条码（EAN/UPC、Code 128、Code 39 等 23 种）"
                                       "和 PDF417 二维码，生成防伪序列号并逐张打印，"
                                       "也可以接入外部数据库，每条记录打印一张标签。\n"
                                       "序号文本工具可以分割大的序号文件，并按每页多张标签的顺序编排序号。"));
    layout->addWidget(Memo2, 1);
    // The native form of home's 模板 path is shown and can be selected with the mouse, so the
    // operator can copy it.
    Label17 = label(page,
                    QStringLiteral("使用说明：随程序安装，点下方“帮 助”打开\n模板文件夹：%1")
                        .arg(QDir::toNativeSeparators(core::homePath(QStringLiteral("模板")))),
                    "Label17");
    Label17->setWordWrap(true);
    Label17->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label17->setStyleSheet(QStringLiteral("color: #1f2a37;"));
    layout->addWidget(Label17);
    // The version text starts as a bare label. Label20Click fills it from caption() each time the
    // about page opens.
    Label18 = label(page, QStringLiteral("版本："), "Label18");
    Label18->setStyleSheet(QStringLiteral("color: #143f6b; font-weight: bold;"));
    layout->addWidget(Label18);
    return page;
}

void TForm1::buildCodePanel() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The panel lies to the right of the narrow width, so it falls within the window only when the
    // wide width is set.
    Panel1->setGeometry(layout::kNarrowWidth, 0, layout::kWideWidth - layout::kNarrowWidth, layout::kHeight);
    QLabel* title = label(Panel1, QStringLiteral("PDF码"), "Label12");
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    title->setGeometry(54, 22, 80, 20);
    // Heading and caption share the row below the banner, clear of it; the
    // text field (129 × 297) fills the rest of the panel.
    QLabel* heading = label(Panel1, QStringLiteral("二维码信息"), "Label13");
    heading->setStyleSheet(QStringLiteral("color: #c8102e; font-weight: bold;"));
    heading->setGeometry(8, layout::kBannerHeight + 8, 80, 18);
    label(Panel1, QStringLiteral("内容："), "Label14")->setGeometry(90, layout::kBannerHeight + 8, 47, 18);
    cxMemo1 = new QPlainTextEdit(Panel1);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    // One empty line: the text of the field is CR LF.
    cxMemo1->setPlainText(QStringLiteral("\n"));
    cxMemo1->setGeometry(8, 100, 129, 297);
    cxMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void TForm1::buildFooter() {
    // Every footer link sits on one row near kFooterTop, and Label22 sits 22 pixels below that
    // row.
    const int y = layout::kFooterTop + 8;
    struct Link {
        LinkLabel** label;
        const char* name;
        Glyph glyph;
        const char* text;
        const char* hint;
        int x;
        void (TForm1::*click)();
    };
    const Link links[] = {
        {&Label19, "Label19", Glyph::Help, "帮 助", "打开帮助文档", 18, &TForm1::Label19Click},
        {&Label20, "Label20", Glyph::About, "关 于", "关于我们", 96, &TForm1::Label20Click},
        {&Label21, "Label21", Glyph::Download, "下载更多模板", "打开模板文件夹", 174, &TForm1::Label21Click},
        {&Label23, "Label23", Glyph::JobLog, "作业记录", "查看打印作业记录，重印标签", 294, &TForm1::Label23Click},
    };
    for (const Link& link : links) {
        auto* icon = new QLabel(this);
        // Each link gets a 14-pixel picture at its x, with its text 18 pixels to the right. The x
        // values in the table leave room for the longest captions.
        icon->setPixmap(glyphIcon(link.glyph, palette::kBrand, 14).pixmap(14, 14));
        icon->setGeometry(link.x, y + 2, 14, 14);
        auto* l = new LinkLabel(QString::fromUtf8(link.text), this);
        l->setObjectName(QString::fromLatin1(link.name));
        if (link.hint)
            l->setToolTip(QString::fromUtf8(link.hint));
        l->setStyleSheet(QStringLiteral("color: #1e5a96;"));
        // The label is sized to its text before it is placed.
        l->adjustSize();
        l->move(link.x + 18, y);
        connect(l, &LinkLabel::clicked, this, link.click);
        *link.label = l;
    }
    Label22 = label(this, QStringLiteral("mirel 标签软件工作室  ·  条码标签设计打印与防伪序列"), "Label22");
    Label22->setStyleSheet(QStringLiteral("color: #7a8694;"));
    Label22->setGeometry(18, y + 22, 500, 16);
}

void TForm1::setWindowWidth(int width) {
    setFixedSize(width, layout::kHeight);
    // The panel shows only when the width is greater than the narrow width, so setting exactly
    // kNarrowWidth hides it.
    Panel1->setVisible(width > layout::kNarrowWidth);
    // Image2 is kept 10 pixels in from the right and top edges, whatever width is set.
    Image2->move(width - Image2->width() - 10, 10);
    // Over the 2D-code panel, which would otherwise take its clicks.
    Image2->raise();
    update();
}

void TForm1::showPage(const QString& name) {
    // An unknown name leaves the current page as it is, but the marks below are still updated.
    if (QWidget* page = Notebook1->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        Notebook1->setCurrentWidget(page);
    // Only these four buttons show a current mark. The design and print buttons both show page yl,
    // which marks SpeedButton3, and the about page gy marks no button.
    const std::pair<NavButton*, const char*> marks[] = {
        {SpeedButton1, "lc"},
        {SpeedButton2, "ys"},
        {SpeedButton3, "yl"},
        {SpeedButton6, "wbsj"},
    };
    for (const auto& [b, page] : marks)
        b->setCurrent(name == QLatin1String(page));
}

void TForm1::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMainBackground(p, width(), height());
}

// The background is the window's handle: a left press moves the window as a
// title bar drag would. Presses on the captions come here too, as they ignore
// the mouse.
void TForm1::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // startSystemMove hands the drag to the window system. With no native window yet, nothing
        // moves, but the press is still accepted.
        if (QWindow* window = windowHandle())
            window->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_shown makes FormShow run on the first show only, not after each hide and show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm1::FormShow() {
    showPage(QStringLiteral("lc"));
    QDir home(core::homeFolder());
    // The folders are created again here in case they are missing; mkpath succeeds without change
    // when they already exist.
    home.mkpath(QStringLiteral("模板"));
    home.mkpath(QStringLiteral("db"));
    // The saved label fields are read here, and the code store is opened after them. closeEvent
    // writes the fields back only once this has run.
    m_labelPage->setTexts(readLabelDataTexts());
    m_codePage->openStore();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_commands.deferClose()) {
        // A code command is changing the store (a request to end the program
        // came in while it let the event loop run); the window closes after it.
        event->ignore();
        return;
    }
    // Before the first show, the page never received the saved texts, so they are not written
    // over.
    if (m_shown)
        if (const std::optional<SettingsFailure> failure = writeLabelDataTexts(m_labelPage->texts()))
            showError(ui::failureText(failure->what, failure->detail));
    m_externalPage->closeSource();
    // The tool windows are hidden, not closed; as children of this window, they go when it is
    // destroyed.
    m_form3->hide();
    m_form4->hide();
    event->accept();
}

void TForm1::showError(const QString& text) {
    ui::dialogs().message(this, text, kErrorCaption, ui::MessageIcon::Error);
}

void TForm1::showError(const QString& what, const std::exception& failure) {
    showError(ui::failureText(what, QString::fromUtf8(failure.what())));
}

void TForm1::SpeedButton1Click() { showPage(QStringLiteral("lc")); }
void TForm1::SpeedButton2Click() { showPage(QStringLiteral("ys")); }
void TForm1::SpeedButton3Click() { showPage(QStringLiteral("yl")); }
void TForm1::SpeedButton6Click() { showPage(QStringLiteral("wbsj")); }

void TForm1::answerVariable(const AnsiString& name, std::optional<engine::Value>& value) const {
    // The engine asks for every name of every label: only the field asked for
    // is read, and names that are no label variable cost a comparison.
    jobs::LabelData fields;
    std::int64_t recordNo = 0;
    // labelVariableIndex gives 0 to 7 for the label variables. Any other index returns with value
    // left as it was, so the engine answers the name itself.
    switch (jobs::labelVariableIndex(name)) {
    case 0:
        // "no" counts the external table's records while it is open.
        recordNo = m_externalPage->source().isOpen() ? m_runner->externalCounter() : m_runner->codeStoreCounter();
        break;
    // Text fields are converted with core::fromUnicode into the AnsiString form the engine reads.
    case 1: fields.serial = core::fromUnicode(m_labelPage->text(LabelDataPage::Field::Serial)); break;
    case 2: fields.prefix = core::fromUnicode(m_labelPage->text(LabelDataPage::Field::Prefix)); break;
    case 3: fields.suffix = core::fromUnicode(m_labelPage->text(LabelDataPage::Field::Suffix)); break;
    case 4: {
        // A field that holds no number leaves "数量" to the engine.
        const std::optional<double> quantity = m_codePage->quantity();
        if (!quantity)
            return;
        fields.quantity = *quantity;
        break;
    }
    case 5: fields.data1 = core::fromUnicode(m_labelPage->text(LabelDataPage::Field::Data1)); break;
    case 6: fields.data2 = core::fromUnicode(m_labelPage->text(LabelDataPage::Field::Data2)); break;
    case 7:
        // The memo's lines as the field holds them, each break a CR LF.
        fields.code2d = core::fromUnicode(cxMemo1->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
        break;
    default: return;
    }
    // Only the member for this name was filled in fields; the others keep their defaults, and
    // recordNo stays 0 unless the name was "no".
    jobs::answerLabelVariable(name, value, fields, recordNo);
}

// Every job gets the code store (null when it is not open) and the external source.
LabelJobSources TForm1::sources() const { return LabelJobSources{m_codePage->store(), &m_externalPage->source()}; }

void TForm1::SpeedButton4Click() {
    // A click while a command is running is dropped, not queued.
    if (m_commands.busy())
        return;
    showPage(QStringLiteral("yl"));
    QString path = m_labelPage->templatePath();
    // An empty template field falls back to infoNO.frf in home's 模板 folder.
    if (path.isEmpty())
        path = core::homePath(QStringLiteral("模板/infoNO.frf"));
    // A mistyped path is no template to design: the engine would open the
    // template it holds, and a save would go over that one.
    if (!QFileInfo(path).isFile()) {
        showError(core::format(QStringLiteral("模板文件不存在：%1"), path));
        return;
    }
    // The guard lives until the end of the method, so the command counts as running through the
    // whole design session, failures included.
    BlockingCommand::Job running(m_commands);
    QString saved;
    try {
        saved = m_runner->design(
            this, path, sources(),
            [this](const AnsiString& name, std::optional<engine::Value>& value) { answerVariable(name, value); });
    } catch (const std::exception& e) {
        showError(QStringLiteral("无法打开标签设计。"), e);
    }
    // The template saved under a new name is the one to print next.
    if (!saved.isEmpty() && !core::sameFile(saved, path))
        m_labelPage->setTemplatePath(QDir::toNativeSeparators(saved));
}

void TForm1::openFile(const QString& path) {
    if (m_commands.busy())
        return;
    const QFileInfo info(path);
    // A .frp suffix in any letter case marks a prepared report, so "Report.FRP" opens in the
    // preview. Any other suffix, such as .frf, is treated as a template.
    const bool prepared = info.suffix().compare(QLatin1String("frp"), Qt::CaseInsensitive) == 0;
    if (!info.isFile()) {
        showError(core::format(prepared ? QStringLiteral("预览文件不存在：%1") : QStringLiteral("模板文件不存在：%1"),
                               QDir::toNativeSeparators(path)));
        return;
    }
    if (prepared) {
        BlockingCommand::Job running(m_commands);
        // A prepared report skips the template field, the quantity and the label variables.
        m_runner->showPrepared(this, info.absoluteFilePath());
        return;
    }
    // The template the window prints from then on, as if it had been chosen.
    m_labelPage->setTemplatePath(QDir::toNativeSeparators(info.absoluteFilePath()));
    // SpeedButton4Click repeats the busy and file checks, then opens the designer on the path just
    // set.
    SpeedButton4Click();
}

void TForm1::SpeedButton5Click() {
    if (m_commands.busy())
        return;
    showPage(QStringLiteral("yl"));
    const QString path = m_labelPage->templatePath();
    if (path.isEmpty()) {
        // An empty template field gets a hint box rather than an error.
        ui::dialogs().message(this, QStringLiteral("请选择你要打印的标签文件!"), kHintCaption);
        return;
    }
    // A mistyped path is no job: the engine would print the template it holds.
    if (!QFileInfo(path).isFile()) {
        showError(core::format(QStringLiteral("模板文件不存在：%1"), path));
        return;
    }
    // The quantity is checked before any job starts, and text that is not a number is quoted back
    // to the operator.
    const std::optional<double> quantity = m_codePage->quantity();
    if (!quantity) {
        showError(QStringLiteral("“%1”不是有效的数量：请输入一个数。").arg(m_codePage->quantityText()));
        return;
    }
    BlockingCommand::Job running(m_commands);
    try {
        // A negative count prints nothing, as a run of no records does.
        const std::int64_t count = std::max<std::int64_t>(0, core::roundHalfEven(*quantity));
        m_runner->print(
            this, path, count, sources(),
            [this](const AnsiString& name, std::optional<engine::Value>& value) { answerVariable(name, value); });
    } catch (const std::exception& e) {
        showError(QStringLiteral("打印失败。"), e);
    }
}

void TForm1::Label23Click() {
    if (m_commands.busy())
        return;
    // The dialog is given a callback, so reprints start from inside it. Each reprint runs as its
    // own blocking job, with the same sources and answerer as a print.
    JobLogForm form(
        production::JobLog::defaultPath(),
        [this](const production::JobEntry& job, std::int64_t first, std::int64_t last) {
            BlockingCommand::Job running(m_commands);
            m_runner->reprint(
                this, job, first, last, sources(),
                [this](const AnsiString& name, std::optional<engine::Value>& value) { answerVariable(name, value); });
        },
        this);
    // The form lives on the stack, so it is destroyed when the modal exec returns.
    ui::dialogs().exec(form);
}

void TForm1::Label9Click() {
    // m_widthFlag toggles between 0 and 1, and the window width follows it: 0 goes wide and
    // becomes 1, 1 goes narrow and becomes 0.
    if (m_widthFlag == 0) {
        setWindowWidth(layout::kWideWidth);
        m_widthFlag = 1;
    } else {
        setWindowWidth(layout::kNarrowWidth);
        m_widthFlag = 0;
    }
}

// With an empty anchor, the guide opens at its start.
void TForm1::Label19Click() { openGuide(QString()); }

QString TForm1::helpAnchor() const {
    // The ids of the guide's parts (data/help/index.html).
    const QWidget* active = QApplication::activeWindow();
    // When either tool window is active, the answer is the codes part, the same as for the code
    // store page.
    if (active == m_form3 || active == m_form4)
        return QStringLiteral("codes");
    // The current page's objectName is mapped to a part id; a name not in the table gives an empty
    // anchor.
    const QString page = Notebook1->currentWidget()->objectName();
    const std::pair<const char*, const char*> parts[] = {
        {"lc", "steps"}, {"ys", "codes"}, {"yl", "print"}, {"wbsj", "external"}, {"gy", "files"},
    };
    for (const auto& [name, anchor] : parts)
        if (page == QLatin1String(name))
            return QString::fromLatin1(anchor);
    return {};
}

void TForm1::openHelp() { openGuide(helpAnchor()); }

void TForm1::openGuide(const QString& anchor) {
    // A Help.chm of the operator's (in the home folder or beside the program)
    // opens in the desktop's viewer for it; otherwise the guide shipped with
    // the program opens in the browser.
    for (const QString& chm :
         {core::homePath(QStringLiteral("Help.chm")), core::executableFolder() + QStringLiteral("/Help.chm")}) {
        if (QFileInfo(chm).isFile()) {
            openOnDesktop(this, chm, QStringLiteral("帮助文件 Help.chm"));
            return;
        }
    }
    // Otherwise the shipped guide is looked up in the data folders. An empty result means none of
    // them holds it, and the message lists the folders that were searched.
    const QString guide = core::findDataFile(QString::fromLatin1(kGuideFile));
    if (guide.isEmpty()) {
        ui::dialogs().message(
            this,
            ui::failureText(QStringLiteral("找不到使用说明，请重新安装 mirel。"),
                            QStringLiteral("%1 is in none of %2")
                                .arg(QString::fromLatin1(kGuideFile), core::dataFolders().join(u' '))),
            kHintCaption, ui::MessageIcon::Exclamation);
        return;
    }
    // The guide's path and the anchor go through guideTarget to the desktop opener.
    openOnDesktop(this, guideTarget(guide, anchor), QStringLiteral("使用说明"));
}

void TForm1::Label20Click() {
    // The caption is copied in each time the about page opens, since the borderless window has no
    // title bar to show it.
    Label18->setText(caption());
    showPage(QStringLiteral("gy"));
}

// There is no download page: the link opens the template folder, where
// templates from elsewhere are put and where the shipped ones were copied.
void TForm1::Label21Click() {
    const QString folder = core::homePath(QStringLiteral("模板"));
    // The folder is created first, so the desktop has a folder to open even if it was removed.
    QDir().mkpath(folder);
    openOnDesktop(this, folder, QStringLiteral("模板文件夹"));
}

} // namespace mirel::app
