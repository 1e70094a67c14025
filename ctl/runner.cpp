// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/runner.h"
#include "ctl/tr.h"

#include "ctl/output.h"

#include <QEventLoop>

#include <map>
#include <set>

namespace ctl {

namespace {

// Leaves each task's plan unset, so the constructor below falls back to the command's plan, and
// gives every target the same reach.
std::vector<Task> OnePerPort(const Reach& reach, const std::vector<Target>& targets) {
    std::vector<Task> tasks;
    for (const Target& target : targets)
        tasks.push_back({target, reach, std::nullopt});
    return tasks;
}

} // namespace

// The plan goes into the task even when there are errors, so a caller has to look at the returned
// list before running the task.
QStringList PlanOwnModel(Task& task, const Options& options, int model) {
    const Planned planned = PlanFor(options, model);
    task.plan = planned.plan;
    QStringList errors;
    for (const QString& error : planned.errors)
        errors << Text::tr("%1 station %2: %3")
                      .arg(task.target.name)
                      .arg(task.reach.station)
                      .arg(error);
    return errors;
}

Runner::Runner(Command command, const Plan& plan, const Reach& reach,
               const std::vector<Target>& targets, QObject* parent)
    : Runner(command, plan, OnePerPort(reach, targets), parent) {}

Runner::Runner(Command command, const Plan& plan, const std::vector<Task>& tasks, QObject* parent)
    : QObject(parent) {
    // Counted in a pass of its own, since a job must learn whether it shares its port before any
    // later task is seen: ports 3, 3 and 5 give true, true and false.
    std::map<int, int> perPort;
    for (const Task& task : tasks)
        ++perPort[task.target.port];
    for (const Task& task : tasks) {
        Job* job = new Job(task.target, command, task.plan.value_or(plan), task.reach, this);
        job->SetOnBus(perPort[task.target.port] > 1);
        connect(job, &Job::frame, this, &Runner::frame);
        // The port is captured by value because the task belongs to the caller's list, which may
        // be gone when the job ends. The last job to end emits finished; any other hands the turn
        // to the next on its port.
        connect(job, &Job::done, this, [this, job, port = task.target.port] {
            emit moduleDone(job->Result());
            if (--remaining_ == 0) {
                emit finished();
                return;
            }
            StartNext(port);
        });
        jobs_.push_back(job);
    }
    // Counted from here: an abort before the start ends every job all the same.
    remaining_ = jobs_.size();
}

void Runner::Start() {
    // With no job there is no done signal to bring finished, so it is queued here and reaches the
    // caller only after Start has returned.
    if (jobs_.empty()) {
        QMetaObject::invokeMethod(this, &Runner::finished, Qt::QueuedConnection);
        return;
    }
    // A set, so that a port shared by several jobs gets one start here; the rest of its jobs
    // follow from the done signals.
    std::set<int> ports;
    for (const Job* job : jobs_)
        ports.insert(job->Result().target.port);
    for (int port : ports)
        StartNext(port);
}

void Runner::StartNext(int port) {
    if (aborting_)
        return; // every job ends now, begun or not
    // The first job of the port not yet begun; those before it are done.
    for (Job* job : jobs_) {
        if (job->Result().target.port == port && !job->Started()) {
            job->Start();
            return;
        }
    }
}

void Runner::Abort(const QString& why) {
    // Set before the loop: a job that ends in it emits done, and StartNext would otherwise begin
    // the next job of that port in the middle of the abort.
    aborting_ = true;
    for (Job* job : jobs_)
        job->Abort(why);
}

bool Runner::Done() const {
    return std::all_of(jobs_.begin(), jobs_.end(), [](const Job* job) { return job->Done(); });
}

std::vector<ModuleResult> Runner::Results() const {
    std::vector<ModuleResult> results;
    for (const Job* job : jobs_)
        results.push_back(job->Result());
    return results;
}

void RunToEnd(Runner& runner, const Interrupt& interrupt, bool verbose, std::FILE* err) {
    QEventLoop loop;
    QObject::connect(&runner, &Runner::finished, &loop, &QEventLoop::quit);
    QObject::connect(&interrupt, &Interrupt::interrupted, &runner,
                     [&runner, &interrupt] { runner.Abort(interrupt.Why()); });
    if (verbose)
        QObject::connect(&runner, &Runner::frame, &runner,
                         [err](const QString& line) { Put(err, line + QLatin1Char('\n')); });
    if (interrupt.Stopped())
        runner.Abort(interrupt.Why());
    else
        runner.Start();
    // An abort can end every job before the loop runs. The quit from finished would then have come
    // too early to count, and exec would wait for a signal already gone.
    if (!runner.Done())
        loop.exec();
}

} // namespace ctl
