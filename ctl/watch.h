// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/module.h"
#include "ctl/options.h"
#include "link/link.h"
#include "master/master.h"
#include "trend/reading.h"
#include "trend/sampler.h"
#include "trend/stats.h"

#include <QElapsedTimer>
#include <QObject>

#include <array>
#include <cstdio>
#include <vector>

// watch: one module per port read again and again on a timeline of its own,
// the trend's (trend::Sampler). A reading is due every interval from the
// start, whatever happened before: a reply missed, a port lost and opened
// again, a slow event loop. A reading that could not be taken at its time is
// still a record, a gap, with its reason.
namespace ctl {

struct WatchPlan {
    // Its retries go unused: a reading missed is a gap, and the next is due.
    Reach reach;
    int model = protocol::ModelNone;
    int intervalMs = 1000;
    qint64 count = 0;      // readings; 0: no limit
    qint64 durationMs = 0; // 0: no limit
    // How long a lost port waits before it is opened again.
    int reopenMs = 2000;
};

class Watcher : public QObject {
    Q_OBJECT

public:
    Watcher(const Target& target, const WatchPlan& plan, QObject* parent = nullptr);

    // Opens the port and takes the first reading at once. False, with why on
    // Error(), when the port cannot be opened at the start.
    bool Start();
    // No further reading; the one in flight is abandoned. finished follows.
    void Stop();
    bool Done() const { return done_; }
    const Target& target() const { return target_; }
    const QString& Error() const { return error_; }

    qint64 Readings() const { return readings_; }
    qint64 Gaps() const { return gaps_; }
    const std::array<trend::ChannelStats, trend::kChannels>& Stats() const { return stats_; }
    int Reopens() const { return reopens_; }

signals:
    void reading(const trend::Reading& reading);
    // Every exchange as -v shows it.
    void frame(const QString& line);
    void finished();

private:
    trend::Target ReadTarget();
    std::uint64_t Submit(requests::Request request, const trend::Budget& budget);
    void Record(const trend::Reading& reading);
    void Complete();
    bool EnsureOpen();

    Target target_;
    WatchPlan plan_;
    links::Link link_{links::Framing::Length};
    trend::Sampler sampler_;
    QElapsedTimer clock_; // for the pause before a lost port is opened again
    qint64 lastOpenAttempt_ = -1;
    bool done_ = false;
    QString error_;
    qint64 readings_ = 0;
    qint64 gaps_ = 0;
    int reopens_ = 0;
    std::array<trend::ChannelStats, trend::kChannels> stats_;
};

// A reading as watch prints it: a text line, a CSV row or a JSON line. On a
// network port (network) a port closed is told as the connection dropped.
QString WatchRecord(Format format, const QString& port, const trend::Reading& reading,
                    bool network = false);
// The CSV head row.
QString WatchCsvHead();
// The summary of one port for standard error.
QString WatchSummary(const Watcher& watcher);

// Runs watch on the targets until done or stopped by SIGINT or SIGTERM; the exit status.
int RunWatch(const Options& options, const std::vector<Target>& targets, std::FILE* out,
             std::FILE* err);

} // namespace ctl
