#pragma once
// The main window's page "ys": the code store, its codes in a grid, and the
// code commands (generate, delete all, export, import), which run through the
// window's blocking-command helper; the doors to the text tool and the backup
// window. The page opens and owns the store the window's jobs read.
//
// Controls (objectName = member name): Edit1 (seed), cxCalcEdit1 (quantity),
// Button1 "生成防伪序号", Button2 "删除列表序号", ProgressBar1, LabelStore,
// LabelRun, DBGrid1 (with GridNote over it while it cannot read the store),
// Button3 "备份到文本>>", Button4 "导入文本序号", Button5 "文本分割工具",
// Button6 "应用防伪序列".

#include "codes/CodeList.h"
#include "codes/CodeStore.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace mirel::app {

class BlockingCommand;
class CalcEdit;
class CodeGridModel;
class ElidedLabel;

class CodeStorePage final : public QWidget {
    Q_OBJECT
public:
    CodeStorePage(BlockingCommand& commands, QWidget* parent = nullptr);
    ~CodeStorePage() override;

    // The code store (nullptr before it was opened, or when it could not be).
    codes::CodeStore* store() const { return m_store.get(); }
    // The codes of the last generation or import of this run, which the export writes.
    const codes::CodeList& codeList() const { return m_codeList; }
    CodeGridModel* gridModel() const { return m_grid; }

    // Opens the store system.ini names (section [store]; dbno.csh in the home
    // folder without it); a failure is said in a message box.
    void openStore();
    // True when the store is open, opening it again first when it is not.
    bool requireStore();

    // The quantity field: its number, none when it holds none; its text.
    std::optional<double> quantity() const;
    QString quantityText() const;

public slots:
    void Button1Click(); // "生成防伪序号"
    void Button2Click(); // "删除列表序号"
    void Button3Click(); // "备份到文本>>": export
    void Button4Click(); // "导入文本序号": import

signals:
    void storeChanged(mirel::codes::CodeStore* store); // opened, or closed (nullptr)
    void textToolRequested();                          // "文本分割工具"
    void backupRequested();                            // "应用防伪序列"

private:
    codes::Progress progress(bool countDown);
    void setProgress(std::int64_t position, std::int64_t total);
    QString storePath() const;
    void runCodeCommand(const QString& what, const std::function<void()>& command);

    BlockingCommand& m_commands;
    std::unique_ptr<codes::CodeStore> m_store;
    codes::CodeList m_codeList;
    CodeGridModel* m_grid;

    QLineEdit* Edit1;
    CalcEdit* cxCalcEdit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QProgressBar* ProgressBar1;
    ElidedLabel* LabelStore; // which code store the page works on
    QLabel* LabelRun;        // the last generation: its codes and the seed's blocks
    QTableView* DBGrid1;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
};

} // namespace mirel::app
