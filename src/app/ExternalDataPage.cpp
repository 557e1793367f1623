/*
 * Builds the page that attaches one external data source, a database table or a CSV file, and
 * shows its rows in DBGrid2 through the source's model. Button7 closes whatever is attached, asks
 * for connection settings and refills the table box. Button8 opens the table named in the box, and
 * Button9 opens a CSV file. Each handler returns at once while the shared BlockingCommand is busy,
 * so a running command never has its source changed under it. After any change to the source,
 * showSource rewrites SourceLabel.
 */
#include "app/ExternalDataPage.h"

#include "app/BlockingCommand.h"
#include "app/ConnectionDialog.h"
#include "app/Controls.h"
#include "app/ExternalGridModel.h"
#include "app/PageWidgets.h"
#include "core/Format.h"
#include "core/Text.h"
#include "core/ui/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace mirel::app {

ExternalDataPage::ExternalDataPage(BlockingCommand& commands, QWidget* parent) : QWidget(parent), m_commands(commands) {
    QWidget* page = this;
    page->setObjectName(QStringLiteral("wbsj"));
    DBGrid2 = grid(page, "DBGrid2");
    // The grid is bound to the source's model once, before anything is open; later opens and
    // closes reach the grid through that same model.
    DBGrid2->setModel(m_external.model());
    DBGrid2->setGeometry(0, 0, 387, 195);
    Button7 = button(page, "Button7", QStringLiteral("选择数据库"));
    ComboBox1 = new QComboBox(page);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // NoInsert keeps a typed table name out of the list; it lives only in the edit text that
    // Button8 reads.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setToolTip(QStringLiteral("数据库中的表，也可以输入表名"));
    ComboBox1->lineEdit()->setPlaceholderText(QStringLiteral("表名"));
    Button8 = button(page, "Button8", QStringLiteral("连接数据库"));
    Button9 = button(page, "Button9", QStringLiteral("CSV 文件…"));
    Button9->setToolTip(QStringLiteral("打开 CSV 文件作为外部数据（电子表格可另存为 CSV）"));
    SourceLabel = new ElidedLabel(page);
    SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
    SourceLabel->setStyleSheet(QStringLiteral("color: #7a8694;"));
    Button7->setGeometry(6, 201, 96, 26);
    ComboBox1->setGeometry(108, 202, 171, 24);
    Button8->setGeometry(285, 201, 96, 26);
    Button9->setGeometry(6, 233, 96, 26);
    SourceLabel->setGeometry(108, 233, 273, 26);
    // On a new page the source is normally closed, so the label starts as "未接入外部数据".
    showSource();
    connect(Button7, &QPushButton::clicked, this, &ExternalDataPage::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &ExternalDataPage::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &ExternalDataPage::Button9Click);
}

ExternalDataPage::~ExternalDataPage() {
    // The grid reads the external table; let it go first.
    DBGrid2->setModel(nullptr);
}

void ExternalDataPage::closeSource() {
    m_external.close();
    showSource();
}

void ExternalDataPage::Button7Click() {
    if (m_commands.busy())
        return;
    // The old source is closed before the dialog, so it stays closed even when the dialog is
    // cancelled.
    m_external.close();
    showSource();
    // A CSV file is no database: the dialog starts from a database again.
    ConnectionSettings settings = m_external.settings();
    if (m_external.isCsv())
        settings = ConnectionSettings();
    ConnectionDialog dialog(settings, window());
    const bool accepted = ui::dialogs().exec(dialog) == QDialog::Accepted;
    if (accepted)
        settings = dialog.settings();
    // Settings are stored even on cancel: they are the previous ones, or empty defaults when a CSV
    // file was attached.
    m_external.setSettings(settings);
    // Kept so the box can be cleared and refilled, then given back the same edit text below.
    const QString text = ComboBox1->currentText();
    QStringList tables;
    if (accepted) {
        // The box offers the database's tables; one can still be typed.
        QString error;
        tables = m_external.tables(&error);
        if (!error.isEmpty())
            showError(this, ui::failureText(QStringLiteral("无法连接数据库，读不到其中的表。"), error));
    } else {
        // On cancel no database is asked, so the box keeps the items it already had.
        for (int i = 0; i < ComboBox1->count(); ++i)
            tables << ComboBox1->itemText(i);
    }
    // Each non-empty line of the command text is added once. For example, a command text of "A\nB"
    // with tables ["A"] gives ["A", "B"].
    const std::string commandText = m_external.commandText().toStdString();
    for (std::string_view line : core::splitLines(commandText)) {
        const QString name = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        if (!name.isEmpty() && !tables.contains(name))
            tables << name;
    }
    ComboBox1->clear();
    ComboBox1->addItems(tables);
    ComboBox1->setEditText(text);
}

void ExternalDataPage::Button8Click() {
    if (m_commands.busy())
        return;
    const QString table = ComboBox1->currentText();
    // An empty name is refused before the CSV check, so that message wins when both apply.
    if (table.isEmpty()) {
        ui::dialogs().message(window(), QStringLiteral("请选择数据库表!"), kHintCaption);
        return;
    }
    if (m_external.isCsv()) {
        // The table box names tables of a database, which a CSV file is not.
        ui::dialogs().message(window(), QStringLiteral("请先点“选择数据库”选择数据库，CSV 文件不用连接。"),
                              kHintCaption);
        return;
    }
    QString error;
    // The label is refreshed even after a failure, so it shows whatever state open left behind.
    if (!m_external.open(table, &error))
        showError(this, ui::failureText(QStringLiteral("无法打开数据库表“%1”。").arg(table), error));
    showSource();
}

void ExternalDataPage::Button9Click() {
    if (m_commands.busy())
        return;
    ui::FileDialogOptions options;
    options.title = QStringLiteral("选择 CSV 文件");
    options.filter = QStringLiteral("CSV 文件(*.csv;*.txt)|*.csv;*.txt|所有文件(*.*)|*");
    // The file dialog starts in the current CSV file's folder only when a CSV file is attached.
    if (m_external.isCsv())
        options.initialFolder = QFileInfo(m_external.settings().database).absolutePath();
    const std::optional<QString> path = ui::dialogs().openFile(window(), options);
    // A cancelled file dialog leaves the attached source as it was.
    if (!path)
        return;
    QString error;
    if (!m_external.openCsv(*path, &error))
        showError(this, ui::failureText(QStringLiteral("无法使用这个 CSV 文件，没有接入任何数据。"), error));
    showSource();
}

// SourceLabel shows one of three states: nothing attached, a CSV file with its path and row count,
// or a database table with its command text.
void ExternalDataPage::showSource() {
    if (!m_external.isOpen()) {
        SourceLabel->setFullText(QStringLiteral("未接入外部数据"));
        return;
    }
    if (m_external.isCsv()) {
        const QString file = m_external.settings().database;
        // The row count comes from the grid model, so it is the count taken when the file was
        // opened, clamped there.
        SourceLabel->setFullText(core::format(QStringLiteral("CSV：%1（%2 行）"), QDir::toNativeSeparators(file),
                                              m_external.model()->rowCount()));
        return;
    }
    SourceLabel->setFullText(QStringLiteral("表：") + m_external.commandText());
}

} // namespace mirel::app
