// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/monitor.h"

#include "protocol/settings.h"
#include "trend/reading.h"
#include "ui/fonts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextCursor>
#include <QThreadPool>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Kept per user beside the window's own settings, in a group of their own.
const QString SettingsGroup = QStringLiteral("Monitor");
const QString TimestampsKey = QStringLiteral("Timestamps");
const QString SessionLogKey = QStringLiteral("SessionLog");
const QString SessionLogFileKey = QStringLiteral("SessionLogFile");
const QString ShowInvalidKey = QStringLiteral("ShowInvalid");

// The monitor's text separates lines with CR LF; its document keeps one block
// per line instead. Any CR LF, lone LF or lone CR in an entry ends a line.
QString ToDocumentLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Local time of day to the millisecond, before an entry's first line.
QString ShownStamp(const QDateTime& when) {
    return when.toString(QStringLiteral("HH:mm:ss.zzz "));
}

QString DefaultFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Days of traffic at the window's rhythm stay far below this; a log that grows
// past it is no longer one a person reads, and would fill the disk.
constexpr qint64 MaxLogBytes = qint64(1) << 30;
constexpr qint64 BytesPerMB = qint64(1) << 20;

// Opens the session log for appending, or says why not. Only a regular file
// is a log: a FIFO or a device would block the window when opened, or on a
// write once nobody reads it, and a pipe whose reader left raises SIGPIPE. So
// the file is opened without waiting and looked at before anything is written.
QString OpenLogFile(QFile& file, const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // A FIFO that nobody reads refuses a writer that will not wait.
    if (fd < 0)
        return errno == ENXIO ? Monitor::tr("不是普通文件")
                              : QString::fromLocal8Bit(strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Monitor::tr("不是普通文件");
    }
    if (status.st_size >= MaxLogBytes) {
        ::close(fd);
        return Monitor::tr("已达 %1 MB 上限").arg(MaxLogBytes / BytesPerMB);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return Monitor::tr("不是普通文件");
    if (info.size() >= MaxLogBytes)
        return Monitor::tr("已达 %1 MB 上限").arg(MaxLogBytes / BytesPerMB);
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) ? QString() : file.errorString();
#endif
}

} // namespace

Monitor::Monitor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("txtMonitor"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Lines beyond the cap leave from the top; the block after the last line
    // end (where the next entry goes) is not a line of its own.
    setMaximumBlockCount(MaxLines + 1);

    QSettings settings = UserSettings();
    settings.beginGroup(SettingsGroup);
    timestamps_ = settings.value(TimestampsKey, false).toBool();
    logPath_ = settings.value(SessionLogFileKey).toString();
    logEnabled_ = settings.value(SessionLogKey, false).toBool() && !logPath_.isEmpty();
    showInvalid_ = settings.value(ShowInvalidKey, false).toBool();

    BuildMenu();

    // A log kept from an earlier run opens as soon as the window runs, so that a
    // file that cannot be written any more is told at once, not at the first
    // frame; the window has connected to statusMessage by then.
    if (logEnabled_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (logEnabled_ && !log_.isOpen())
                    OpenLog();
            },
            Qt::QueuedConnection);
    }
}

Monitor::~Monitor() = default;

QString Monitor::text() const {
    return toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void Monitor::append(const QString& entry) {
    append(entry, QDateTime());
}

void Monitor::append(const QString& entry, const QDateTime& when) {
    const bool stamped = timestamps_;
    const bool logged = logEnabled_;
    const QDateTime now = !(stamped || logged) ? QDateTime()
                          : when.isValid()     ? when
                                               : QDateTime::currentDateTime();

    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToDocumentLines(stamped ? ShownStamp(now) + entry : entry) +
                      QLatin1Char('\n'));
    setTextCursor(cursor);
    ensureCursorVisible();

    if (logged)
        WriteLog(now, entry);
}

void Monitor::clear() {
    setPlainText(QStringLiteral(" "));
}

bool Monitor::saveTo(const QString& path) {
    QSaveFile file(path);
    const QByteArray bytes = text().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        emit statusMessage(tr("无法保存 %1: %2").arg(Shown(path), file.errorString()));
        return false;
    }
    emit statusMessage(tr("监视内容已保存到 %1").arg(Shown(path)));
    return true;
}

void Monitor::setTimestamps(bool on) {
    timestamps_ = on;
    timestampsAction_->setChecked(on);
    StoreSetting(TimestampsKey, on);
}

void Monitor::setSessionLogFile(const QString& path) {
    logPath_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    logFileAction_->setToolTip(Shown(logPath_));
    StoreSetting(SessionLogFileKey, logPath_);
    if (logEnabled_ && OpenLog())
        emit statusMessage(tr("会话日志: %1").arg(Shown(logPath_)));
}

void Monitor::setSessionLogEnabled(bool on) {
    if (on == logEnabled_ && (!on || log_.isOpen()))
        return;
    if (!on) {
        StopLog(tr("会话日志已停止"), false);
        return;
    }
    logEnabled_ = true;
    if (!OpenLog())
        return;
    MarkLogStopped(false);
    logAction_->setChecked(true);
    StoreSetting(SessionLogKey, true);
    emit statusMessage(tr("会话日志: %1").arg(Shown(logPath_)));
}

bool Monitor::OpenLog() {
    log_.close();
    if (logPath_.isEmpty()) {
        StopLog(tr("会话日志: 请先选择文件"));
        return false;
    }
    if (const QString why = OpenLogFile(log_, logPath_); !why.isEmpty()) {
        StopLog(tr("会话日志无法写入 %1: %2, 已停止记录").arg(Shown(logPath_), why));
        return false;
    }
    return true;
}

