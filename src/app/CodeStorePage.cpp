#include "app/CodeStorePage.h"

#include "app/BlockingCommand.h"
#include "app/CodeGridModel.h"
#include "app/Controls.h"
#include "app/PageWidgets.h"
#include "codes/StoreSettings.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/HomeFolder.h"
#include "core/ui/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <climits>

namespace mirel::app {

CodeStorePage::CodeStorePage(BlockingCommand& commands, QWidget* parent)
    : QWidget(parent), m_commands(commands), m_grid(new CodeGridModel(this)) {
    QWidget* page = this;
    page->setObjectName(QStringLiteral("ys"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(5);

    auto* top = new QHBoxLayout;
    top->setSpacing(5);
    Edit1 = textEdit(page, "Edit1", QStringLiteral("abcd"));
    Edit1->setToolTip(QStringLiteral("输入钥匙种子字符，数字和字母均可。"));
    cxCalcEdit1 = new CalcEdit(page);
    cxCalcEdit1->setObjectName(QStringLiteral("cxCalcEdit1"));
    cxCalcEdit1->setValue(100);
    cxCalcEdit1->setToolTip(QStringLiteral("设置生成钥匙防伪数量"));
    cxCalcEdit1->setFixedWidth(90);
    top->addWidget(label(page, QStringLiteral("钥匙码:"), "Label15"));
    top->addWidget(Edit1, 1);
    top->addSpacing(6);
    top->addWidget(label(page, QStringLiteral("数量:"), "Label16"));
    top->addWidget(cxCalcEdit1);
    layout->addLayout(top);

    auto* commandRow = new QHBoxLayout;
    commandRow->setSpacing(5);
    Button1 = button(page, "Button1", QStringLiteral("生成防伪序号"));
    Button2 = button(page, "Button2", QStringLiteral("删除列表序号"));
    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(10);
    commandRow->addWidget(Button1);
    commandRow->addWidget(Button2);
    commandRow->addWidget(ProgressBar1, 1);
    layout->addLayout(commandRow);
    // The store on one line, cut in the middle when its path is long; the
    // last run's report below it, on as many lines as it takes.
    LabelStore = new ElidedLabel(page);
    LabelStore->setObjectName(QStringLiteral("LabelStore"));
    layout->addWidget(LabelStore);
    LabelRun = label(page, QString(), "LabelRun");
    LabelRun->setWordWrap(true);
    LabelRun->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelRun->hide();
    layout->addWidget(LabelRun);

    DBGrid1 = grid(page, "DBGrid1");
    DBGrid1->setModel(m_grid);
    // Over the grid while it cannot read the store: says why, until it can.
    auto* unreadable = label(DBGrid1->viewport(), QString(), "GridNote");
    unreadable->setWordWrap(true);
    unreadable->setAlignment(Qt::AlignCenter);
    unreadable->setStyleSheet(QStringLiteral("color: #c8102e; background: rgba(255, 255, 255, 220);"));
    unreadable->hide();
    connect(m_grid, &CodeGridModel::unreadable, unreadable, [unreadable](const QString& reason) {
        unreadable->setText(reason.contains(QLatin1String("in use by another program"))
                                ? QStringLiteral("防伪码数据库正被其他程序使用，稍后自动刷新……\n") + reason
                                : QStringLiteral("暂时无法读取防伪码数据库，稍后自动刷新……\n") + reason);
        unreadable->setGeometry(unreadable->parentWidget()->rect().adjusted(8, 8, -8, -8));
        unreadable->setVisible(!reason.isEmpty());
    });
    DBGrid1->setColumnWidth(0, 45);
    DBGrid1->setColumnWidth(1, 49);
    DBGrid1->setColumnWidth(2, 90);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    Button3 = button(page, "Button3", QStringLiteral("备份到文本>>"));
    Button4 = button(page, "Button4", QStringLiteral("导入文本序号"));
    Button5 = button(page, "Button5", QStringLiteral("文本分割工具"));
    Button5->setToolTip(QStringLiteral("可以把文件分割成多个小文件"));
    Button6 = button(page, "Button6", QStringLiteral("应用防伪序列"));
    for (QPushButton* b : {Button3, Button4, Button5, Button6})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &CodeStorePage::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &CodeStorePage::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &CodeStorePage::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &CodeStorePage::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &CodeStorePage::textToolRequested);
    connect(Button6, &QPushButton::clicked, this, &CodeStorePage::backupRequested);

    // A code command stops the grid following the store while it changes it.
    m_commands.onCodeCommand([this] { m_grid->suspend(); },
                             [this] {
                                 m_grid->resume();
                                 setProgress(0, ProgressBar1->maximum());
                             });
}

CodeStorePage::~CodeStorePage() {
    // The grid reads the store; let it go first.
    DBGrid1->setModel(nullptr);
    m_grid->setStore(nullptr);
}

std::optional<double> CodeStorePage::quantity() const { return cxCalcEdit1->value(); }

QString CodeStorePage::quantityText() const { return cxCalcEdit1->text(); }

void CodeStorePage::openStore() {
    m_grid->setStore(nullptr);
    emit storeChanged(nullptr);
    m_store.reset();
    // The section [store] of system.ini names a shared PostgreSQL store and this
    // station; without it the store is dbno.csh in the home folder.
    const codes::StoreSettings settings = codes::storeSettings(core::homePath(QStringLiteral("system.ini")));
    LabelRun->hide();
    LabelStore->setFullText(
        QStringLiteral("码库：") +
        (settings.location.isLocal() ? QStringLiteral("本地 ") : QStringLiteral("PostgreSQL 服务器 ")) +
        (settings.location.isLocal() ? settings.location.connection : QStringLiteral("（未连接）")));
    try {
        m_store = codes::openCodeStore(settings.location, settings.station);
    } catch (const std::exception& e) {
        showError(this, ui::failureText(settings.location.isLocal() ? QStringLiteral("无法打开防伪码数据库 dbno.csh。")
                                                                    : QStringLiteral("无法连接防伪码数据库服务器。"),
                                        QString::fromUtf8(e.what())));
        return;
    }
    LabelStore->setFullText(QStringLiteral("码库：") + m_store->description());
    // A command waits for another program that holds the store, with a word
    // and a cancel button; the grid does not wait: it shows what it can read
    // and looks again a moment later.
    m_store->setBusyWait([this](std::int64_t waitedMs, const QString& waitingFor) {
        return m_commands.keepWaiting(waitedMs, waitingFor);
    });
    m_grid->setStore(m_store.get());
    emit storeChanged(m_store.get());
}

bool CodeStorePage::requireStore() {
    if (m_store && m_store->isOpen())
        return true;
    // Opening failed at show (and was reported then); try again, as the file may
    // have been mended meanwhile.
    openStore();
    return m_store && m_store->isOpen();
}

QString CodeStorePage::storePath() const {
    return m_store ? m_store->path() : core::homePath(QStringLiteral("dbno.csh"));
}

void CodeStorePage::runCodeCommand(const QString& what, const std::function<void()>& command) {
    m_commands.runCodeCommand(what, storePath(), command);
}

void CodeStorePage::setProgress(std::int64_t position, std::int64_t total) {
    // The bar counts in int; a store beyond that shows per mille.
    if (total > INT_MAX) {
        ProgressBar1->setMaximum(1000);
        ProgressBar1->setValue(static_cast<int>(position * 1000 / total));
    } else {
        ProgressBar1->setMaximum(static_cast<int>(std::max<std::int64_t>(total, 1)));
        ProgressBar1->setValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, total)));
    }
}

