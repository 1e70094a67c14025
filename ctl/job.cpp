// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/job.h"
#include "ctl/tr.h"

#include "ctl/interrupt.h"
#include "ctl/verbose.h"
#include "detect/finder.h"
#include "detect/identify.h"
#include "protocol/frame.h"
#include "protocol/replytext.h"

#include <QCoreApplication>
#include <QMetaMethod>

#include <algorithm>

namespace ctl {

namespace {

using State = ValueResult::State;

// Between two looks for a module that is restarting.
constexpr int kRefindPauseMs = 100;

// The requests of a model reader apart from the job's own.
constexpr int kModelOwner = 1;

// The station, speed, stop bits and parity parameters, in the order
// LineFromRegisters takes them.
const char* const kLineParameters[] = {"station", "speed", "stop", "parity"};

const protocol::Parameter& Named(const char* name) {
    return *protocol::FindParameter(QString::fromLatin1(name));
}

// The read of one parameter's row on its own.
ReadBatch One(const protocol::Parameter& parameter) {
    return {0, 0, {protocol::ReadRow(parameter)}, {}};
}

bool Refused(const requests::Outcome& outcome) {
    return outcome.kind == requests::Outcome::Kind::Refused;
}

// A module that refuses the joined read is asked row by row, as the window asks.
bool Split(const ReadBatch& rows, const links::ItemResult& result) {
    return rows.rows.size() > 1 && Refused(result.outcome) &&
           result.outcome.check.verdict == protocol::Verdict::Exception;
}

// An item the module refused as a register it lacks, in its write or its read.
bool Lacked(const links::ItemResult& result) {
    return detect::LacksRegister(result.outcome) ||
           (result.readBack && detect::LacksRegister(*result.readBack));
}

// The port is gone, or took no request.
bool Lost(const requests::Outcome& outcome, const links::Link& link) {
    return outcome.kind == requests::Outcome::Kind::NotSent ||
           (outcome.kind == requests::Outcome::Kind::LineFault && !link.IsOpen());
}

// A written value whose read did not come: written, not known to hold.
void NotVerified(ValueResult& value, const QString& why) {
    value.state = State::Unverified;
    value.message = Text::tr("not verified: %1").arg(why);
}

} // namespace

Job::Job(const Target& target, Command command, const Plan& plan, const Reach& reach,
         QObject* parent)
    : QObject(parent), target_(target), command_(command), plan_(plan), reach_(reach),
      talkStation_(reach.station) {
    result_.target = target;
    result_.station = reach.station;
    result_.firstStation = reach.station;
    result_.model = plan.model;
    result_.line = reach.line;
    pause_.setSingleShot(true);
    link_.SetName(target.name);
    connect(&link_, &links::Link::traffic, this, [this](const links::Traffic& entry) {
        if (isSignalConnected(QMetaMethod::fromSignal(&Job::frame)))
            if (const QString text = VerboseLine(link_, entry); !text.isEmpty())
                emit frame(text);
    });
    connect(&link_.Queue(), &requests::Queue::sent, this, [this] { ++result_.requests; });
}

Job::~Job() = default;

void Job::Start() {
    started_ = true;
    clock_.start();
    QMetaObject::invokeMethod(this, &Job::Open, Qt::QueuedConnection);
}

void Job::Abort(const QString& why) {
    if (done_)
        return;
    modelAsked_ = true; // ended at once, without asking the model
    if (finder_) {
        // A sweep cut short found nothing: its end must not speak for the module.
        finder_->disconnect(this);
        finder_->Cancel();
    }
    Fail(why);
}

void Job::Open() {
    if (done_)
        return; // aborted before its turn came
    if (target_.port <= 0)
        return Fail(Text::tr("no serial port %1").arg(target_.name));
    const master::PortStatus status = link_.Open(target_.port, reach_.line);
    // A connect an interrupt cut short is said so, not as the network's fault.
    if (status != master::PortStatus::Ok && Interrupt::Noted())
        return Abort(Interrupt::NotedWhy());
    if (status != master::PortStatus::Ok)
        return Fail(Text::tr("%1 at %2: %3")
                        .arg(target_.device.isEmpty() ? target_.name : target_.device,
                             master::SettingText(reach_.line),
                             master::PortStatusText(status, reach_.line)),
                    master::PortStatusText(status, reach_.line));
    link_.Master().SetResponseTimeoutMs(reach_.timeoutMs);

    if (command_ == Command::Read) {
        QueueReads(plan_.reads);
    } else {
        std::vector<Entry> entries;
        if (command_ == Command::Apply || command_ == Command::Restart || reach_.readBefore)
            entries.push_back({.kind = Entry::Kind::Identify, .rows = One(Named("id"))});
        for (const Setting& setting : plan_.writes) {
            if (reach_.readBefore)
                entries.push_back({.kind = Entry::Kind::Before,
                                   .rows = One(*setting.parameter),
                                   .setting = setting});
            entries.push_back({.kind = Entry::Kind::Write, .setting = setting});
        }
        steps_.push_back([this, entries] { Run(entries); });
    }
    // restart: always; apply: when a line setting is written
    if (plan_.restart && (command_ == Command::Restart ||
                          std::any_of(plan_.writes.begin(), plan_.writes.end(),
                                      [](const Setting& s) { return s.parameter->atRestart; })))
        steps_.push_back([this] { ReadLine(); });
    Next();
}

void Job::Next() {
    if (done_)
        return;
    if (steps_.empty())
        return Finish();
    const std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
}

void Job::Run(std::vector<Entry> entries, Then then, bool own) {
    const std::size_t index = batches_.size();
    Step& step = batches_.emplace_back();
    step.batch = std::make_unique<links::Batch>(link_, links::Batch::Mode::OneByOne);
    connect(step.batch.get(), &links::Batch::itemFinished, this,
            [this, index](std::size_t i, const links::ItemResult& result) {
                Step& step = batches_[index];
                const Entry entry = step.entries[i];
                if (done_ || !Refused(result.outcome))
                    return;
                if (entry.kind == Entry::Kind::Line) {
                    const QString why = Text::tr("%1 could not be read before the restart: %2")
                                            .arg(QLatin1String(kLineParameters[entry.line]),
                                                 links::Link::Why(result.outcome));
                    step.batch->Stop(why);
                    Fail(why);
                } else if (Split(entry.rows, result)) {
                    for (const protocol::Command* row : entry.rows.rows)
                        Add(step, {.kind = Entry::Kind::Read, .rows = {0, 0, {row}, {}}});
                }
            });
    connect(step.batch.get(), &links::Batch::finished, this, [this, index, then, own] {
        if (done_)
            return;
        const Step& step = batches_[index];
        const links::Batch& batch = *step.batch;
        if (!own && !batch.StoppedBy().isEmpty()) {
            // One by one, the item that stopped it is the last one begun.
            std::size_t i = batch.Results().size();
            while (i > 0 && !batch.Results()[i - 1].submitted)
                --i;
            const links::ItemResult& result = batch.Results()[i - 1];
            const links::BatchItem& item = batch.Items()[i - 1];
            return Fatal(result.readBack ? *item.readBack : item.request,
                         result.readBack ? *result.readBack : result.outcome);
        }
        then ? then(step) : Next();
    });
    for (Entry& entry : entries)
        Add(step, std::move(entry));
    step.batch->Start();
}

void Job::Ask(requests::Request request, Answer then) {
    Run(
        {{.kind = Entry::Kind::Probe, .probe = std::move(request)}},
        [then](const Step& step) {
            then(step.batch->Items().front().request, step.batch->Results().front().outcome);
        },
        true);
}

void Job::Add(Step& step, Entry entry) {
    links::BatchItem item;
    if (entry.kind == Entry::Kind::Probe) {
        item.request = entry.probe;
    } else if (entry.kind == Entry::Kind::Write) {
        const protocol::Request request = ComposeWrite(entry.setting);
        if (request.outcome != protocol::Request::Send)
            return; // refused by the plan already; Collect says why
        item.request = links::Link::Asked(request.frame, reach_.retries);
        item.readBack = ReadRequest(One(*entry.setting.parameter));
        item.parameter = entry.setting.parameter;
    } else {
        item.request = ReadRequest(entry.rows);
    }
    step.entries.push_back(std::move(entry));
    step.batch->Add(std::move(item));
}

void Job::QueueReads(const std::vector<const protocol::Parameter*>& parameters) {
    std::vector<Entry> entries;
    for (const ReadBatch& rows : ReadBatches(ReadRows(parameters), plan_.model, reach_.fine))
        entries.push_back({.kind = Entry::Kind::Read, .rows = rows});
    steps_.push_back([this, entries] { Run(entries); });
}

requests::Request Job::ReadRequest(const ReadBatch& rows) const {
    // Rows read together: each is decoded from its share of the reply. The
    // station is one a request can carry, as the options and the restart check it.
    const protocol::Command& row = *rows.rows.front();
    const bool joined = rows.rows.size() > 1;
    requests::Request request = links::Link::Asked(
        master::ReadRequest(static_cast<std::uint8_t>(talkStation_),
                            joined ? rows.address
                                   : protocol::RowAddress(row, plan_.model, reach_.fine),
                            joined ? rows.count : row.count),
        reach_.retries);
    request.command = joined ? nullptr : &row;
    request.model = plan_.model;
    request.tempHigh = reach_.fine;
    return request;
}

ValueResult& Job::Value(const protocol::Parameter* parameter) {
    for (ValueResult& value : result_.values) {
        if (value.parameter == parameter)
            return value;
    }
    ValueResult value;
    value.parameter = parameter;
    result_.values.push_back(value);
    return result_.values.back();
}

void Job::Fatal(const requests::Request& request, const requests::Outcome& outcome) {
    if (outcome.kind == requests::Outcome::Kind::NotSent)
        return Fail(
            Text::tr("the port did not take the request %1").arg(protocol::HexText(request.frame)),
            links::Link::Why(outcome));
    result_.noReply = outcome.kind == requests::Outcome::Kind::NoReply;
    Fail(Text::tr("%1 to %2 (station %3, %4)")
             .arg(links::Link::Why(outcome), protocol::HexText(request.frame))
             .arg(talkStation_)
             .arg(master::SettingText(link_.Line())),
         links::Link::Why(outcome));
}

void Job::Collect() {
    result_.values.clear();
    lacked_ = false;
    for (const Step& step : batches_) {
        for (std::size_t i = 0; i < step.entries.size(); ++i)
            Collect(step.entries[i], step.batch->Results()[i]);
    }
    // What no batch had: a write whose composition was refused, or the job ended first.
    const bool failed = !result_.error.isEmpty();
    for (const Setting& setting : plan_.writes) {
        ValueResult& value = Value(setting.parameter);
        const protocol::Request request = ComposeWrite(setting);
        const bool refusedWrite = request.outcome != protocol::Request::Send;
        if (value.state == State::Read && value.wanted.isEmpty() && (failed || refusedWrite)) {
            value.wanted = setting.value.trimmed();
            value.state = refusedWrite ? State::Failed : State::Unwritten;
            value.wantedRaw = protocol::WrittenValue(request.frame);
            value.message =
                refusedWrite ? request.message : Text::tr("not written: %1").arg(failWhy_);
        } else if (failed && value.state == State::Unverified && value.message.isEmpty()) {
            NotVerified(value, failWhy_);
        }
    }
    for (std::size_t i = 0; failed && i < plan_.reads.size(); ++i) {
        ValueResult& value = Value(plan_.reads[i]);
        if (value.state == State::Read && !value.raw) {
            value.state = State::Failed;
            value.message = Text::tr("not read: %1").arg(failWhy_);
        }
    }
    // In the order of the parameter table, however they were read.
    std::sort(result_.values.begin(), result_.values.end(),
              [](const ValueResult& a, const ValueResult& b) { return a.parameter < b.parameter; });
}

void Job::Collect(const Entry& entry, const links::ItemResult& result) {
    // An item the job ended before its end ends with the job's reason.
    const QString why = result.Over() ? result.why : failWhy_;
    // A joined read refused is asked again row by row: the rows tell.
    lacked_ = lacked_ ||
              (entry.kind != Entry::Kind::Probe && Lacked(result) && !Split(entry.rows, result));
    if (entry.kind == Entry::Kind::Identify && result.outcome.Answered()) {
        result_.idRead = result.outcome.Register(0);
        // write reports what it wrote alone: its ID is the audit trail's.
        if (command_ != Command::Write)
            result_.hardwareId = result_.idRead;
    } else if (entry.kind == Entry::Kind::Read &&
               result.state == links::ItemResult::State::Answered) {
        const protocol::DataUnit& registers = *result.outcome.check.registers;
        for (std::size_t r = 0; r < entry.rows.rows.size(); ++r) {
            for (const protocol::ParameterValue& read : protocol::DecodeParameters(
                     *entry.rows.rows[r], RowRegisters(entry.rows, r, registers), plan_.model,
                     reach_.fine))
                Take(read);
        }
    } else if (entry.kind == Entry::Kind::Before) {
        ValueResult& value = Value(entry.setting.parameter);
        if (result.state == links::ItemResult::State::Answered) {
            for (const protocol::ParameterValue& read : protocol::DecodeParameters(
                     *entry.rows.rows.front(), *result.outcome.check.registers, plan_.model,
                     reach_.fine))
                if (read.parameter == entry.setting.parameter)
                    value.before = read.text;
        } else {
            value.beforeWhy = why;
        }
    } else if (entry.kind == Entry::Kind::Read) {
        // Not answered at all, it is the job's end that marks it.
        if (Refused(result.outcome) && !Split(entry.rows, result))
            ReadFailed(entry.rows, why);
    } else if (entry.kind == Entry::Kind::Write) {
        ValueResult& value = Value(entry.setting.parameter);
        value.wanted = entry.setting.value.trimmed();
        value.wantedRaw = result.wanted;
        value.state = State::Unverified; // written, until it is read back
        value.message.clear();
        if (!result.submitted) {
            value.state = State::Unwritten;
            value.message = Text::tr("not written: %1").arg(why);
        } else if (!result.written) {
            // Sent and never answered: the module may have taken it before it went.
            value.state = State::Failed;
            value.message =
                Refused(result.outcome) ? why : Text::tr("%1; it may have been written").arg(why);
        } else if (result.readBack && result.readBack->Answered()) {
            for (const protocol::ParameterValue& read : result.values)
                Take(read);
        } else if (result.readBack && Refused(*result.readBack)) {
            ReadFailed(One(*entry.setting.parameter), why);
        } else {
            NotVerified(value, why);
        }
    }
}

void Job::ReadFailed(const ReadBatch& rows, const QString& why) {
    for (const protocol::Command* row : rows.rows) {
        for (const protocol::Field field : row->fields) {
            for (const protocol::Parameter& parameter : protocol::Parameters()) {
                if (field == protocol::Field::None || parameter.field != field)
                    continue;
                ValueResult& value = Value(&parameter);
                if (!value.wanted.isEmpty() &&
                    (value.state == State::Unverified || value.state == State::Verified)) {
                    // Its write was answered: it may well hold what was sent.
                    NotVerified(value, why);
                } else {
                    value.state = State::Failed;
                    value.message = why;
                }
            }
        }
    }
}

void Job::Take(const protocol::ParameterValue& read) {
    ValueResult& value = Value(read.parameter);
    value.text = read.text;
    value.known = read.known;
    value.raw = read.raw;
    if (value.wanted.isEmpty())
        return;
    // A written value: the register must hold what was sent.
    if (value.raw && value.raw == value.wantedRaw) {
        value.state = State::Verified;
        value.message.clear();
    } else {
        value.state = State::Differs;
        value.message =
            Text::tr("%1 reads back %2, not %3")
                .arg(QString::fromLatin1(read.parameter->name), value.text, value.wanted);
    }
}

protocol::Request Job::ComposeWrite(const Setting& setting) const {
    return protocol::ComposeWrite(*setting.parameter, setting.value, plan_.model, talkStation_);
}

void Job::ReadLine() {
    Collect();
    std::array<std::uint16_t, 4> line{};
    std::vector<Entry> reads;
    for (std::size_t i = 0; i < std::size(kLineParameters); ++i) {
        const protocol::Parameter& parameter = Named(kLineParameters[i]);
        // A line setting just written and read back is known already.
        const auto known =
            std::find_if(result_.values.begin(), result_.values.end(), [&](const ValueResult& v) {
                return v.parameter == &parameter && v.state == State::Verified;
            });
        if (known != result_.values.end())
            line[i] = known->raw.value_or(0);
        else
            reads.push_back({.kind = Entry::Kind::Line, .rows = One(parameter), .line = i});
    }
    Run(reads, [this, line](const Step& step) mutable {
        for (std::size_t i = 0; i < step.entries.size(); ++i)
            line[step.entries[i].line] = step.batch->Results()[i].outcome.Register(0).value_or(0);
        Restart(line);
    });
}

void Job::Restart(const std::array<std::uint16_t, 4>& line) {
    const auto after = LineFromRegisters(line[0], line[1], line[2], line[3]);
    if (!after)
        return Fail(Text::tr("the module holds line settings no serial port can use (speed %1, "
                             "stop %2, parity %3): not restarted")
                        .arg(line[1])
                        .arg(line[2])
                        .arg(line[3]));
    // A station no request can address would leave the module unreachable.
    if (talkStation_ != 0 && (after->station < kFirstStation || after->station > kMaxStation))
        return Fail(Text::tr("the module holds station %1, which no request can address (1 to "
                             "%2): not restarted")
                        .arg(after->station)
                        .arg(kMaxStation));
    // Station 0 reaches the module whatever its address.
    const int station = talkStation_ == 0 ? 0 : after->station;
    // At station 0 the module's own address is unknown: a station written may be new.
    const bool stationWritten =
        std::any_of(plan_.writes.begin(), plan_.writes.end(),
                    [](const Setting& s) { return s.parameter == &Named("station"); });
    const bool sameStation = talkStation_ == 0 ? !stationWritten : station == talkStation_;
    if (command_ == Command::Apply && sameStation && after->line == link_.Line())
        return Next(); // nothing the restart would change
    // A module that did not take every setting is left as it is: restarted, it
    // might take a line setting and not the station that goes with it.
    if (command_ == Command::Apply &&
        std::any_of(result_.values.begin(), result_.values.end(), [](const ValueResult& v) {
            return v.state == State::Failed || v.state == State::Differs ||
                   v.state == State::Unverified;
        }))
        return Fail(Text::tr("not restarted: not every setting was taken as asked"));
    // A line this port cannot be set to: the module would move where it cannot be followed.
    if (after->line != link_.Line()) {
        const master::LineSetting now = link_.Line();
        const master::PortStatus status = link_.SetLine(after->line);
        if (link_.SetLine(now) != master::PortStatus::Ok || status != master::PortStatus::Ok)
            return Fail(Text::tr("not restarted: the port cannot be set to %1 (%2), the line the "
                                 "module would move to")
                            .arg(master::SettingText(after->line),
                                 master::PortStatusText(status, after->line)));
    }
    restartFrame_ = protocol::ComposeAt(protocol::FindRow(protocol::Op::Restart), plan_.model,
                                        talkStation_, false)
                        .frame;
    if (restartFrame_.empty())
        return Fail(Text::tr("no restart request"));
    old_ = {link_.Line(), talkStation_, talkStation_};
    new_ = {after->line, after->station, station};
    restartsLeft_ = reach_.retries;
    SendRestart();
}

void Job::SendRestart() {
    refindClock_.start();
    result_.restartSent = protocol::WrittenValue(restartFrame_).value_or(0);
    // Once: a module may restart before its answer is out, and then hears no repeat.
    Ask(links::Link::Asked(restartFrame_, 0),
        [this](const requests::Request&, const requests::Outcome& outcome) {
            if (Lost(outcome, link_) ||
                (Refused(outcome) && outcome.check.verdict == protocol::Verdict::Exception))
                return Fail(Text::tr("restart refused: %1").arg(links::Link::Why(outcome)));
            if (TalkAt(new_))
                LookFor(true);
        });
}

bool Job::TalkAt(const Place& place) {
    talkStation_ = place.talkStation;
    const master::PortStatus status = link_.SetLine(place.line);
    if (status != master::PortStatus::Ok && &place == &new_)
        Fail(Text::tr("after the restart: %1 at %2")
                 .arg(master::PortStatusText(status, place.line), master::SettingText(place.line)));
    return status == master::PortStatus::Ok;
}

void Job::LookFor(bool atNew) {
    requests::Request request = ReadRequest(One(Named("station")));
    // Once: a module still restarting is looked for again after a pause.
    request.retries = 0;
    Ask(std::move(request), [this, atNew](const requests::Request& asked,
                                          const requests::Outcome& outcome) {
        if (Lost(outcome, link_))
            return Fatal(asked, outcome);
        if (atNew && outcome.Answered()) {
            // Seen at its new settings: only now has it restarted.
            result_.restarted = true;
            result_.station = new_.station;
            result_.line = new_.line;
            if (command_ == Command::Apply) {
                std::vector<const protocol::Parameter*> written;
                for (const Setting& setting : plan_.writes)
                    written.push_back(setting.parameter);
                QueueReads(written);
            }
            return Next();
        }
        // Not at its new settings: is it still at its old ones?
        if (atNew)
            return TalkAt(old_) ? LookFor(false) : Sweep();
        if (outcome.Answered()) {
            // The restart request was lost, or not taken: the module is where it was.
            if (restartsLeft_-- > 0)
                return SendRestart();
            result_.restarted = false;
            result_.station = old_.station;
            result_.line = old_.line;
            return Fail(Text::tr("the module did not restart: it still answers at station %1, %2")
                            .arg(old_.station)
                            .arg(master::SettingText(old_.line)));
        }
        if (!TalkAt(new_))
            return;
        if (refindClock_.elapsed() >= reach_.refindMs)
            return Sweep();
        pause_.callOnTimeout(
            this, [this] { LookFor(true); }, Qt::SingleShotConnection);
        pause_.start(kRefindPauseMs);
    });
}

void Job::Sweep() {
    result_.station = new_.station;
    result_.line = new_.line;
    link_.Close();
    finder_ = std::make_unique<detect::Finder>();
    detect::Options options;
    options.ports = {target_.port};
    options.current = new_.line;
    options.readModel = false;
    connect(finder_.get(), &detect::Finder::finished, this, [this] {
        const std::vector<detect::PortResult> results = finder_->Results();
        const QString lost =
            Text::tr("after the restart the module does not answer at station %1, %2")
                .arg(result_.station)
                .arg(master::SettingText(new_.line));
        const std::vector<detect::Module> none;
        const std::vector<detect::Module>& modules =
            results.empty() ? none : results.front().modules;
        // On a bus the sweep finds the others too: this one is known by its ID.
        const auto it = std::find_if(modules.begin(), modules.end(), [this](const auto& m) {
            return !result_.hardwareId || m.hardwareId == *result_.hardwareId;
        });
        if (it == modules.end())
            return Fail(lost + Text::tr(", nor at any other line setting"));
        result_.station = it->station;
        result_.line = it->line;
        // Found anywhere but where it was, it did restart.
        result_.restarted = !(it->station == old_.station && it->line == old_.line);
        Fail(lost + Text::tr("; it answers at station %1, %2")
                        .arg(it->station)
                        .arg(master::SettingText(it->line)));
    });
    if (!finder_->Start(options))
        Fail(Text::tr("the module could not be looked for after the restart"));
}

void Job::Fail(const QString& error, const QString& why) {
    if (done_)
        return;
    result_.error = error;
    failWhy_ = why.isEmpty() ? error : why;
    steps_.clear();
    Finish();
}

void Job::Finish() {
    if (done_)
        return;
    // A register the chosen model has and the module lacks: the model is
    // likely another, and the module's answers tell which before the end.
    Collect();
    if (!modelAsked_ && link_.IsOpen() && plan_.model != protocol::ModelNone && lacked_) {
        modelAsked_ = true;
        modelReader_ = std::make_unique<detect::ModelReader>(
            link_, static_cast<std::uint8_t>(talkStation_), kModelOwner);
        connect(modelReader_.get(), &detect::ModelReader::finished, this,
                [this](const detect::Identification& read) {
                    result_.mismatch = detect::MismatchText(plan_.model, read);
                    Finish();
                });
        modelReader_->Start();
        return;
    }
    done_ = true;
    pause_.stop();
    Collect();
    link_.Close();
    // Aborted before its turn came, it took no time.
    result_.elapsedMs = clock_.isValid() ? static_cast<double>(clock_.nsecsElapsed()) / 1e6 : 0.0;
    result_.ok =
        result_.error.isEmpty() &&
        std::all_of(result_.values.begin(), result_.values.end(), [](const ValueResult& v) {
            return v.state == State::Read || v.state == State::Verified;
        });
    emit done();
}

} // namespace ctl