void Monitor::WriteLog(const QDateTime& when, const QString& entry) {
    if (!log_.isOpen() && !OpenLog())
        return;
    QString lines =
        ToDocumentLines(trend::IsoTime(when.toMSecsSinceEpoch()) + QLatin1Char(' ') + entry);
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    lines += QStringLiteral("\r\n");
    const QByteArray bytes = lines.toUtf8();
    if (log_.size() + bytes.size() > MaxLogBytes) {
        StopLog(tr("会话日志无法写入 %1: %2, 已停止记录")
                    .arg(Shown(logPath_), tr("已达 %1 MB 上限").arg(MaxLogBytes / BytesPerMB)));
        return;
    }
    // Flushed at once: what was logged is in the file even if the tool stops.
    if (log_.write(bytes) != bytes.size() || !log_.flush()) {
        StopLog(tr("会话日志无法写入 %1: %2, 已停止记录").arg(Shown(logPath_), log_.errorString()));
        return;
    }
    SyncLogToDisk();
}

// A sync to disk takes milliseconds, tens of them on a busy disk: more than
// the window may stall for. It runs on a pool thread, on a descriptor of its
// own, so that the log can close meanwhile; syncs asked for while one waits
// are that one.
void Monitor::SyncLogToDisk() {
#ifdef Q_OS_UNIX
    if (syncPending_->exchange(true))
        return;
    const int fd = ::dup(log_.handle());
    if (fd < 0) {
        syncPending_->store(false);
        return;
    }
    QThreadPool::globalInstance()->start([fd, pending = syncPending_] {
        pending->store(false);
        ::fdatasync(fd);
        ::close(fd);
    });
#endif
}

void Monitor::StopLog(const QString& why, bool byItself) {
    log_.close();
    logEnabled_ = false;
    logAction_->setChecked(false);
    StoreSetting(SessionLogKey, false);
    if (byItself)
        MarkLogStopped(true);
    emit statusMessage(why);
}

// A log that stopped by itself is marked in the menu until it runs again: the
// status line's message about it may be long gone.
void Monitor::MarkLogStopped(bool stopped) {
    logStopped_ = stopped;
    logAction_->setText(stopped ? tr("会话日志 (已停止)") : tr("会话日志"));
}

void Monitor::setShowInvalid(bool on) {
    showInvalid_ = on;
    showInvalidAction_->setChecked(on);
    StoreSetting(ShowInvalidKey, on);
}

void Monitor::StoreSetting(const QString& key, const QVariant& value) const {
    QSettings settings = UserSettings();
    settings.beginGroup(SettingsGroup);
    settings.setValue(key, value);
}

void Monitor::BuildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("monitorMenu"));
    menu_->setToolTipsVisible(true);
    // A menu is a window of its own and does not take its parent's face.
    ApplyUiFontFamily(menu_);

    auto add = [this](const char* name, const QString& text, auto slot) {
        QAction* action = menu_->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // The monitor's own key handling copies and selects; the menu only shows the keys.
    copy_ = add("actionMonitorCopy", tr("复制"), [this] { copy(); });
    copy_->setShortcut(QKeySequence::Copy);
    copy_->setShortcutContext(Qt::WidgetShortcut);
    copy_->setEnabled(false);
    connect(this, &QPlainTextEdit::copyAvailable, copy_, &QAction::setEnabled);
    QAction* all = add("actionMonitorSelectAll", tr("全选"), [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetShortcut);
    menu_->addSeparator();
    add("actionMonitorSaveAs", tr("另存为…"), [this] { SaveAsChosen(); });
    add("actionMonitorClear", tr("清除"), [this] { clear(); });
    menu_->addSeparator();
    timestampsAction_ =
        add("actionMonitorTimestamps", tr("时间戳"), [this](bool on) { setTimestamps(on); });
    timestampsAction_->setCheckable(true);
    timestampsAction_->setChecked(timestamps_);
    logAction_ =
        add("actionMonitorSessionLog", tr("会话日志"), [this](bool on) { SessionLogToggled(on); });
    logAction_->setCheckable(true);
    logAction_->setChecked(logEnabled_);
    logFileAction_ =
        add("actionMonitorSessionLogFile", tr("会话日志文件…"), [this] { ChooseSessionLogFile(); });
    logFileAction_->setToolTip(Shown(logPath_));
    menu_->addSeparator();
    showInvalidAction_ = add("actionMonitorShowInvalid", tr("显示无效数据"),
                             [this](bool on) { setShowInvalid(on); });
    showInvalidAction_->setCheckable(true);
    showInvalidAction_->setChecked(showInvalid_);
}

void Monitor::contextMenuEvent(QContextMenuEvent* event) {
    menu_->exec(event->globalPos());
}

void Monitor::SaveAsChosen() {
    const QString name =
        QStringLiteral("qtm830-monitor-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path =
        QFileDialog::getSaveFileName(this, tr("另存为"), QDir(DefaultFolder()).filePath(name),
                                     tr("文本文件 (*.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        saveTo(path);
}

void Monitor::SessionLogToggled(bool on) {
    if (on && logPath_.isEmpty())
        ChooseSessionLogFile();
    else
        setSessionLogEnabled(on);
    // A cancelled choice or a file that cannot be written leaves the log off.
    logAction_->setChecked(logEnabled_);
}

void Monitor::ChooseSessionLogFile() {
    const QString start = logPath_.isEmpty()
                              ? QDir(DefaultFolder()).filePath(QStringLiteral("qtm830-session.log"))
                              : logPath_;
    // The log is appended to, never replaced: an existing file is no question.
    const QString path = QFileDialog::getSaveFileName(this, tr("会话日志文件"), start,
                                                      tr("日志文件 (*.log *.txt);;所有文件 (*)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // Choosing the file is asking for the log.
    setSessionLogFile(path);
    setSessionLogEnabled(true);
}