// Progress of a code command: moves the bar and lets the event loop repaint the
// windows about 25 times a second. The commands run on this thread because the
// store's database connection belongs to it and the grid reads the same store;
// the blocking-command helper keeps the operator's input out meanwhile.
codes::Progress CodeStorePage::progress(bool countDown) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [this, timer, countDown](std::int64_t done, std::int64_t total) {
        if (done == 0 || done == total || timer->elapsed() >= 40) {
            setProgress(countDown ? total - done : done, total);
            QCoreApplication::processEvents();
            timer->restart();
        }
        return true;
    };
}

void CodeStorePage::Button1Click() {
    if (m_commands.busy() || !requireStore())
        return;
    std::int64_t count = 0;
    try {
        // The displayed text, checked before anything is deleted.
        count = codes::parseQuantity(cxCalcEdit1->text().toStdString());
    } catch (const std::exception&) {
        showError(this, QStringLiteral("“%1”不是有效的数量：请输入 0 或更大的整数。").arg(cxCalcEdit1->text()));
        return;
    }
    bool generated = false;
    runCodeCommand(QStringLiteral("生成防伪序号失败。"), [&] {
        generated = m_store->generate(core::fromUnicode(Edit1->text()), count, m_codeList, progress(false));
    });
    if (generated && m_store) {
        // A run past one seed's 1,024 codes, or one that meets codes issued
        // before, goes on in further blocks of the seed: the operator sees it.
        const codes::GenerationReport& run = m_store->lastGeneration();
        if (run.blocks > 0) {
            LabelRun->setText(core::format(QStringLiteral("已生成 %1 个防伪序号，用了钥匙码的 %2 个区块（%3–%4）"),
                                           run.codes, run.blocks, run.firstBlock, run.lastBlock));
            LabelRun->show();
        }
    }
}

