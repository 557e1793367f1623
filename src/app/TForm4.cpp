/*
 * Builds the fixed-size backup window and runs its one action, copying the code store's database
 * to a file the operator picks. The constructor lays out the product fields, the test group and
 * the button below a banner strip that paintEvent draws itself. Button1Click emits backupStarting,
 * asks for a new .mdb target, backs up through the store set with setCodeStore, reports the
 * result, then emits backupFinished. A cancelled dialog, a null store or a thrown error still ends
 * with backupFinished.
 */
#include "app/TForm4.h"

#include "app/Pictures.h"
#include "codes/CodeStore.h"
#include "core/HomeFolder.h"
#include "core/ui/Dialogs.h"
#include "core/ui/WindowPlacement.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

namespace mirel::app {
namespace {

// The layout's top margin is kBannerHeight + 14, so the fields start 92 pixels down, below the
// banner painted in paintEvent.
constexpr int kBannerHeight = 78;

// Both helpers give the widget a parent, so Qt deletes it with the form.
QLabel* caption(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

TForm4::TForm4(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QString::fromUtf8(kBackupTitle));
    setFixedSize(kBackupWidth, kBackupHeight);

    Button1 = new QPushButton(QStringLiteral("应用防伪数据"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setIcon(glyphIcon(Glyph::Shield, palette::kBrand));
    Button1->setMinimumHeight(30);
    Edit1 = edit(this, "Edit1");
    Edit2 = edit(this, "Edit2");
    DateEdit1 = new QDateEdit(QDate::currentDate(), this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));

    GroupBox1 = new QGroupBox(QStringLiteral("测试"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit3 = edit(GroupBox1, "Edit3");
    Button2 = new QPushButton(QStringLiteral("验证"), GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Label5 = caption(GroupBox1, "Label5", QStringLiteral("验证结果:"));
    // Constructing the grid on GroupBox1 makes it the box's own layout; Label5 takes row 1 across
    // all three columns.
    auto* test = new QGridLayout(GroupBox1);
    test->addWidget(caption(GroupBox1, "Label4", QStringLiteral("输入防伪码")), 0, 0);
    test->addWidget(Edit3, 0, 1);
    test->addWidget(Button2, 0, 2);
    test->addWidget(Label5, 1, 0, 1, 3);

    // Created without a parent; addLayout below adopts it into the form's layout.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(8);
    fields->addWidget(caption(this, "Label1", QStringLiteral("产品名称:")), 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(caption(this, "Label2", QStringLiteral("生产日期:")), 1, 0);
    fields->addWidget(DateEdit1, 1, 1);
    fields->addWidget(caption(this, "Label3", QStringLiteral("产品批号:")), 2, 0);
    fields->addWidget(Edit2, 2, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, kBannerHeight + 14, 18, 14);
    layout->setSpacing(12);
    layout->addLayout(fields);
    layout->addWidget(GroupBox1);
    layout->addStretch();
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
}

void TForm4::showEvent(QShowEvent* event) {
    // The base handler runs first. Placement happens only for shows requested by code, not for
    // spontaneous ones from the window system, so a form the operator has moved is not pulled
    // back.
    QWidget::showEvent(event);
    // Beside the main window, which it would otherwise hide.
    if (!event->spontaneous() && parentWidget())
        ui::placeBeside(*this, *parentWidget());
}

// The whole background is filled before the banner, and the child widgets paint over it
// afterwards.
void TForm4::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette::kPanel);
    paintBanner(p, QRectF(0, 0, width(), kBannerHeight), Glyph::Shield, QStringLiteral("应用防伪序列"),
                QStringLiteral("备份防伪码数据库，保存本批标签的防伪序列"));
}

void TForm4::Button1Click() {
    // Emitted before the file dialog opens, so listeners stop reading the store for the whole
    // exchange, including a cancel.
    emit backupStarting();
    ui::FileDialogOptions options;
    options.title = QStringLiteral("备份防伪码数据库");
    options.filter = QStringLiteral("防伪码数据库|*.mdb");
    options.defaultSuffix = QStringLiteral("mdb");
    options.initialFolder = core::homePath(QStringLiteral("db"));
    // A backup never replaces a file, so the dialog never offers to.
    options.newFileOnly = true;
    // An empty optional means the dialog was cancelled: no message is shown, but backupFinished
    // still follows.
    if (const std::optional<QString> target = ui::dialogs().saveFile(this, options)) {
        // Starts as the "store not open" text and is cleared only after backupTo returns, so an
        // empty reason means success.
        QString reason = QStringLiteral("防伪码数据库没有打开");
        if (m_store) {
            try {
                m_store->backupTo(*target);
                reason.clear();
            } catch (const std::exception& e) {
                // An existing target, a folder that cannot be written: the
                // operator is told the backup failed and why; the store is
                // unchanged.
                reason = QString::fromUtf8(e.what());
            }
        }
        // A success gets the plain notice, and a failure gets the failure heading combined with
        // its reason by failureText.
        ui::dialogs().message(this,
                              reason.isEmpty() ? QStringLiteral("备份成功！")
                                               : ui::failureText(QStringLiteral("备份失败！"), reason),
                              QStringLiteral("提示"), ui::MessageIcon::Exclamation);
    }
    // Reached after a cancel, a success or a caught failure, so each backupStarting has a matching
    // backupFinished.
    emit backupFinished();
}

} // namespace mirel::app
