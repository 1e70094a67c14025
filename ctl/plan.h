// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/options.h"
#include "master/master.h"
#include "protocol/dataunit.h"
#include "protocol/parameters.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What a command asks of each module, checked before any port is opened: the
// parameters to read, the settings to write with their requests composed, and
// every refusal with the argument or profile line it comes from.
namespace ctl {

struct Setting {
    const protocol::Parameter* parameter = nullptr;
    QString value; // as typed
    int line = 0;  // of the profile; 0 on the command line
};

struct Plan {
    int model = protocol::ModelNone;
    std::vector<const protocol::Parameter*> reads; // in the order of Parameters()
    std::vector<Setting> writes; // the line settings after the others, which they do not disturb
    bool restart = false;        // restart once written, when the line settings changed
};

struct Planned {
    Plan plan;
    QStringList errors; // usage or profile errors: nothing may be sent
    bool Ok() const { return errors.isEmpty(); }
};

Planned MakePlan(const Options& options);
// The plan for one station whose model is its own.
Planned PlanFor(const Options& options, int model);
// The model a station is talked to as: the one it answers like (read), or
// where its answers leave several (possible; empty when none were read) the
// one chosen if it is among them, and else one of them, whose registers are
// the same. ModelNone when nothing tells it and none was chosen.
int ModelToUse(int chosen, int read, const std::vector<int>& possible);

// The read rows that read the parameters: one row for two parameters where
// the request table has one that reads both (CH1 and CH2, the two NTC
// resistances), one row each otherwise.
std::vector<const protocol::Command*>
ReadRows(const std::vector<const protocol::Parameter*>& wanted);

// Reads of adjacent registers joined into one request: rows whose registers
// follow one another without a gap are read together, and each row decodes its
// share of the reply. Fewer requests, the same registers and decoding.
struct ReadBatch {
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    std::vector<const protocol::Command*> rows; // in register order
    std::vector<std::uint16_t> rowCounts;       // registers of each row
};
std::vector<ReadBatch> ReadBatches(const std::vector<const protocol::Command*>& rows, int model,
                                   bool fine);

// A row's share of a batch's registers: those the row's own request would have
// read; fewer when the registers stop short of the row's.
protocol::DataUnit RowRegisters(const ReadBatch& batch, std::size_t row,
                                const protocol::DataUnit& registers);

// The line a module will use after its restart, from the values of its
// station, speed, stop bits and parity registers; nullopt when the speed is
// none the serial port can be set to. 1.5 stop bits are read by a port sending 2.
struct LineAfterRestart {
    int station = 0;
    master::LineSetting line;
};
std::optional<LineAfterRestart> LineFromRegisters(std::uint16_t station, std::uint16_t speed,
                                                  std::uint16_t stop, std::uint16_t parity);

} // namespace ctl
