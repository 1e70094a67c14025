#include "ctl/runner.h"

namespace ctl {

Runner::Runner(Command command, const Plan& plan, const Reach& reach,
               const std::vector<Target>& targets, QObject* parent)
    : QObject(parent) {
    for (const Target& target : targets) {
        Job* job = new Job(target, command, plan, reach, this);
        connect(job, &Job::frame, this, &Runner::frame);
        connect(job, &Job::done, this, [this, job] {
            emit moduleDone(job->Result());
            if (--remaining_ == 0)
                emit finished();
        });
        jobs_.push_back(job);
    }
}

void Runner::Start() {
    remaining_ = jobs_.size();
    if (jobs_.empty()) {
        QMetaObject::invokeMethod(this, &Runner::finished, Qt::QueuedConnection);
        return;
    }
    for (Job* job : jobs_)
        job->Start();
}

void Runner::Abort(const QString& why) {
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

} // namespace ctl
