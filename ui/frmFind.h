// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dialog "搜索模块": scans the window's listed ports, or every port that
// opens, for a module at any line setting, shows what answered, and hands the
// chosen module back to the window with "使用".

#include "detect/finder.h"
#include "net/address.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QMetaType>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class frmFind;
}

// A module the user chose: the port it answered on and what it said.
struct FindChoice {
    int port = 0;
    QString device;
    detect::Module module;
    // Every module found on the same port at the same line setting, the chosen
    // one among them: the stations of its bus, in the order of their stations.
    std::vector<detect::Module> bus;
    // The stations of that bus where several modules answer at once, in order.
    std::vector<detect::Collision> collisions;
};

class frmFind : public QDialog {
    Q_OBJECT

public:
    // Drives finder, or a finder of its own when none is given.
    explicit frmFind(detect::Finder* finder = nullptr, QWidget* parent = nullptr);
    ~frmFind() override;

    // What the window tells before showing the dialog: the port numbers of its
    // list, its open port (0 when closed), which a scan never touches, and its
    // current line setting, which a scan tries first.
    void SetWindowState(std::vector<int> listedPorts, int openPort,
                        std::optional<master::LineSetting> current);

    // The network ports of the window's list, which a scan of either scope
    // tries after the serial ports: an RFC 2217 port at every line setting,
    // set at the far end; any other at the window's current setting, its
    // stations only, since the line is its device server's or gateway's.
    void SetNetworkPorts(const std::vector<net::Address>& ports);
    // The number the finder opens address by: one for each name, whichever
    // dialog asks, since numbers are never given back.
    static int NetworkPortNumber(const net::Address& address);

    // The module taken with "使用", if any.
    const std::optional<FindChoice>& Choice() const { return choice_; }

    // Copies a choice into the main window's controls, which it finds by name:
    // the port list (ComboPort, an entry added when the list lacks the port),
    // speed (Combt), stop bits (StopBit), parity (Parity), station (Slaveaddr)
    // and, when the registers told it, the model (MODEL_X; see ModelEntry). It
    // opens nothing.
    // False, with nothing changed and why in `why`, when the window's port is
    // open (its list is disabled then: close the port first) or a list lacks
    // the value.
    static bool ApplyTo(QWidget* window, const FindChoice& choice, QString* why = nullptr);
    // The entry of the window's model list (models) to show for a module found:
    // the model it told (-1 when the list lacks it); none (-1) when the entry
    // shown is a model its answers rule out, as beside a D or H; else the one shown.
    static int ModelEntry(const QComboBox& models, const detect::Module& module);

signals:
    // "使用" was pressed on a module; the dialog closes next.
    void use(const FindChoice& choice);

protected:
    void done(int result) override;

private:
    // bus: sweep stations 1 to 247 wherever a module answers.
    void Start(bool bus = false);
    void Stop();
    void Use();
    void OnProgress(const detect::Progress& progress);
    void OnPortDone(const detect::PortResult& result);
    void OnFinished();
    void SetButtons();
    // What a scan varies on port, said beside it: empty for a serial port.
    QString LineNote(int port) const;
    // A row with the port and, where there is one, the line setting; its index.
    int NewRow(const detect::PortResult& result, const master::LineSetting* line);
    void AddRow(const detect::PortResult& result, const detect::Module* module);
    // A station where several modules answer: listed, and not to be used.
    void AddCollisionRow(const detect::PortResult& result, const detect::Collision& collision);

    std::unique_ptr<Ui::frmFind> ui;
    detect::Finder* finder_;
    std::unique_ptr<detect::Finder> ownFinder_;
    std::vector<int> listedPorts_;
    int openPort_ = 0;
    std::optional<master::LineSetting> current_;
    std::vector<std::pair<int, net::Kind>> network_; // number and kind
    QHash<QString, QStringList> notices_;            // what each far end refused, by its name
    std::vector<FindChoice> found_;                  // by the row's UserRole
    std::vector<std::pair<int, detect::Collision>> collisions_; // each with its port
    std::optional<FindChoice> choice_;
};

Q_DECLARE_METATYPE(FindChoice)
