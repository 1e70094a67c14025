// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "master/master.h"
#include "requests/queue.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// What the status line offers besides its text, as a link.
// StationReopen: both at once, when a restart took a station and line settings.
// LineElsewhere: no link, only where the line must now be set, when a restart
// took line settings that a device server or gateway holds; with a station
// written too, Station says the same beside its link.
enum class Offer { None, Finder, Station, Reopen, StationReopen, LineElsewhere };

// Who sets the line the port is open at: the window itself (a COM port, or an
// RFC 2217 server that took the option), or the device server or gateway in
// front of the bus, which the window cannot reach.
enum class LineOwner { Window, DeviceServer, Gateway };

// The PC's line lists as chosen: the port's name, the speed's bit/s, and the
// speed, stop bit and parity entries with the texts they show.
struct LineChoice {
    QString port;
    std::int32_t baud = 0;
    std::array<int, 3> entries{};
    std::array<QString, 3> texts;
};

// Which port is open at which line, whether the line lists still say so, and
// what a restart of the module will have changed: the station and line
// settings written since the last restart, offered once it is made. It holds
// no widget; the window hands it the lists' entries and the requests it sent.
class PortSettings : public QObject {
    Q_OBJECT

public:
    // portOpen: whether the port is open now; lists: the lists' entries now.
    PortSettings(std::function<bool()> portOpen, std::function<std::array<int, 3>()> lists,
                 QObject* parent = nullptr);

    bool PortOpen() const { return portOpen_(); }
    // The port was opened at choice. note: said beside the line where it is not
    // the lists' to set (a network port's device server) or is set at the far
    // end; none on a COM port. owner: who sets that line.
    void Opened(const LineChoice& choice, const QString& note = {},
                LineOwner owner = LineOwner::Window);
    LineOwner Owner() const { return owner_; }
    // The line the port was opened at last.
    master::LineSetting OpenLine() const;
    // "COM1 已打开: 9600 bit/s, 停止位 1, 校验 None", and the choice's note.
    QString OpenedText() const;
    // While the port is open, whether the lists name another line than its own.
    bool ListsDiffer() const;
    // A list was chosen: while the port is open, statusDue says what the status
    // line says now (the opened text, or nothing once the lists differ).
    void ListsChosen();

    // Keeps the station and line settings a request wrote; after a restart, what to offer.
    Offer NoteWrites(const requests::Request& request);
    static bool IsRestart(const requests::Request& request);
    // What the offers after the last restart apply.
    std::uint16_t OfferedStation() const { return offeredStation_; }
    // The line setting the reopen offer names: what was written, the rest as open now.
    master::LineSetting OfferedSetting() const;
    // Whether the reopen offer's stop bits only stand in for the module's 1.5.
    bool OfferedStopBitsStandIn() const;
    // Whether the last restart took line settings the window cannot follow, as
    // the device server's or gateway's line is not the window's to set.
    bool OfferedLineElsewhere() const;

signals:
    void statusDue(const QString& text);
    // A restart made what was written take effect: the offer follows it.
    void offered(Offer offer);

private:
    // Line settings written since the last restart, as the module's registers.
    struct LineWrites {
        bool written = false;
        std::optional<std::uint16_t> speed, stopBits, parity;
    };

    std::function<bool()> portOpen_;
    std::function<std::array<int, 3>()> lists_;
    LineChoice open_;
    QString note_;
    LineOwner owner_ = LineOwner::Window;
    std::optional<std::uint16_t> writtenStation_; // written since the last restart
    LineWrites writtenLine_;
    std::uint16_t offeredStation_ = 0;
    LineWrites offeredLine_;
};