void CodeStorePage::Button2Click() {
    if (m_commands.busy() || !requireStore())
        return;
    runCodeCommand(QStringLiteral("删除列表序号失败。"), [&] {
        m_store->deleteAll(progress(true));
        m_codeList.clear();
    });
}

void CodeStorePage::Button3Click() {
    ui::FileDialogOptions options;
    options.title = QStringLiteral("保存条码软件防伪序列号");
    options.filter = QStringLiteral("标签防伪序列号保存(*.txt)|*.txt");
    options.defaultSuffix = QStringLiteral("txt");
    options.initialFolder = core::homeFolder();
    const std::optional<QString> path = ui::dialogs().saveFile(window(), options);
    if (!path)
        return;
    if (m_store && core::sameFile(*path, m_store->path())) {
        showError(this, core::format(QStringLiteral("不能把序号导出到防伪码数据库文件本身。\n%1"), *path));
        return;
    }
    try {
        codes::exportCodeList(*path, m_codeList);
    } catch (const std::exception& e) {
        showError(this, ui::failureText(QStringLiteral("备份到文本失败。"), QString::fromUtf8(e.what())));
    }
}

void CodeStorePage::Button4Click() {
    if (m_commands.busy())
        return;
    ui::FileDialogOptions options;
    options.title = QStringLiteral("需要导入的序号文本文件");
    options.filter = QStringLiteral("序号文本文件(*.txt)|*.txt");
    const std::optional<QString> path = ui::dialogs().openFile(window(), options);
    if (!path || !QFileInfo(*path).isFile() || !requireStore())
        return;
    if (core::sameFile(*path, m_store->path())) {
        showError(this, core::format(QStringLiteral("不能导入防伪码数据库文件本身，请选择序号文本文件。\n%1"), *path));
        return;
    }
    bool imported = false;
    runCodeCommand(QStringLiteral("导入文本序号失败。"),
                   [&] { imported = m_store->importFile(*path, m_codeList, progress(false)); });
    if (imported && m_store && m_store->lastImport().alreadyIssued > 0) {
        const codes::ImportReport& report = m_store->lastImport();
        QStringList examples;
        for (const AnsiString& code : report.examples)
            examples << core::toUnicode(code);
        ui::dialogs().message(
            window(),
            core::format(QStringLiteral("已导入 %1 行。其中 %2 个序号以前已经发放过，这次没有再登记为新发放"
                                        "（打印它们会重复）：\n%3%4"),
                         report.lines, report.alreadyIssued, examples.join(QStringLiteral("，")),
                         report.alreadyIssued > static_cast<std::int64_t>(examples.size()) ? QStringLiteral("……")
                                                                                           : QString()),
            QStringLiteral("提示"), ui::MessageIcon::Exclamation);
    }
}

} // namespace mirel::app
