// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audit/record.h"
#include "codec/bytes.h"
#include "detect/finder.h"
#include "link/link.h"
#include "master/master.h"
#include "protocol/commands.h"
#include "protocol/profile.h"
#include "protocol/replies.h"
#include "requests/queue.h"
#include "ui/batchrunner.h"
#include "ui/fieldbinder.h"
#include "ui/frmCompare.h"
#include "ui/monitor.h"
#include "ui/portsettings.h"
#include "ui/statusline.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QDateTime>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class cComm;
class frmTrend;
class PortList;
namespace trend {
struct Target;
}

namespace Ui {
class frmMain;
}

// The tool's working window. Its controls are at once the user interface and
// the fields that requests read and replies fill. From outside, a control is
// found by its objectName (findChild), as the form names it; the conversation
// is observed through the few read-only accessors and signals below.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The monitor keeps the newest this many lines; older lines are dropped
    // from the top as new ones arrive (see Monitor::MaxLines).
    static constexpr int MonitorMaxLines = Monitor::MaxLines;

    // Appends text to the monitor and ends its line: the monitor's text becomes
    // its current text + text + CR LF. Then the caret goes to the end, so the
    // newest line is in view.
    void AddMonitorText(const QString& text);
    // The same, stamped (when stamps or the session log are on) with when,
    // the time its bytes were on the line.
    void AddMonitorText(const QString& text, const QDateTime& when);

    // The monitor's text with every line break written as CR LF (the form in
    // which appends and clearing define it).
    QString MonitorText() const;

    // The port object, to observe: whether it is open, what it holds, and its
    // OnComm at the end of every burst.
    const cComm& Comm() const { return Line->Comm(); }
    // Code of the reply awaited; 0 when none changes a field.
    int AwaitedReply() const { return CurCmd; }
    // The last bytes taken from the port at the end of a settle.
    const ByteArray& LastReply() const { return RecvBuff; }
    // True while received bytes wait to be taken: a burst still arriving or
    // settling, or bytes the port holds.
    bool ReplyPending() const { return Line->ReplyPending(); }
    // True while a request is on the line or waiting for its turn.
    bool Busy() const { return Line->Queue().Busy(); }
    // The requests, the one on the line and those waiting; to observe.
    const requests::Queue& Requests() const { return Line->Queue(); }
    // What the status line says now, as plain text.
    QString StatusText() const;
    // Fills the fields from a profile file without sending anything, as
    // "载入参数…" does once a file is chosen; false (and why on the status
    // line) for a file with a problem, which changes nothing.
    bool LoadProfileFile(const QString& path);
    // Saves what the fields show as a profile, as "保存参数…" does once a name
    // is chosen; a name without a suffix gets ".ini". False (and why on the
    // status line) when it cannot be written.
    bool SaveProfileFile(const QString& path);
    // Writes the profile loaded last through the request queue, reads each
    // value back and says on the status line what differs and whether a
    // restart is needed: "写入全部参数".
    void WriteLoadedProfile();

    // The window's rhythm is its link's (links::Link, framing by silence).
    static int ReplySettleMs() { return links::Link::ReplySettleMs(); }
    static constexpr int MinResponseTimeoutMs = links::Link::kMinResponseTimeoutMs;
    static constexpr int MaxResponseTimeoutMs = links::Link::kMaxResponseTimeoutMs;
    static constexpr int SettleIntervalMs = links::Link::kSettleIntervalMs;

signals:
    // A received burst has settled and been dealt with: decoded, logged, or
    // ignored for failing its check.
    void replyProcessed();
    // The request on the line is over: answered, refused by the module, answered
    // wrongly, or given up after its response timeout. status is the status line.
    void requestFinished(const QString& status);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows the "no port" warning once the window is on screen, not while it is
    // being built, so that no nested event loop runs inside its constructor.
    void showEvent(QShowEvent* event) override;

