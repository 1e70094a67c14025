#pragma once

#include "codec/bytes.h"
#include "protocol/commands.h"

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class cComm;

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
    // from the top as new ones arrive, so memory stays bounded and an append
    // costs the same however long the session runs. At the cap the monitor
    // holds about 600 bytes per line of frame dump (some 56 MiB at the cap).
    static constexpr int MonitorMaxLines = 100000;

    // Appends text to the monitor and ends its line: the monitor's text becomes
    // its current text + text + CR LF. Then the caret goes to the end, so the
    // newest line is in view.
    void AddMonitorText(const QString& text);

    // The monitor's text with every line break written as CR LF (the form in
    // which appends and clearing define it).
    QString MonitorText() const;

    // Title of the message boxes that have none of their own.
    static constexpr const char* ApplicationTitle = "QTM830 调试软件";

    // The port object, to observe: whether it is open, what it holds, and its
    // OnComm at the end of every burst.
    const cComm& Comm() const { return *oComm; }
    // Code of the reply awaited; 0 when none changes a field.
    int AwaitedReply() const { return CurCmd; }
    // The last bytes taken from the port at the end of a settle.
    const ByteArray& LastReply() const { return RecvBuff; }
    // True while received bytes wait to be taken: a burst still arriving or
    // settling, or bytes the port holds.
    bool ReplyPending() const;

signals:
    // A received burst has settled and been dealt with: decoded, logged, or
    // ignored for failing its check.
    void replyProcessed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Shows the "no port" warning once the window is on screen, not while it is
    // being built, so that no nested event loop runs inside its constructor.
    void showEvent(QShowEvent* event) override;

private:
    // Enables the port controls by the port's state and, once a model is chosen,
    // exactly the model's parameters: every enabling rule of the window is here.
    void SetButtonState();
    // Adds the CRC to a command text, writes the frame and logs it.
    void SendCommand(const QString& text);
    // Decodes what the port received into the fields of the awaited reply.
    void ProcessReply();

    std::unique_ptr<Ui::frmMain> ui;

    QTimer timerPCComm{this}; // poll timer handed to the port object; stopped until then
    QTimer Timer1{this};      // reply settle timer: 300 ms, single shot, stopped

    bool AllowMonitor = false;     // whether sent and received frames are logged; set at load
    int CurCmd = 0;                // code of the reply awaited; 0 when none changes a field
    ByteArray RecvBuff;            // the last frame taken from the port
    bool NoPortWarningDue = false; // the load found no port; warn once shown

    // Declared after the timers: it stops the poll timer when it goes.
    std::unique_ptr<cComm> oComm;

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
    void CommandButton_Click(const protocol::Command& command);
    void oComm_OnComm();
    void Timer1_Timer();

    int Model() const;
    protocol::Inputs Inputs() const;
    void ShowMessage(const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                     const QString& title = QString::fromUtf8(ApplicationTitle));
};
