// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/interrupt.h"
#include "ctl/job.h"

#include <QObject>

#include <cstdio>
#include <optional>
#include <vector>

// A command on every module named, all at once: a job per port, side by side
// on the event loop, so that a module that does not answer holds up no other.
// Several modules on one port (an RS-485 bus) take turns: the bus carries one
// request at a time.
namespace ctl {

// One module's job: its port and how to reach it.
struct Task {
    Target target;
    Reach reach;
    // A station of its own model: the plan made for it, instead of the command's.
    std::optional<Plan> plan;
};

// Gives a task the plan of its station's own model; the plan's errors, each
// naming the port and station.
QStringList PlanOwnModel(Task& task, const Options& options, int model);

class Runner : public QObject {
    Q_OBJECT

public:
    Runner(Command command, const Plan& plan, const Reach& reach,
           const std::vector<Target>& targets, QObject* parent = nullptr);
    // Tasks of one port run one after the other, in the order given.
    Runner(Command command, const Plan& plan, const std::vector<Task>& tasks,
           QObject* parent = nullptr);

    // Starts every job; finished comes when the last is done.
    void Start();
    // Ends every job at once (see Job::Abort), also before Start, which then
    // starts none; finished follows.
    void Abort(const QString& why);
    bool Done() const;
    // One per target, in the order of the targets.
    std::vector<ModuleResult> Results() const;

signals:
    void frame(const QString& line);
    // A module is finished with (for progress on standard error).
    void moduleDone(const ctl::ModuleResult& result);
    void finished();

private:
    void StartNext(int port);

    std::vector<Job*> jobs_; // children
    std::size_t remaining_ = 0;
    bool aborting_ = false;
};

// Runs every job to its end on an event loop of its own: an interrupt aborts
// them, one come already before the start starts none (the report then says
// so of each module), and with verbose each exchange goes to err.
void RunToEnd(Runner& runner, const Interrupt& interrupt, bool verbose, std::FILE* err);

} // namespace ctl
