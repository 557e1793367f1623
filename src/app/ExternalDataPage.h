#pragma once
// The main window's page "wbsj": the external data source a label job may
// read instead of the code store, a database table or a CSV file, shown in a
// grid. The page owns the source.
//
// Controls (objectName = member name): DBGrid2, Button7 "选择数据库",
// ComboBox1 (the database's tables), Button8 "连接数据库", Button9 "CSV 文件…",
// SourceLabel (what is attached).

#include "app/ExternalSource.h"

#include <QWidget>

class QComboBox;
class QPushButton;
class QTableView;

namespace mirel::app {

class BlockingCommand;
class ElidedLabel;

class ExternalDataPage final : public QWidget {
    Q_OBJECT
public:
    ExternalDataPage(BlockingCommand& commands, QWidget* parent = nullptr);
    ~ExternalDataPage() override;

    ExternalSource& source() { return m_external; }
    const ExternalSource& source() const { return m_external; }
    // Closes the source (the window closes).
    void closeSource();

public slots:
    void Button7Click(); // "选择数据库"
    void Button8Click(); // "连接数据库"
    void Button9Click(); // "CSV 文件…"

private:
    // What the page has attached, in SourceLabel.
    void showSource();

    BlockingCommand& m_commands;
    ExternalSource m_external;

    QTableView* DBGrid2;
    QPushButton* Button7;
    QComboBox* ComboBox1;
    QPushButton* Button8;
    QPushButton* Button9;
    ElidedLabel* SourceLabel;
};

} // namespace mirel::app
