// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ctl/module.h"
#include "ctl/plan.h"
#include "link/batch.h"
#include "link/link.h"
#include "requests/queue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace detect {
class Finder;
class ModelReader;
} // namespace detect

// One module's share of a command: a link of its own on the module's port, its
// requests run one by one as batches over it (link/batch.h), and each value
// reported is built from its batch item's result. Jobs on several ports run
// side by side; a module that does not answer holds up only its own job.
namespace ctl {

class Job : public QObject {
    Q_OBJECT

public:
    Job(const Target& target, Command command, const Plan& plan, const Reach& reach,
        QObject* parent = nullptr);
    ~Job() override;

    // Begins from the event loop; done comes once the module is finished with.
    void Start();
    // Ends at once: the exchange on the line is abandoned, the port closed, and
    // what was planned and not done is marked so, with why.
    void Abort(const QString& why);
    bool Started() const { return started_; }
    bool Done() const { return done_; }
    void SetOnBus(bool onBus) { result_.onBus = onBus; }
    const ModuleResult& Result() const { return result_; }

signals:
    // Every exchange, as the window's monitor dumps its frames; for -v.
    void frame(const QString& line);
    void done();

private:
    // What an item of a batch stands for: the hardware ID's read, a read of
    // rows, a setting's write and its read back, a line register's read before
    // a restart (line: its index in LineFromRegisters), or a request the job
    // looks at itself (the restart, the looks for the module after it).
    struct Entry {
        // Before: a setting's read ahead of its write, for the audit trail.
        enum class Kind { Identify, Read, Before, Write, Line, Probe } kind = Kind::Probe;
        ReadBatch rows{};
        Setting setting{};
        std::size_t line = 0;
        requests::Request probe{};
    };
    struct Step {
        std::unique_ptr<links::Batch> batch;
        std::vector<Entry> entries;
    };
    // What comes once a step is over. Without one, or with one that does not
    // take the end itself (own), no reply or a lost port ends the job as a
    // whole, and otherwise the next step follows.
    using Then = std::function<void(const Step&)>;
    using Answer = std::function<void(const requests::Request&, const requests::Outcome&)>;

    void Open();
    void Next();
    // The entries as one batch, one request after the other.
    void Run(std::vector<Entry> entries, Then then = {}, bool own = false);
    // One request on its own, and what then.
    void Ask(requests::Request request, Answer then);
    void Add(Step& step, Entry entry);
    void QueueReads(const std::vector<const protocol::Parameter*>& parameters);
    // A read of rows at the station talked to, in the context its reply is decoded in.
    requests::Request ReadRequest(const ReadBatch& rows) const;
    // The values as the batches so far left them, and, when the job failed,
    // what it never got to marked so with why.
    void Collect();
    void Collect(const Entry& entry, const links::ItemResult& result);
    // A failed read of rows: each field failed, or not verified where a write
    // of it was answered.
    void ReadFailed(const ReadBatch& rows, const QString& why);
    // A value read: kept, and for a written one compared with what was sent.
    void Take(const protocol::ParameterValue& read);
    // The station, speed, stop bits and parity registers, then the restart.
    void ReadLine();
    void Restart(const std::array<std::uint16_t, 4>& line);
    void SendRestart();
    // Requests go to place from now on; false when the port cannot be set to
    // its line, which after the restart ends the job.
    struct Place;
    bool TalkAt(const Place& place);
    // One read of the station register where the module is looked for after
    // its restart: at its new settings, or at its old ones, whether the
    // restart was taken at all.
    void LookFor(bool atNew);
    void Sweep();

    ValueResult& Value(const protocol::Parameter* parameter);
    // No reply, or the line failed: the module as a whole has failed.
    void Fatal(const requests::Request& request, const requests::Outcome& outcome);
    // The module as a whole has failed; why: the short reason what was planned
    // and not done is marked with (the error itself when empty).
    void Fail(const QString& error, const QString& why = {});
    // A setting's write as composed at the station talked to.
    protocol::Request ComposeWrite(const Setting& setting) const;
    void Finish();

    Target target_;
    Command command_;
    Plan plan_;
    Reach reach_;
    ModuleResult result_;
    int talkStation_ = 1; // the station requests go to
    links::Link link_{links::Framing::Length};
    std::deque<std::function<void()>> steps_;
    std::deque<Step> batches_; // kept in place: a step's end may begin the next
    QString failWhy_;          // what was not done is marked with
    QElapsedTimer clock_;
    QElapsedTimer refindClock_;
    QTimer pause_;
    // Where the module was before the restart request, where it is asked to go
    // (station: its address; talkStation: where requests go then), and how
    // often the request may still be sent again.
    struct Place {
        master::LineSetting line;
        int station = 1;
        int talkStation = 1;
    } old_, new_;
    ByteArray restartFrame_;
    int restartsLeft_ = 0;
    std::unique_ptr<detect::Finder> finder_;
    // Once a register was lacking: the reads that tell what the module answers like.
    bool modelAsked_ = false;
    bool lacked_ = false; // as Collect found it
    std::unique_ptr<detect::ModelReader> modelReader_;
    bool started_ = false;
    bool done_ = false;
};

} // namespace ctl
