// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/job.h"
#include "ctl/tr.h"

#include "codec/codec.h"
#include "ctl/output.h"
#include "ctl/verbose.h"
#include "detect/finder.h"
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

    switch (command_) {
    case Command::Read:
        QueueReads(plan_.reads);
        break;
    case Command::Write:
    case Command::Apply: {
        std::vector<Entry> entries;
        if (command_ == Command::Apply)
            entries.push_back({Entry::Kind::Identify, {}, {}});
        for (const Setting& setting : plan_.writes)
            entries.push_back({Entry::Kind::Write, {}, setting});
        QueueBatch(std::move(entries));
        if (plan_.restart && std::any_of(plan_.writes.begin(), plan_.writes.end(),
                                         [](const Setting& s) { return s.parameter->atRestart; }))
            QueueRestart();
        break;
    }
    case Command::Restart:
        QueueBatch({{Entry::Kind::Identify, {}, {}}});
        QueueRestart();
        break;
    default:
        break;
    }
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

void Job::Send(const ByteArray& frame, int retries, Then then) {
    Send(links::Link::Asked(frame, retries), std::move(then));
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

bool Job::Fatal(const requests::Request& request, const requests::Outcome& outcome) {
    switch (outcome.kind) {
    case requests::Outcome::Kind::NotSent:
        Fail(Text::tr("the port did not take the request %1").arg(protocol::HexText(request.frame)),
             links::Link::Why(outcome));
        return true;
    case requests::Outcome::Kind::NoReply:
    case requests::Outcome::Kind::LineFault:
        result_.noReply = outcome.kind == requests::Outcome::Kind::NoReply;
        Fail(Text::tr("%1 to %2 (station %3, %4)")
                 .arg(links::Link::Why(outcome), protocol::HexText(request.frame))
                 .arg(talkStation_)
                 .arg(master::SettingText(link_.Line())),
             links::Link::Why(outcome));
        return true;
    default:
        return false;
    }
}

void Job::QueueReads(const std::vector<const protocol::Parameter*>& parameters) {
    std::vector<Entry> entries;
    for (const ReadBatch& rows : ReadBatches(ReadRows(parameters), plan_.model, reach_.fine))
        entries.push_back({Entry::Kind::Read, rows, {}});
    QueueBatch(std::move(entries));
}

void Job::QueueBatch(std::vector<Entry> entries) {
    steps_.push_back([this, entries = std::move(entries)] { RunBatch(entries); });
}

void Job::RunBatch(std::vector<Entry> entries) {
    // From the last batch's own signal, maybe: it goes once that has returned.
    if (batch_)
        batch_.release()->deleteLater();
    batch_ = std::make_unique<links::Batch>(link_, links::Batch::Mode::OneByOne);
    entries_.clear();
    submitted_.clear();
    unreached_.reset();
    connect(batch_.get(), &links::Batch::itemSubmitted, this, &Job::OnItemSubmitted);
    connect(batch_.get(), &links::Batch::itemFinished, this, &Job::OnItem);
    connect(batch_.get(), &links::Batch::finished, this, &Job::OnBatchDone);
    for (Entry& entry : entries)
        AddEntry(std::move(entry));
    batch_->Start();
}

void Job::AddEntry(Entry entry) {
    links::BatchItem item;
    switch (entry.kind) {
    case Entry::Kind::Identify:
        item.request = ReadRequest(*protocol::ReadRow(Named("id")));
        break;
    case Entry::Kind::Read:
        item.request = ReadRequest(*entry.rows.rows.front());
        if (entry.rows.rows.size() > 1) {
            // Rows read together: each is decoded from its share of the reply.
            item.request.frame = master::ReadRequest(static_cast<std::uint8_t>(talkStation_),
                                                     entry.rows.address, entry.rows.count);
            item.request.command = nullptr;
        }
        break;
    case Entry::Kind::Write: {
        const protocol::Request request = ComposeWrite(entry.setting);
        if (request.outcome != protocol::Request::Send) {
            // The plan refused every such value already; the station talked to is the same.
            ValueResult& value = Value(entry.setting.parameter);
            value.wanted = entry.setting.value.trimmed();
            value.state = ValueResult::State::Failed;
            value.message = request.message;
            return;
        }
        item.request = links::Link::Asked(request.frame, reach_.retries);
        item.readBack = ReadRequest(*protocol::ReadRow(*entry.setting.parameter));
        item.parameter = entry.setting.parameter;
        break;
    }
    }
    entries_.push_back(std::move(entry));
    submitted_.push_back(false);
    batch_->Add(std::move(item));
}

void Job::OnItemSubmitted(std::size_t index, bool readBack) {
    submitted_[index] = true;
    const Entry& entry = entries_[index];
    if (done_ || entry.kind != Entry::Kind::Write)
        return;
    ValueResult& value = Value(entry.setting.parameter);
    if (readBack) {
        value.state = ValueResult::State::Unverified; // written, until it is read back
        return;
    }
    // Once it is on its way, the module may take it whatever comes back.
    value.wanted = entry.setting.value.trimmed();
    value.wantedRaw = protocol::WrittenValue(batch_->Items()[index].request.frame);
}

void Job::OnItem(std::size_t index, const links::ItemResult& result) {
    if (done_)
        return;
    const Entry entry = entries_[index];
    const links::BatchItem& item = batch_->Items()[index];
    // Never asked: the batch ended before it, and the job's end marks it.
    if (!submitted_[index])
        return;
    const bool readBackDone = result.readBack.has_value();
    const requests::Outcome& last = readBackDone ? *result.readBack : result.outcome;
    if (last.kind == requests::Outcome::Kind::NotSent ||
        last.kind == requests::Outcome::Kind::NoReply ||
        last.kind == requests::Outcome::Kind::LineFault) {
        unreached_.emplace(readBackDone ? *item.readBack : item.request, last);
        return;
    }
    switch (entry.kind) {
    case Entry::Kind::Identify:
        if (result.outcome.Answered())
            result_.hardwareId = result.outcome.Register(0);
        break;
    case Entry::Kind::Read:
        if (result.outcome.Answered()) {
            const protocol::DataUnit& registers = *result.outcome.check.registers;
            for (std::size_t i = 0; i < entry.rows.rows.size(); ++i) {
                for (const protocol::ParameterValue& read : protocol::DecodeParameters(
                         *entry.rows.rows[i], RowRegisters(entry.rows, i, registers),
                         item.request.model, item.request.tempHigh))
                    Take(read);
            }
        } else if (entry.rows.rows.size() > 1 &&
                   result.outcome.check.verdict == protocol::Verdict::Exception) {
            // A module that refuses the joined read is asked row by row, as the window asks.
            for (const protocol::Command* row : entry.rows.rows)
                AddEntry({Entry::Kind::Read, ReadBatch{0, 0, {row}, {}}, {}});
        } else {
            ReadFailed(entry.rows, result.why);
        }
        break;
    case Entry::Kind::Write: {
        ValueResult& value = Value(entry.setting.parameter);
        if (!result.written) {
            value.state = ValueResult::State::Failed;
            value.message = result.why;
            break;
        }
        if (result.readBack->Answered()) {
            for (const protocol::ParameterValue& read : result.values)
                Take(read);
        } else {
            ReadFailed({0, 0, {protocol::ReadRow(*entry.setting.parameter)}, {}}, result.why);
        }
        break;
    }
    }
}

void Job::OnBatchDone() {
    if (done_)
        return;
    if (unreached_) {
        const auto [request, outcome] = *std::exchange(unreached_, std::nullopt);
        Fatal(request, outcome);
        return;
    }
    Next();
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

void Job::QueueRestart() {
    for (std::size_t i = 0; i < std::size(kLineParameters); ++i) {
        steps_.push_back([this, i] {
            // A line setting just written and read back is known already.
            for (const ValueResult& value : result_.values) {
                if (value.parameter == &Named(kLineParameters[i]) &&
                    value.state == ValueResult::State::Verified) {
                    lineRegisters_[i] = value.raw;
                    Next();
                    return;
                }
            }
            const protocol::Command* row = protocol::ReadRow(Named(kLineParameters[i]));
            Send(ReadRequest(*row), [this, i](const requests::Request& asked,
                                              const requests::Outcome& outcome) {
                if (Fatal(asked, outcome))
                    return;
                if (!outcome.Answered()) {
                    Fail(Text::tr("%1 could not be read before the restart: %2")
                             .arg(QLatin1String(kLineParameters[i]), links::Link::Why(outcome)));
                    return;
                }
                lineRegisters_[i] = outcome.Register(0);
                Next();
            });
        });
    }
    steps_.push_back([this] { Restart(); });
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
    Send(restartFrame_, 0, [this](const requests::Request&, const requests::Outcome& outcome) {
        if (Lost(outcome) || (outcome.kind == requests::Outcome::Kind::Refused &&
                              outcome.check.verdict == protocol::Verdict::Exception)) {
            Fail(Text::tr("restart refused: %1").arg(links::Link::Why(outcome)));
            return;
        }
        if (!TalkAtNewSettings()) {
            return;
        }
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
            if (command_ == Command::Apply)
                QueueVerifyAll();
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
        if (!TalkAtNewSettings()) {
            return;
        }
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

void Job::QueueVerifyAll() {
    std::vector<const protocol::Parameter*> written;
    for (const Setting& setting : plan_.writes)
        written.push_back(setting.parameter);
    QueueReads(written);
}

void Job::Fail(const QString& error, const QString& why) {
    if (done_)
        return;
    result_.error = error;
    steps_.clear();
    MarkUndone(why.isEmpty() ? error : why);
    Finish();
}

void Job::MarkUndone(const QString& why) {
    for (const Setting& setting : plan_.writes) {
        ValueResult& value = Value(setting.parameter);
        switch (value.state) {
        case ValueResult::State::Read:
            if (value.wanted.isEmpty()) {
                value.state = ValueResult::State::Unwritten;
                value.wanted = setting.value.trimmed();
                value.wantedRaw = protocol::WrittenValue(ComposeWrite(setting).frame);
                value.message = Text::tr("not written: %1").arg(why);
            } else {
                // Sent and never answered: the module may have taken it before it went.
                value.state = ValueResult::State::Failed;
                value.message = Text::tr("%1; it may have been written").arg(why);
            }
            break;
        case ValueResult::State::Unverified:
            if (value.message.isEmpty())
                NotVerified(value, why);
            break;
        default:
            break;
        }
    }
    if (command_ == Command::Read) {
        for (const protocol::Parameter* parameter : plan_.reads) {
            ValueResult& value = Value(parameter);
            if (value.state == ValueResult::State::Read && !value.raw) {
                value.state = ValueResult::State::Failed;
                value.message = Text::tr("not read: %1").arg(why);
            }
        }
    }
}

void Job::NotVerified(ValueResult& value, const QString& why) {
    value.state = ValueResult::State::Unverified;
    value.message = Text::tr("not verified: %1").arg(why);
}

void Job::Finish() {
    if (done_)
        return;
    done_ = true;
    pause_.stop();
    // In the order of the parameter table, however they were read.
    const auto rank = [](const ValueResult& v) {
        return v.parameter - protocol::Parameters().data();
    };
    std::stable_sort(
        result_.values.begin(), result_.values.end(),
        [&rank](const ValueResult& a, const ValueResult& b) { return rank(a) < rank(b); });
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
