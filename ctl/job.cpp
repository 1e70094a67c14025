// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/job.h"
#include "ctl/tr.h"

#include "ctl/verbose.h"
#include "detect/finder.h"
#include "detect/identify.h"
#include "protocol/frame.h"
#include "protocol/registers.h"
#include "protocol/replytext.h"

#include <QCoreApplication>
#include <QMetaMethod>

#include <algorithm>

namespace ctl {

namespace {

// Between two looks for a module that is restarting.
constexpr int kRefindPauseMs = 100;

const protocol::Parameter& Named(const char* name) {
    return *protocol::FindParameter(QString::fromLatin1(name));
}

// The row of the request table that restarts the module: the fixed write of
// the restart value to the restart register.
const protocol::Command* RestartRow() {
    for (const protocol::Command& row : protocol::CommandTable()) {
        if (row.kind == protocol::Kind::Fixed && row.address == protocol::reg::Restart &&
            row.value == protocol::reg::RestartValue)
            return &row;
    }
    return nullptr;
}

// The station, speed, stop bits and parity parameters, in the order
// LineFromRegisters takes them.
const char* const kLineParameters[] = {"station", "speed", "stop", "parity"};

// A module that refuses the joined read is asked row by row, as the window asks.
bool Split(const ReadBatch& rows, const links::ItemResult& result) {
    return rows.rows.size() > 1 && result.outcome.kind == requests::Outcome::Kind::Refused &&
           result.outcome.check.verdict == protocol::Verdict::Exception;
}

// The requests of a model reader apart from the job's own.
constexpr int kModelOwner = 1;

// An item the module refused as a register it lacks, in its write or its read.
bool Lacked(const links::ItemResult& result) {
    return detect::LacksRegister(result.outcome) ||
           (result.readBack && detect::LacksRegister(*result.readBack));
}

} // namespace

Reach ReachOf(const Options& options) {
    Reach reach;
    reach.line = options.line;
    reach.station = options.station;
    reach.fine = options.fine;
    reach.timeoutMs = options.timeoutMs;
    reach.retries = options.retries;
    return reach;
}

Job::Job(const Target& target, Command command, const Plan& plan, const Reach& reach,
         QObject* parent)
    : QObject(parent), target_(target), command_(command), plan_(plan), reach_(reach),
      talkStation_(reach.station) {
    result_.target = target;
    result_.station = reach.station;
    result_.line = reach.line;
    pause_.setSingleShot(true);
    link_.SetName(target.name);
    connect(&link_, &links::Link::traffic, this, [this](const links::Traffic& entry) {
        if (isSignalConnected(QMetaMethod::fromSignal(&Job::frame)))
            if (const QString text = VerboseLine(link_, entry); !text.isEmpty())
                emit frame(text);
    });
    connect(&link_.Queue(), &requests::Queue::sent, this, [this] { ++result_.requests; });
    connect(&link_.Queue(), &requests::Queue::finished, this, &Job::OnFinished);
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
    if (target_.port <= 0) {
        Fail(Text::tr("no serial port %1").arg(target_.name));
        return;
    }
    const master::PortStatus status = link_.Open(target_.port, reach_.line);
    if (status != master::PortStatus::Ok) {
        Fail(Text::tr("%1 at %2: %3")
                 .arg(target_.device.isEmpty() ? target_.name : target_.device,
                      master::SettingText(reach_.line),
                      master::PortStatusText(status, reach_.line)),
             master::PortStatusText(status, reach_.line));
        return;
    }
    link_.Master().SetResponseTimeoutMs(reach_.timeoutMs);

    std::vector<Entry> entries;
    if (command_ == Command::Apply || command_ == Command::Restart)
        entries.push_back(
            {Entry::Kind::Identify, {0, 0, {protocol::ReadRow(Named("id"))}, {}}, {}});
    for (const Setting& setting : plan_.writes)
        entries.push_back({Entry::Kind::Write, {}, setting});
    if (command_ == Command::Read)
        QueueReads(plan_.reads);
    else
        steps_.push_back([this, entries] { RunBatch(entries); });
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
    if (steps_.empty()) {
        Finish();
        return;
    }
    const std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
}

void Job::Send(requests::Request request, Then then) {
    if (done_)
        return;
    then_ = std::move(then);
    pendingId_ = link_.Submit(std::move(request));
}

void Job::OnFinished(const requests::Request& request, const requests::Outcome& outcome) {
    if (done_ || request.id != pendingId_ || !then_)
        return;
    const Then then = std::move(then_);
    then_ = nullptr;
    then(request, outcome);
}

requests::Request Job::ReadRequest(const protocol::Command& row) const {
    // From the row's register and count; the station is one a request can carry,
    // as the options and the restart check it.
    requests::Request request = links::Link::Asked(
        master::ReadRequest(static_cast<std::uint8_t>(talkStation_),
                            protocol::RowAddress(row, plan_.model, reach_.fine), row.count),
        reach_.retries);
    request.command = &row;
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
    if (outcome.kind == requests::Outcome::Kind::NotSent) {
        Fail(Text::tr("the port did not take the request %1").arg(protocol::HexText(request.frame)),
             links::Link::Why(outcome));
        return;
    }
    result_.noReply = outcome.kind == requests::Outcome::Kind::NoReply;
    Fail(Text::tr("%1 to %2 (station %3, %4)")
             .arg(links::Link::Why(outcome), protocol::HexText(request.frame))
             .arg(talkStation_)
             .arg(master::SettingText(link_.Line())),
         links::Link::Why(outcome));
}

void Job::QueueReads(const std::vector<const protocol::Parameter*>& parameters) {
    std::vector<Entry> entries;
    for (const ReadBatch& rows : ReadBatches(ReadRows(parameters), plan_.model, reach_.fine))
        entries.push_back({Entry::Kind::Read, rows, {}});
    steps_.push_back([this, entries] { RunBatch(entries); });
}

void Job::RunBatch(std::vector<Entry> entries, std::function<void()> then) {
    Step& step = batches_.emplace_back();
    step.batch = std::make_unique<links::Batch>(link_, links::Batch::Mode::OneByOne);
    links::Batch* batch = step.batch.get();
    const std::size_t stepIndex = batches_.size() - 1;
    connect(batch, &links::Batch::itemFinished, this,
            [this, stepIndex](std::size_t index, const links::ItemResult& result) {
                Step& step = batches_[stepIndex];
                const Entry entry = step.entries[index];
                if (done_ || result.outcome.kind != requests::Outcome::Kind::Refused)
                    return;
                if (entry.kind == Entry::Kind::Line) {
                    const QString why = Text::tr("%1 could not be read before the restart: %2")
                                            .arg(QLatin1String(kLineParameters[entry.line]),
                                                 links::Link::Why(result.outcome));
                    step.batch->Stop(why);
                    Fail(why);
                } else if (Split(entry.rows, result)) {
                    for (const protocol::Command* row : entry.rows.rows)
                        Add(step, {Entry::Kind::Read, ReadBatch{0, 0, {row}, {}}, {}});
                }
            });
    connect(batch, &links::Batch::finished, this, [this, batch, then = std::move(then)] {
        if (done_)
            return;
        if (!batch->StoppedBy().isEmpty()) {
            // One by one, the item that stopped it is the last one begun.
            const auto& results = batch->Results();
            std::size_t i = results.size();
            while (i > 0 && !results[i - 1].submitted)
                --i;
            const links::ItemResult& result = results[i - 1];
            const links::BatchItem& item = batch->Items()[i - 1];
            Fatal(result.readBack ? *item.readBack : item.request,
                  result.readBack ? *result.readBack : result.outcome);
            return;
        }
        then ? then() : Next();
    });
    for (Entry& entry : entries)
        Add(step, std::move(entry));
    batch->Start();
}

void Job::Add(Step& step, Entry entry) {
    links::BatchItem item;
    if (entry.kind == Entry::Kind::Write) {
        const protocol::Request request = ComposeWrite(entry.setting);
        if (request.outcome != protocol::Request::Send)
            return; // refused by the plan already; Collect says why
        item.request = links::Link::Asked(request.frame, reach_.retries);
        item.readBack = ReadRequest(*protocol::ReadRow(*entry.setting.parameter));
        item.parameter = entry.setting.parameter;
    } else {
        item.request = ReadRequest(*entry.rows.rows.front());
        if (entry.rows.rows.size() > 1) {
            // Rows read together: each is decoded from its share of the reply.
            item.request.frame = master::ReadRequest(static_cast<std::uint8_t>(talkStation_),
                                                     entry.rows.address, entry.rows.count);
            item.request.command = nullptr;
        }
    }
    step.entries.push_back(std::move(entry));
    step.batch->Add(std::move(item));
}

void Job::Collect() {
    using State = links::ItemResult::State;
    const auto refused = [](const requests::Outcome& outcome) {
        return outcome.kind == requests::Outcome::Kind::Refused;
    };
    result_.values.clear();
    for (const Step& step : batches_) {
        for (std::size_t i = 0; i < step.entries.size(); ++i) {
            const Entry& entry = step.entries[i];
            const links::ItemResult& result = step.batch->Results()[i];
            // An item the job ended before its end ends with the job's reason.
            QString why = result.Over() ? result.why : failWhy_;
            if (!mismatch_.isEmpty() && Lacked(result))
                why += QStringLiteral("; ") + mismatch_;
            if (entry.kind == Entry::Kind::Identify && result.outcome.Answered()) {
                result_.hardwareId = result.outcome.Register(0);
            } else if (entry.kind == Entry::Kind::Read && result.state == State::Answered) {
                const protocol::DataUnit& registers = *result.outcome.check.registers;
                for (std::size_t r = 0; r < entry.rows.rows.size(); ++r) {
                    for (const protocol::ParameterValue& read : protocol::DecodeParameters(
                             *entry.rows.rows[r], RowRegisters(entry.rows, r, registers),
                             plan_.model, reach_.fine))
                        Take(read);
                }
            } else if (entry.kind == Entry::Kind::Read) {
                // Not answered at all, it is the job's end that marks it.
                if (refused(result.outcome) && !Split(entry.rows, result))
                    ReadFailed(entry.rows, why);
            } else if (entry.kind == Entry::Kind::Write) {
                ValueResult& value = Value(entry.setting.parameter);
                value.wanted = entry.setting.value.trimmed();
                value.wantedRaw = result.wanted;
                value.state = ValueResult::State::Unverified; // written, until it is read back
                value.message.clear();
                if (!result.submitted) {
                    value.state = ValueResult::State::Unwritten;
                    value.message = Text::tr("not written: %1").arg(why);
                } else if (!result.written) {
                    // Sent and never answered: the module may have taken it before it went.
                    value.state = ValueResult::State::Failed;
                    value.message = refused(result.outcome)
                                        ? why
                                        : Text::tr("%1; it may have been written").arg(why);
                } else if (result.readBack && result.readBack->Answered()) {
                    for (const protocol::ParameterValue& read : result.values)
                        Take(read);
                } else if (result.readBack && refused(*result.readBack)) {
                    ReadFailed({0, 0, {protocol::ReadRow(*entry.setting.parameter)}, {}}, why);
                } else {
                    NotVerified(value, why);
                }
            }
        }
    }
    // What no batch had: a write whose composition was refused, or the job ended first.
    const bool failed = !result_.error.isEmpty();
    for (const Setting& setting : plan_.writes) {
        ValueResult& value = Value(setting.parameter);
        const protocol::Request request = ComposeWrite(setting);
        const bool refusedWrite = request.outcome != protocol::Request::Send;
        if (value.state == ValueResult::State::Read && value.wanted.isEmpty() &&
            (failed || refusedWrite)) {
            value.wanted = setting.value.trimmed();
            value.state = refusedWrite ? ValueResult::State::Failed : ValueResult::State::Unwritten;
            value.wantedRaw = protocol::WrittenValue(request.frame);
            value.message =
                refusedWrite ? request.message : Text::tr("not written: %1").arg(failWhy_);
        } else if (failed && value.state == ValueResult::State::Unverified &&
                   value.message.isEmpty()) {
            NotVerified(value, failWhy_);
        }
    }
    for (std::size_t i = 0; failed && i < plan_.reads.size(); ++i) {
        ValueResult& value = Value(plan_.reads[i]);
        if (value.state == ValueResult::State::Read && !value.raw) {
            value.state = ValueResult::State::Failed;
            value.message = Text::tr("not read: %1").arg(failWhy_);
        }
    }
    // In the order of the parameter table, however they were read.
    std::sort(result_.values.begin(), result_.values.end(),
              [](const ValueResult& a, const ValueResult& b) { return a.parameter < b.parameter; });
}

void Job::ReadFailed(const ReadBatch& rows, const QString& why) {
    for (const protocol::Command* row : rows.rows) {
        for (const protocol::Field field : row->fields) {
            for (const protocol::Parameter& parameter : protocol::Parameters()) {
                if (field != protocol::Field::None && parameter.field == field) {
                    ValueResult& value = Value(&parameter);
                    if (!value.wanted.isEmpty() && (value.state == ValueResult::State::Unverified ||
                                                    value.state == ValueResult::State::Verified)) {
                        // Its write was answered: it may well hold what was sent.
                        NotVerified(value, why);
                    } else {
                        value.state = ValueResult::State::Failed;
                        value.message = why;
                    }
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
        value.state = ValueResult::State::Verified;
        value.message.clear();
    } else {
        value.state = ValueResult::State::Differs;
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
    std::vector<Entry> reads;
    for (std::size_t i = 0; i < std::size(kLineParameters); ++i) {
        const protocol::Parameter* parameter = &Named(kLineParameters[i]);
        // A line setting just written and read back is known already.
        const auto known =
            std::find_if(result_.values.begin(), result_.values.end(), [&](const ValueResult& v) {
                return v.parameter == parameter && v.state == ValueResult::State::Verified;
            });
        lineRegisters_[i] = known != result_.values.end() ? known->raw : std::nullopt;
        if (known == result_.values.end())
            reads.push_back(
                {Entry::Kind::Line, {0, 0, {protocol::ReadRow(*parameter)}, {}}, {}, i});
    }
    RunBatch(reads, [this] {
        const Step& step = batches_.back();
        for (std::size_t i = 0; i < step.entries.size(); ++i)
            lineRegisters_[step.entries[i].line] = step.batch->Results()[i].outcome.Register(0);
        Restart();
    });
}

void Job::Restart() {
    const auto after = LineFromRegisters(*lineRegisters_[0], *lineRegisters_[1], *lineRegisters_[2],
                                         *lineRegisters_[3]);
    if (!after) {
        Fail(Text::tr("the module holds line settings no serial port can use (speed %1, stop %2, "
                      "parity %3): not restarted")
                 .arg(*lineRegisters_[1])
                 .arg(*lineRegisters_[2])
                 .arg(*lineRegisters_[3]));
        return;
    }
    // A station no request can address would leave the module unreachable.
    if (talkStation_ != 0 && (after->station < kFirstStation || after->station > kMaxStation)) {
        Fail(Text::tr("the module holds station %1, which no request can address (1 to %2): not "
                      "restarted")
                 .arg(after->station)
                 .arg(kMaxStation));
        return;
    }
    // Station 0 reaches the module whatever its address.
    const int station = talkStation_ == 0 ? 0 : after->station;
    // At station 0 the module's own address is unknown: a station written may be new.
    const bool stationWritten =
        std::any_of(plan_.writes.begin(), plan_.writes.end(),
                    [](const Setting& s) { return s.parameter == &Named("station"); });
    const bool sameStation = talkStation_ == 0 ? !stationWritten : station == talkStation_;
    if (command_ == Command::Apply && sameStation && after->line == link_.Line()) {
        Next(); // nothing the restart would change
        return;
    }
    // A module that did not take every setting is left as it is: restarted, it
    // might take a line setting and not the station that goes with it.
    if (command_ == Command::Apply &&
        std::any_of(result_.values.begin(), result_.values.end(), [](const ValueResult& v) {
            return v.state == ValueResult::State::Failed ||
                   v.state == ValueResult::State::Differs ||
                   v.state == ValueResult::State::Unverified;
        })) {
        Fail(Text::tr("not restarted: not every setting was taken as asked"));
        return;
    }
    // A line this port cannot be set to: the module would move where it cannot be followed.
    if (after->line != link_.Line()) {
        const master::LineSetting now = link_.Line();
        const master::PortStatus status = link_.SetLine(after->line);
        if (link_.SetLine(now) != master::PortStatus::Ok || status != master::PortStatus::Ok) {
            Fail(Text::tr("not restarted: the port cannot be set to %1 (%2), the line the module "
                          "would move to")
                     .arg(master::SettingText(after->line),
                          master::PortStatusText(status, after->line)));
            return;
        }
    }
    const protocol::Command* row = RestartRow();
    const std::optional<ByteArray> frame =
        row ? std::optional(protocol::ComposeAt(*row, plan_.model, talkStation_, false).frame)
            : std::nullopt;
    if (!frame || frame->empty()) {
        Fail(Text::tr("no restart request"));
        return;
    }
    oldLine_ = link_.Line();
    oldStation_ = talkStation_;
    newLine_ = after->line;
    newStation_ = after->station;
    newTalkStation_ = station;
    restartFrame_ = *frame;
    restartsLeft_ = reach_.retries;
    SendRestart();
}

void Job::SendRestart() {
    refindClock_.start();
    // Once: a module may restart before its answer is out, and then hears no repeat.
    Send(links::Link::Asked(restartFrame_, 0),
         [this](const requests::Request&, const requests::Outcome& outcome) {
             if (Lost(outcome) || (outcome.kind == requests::Outcome::Kind::Refused &&
                                   outcome.check.verdict == protocol::Verdict::Exception)) {
                 Fail(Text::tr("restart refused: %1").arg(links::Link::Why(outcome)));
                 return;
             }
             if (TalkAtNewSettings())
                 Refind();
         });
}

bool Job::TalkAtNewSettings() {
    talkStation_ = newTalkStation_;
    const master::PortStatus status = link_.SetLine(newLine_);
    if (status != master::PortStatus::Ok) {
        Fail(Text::tr("after the restart: %1 at %2")
                 .arg(master::PortStatusText(status, newLine_), master::SettingText(newLine_)));
        return false;
    }
    return true;
}

void Job::LookFor(const std::function<void(bool answered)>& then) {
    requests::Request request = ReadRequest(*protocol::ReadRow(Named("station")));
    // Once: a module still restarting is looked for again after a pause.
    request.retries = 0;
    Send(std::move(request),
         [this, then](const requests::Request& asked, const requests::Outcome& outcome) {
             if (Lost(outcome)) {
                 Fatal(asked, outcome);
                 return;
             }
             then(outcome.Answered());
         });
}

bool Job::Lost(const requests::Outcome& outcome) const {
    return outcome.kind == requests::Outcome::Kind::NotSent ||
           (outcome.kind == requests::Outcome::Kind::LineFault && !link_.IsOpen());
}

void Job::Refind() {
    LookFor([this](bool answered) {
        if (answered) {
            // Seen at its new settings: only now has it restarted.
            result_.restarted = true;
            result_.station = newStation_;
            result_.line = newLine_;
            if (command_ == Command::Apply) {
                std::vector<const protocol::Parameter*> written;
                for (const Setting& setting : plan_.writes)
                    written.push_back(setting.parameter);
                QueueReads(written);
            }
            Next();
            return;
        }
        LookAtOld();
    });
}

void Job::LookAtOld() {
    talkStation_ = oldStation_;
    if (link_.SetLine(oldLine_) != master::PortStatus::Ok) {
        Sweep();
        return;
    }
    LookFor([this](bool answered) {
        if (answered) {
            // The restart request was lost, or not taken: the module is where it was.
            if (restartsLeft_ > 0) {
                --restartsLeft_;
                SendRestart();
                return;
            }
            result_.restarted = false;
            result_.station = oldStation_;
            result_.line = oldLine_;
            Fail(Text::tr("the module did not restart: it still answers at station %1, %2")
                     .arg(oldStation_)
                     .arg(master::SettingText(oldLine_)));
            return;
        }
        if (!TalkAtNewSettings())
            return;
        if (refindClock_.elapsed() < reach_.refindMs) {
            pause_.callOnTimeout(this, &Job::Refind, Qt::SingleShotConnection);
            pause_.start(kRefindPauseMs);
            return;
        }
        Sweep();
    });
}

void Job::Sweep() {
    const master::LineSetting expected = newLine_;
    result_.station = newStation_;
    result_.line = newLine_;
    link_.Close();
    finder_ = std::make_unique<detect::Finder>();
    detect::Options options;
    options.ports = {target_.port};
    options.current = expected;
    options.readModel = false;
    connect(finder_.get(), &detect::Finder::finished, this, [this, expected] {
        const std::vector<detect::PortResult> results = finder_->Results();
        const QString lost =
            Text::tr("after the restart the module does not answer at station %1, %2")
                .arg(result_.station)
                .arg(master::SettingText(expected));
        const std::vector<detect::Module> none;
        const std::vector<detect::Module>& modules =
            results.empty() ? none : results.front().modules;
        // On a bus the sweep finds the others too: this one is known by its ID.
        const auto it = std::find_if(modules.begin(), modules.end(), [this](const auto& m) {
            return !result_.hardwareId || m.hardwareId == *result_.hardwareId;
        });
        if (it != modules.end()) {
            const detect::Module& found = *it;
            result_.station = found.station;
            result_.line = found.line;
            // Found anywhere but where it was, it did restart.
            result_.restarted = !(found.station == oldStation_ && found.line == oldLine_);
            Fail(lost + Text::tr("; it answers at station %1, %2")
                            .arg(found.station)
                            .arg(master::SettingText(found.line)));
        } else {
            Fail(lost + Text::tr(", nor at any other line setting"));
        }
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

void Job::NotVerified(ValueResult& value, const QString& why) {
    value.state = ValueResult::State::Unverified;
    value.message = Text::tr("not verified: %1").arg(why);
}

bool Job::AnyLacked() const {
    for (const Step& step : batches_) {
        for (std::size_t i = 0; i < step.entries.size(); ++i) {
            const links::ItemResult& result = step.batch->Results()[i];
            // A joined read refused is asked again row by row: the rows tell.
            if (Lacked(result) && !Split(step.entries[i].rows, result))
                return true;
        }
    }
    return false;
}

void Job::Finish() {
    if (done_)
        return;
    // A register the chosen model has and the module lacks: the model is
    // likely another, and the module's answers tell which before the end.
    if (!modelAsked_ && link_.IsOpen() && plan_.model != protocol::ModelNone && AnyLacked()) {
        modelAsked_ = true;
        modelReader_ = std::make_unique<detect::ModelReader>(
            link_, static_cast<std::uint8_t>(talkStation_), kModelOwner);
        connect(modelReader_.get(), &detect::ModelReader::finished, this,
                [this](const detect::Identification& read) {
                    mismatch_ = detect::MismatchText(plan_.model, read);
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
            return v.state == ValueResult::State::Read || v.state == ValueResult::State::Verified;
        });
    emit done();
}

} // namespace ctl
