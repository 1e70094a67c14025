#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class frmMain;
}

// The tool's working window. Its controls are at once the user interface and
// the fields that requests read and replies fill, so they are reachable
// through `ui` by the code that sends requests and handles replies.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The monitor keeps the newest this many lines; older lines are dropped
    // from the top as new ones arrive, so memory stays bounded and an append
    // costs the same however long the session runs. At the cap the monitor
    // holds roughly 1 KiB per line (about 115 MiB for frame dumps).
    static constexpr int MonitorMaxLines = 100000;

    // Appends text to the monitor and ends its line: the monitor's text becomes
    // its current text + text + CR LF. Then the caret goes to the end, so the
    // newest line is in view.
    void AddMonitorText(const QString& text);

    // The monitor's text with every line break written as CR LF (the form in
    // which appends and clearing define it).
    QString MonitorText() const;

    std::unique_ptr<Ui::frmMain> ui;

    QTimer timerPCComm{this}; // poll timer handed to the port object; stopped until then
    QTimer Timer1{this};      // reply settle timer: 300 ms, single shot, stopped

    bool AllowMonitor = false; // whether sent and received frames are logged; set at load
    int CurCmd = 0;            // code of the reply awaited; 0 when none changes a field

private:
    void Command23_Click();
};
