// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One tool talking to one simulated module: the real window, its real timers and
// port on the simulator's pseudo-terminal, and libmodbus answering on the other
// side. The simulator runs with --verbose, so its trace tells what it heard.
#include "../tools/sim_process.h"
#include "controls.h"
#include "modal.h"
#include "pty.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"
#include "ui/frmMain.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

// A reply takes a poll or two to arrive, 100 ms of silence to end and 300 ms
// to settle; this leaves room for a loaded machine.
constexpr int ReplyWaitMs = 5000;

inline const char* const ModelNames[] = {"N", "D", "H", "P", "K"};

// Waits until the window has seen at least `bursts` bursts end (as counted in
// `onComm`) and has dealt with all it received, decoded or rejected.
inline bool Settled(const frmMain& w, const int& onComm, int bursts, int waitMs = ReplyWaitMs) {
    QElapsedTimer waited;
    waited.start();
    while (onComm < bursts || w.ReplyPending()) {
        if (waited.hasExpired(waitMs))
            return false;
        QTest::qWait(10);
    }
    return true;
}

class Bench {
public:
    // The window opens `port` (the simulator's own device when empty) at 9600 bit/s,
    // then selects `model` and station 1.
    explicit Bench(int model, QStringList simOptions = {}, const QString& port = {})
        : sim(QStringList{"--model", ModelNames[model], "--verbose"} + simOptions) {
        qputenv("QTM830_PORTS", (port.isEmpty() ? sim.device : port).toLocal8Bit());
        sio_ResetPortTable();
        w = std::make_unique<frmMain>();
        Control<QComboBox>(w, "Combt")
            ->setCurrentIndex(Control<QComboBox>(w, "Combt")->findText("9600"));
        QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
        Control<QComboBox>(w, "MODEL_X")->setCurrentIndex(model);
        Control<QLineEdit>(w, "Slaveaddr")->setText("1");
        QObject::connect(&w->Comm(), &cComm::OnComm, &boxes, [this] { ++onComm; });
    }
    ~Bench() { w.reset(); }

    bool ready() const { return !sim.device.isEmpty() && w->Comm().PortOpen(); }

    void click(const char* button) {
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // Presses a button and waits until its reply has been taken off the line.
    void ask(const char* button, int waitMs = ReplyWaitMs) {
        const int replies = received();
        click(button);
        QElapsedTimer waited;
        waited.start();
        while (received() == replies && !waited.hasExpired(waitMs))
            QTest::qWait(20);
    }
    // Frames logged in the monitor under a header.
    QStringList logged(const QString& header) const {
        QStringList frames;
        const QStringList lines = w->MonitorText().split("\r\n");
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].endsWith(header))
                frames << lines[i + 1];
        }
        return frames;
    }
    int received() const { return logged("接收: ").size(); }
    // Frames the module heard, from its trace.
    QStringList heard() { return traced("heard"); }
    // The hex dumps of the trace lines "what: ..", in order.
    QStringList traced(const QString& what) {
        trace += QString::fromLocal8Bit(sim.process.readAllStandardError());
        QStringList frames;
        const QRegularExpression line(QRegularExpression::escape(what) + ": ([0-9A-F ]+)");
        for (auto it = line.globalMatch(trace); it.hasNext();)
            frames << it.next().captured(1).trimmed();
        return frames;
    }
    void waitQuiet(int ms = 600) { QTest::qWait(ms); }

    // "field=text;list#entry" of the named fields, as the window shows them.
    QString show(const QString& names) const {
        QStringList out;
        for (const QString& name : names.split(';', Qt::SkipEmptyParts)) {
            if (auto* list = w->findChild<QComboBox*>(name))
                out << QString("%1#%2").arg(name).arg(list->currentIndex());
            else
                out << name + "=" + w->findChild<QLineEdit*>(name)->text();
        }
        return out.join(';');
    }
    // Types "field=text" and selects "list#entry" items.
    void set(const QString& fields) {
        for (const QString& item : fields.split(';', Qt::SkipEmptyParts)) {
            if (item.contains('#'))
                w->findChild<QComboBox*>(item.section('#', 0, 0))
                    ->setCurrentIndex(item.section('#', 1).toInt());
            else
                w->findChild<QLineEdit*>(item.section('=', 0, 0))->setText(item.section('=', 1));
        }
    }
    static QString names(const QString& expected) {
        QStringList out;
        for (const QString& item : expected.split(';', Qt::SkipEmptyParts))
            out << item.section(QRegularExpression("[=#]"), 0, 0);
        return out.join(';');
    }

    bool settled(int bursts, int waitMs = ReplyWaitMs) {
        return Settled(*w, onComm, bursts, waitMs);
    }

    SimProcess sim;
    ModalAnswerer boxes;
    std::unique_ptr<frmMain> w;
    QString trace;
    int onComm = 0; // bursts the port object reported
};

// The window on a bare pseudo-terminal whose far end the test plays: every byte
// the tool sends can be read there, and any byte can be put on the line.
class PtyBench {
public:
    explicit PtyBench(const QString& speed = "9600") {
        qputenv("QTM830_PORTS", pty.Path().toLocal8Bit());
        sio_ResetPortTable();
        w = std::make_unique<frmMain>();
        Control<QComboBox>(w, "Combt")
            ->setCurrentIndex(Control<QComboBox>(w, "Combt")->findText(speed));
        QTest::mouseClick(Control<QPushButton>(w, "cmdOpenPort"), Qt::LeftButton);
        Control<QLineEdit>(w, "Slaveaddr")->setText("1");
        QObject::connect(&w->Comm(), &cComm::OnComm, &boxes, [this] { ++onComm; });
    }
    ~PtyBench() { w.reset(); }

    bool ready() const { return pty.Ok() && w->Comm().PortOpen(); }
    void click(const char* button) {
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    bool settled(int bursts, int waitMs = ReplyWaitMs) {
        return Settled(*w, onComm, bursts, waitMs);
    }

    Pty pty;
    ModalAnswerer boxes;
    std::unique_ptr<frmMain> w;
    int onComm = 0; // bursts the port object reported
};