private:
    // Enables the port controls by the port's state and, once a model is chosen,
    // exactly the model's parameters: every enabling rule of the window is here.
    void SetButtonState();

    std::unique_ptr<Ui::frmMain> ui;

    bool AllowMonitor = false; // whether sent and received frames are logged; set at load
    int CurCmd = 0;            // code of the reply awaited; 0 when none changes a field
    ByteArray RecvBuff;        // the last burst taken from the port
    // A reply whose confirmation box opens first: logged once the box is closed.
    std::vector<std::pair<ByteArray, QDateTime>> ReplyAfterBox;
    bool NoPortWarningDue = false; // the load found no port; warn once shown

    QPointer<QWidget> Finder;  // the module finder's dialog while it is shown
    QPointer<frmTrend> Trend;  // the temperature trend while it is open
    QPointer<QDialog> Trim;    // the offset trim while it is open
    QPointer<QDialog> Compare; // the comparison with a profile while it is open
    QAction* CompareAction = nullptr;
    // In the station field, after a bus scan found several modules: its menu
    // lists their stations, one click away.
    QAction* FoundStations = nullptr;
    // The stations a bus sweep found there, and the port they are on: every
    // one of them takes a write to station 0.
    std::vector<std::pair<int, master::LineSetting>> BusStations;
    QString BusPort;
    // A new station written where a module may already answer: the read of an
    // ID there, and the write that waits for what it finds.
    std::uint64_t StationProbe = 0;
    std::optional<requests::Request> ProbedWrite;
    // The audit trail of 设置: the read of the field's value before the write
    // that waits for it, and each write sent with its record to finish.
    struct AuditedWrite {
        requests::Request write;
        const protocol::Parameter* parameter = nullptr;
    };
    std::map<std::uint64_t, AuditedWrite> AuditWaiting; // by the id of its read
    std::map<std::uint64_t, audit::Record> AuditSent;
    int ModelHandledAt = -2; // the model whose handler ran during this choice

    std::unique_ptr<FieldBinder> Binder;
    // The port list's entries: the COM ports, the network ports kept, and the
    // entry that adds one. The list's child.
    PortList* Ports = nullptr;
    std::unique_ptr<PortSettings> Port;
    std::unique_ptr<StatusLine> Status;
    // The profile loaded last, which "写入全部参数" writes; none until one is.
    std::optional<protocol::profile::Profile> LoadedProfile;
    QAction* WriteProfileAction = nullptr;
    // F5 and 写入全部参数.
    std::unique_ptr<BatchRunner> Batches;

    // The open line: the port object, its rhythm, the one request queue and its
    // traffic. A child, so that its timers are found among the window's; last,
    // so that it goes, and says its last, while every field is still there.
    std::unique_ptr<links::Link> Line;

    void Form_Load();
    void Form_Unload();
    void ListPorts();
    void ComboPort_DropDown();
    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    void MODEL_X_Click();
    void bt_Click();
    void Command23_Click();
    void Command24_Click();
    void Command56_Click();
    // Composes a button's request and queues it; nothing is queued when refused.
    void CommandButton_Click(const protocol::Command& command);
    // A button's request as its fields compose it, in the context its reply is
    // decoded in; nothing, and a box that says why, when refused.
    std::optional<requests::Request> ComposeButton(const protocol::Command& command);
    // A composed frame of a row, in the context its reply is decoded in.
    requests::Request Asked(const protocol::Command& command, ByteArray frame) const;
    void oComm_PortLost();
    // What went over the line, for the monitor and the session log.
    void LineTraffic(const links::Traffic& entry);
    void LineSetting_Changed();
    void ReadEveryParameter();
    // The module finder, non-modal; one at a time.
    void OpenFinder();
    // The temperature trend, non-modal; one at a time. It reads through this
    // window's link what TrendTarget names.
    void OpenTrend();
    void OpenTrim();
    // The profile loaded, or the window's fields, beside the module.
    void OpenCompare();
    frmCompare::Source CompareSource() const;
    // What the trend reads: the module at the typed station and chosen model,
    // at the resolution ticked, on the open port's line setting (the lists'
    // while closed); problem says why no request can be composed for them now.
    trend::Target TrendTarget() const;
    // Whether the monitor logs what the request now awaited sends and receives:
    // the trend's frames only when the trend asks for them.
    bool LogsRequest(const requests::Request* request) const;
    // The stations of a bus the finder found, offered in the station field, and
    // those where several modules collide, named; fewer than two take the offer away.
    void OfferStations(const std::vector<detect::Module>& modules,
                       const std::vector<detect::Collision>& collisions);
    // What the fields show, as a profile file for qtm830ctl apply; and a profile
    // file into the fields, sending nothing.
    void SaveProfile();
    void LoadProfile();

    void InitRequests();
    // A request going out: a read blanks its fields and its reply is awaited.
    void Request_Started(const requests::Request& request);
    // A request over: its fields filled, the status line says how it went.
    void Request_Finished(const requests::Request& request, const requests::Outcome& outcome);
    void LogReceived(const ByteArray& frame, const QDateTime& at);
    void Request_Late(const requests::Request& request, const requests::Outcome& outcome);
    void LogInvalid(const ByteArray& bytes, requests::Invalid why, const QDateTime& at);
    // The status line's offer to reopen the port at line.
    void Reopen(const master::LineSetting& line);
    QString FailureText(const requests::Outcome& outcome) const;
    // The stations known to share the open port's line (port and setting),
    // when a sweep found several there; empty otherwise.
    std::vector<int> KnownBus() const;
    // Whether a write of what to station 0 may go: on a line known to carry
    // several modules, the technician is asked first.
    bool ConfirmAnyStationWrite(const QString& what);
    // After a write to station 0 whose replies collided: every module of the
    // line may hold the value now, and which stations are known to be there.
    QString AnyStationWrittenText() const;
    // Asked before a new station is written: whether a module already answers
    // there (a read of its ID). False: write now.
    bool ProbeNewStation(requests::Request& write);
    void StationProbe_Finished(const requests::Request& request, const requests::Outcome& outcome);
    // A write of a field goes once its value before was read (owners::Audit),
    // with a record of it kept for the audit log; any other request at once.
    void SubmitWrite(requests::Request request);
    void AuditRead_Finished(const requests::Request& request, const requests::Outcome& outcome);
    void SendWrite(requests::Request request, const protocol::Parameter* parameter,
                   std::optional<QString> before);
    // The record of a write of a field, once it is over; what the status line
    // adds when the log did not take it.
    QString AuditWrite_Finished(const requests::Request& request, const requests::Outcome& outcome);
    // Esc (why: 已取消) or the port gone (empty): the writes not over are recorded.
    void AuditForget(const QString& why);
    // Whether a write may go as far as the audit log goes: when the log cannot
    // take its record, the technician is asked; false: nothing is sent.
    bool AuditAllows(const QString& what);
    // Records of the window's writes filled in with the module's identity and
    // appended to the log; the status line says when they could not be.
    QString AppendAudit(std::vector<audit::Record> records);
    QString AuditOperator() const;
    // 操作员…: the name kept in the settings; empty: the OS user again.
    void AskOperator();
    // A question with 是 and 否; true only for 是.
    bool Ask(const QString& text);
    // Esc: the waiting requests are dropped, the one on the line is still awaited.
    void ClearQueue();
    void DropRequests();
    // "ID 读取 (站 1)": the button by its frame and caption, and the station asked.
    QString RequestName(const protocol::Command& command, const ByteArray& frame) const;
    QString FrameTitle(const protocol::Command& command) const;
    // "偏移值 CH2", "ID": a read as the summary of a read of everything names it.
    QString ShortName(const protocol::Command& command) const;
    void SetStatus(const QString& text, Offer offer = Offer::None) { Status->Set(text, offer); }
    std::array<int, 3> LineEntries() const;
    QString OpenFailureText(serial::PortStatus failure) const;

    int Model() const;
    protocol::Inputs Inputs() const { return Binder->Inputs(Model()); }
    void ShowMessage(const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                     const QString& title = {});
};
