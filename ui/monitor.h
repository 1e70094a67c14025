// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QPlainTextEdit>
#include <QString>

#include <atomic>
#include <memory>

class QAction;
class QDateTime;
class QMenu;

// The monitor box: every frame sent and received, as the window logs it, and
// what a technician keeps of it. Its text separates lines with CR LF; each
// entry appended ends its line, so the text grows by entry + CR LF. "CLR"
// leaves a single space, and the next entry continues that first line.
//
// Besides what it shows, it can stamp each entry's first line with the local
// time ("12:34:56.789 发送: ") and keep a session log: every entry appended to
// a file as it comes, stamped with the date and time in ISO 8601 (with the
// milliseconds and the offset from UTC), flushed and then synced to disk, so
// that a whole session survives the window, the cap, "CLR" and a crash of
// the tool or the machine. Both are off until turned on from
// the context menu, and both are remembered.
//
// The monitor is read-only: text can be selected and copied, never typed.
class Monitor : public QPlainTextEdit {
    Q_OBJECT

public:
    // The newest this many lines are kept; older lines leave from the top as
    // new ones come. A larger document costs memory (about 570 bytes a line of
    // frame dump), a slower append and a longer stall on "CLR", all growing
    // with the lines held; at this cap "CLR" takes about 10 ms and the lines
    // some 17 MiB. The session log keeps what leaves.
    static constexpr int MaxLines = 30000;

    explicit Monitor(QWidget* parent = nullptr);
    ~Monitor() override;

    // The text with every line break written as CR LF.
    QString text() const;

    bool timestamps() const { return timestamps_; }
    bool sessionLogEnabled() const { return logEnabled_; }
    // The session log stopped by itself (a file that could not be written) and
    // has not been turned on again since.
    bool sessionLogStopped() const { return logStopped_; }
    // Whether received bytes that make no valid frame are to be logged.
    bool showInvalid() const { return showInvalid_; }
    // The file chosen for the session log; empty while none was chosen.
    QString sessionLogFile() const { return logPath_; }

    // Writes the text, as text() gives it, to a UTF-8 file at path. False (and
    // a message) when the file cannot be written; an existing file is then left
    // as it was.
    bool saveTo(const QString& path);

public slots:
    // Logs an entry: the text becomes its text + entry + CR LF, the caret goes
    // to the end and the newest line into view. Any CR LF, lone CR or lone LF
    // in the entry ends a line.
    void append(const QString& entry);
    // The same, for an entry whose bytes were on the line at when: its stamp,
    // shown and in the session log, is that time, not the time it is logged.
    void append(const QString& entry, const QDateTime& when);
    // "CLR": the text becomes a single space.
    void clear();

    // Stamps the entries appended from now on with the local time, or stops.
    void setTimestamps(bool on);
    // Chooses the session log's file; an open log moves on to it.
    void setSessionLogFile(const QString& path);
    // Starts or stops the session log. Starting opens the chosen file to append
    // to it; without a file, or when the file cannot be written, the log stays
    // off and a message says why.
    void setSessionLogEnabled(bool on);
    // Logs received bytes that make no valid frame, each with why, or stops.
    void setShowInvalid(bool on);

signals:
    // What the window should show on its status line: a session log that stopped
    // or started, a file saved or not saved.
    void statusMessage(const QString& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildMenu();
    void SaveAsChosen();
    void ChooseSessionLogFile();
    void SessionLogToggled(bool on);
    bool OpenLog();
    void WriteLog(const QDateTime& when, const QString& entry);
    // byItself: not asked for, and so marked in the menu until it runs again.
    void StopLog(const QString& why, bool byItself = true);
    void MarkLogStopped(bool stopped);
    void SyncLogToDisk();
    void StoreSetting(const QString& key, const QVariant& value) const;

    bool timestamps_ = false;
    bool logEnabled_ = false;
    bool logStopped_ = false;
    bool showInvalid_ = false;
    QString logPath_;
    QFile log_;
    // Set while a sync of the log to disk waits for its turn: it covers all
    // that was written until it starts.
    std::shared_ptr<std::atomic_bool> syncPending_ = std::make_shared<std::atomic_bool>(false);

    QMenu* menu_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* timestampsAction_ = nullptr;
    QAction* logAction_ = nullptr;
    QAction* logFileAction_ = nullptr;
    QAction* showInvalidAction_ = nullptr;
};
