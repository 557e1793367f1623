#include "app/BlockingCommand.h"

#include "app/PageWidgets.h"
#include "codes/CodeStoreError.h"
#include "core/Format.h"
#include "core/ui/Dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <exception>

namespace mirel::app {

namespace {

// How long a command waits silently for a store that another program holds
// before it says so.
constexpr qint64 kQuietWaitMs = 300;

} // namespace

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (m_allowed) {
        if (const auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == m_allowed)
            return false;
        if (const auto* window = qobject_cast<QWindow*>(watched); window && window == m_allowed->windowHandle())
            return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin: return true;
    default: return false;
    }
}

// The wait for a store that another program holds, while a code command
// runs: a small window says so and its button "取消" gives up. It is the one
// window that takes input while the command blocks the others.
class BlockingCommand::StoreWait {
public:
    StoreWait(QWidget& window, InputBlocker& blocker, QString storePath)
        : m_window(window), m_blocker(blocker), m_storePath(std::move(storePath)) {}
    ~StoreWait() { m_blocker.allow(nullptr); }
    StoreWait(const StoreWait&) = delete;
    StoreWait& operator=(const StoreWait&) = delete;

    // Called by the store while it waits, with what it waits for (the lock
    // and the station that holds it, on a server); false once the operator
    // gave up.
    bool keepWaiting(std::int64_t waitedMs, const QString& waitingFor) {
        if (waitedMs < kQuietWaitMs)
            return true;
        const QString text =
            core::format(QStringLiteral("防伪码数据库正被其他程序使用，正在等待它结束……\n%1"), m_storePath) +
            (waitingFor.isEmpty() ? QString() : QStringLiteral("\n") + waitingFor);
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>(text, QStringLiteral("取消"), 0, 0, &m_window);
            m_dialog->setObjectName(QStringLiteral("StoreWait"));
            m_dialog->setWindowTitle(QStringLiteral("提示"));
            m_dialog->setWindowModality(Qt::ApplicationModal);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->setMinimumDuration(0);
            m_blocker.allow(m_dialog.get());
            m_dialog->show();
        } else if (m_dialog->labelText() != text) {
            m_dialog->setLabelText(text);
        }
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

private:
    QWidget& m_window;
    InputBlocker& m_blocker;
    QString m_storePath;
    std::unique_ptr<QProgressDialog> m_dialog;
};

// While a code command runs: input blocked, busy cursor, the window's own
// things stopped (the grid not following the store).
class BlockingCommand::Busy {
public:
    Busy(BlockingCommand& command, const QString& storePath)
        : m_command(command), m_wait(command.m_window, *command.m_blocker, storePath) {
        m_command.m_busy = true;
        m_command.m_storeWait = &m_wait;
        if (m_command.m_started)
            m_command.m_started();
        qApp->installEventFilter(m_command.m_blocker.get());
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy() {
        QGuiApplication::restoreOverrideCursor();
        qApp->removeEventFilter(m_command.m_blocker.get());
        m_command.m_storeWait = nullptr;
        if (m_command.m_ended)
            m_command.m_ended();
        m_command.end();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    BlockingCommand& m_command;
    StoreWait m_wait;
};

BlockingCommand::BlockingCommand(QWidget& window) : m_window(window), m_blocker(std::make_unique<InputBlocker>()) {}

BlockingCommand::~BlockingCommand() = default;

bool BlockingCommand::deferClose() {
    if (!m_busy)
        return false;
    m_closePending = true;
    return true;
}

void BlockingCommand::onCodeCommand(std::function<void()> started, std::function<void()> ended) {
    m_started = std::move(started);
    m_ended = std::move(ended);
}

void BlockingCommand::end() {
    m_busy = false;
    if (m_closePending) {
        m_closePending = false;
        QTimer::singleShot(0, &m_window, &QWidget::close);
    }
}

bool BlockingCommand::keepWaiting(std::int64_t waitedMs, const QString& waitingFor) {
    return m_storeWait && m_storeWait->keepWaiting(waitedMs, waitingFor);
}

void BlockingCommand::runCodeCommand(const QString& what, const QString& storePath,
                                     const std::function<void()>& command) {
    QString error;
    {
        Busy busy(*this, storePath);
        try {
            command();
        } catch (const codes::CodeStoreError& e) {
            // What the operator can do first, the store's own words after it;
            // a store in use or a full disk is said as such, whatever the command.
            const QString detail = QString::fromUtf8(e.what());
            switch (e.kind()) {
            case codes::CodeStoreError::Kind::InUse:
                error = ui::failureText(QStringLiteral("防伪码数据库正被其他程序使用，命令没有执行，数据没有改变。"),
                                        detail);
                break;
            case codes::CodeStoreError::Kind::NoRoom:
                error = ui::failureText(QStringLiteral("磁盘空间不足，命令没有执行，数据没有改变。"), detail);
                break;
            case codes::CodeStoreError::Kind::Other: error = ui::failureText(what, detail); break;
            }
        } catch (const std::exception& e) {
            error = ui::failureText(what, QString::fromUtf8(e.what()));
        }
    }
    // Only now, with the input of every window back, may a message box ask
    // for a click or a key.
    if (!error.isEmpty())
        showError(&m_window, error);
}

BlockingCommand::Job::Job(BlockingCommand& command) : m_command(command) { m_command.m_busy = true; }

BlockingCommand::Job::~Job() { m_command.end(); }

} // namespace mirel::app
