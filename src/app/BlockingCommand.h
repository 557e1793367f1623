#pragma once
// The main window's commands that block: a code command runs on the window's
// thread (the store's database connection belongs to it, and the grid reads
// the same store) and lets the event loop repaint its progress, so while it
// runs the operator's input is kept from every window; a label job runs its
// own modal windows. Either way a request to close the window waits for the
// command, and a store that another program holds is waited for with a small
// window whose button "取消" gives up.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace mirel::app {

// Keeps the operator's input away from every window while a code command runs:
// the command lets the event loop repaint the progress bar, and a click that
// started another command in the middle would run on a store in mid-change.
class InputBlocker final : public QObject {
public:
    // The window whose controls stay usable (the wait for a store that
    // another program holds, with its cancel button); none by default.
    void allow(QWidget* window) { m_allowed = window; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_allowed;
};

class BlockingCommand {
public:
    // `window` closes once the command has ended when a close came meanwhile.
    explicit BlockingCommand(QWidget& window);
    ~BlockingCommand();
    BlockingCommand(const BlockingCommand&) = delete;
    BlockingCommand& operator=(const BlockingCommand&) = delete;

    bool busy() const { return m_busy; }
    // A close of the window: true when a command runs, the close then
    // waiting for its end.
    bool deferClose();

    // What the window does as a code command starts and ends (the grid stops
    // following the store, the progress bar goes back).
    void onCodeCommand(std::function<void()> started, std::function<void()> ended);

    // Runs a code command with the input of every window kept out and a busy
    // cursor; `storePath` names the store in the wait for another program.
    // Its failure is shown once the busy state has ended: what the operator
    // can do first (`what`, or the store in use, the disk full), the
    // failure's own words after it.
    void runCodeCommand(const QString& what, const QString& storePath, const std::function<void()>& command);

    // For the store's busy wait: called while it waits, with what it waits
    // for; false once the operator gave up, or when no code command runs.
    bool keepWaiting(std::int64_t waitedMs, const QString& waitingFor);

    // While a label job runs: its progress window and its modal preview or
    // designer let events run, and a request to end the program (or a command
    // of another window) must not pull the store or the external table away
    // from the engine. A close waits for the job; input stays with the job's
    // own windows, which are modal.
    class Job {
    public:
        explicit Job(BlockingCommand& command);
        ~Job();
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

    private:
        BlockingCommand& m_command;
    };

private:
    class StoreWait;
    class Busy;
    void end();

    QWidget& m_window;
    std::unique_ptr<InputBlocker> m_blocker;
    std::function<void()> m_started;
    std::function<void()> m_ended;
    bool m_busy = false;
    bool m_closePending = false;
    StoreWait* m_storeWait = nullptr; // while a code command runs
};

} // namespace mirel::app
