// SPDX-License-Identifier: GPL-3.0-or-later
#include "trim/trim.h"
#include "trim/tr.h"

#include "link/batch.h"
#include "protocol/fields.h"
#include "protocol/parameters.h"
#include "trend/sampler.h"
#include "trend/stats.h"

#include <algorithm>
#include <cmath>

namespace trim {

namespace {

// Runs a trim as a chain of asynchronous steps in which each reply, timer shot or batch result
// starts the next. Start reads the hardware ID and old offsets, then Sample and TookReading loop
// until the as-found set is full. Judge checks that set and works out the new offsets, Write hands
// them to a batch, and Written starts the same reading loop again for the as-left set. phase_
// decides which handler gets a reply and which set a reading joins. Completion, failure and
// cancelling alike go through End, which fills in the record and emits finished.
const char* const kOffsetNames[kChannels] = {"offset1", "offset2"};
const protocol::Field kOffsetFields[kChannels] = {protocol::Field::Offset1,
                                                  protocol::Field::Offset2};

// The result of the lookup is dereferenced unchecked, so both names above must stay in the
// parameter table. TookOffset also compares the address of this object.
const protocol::Parameter& OffsetParameter(int c) {
    return *protocol::FindParameter(QString::fromLatin1(kOffsetNames[c]));
}

QString ChannelName(int c) {
    return trend::ChannelName(static_cast<trend::Channel>(c));
}

// Expects a power of ten: a scale of 100 gives 2 decimals, 1 gives 0. Rounding absorbs a logarithm
// that lands just beside the whole number.
int Decimals(int scale) {
    return static_cast<int>(std::lround(std::log10(static_cast<double>(scale))));
}

} // namespace

// Recomputes everything from values, so it may be called again on the same set, as End does. An
// empty set would get NaN for its mean, so callers check for that first.
void Samples::Compute() {
    trend::ChannelStats stats;
    for (const double v : values)
        stats.Add(v);
    mean = stats.mean;
    stdDev = stats.StdDev();
    min = stats.min;
    max = stats.max;
    drift = 0;
    const std::size_t n = values.size();
    if (n < 2)
        return;
    // Least squares over the sample index: the readings come at an even pace.
    const double meanIndex = (static_cast<double>(n) - 1) / 2;
    double sxy = 0;
    double sxx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) - meanIndex;
        sxy += dx * (values[i] - mean);
        sxx += dx * dx;
    }
    // Slope times the index span. For 20.00, 20.01, 20.02 the mean index is 1, sxy is 0.02 and sxx
    // is 2: a slope of 0.01 over 2 steps, so a drift of 0.02. With two values or more sxx is above
    // zero.
    drift = sxy / sxx * static_cast<double>(n - 1);
}

// A write sent but left unanswered counts as well, being Failed; one the module refused is
// recorded as No and does not.
bool Record::AnyWritten() const {
    return std::any_of(channel.begin(), channel.end(),
                       [](const ChannelRecord& c) { return c.written != Written::No; });
}

// Other ends are turned down first, because their as-left set may be empty or cut short and its
// mean says nothing about the trim.
bool Record::WithinStep() const {
    if (end != End::Done)
        return false;
    // Half a step of slack for the float a reading arrives in.
    return std::all_of(channel.begin(), channel.end(), [this](const ChannelRecord& c) {
        return !c.trimmed || std::abs(c.AsLeftError()) <= step * 1.001;
    });
}

// The switch has no default, so a compiler can warn when a new enumerator lacks its keyword; the
// empty string is left for values outside the enumeration.
QString EndKey(Record::End end) {
    switch (end) {
    case Record::End::None:
        return QStringLiteral("running");
    case Record::End::Done:
        return QStringLiteral("done");
    case Record::End::Unstable:
        return QStringLiteral("unstable");
    case Record::End::OutOfRange:
        return QStringLiteral("out-of-range");
    case Record::End::Failed:
        return QStringLiteral("failed");
    case Record::End::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

QString WrittenKey(Written written) {
    switch (written) {
    case Written::No:
        return QStringLiteral("not-written");
    case Written::Verified:
        return QStringLiteral("verified");
    case Written::Differs:
        return QStringLiteral("differs");
    case Written::Unverified:
        return QStringLiteral("not-verified");
    case Written::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString PhaseKey(Phase phase) {
    switch (phase) {
    case Phase::Idle:
        return QStringLiteral("idle");
    case Phase::ReadingOffsets:
        return QStringLiteral("reading-offsets");
    case Phase::AsFound:
        return QStringLiteral("as-found");
    case Phase::Writing:
        return QStringLiteral("writing");
    case Phase::AsLeft:
        return QStringLiteral("as-left");
    case Phase::Done:
        return QStringLiteral("done");
    }
    return {};
}

// The text for Failed can say that the module may have accepted the value because Written records
// a refusal as No.
QString WrittenText(Written written) {
    switch (written) {
    case Written::No:
        return Text::tr("未写入");
    case Written::Verified:
        return Text::tr("已写入并校验");
    case Written::Differs:
        return Text::tr("已写入，读回不一致");
    case Written::Unverified:
        return Text::tr("已写入，未能读回");
    case Written::Failed:
        return Text::tr("写入失败，模块可能已接受");
    }
    return {};
}

Trim::Trim(links::Link& link, timing::Clock& clock, QObject* parent)
    : QObject(parent), link_(link), clock_(clock), timer_(clock, this) {
    // Single shot, since TookReading works out a fresh delay after each reading.
    timer_.setSingleShot(true);
    connect(&timer_, &timing::Timer::timeout, this, &Trim::Sample);
    // The queue's signal is not limited to this trim's requests; OnFinished sorts out its own by
    // owner and state.
    connect(&link_.Queue(), &requests::Queue::finished, this, &Trim::OnFinished);
}

// Defined here, where links::Batch is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
Trim::~Trim() = default;

QString Trim::Check(const Options& options) {
    if (options.model < 0 || options.model >= protocol::kModelCount)
        return Text::tr("未选择型号");
    if (!options.reference[0] && !options.reference[1])
        return Text::tr("未给出参考温度");
    // NaN and infinity are refused here because the reference goes straight into the offset
    // calculation in Judge.
    for (const auto& reference : options.reference)
        if (reference && !std::isfinite(*reference))
            return Text::tr("参考温度不是数");
    if (options.samples < kMinSamples || options.samples > kMaxSamples)
        return Text::tr("读数次数须在 %1 到 %2 之间").arg(kMinSamples).arg(kMaxSamples);
    // Zero is allowed: the next reading is then asked for as soon as the timer can fire.
    if (options.intervalMs < 0)
        return Text::tr("读数间隔不能为负");
    return {};
}

// Returns false, with the last record untouched, while a trim runs or when the options fail Check.
// A trim that has ended may be followed by another on the same object.
bool Trim::Start(const Options& options) {
    if (Running() || !Check(options).isEmpty())
        return false;
    options_ = options;
    record_ = Record{};
    record_.model = options.model;
    record_.station = options.station;
    record_.fine = protocol::ModelHasField(options.model, protocol::Field::FineResolution);
    // One register count in °C: a scale of 100 gives 0.01. Offset1 stands for both channels here.
    record_.step = 1.0 / protocol::TypeOf(protocol::Field::Offset1, options.model).scale;
    record_.samples = options.samples;
    record_.intervalMs = options.intervalMs;
    record_.started = clock_.Wall();
    for (int c = 0; c < kChannels; ++c) {
        record_.channel[c].trimmed = Trimmed(c);
        // The 0 for a channel without a reference is only a filler; look at trimmed before using
        // it.
        record_.channel[c].reference = options.reference[c].value_or(0);
    }
    readingRequests_ = trend::ReadingRequests(options.model, options.station, record_.fine);
    // Only the rows that hold CH1 and CH2: the module temperature is not trimmed.
    std::erase_if(readingRequests_, [](const trend::Request& r) {
        return r.row->fields[0] == protocol::Field::ModuleTemperature;
    });
    offsetChannel_ = kIdRead;
    Enter(Phase::ReadingOffsets);
    // If the port takes nothing, the request ends inside this call, so finished may be emitted
    // before Start returns true.
    ReadNextOffset();
    return true;
}

// Does nothing before a start or after the end, so a late cancel brings no second finished signal.
void Trim::Cancel(const QString& why) {
    if (!Running())
        return;
    End(Record::End::Cancelled, why);
}

// The phase is stored before the signal goes out, so a slot that asks CurrentPhase or Running sees
// the new one.
void Trim::Enter(Phase phase) {
    phase_ = phase;
    emit phaseChanged(phase);
}

// Only AsLeft selects the second set, so Enter(Phase::AsLeft) must come before the first as-left
// reading.
Samples& Trim::Set(int c) {
    ChannelRecord& channel = record_.channel[c];
    return phase_ == Phase::AsLeft ? channel.asLeft : channel.asFound;
}

// Puts one request in the queue; the trim has at most one such request outstanding. The flags are
// set before Submit because the finished signal may arrive while Submit is still running.
void Trim::Ask(const ByteArray& frame, const protocol::Command* row) {
    requests::Request request = links::Link::Asked(frame, options_.retries);
    request.command = row;
    request.model = options_.model;
    request.tempHigh = record_.fine;
    request.owner = options_.owner;
    awaiting_ = true;
    submitting_ = true;
    early_.reset();
    // Submit gets the original by move, and OnFinished still needs the owner and the command row.
    requests::Request copy = request;
    link_.Submit(std::move(request));
    // Must be cleared before the parked outcome is replayed, or OnFinished would only park it
    // again. The exchange moves the outcome into a temporary, which stays valid when the handler
    // calls Ask and that resets early_.
    submitting_ = false;
    // A port that took nothing ends the request inside Submit.
    if (early_)
        OnFinished(copy, *std::exchange(early_, std::nullopt));
}

// Ignores replies when nothing is awaited, those of other owners, and those that arrive while a
// batch exists, whose requests carry the same owner. During Submit the outcome is only parked, so
// the next step starts from Ask once Submit has returned.
void Trim::OnFinished(const requests::Request& request, const requests::Outcome& outcome) {
    if (!awaiting_ || request.owner != options_.owner || batch_)
        return;
    if (submitting_) {
        early_ = outcome;
        return;
    }
    // Cleared before the handler runs, since the handler may ask the next request and set it
    // again.
    awaiting_ = false;
    if (phase_ == Phase::ReadingOffsets)
        TookOffset(outcome);
    else if (phase_ == Phase::AsFound || phase_ == Phase::AsLeft)
        TookReading(request, outcome);
}

// offsetChannel_ is the cursor: the hardware ID first, then the trimmed channels in order.
// TookOffset moves it on.
void Trim::ReadNextOffset() {
    const protocol::Parameter& parameter = offsetChannel_ == kIdRead
                                               ? *protocol::FindParameter(QStringLiteral("id"))
                                               : OffsetParameter(offsetChannel_);
    const protocol::Command* row = protocol::ReadRow(parameter);
    Ask(protocol::ComposeAt(*row, options_.model, options_.station, record_.fine).frame, row);
}

void Trim::TookOffset(const requests::Outcome& outcome) {
    const int c = offsetChannel_;
    const protocol::Parameter& parameter =
        c == kIdRead ? *protocol::FindParameter(QStringLiteral("id")) : OffsetParameter(c);
    const protocol::Command* row = protocol::ReadRow(parameter);
    std::optional<protocol::ParameterValue> value;
    // Decoding a row can yield several parameters, so the wanted one is picked by its address in
    // the table. A reply without it, or with no raw value for it, ends the trim as a failure
    // below.
    if (outcome.Answered() && outcome.check.registers)
        for (const protocol::ParameterValue& v : protocol::DecodeParameters(
                 *row, *outcome.check.registers, options_.model, record_.fine))
            if (v.parameter == &parameter && v.raw)
                value = v;
    if (!value) {
        End(Record::End::Failed,
            Text::tr("未能读取 %1：%2")
                .arg(protocol::FieldLabel(c == kIdRead ? protocol::Field::HardwareId
                                                       : kOffsetFields[c]),
                     trend::GapText(trend::GapOf(outcome))));
        return;
    }
    if (c == kIdRead) {
        record_.hardwareId = *value->raw;
        // Check demands at least one reference, so if channel 0 has none, channel 1 has.
        offsetChannel_ = Trimmed(0) ? 0 : 1;
        ReadNextOffset();
        return;
    }
    const protocol::ValueType type = protocol::TypeOf(kOffsetFields[c], options_.model);
    // Kept as a whole number of steps, to which Judge adds the correction; at a scale of 100, 25
    // is shown as "0.25".
    record_.channel[c].oldRaw = protocol::RegisterNumber(type, *value->raw);
    // With the step's decimals, as the new offset is written: "0.00", not "0".
    record_.channel[c].oldOffset = QString::number(
        static_cast<double>(*record_.channel[c].oldRaw) / type.scale, 'f', Decimals(type.scale));
    if (c == 0 && Trimmed(1)) {
        offsetChannel_ = 1;
        ReadNextOffset();
        return;
    }
    taken_ = 0;
    Enter(Phase::AsFound);
    Sample();
}

// Begins one reading, called directly for the first of a set and by the timer for the rest. It
// starts from an empty reading, so no value of the previous one is carried over. The wall clock
// stamps the reading, while NowMs paces the next.
void Trim::Sample() {
    reading_ = trend::EmptyReading(options_.model, clock_.Wall().toMSecsSinceEpoch());
    readingAskedMs_ = clock_.NowMs();
    nextRequest_ = 0;
    NextReadingRequest();
}

void Trim::NextReadingRequest() {
    const trend::Request& request = readingRequests_[nextRequest_];
    Ask(request.frame, request.row);
}

// Merges one reply into reading_, with the request's command telling which row it answers. Only
// after the last reply of the round is the reading checked, stored and counted.
void Trim::TookReading(const requests::Request& request, const requests::Outcome& outcome) {
    if (!outcome.Answered() || !outcome.check.registers) {
        End(Record::End::Failed, Text::tr("第 %1 个读数失败：%2")
                                     .arg(taken_ + 1)
                                     .arg(trend::GapText(trend::GapOf(outcome))));
        return;
    }
    trend::TakeReply(reading_, *request.command, *outcome.check.registers, options_.model,
                     record_.fine);
    // With two requests, the first reply makes this 1 and asks the second; the next makes it 2 and
    // falls through.
    if (++nextRequest_ < readingRequests_.size()) {
        NextReadingRequest();
        return;
    }
    // A reading counts whole or not at all: a channel without a value stops the trim.
    QStringList missing;
    for (int c = 0; c < kChannels; ++c) {
        // A channel that is not trimmed may lack a value without stopping anything.
        if (!Trimmed(c) || reading_.state[c] == trend::State::Value)
            continue;
        const trend::Channel channel = static_cast<trend::Channel>(c);
        missing << Text::tr("%1：%2").arg(ChannelName(c),
                                          reading_.state[c] == trend::State::SensorError
                                              ? trend::ValueText(reading_, channel)
                                              : trend::GapText(reading_.why[c]));
    }
    if (!missing.isEmpty()) {
        End(Record::End::Failed, Text::tr("第 %1 个读数失败：%2")
                                     .arg(taken_ + 1)
                                     .arg(missing.join(QStringLiteral("; "))));
        return;
    }
    for (int c = 0; c < kChannels; ++c) {
        if (!Trimmed(c))
            continue;
        // Reached only when each trimmed channel has a value, so their sets stay equally long, and
        // times[i] belongs to values[i].
        Samples& set = Set(c);
        set.values.push_back(reading_.value[c]);
        set.times.push_back(reading_.timeMs);
    }
    ++taken_;
    emit sampled(phase_, taken_ - 1, options_.samples, reading_);
    if (taken_ < options_.samples) {
        // Due one interval after this reading was asked for, however long
        // its replies took.
        const double due = readingAskedMs_ + options_.intervalMs - clock_.NowMs();
        // With an interval of 1000 ms and replies done after 300.2 ms, 699.8 is rounded up to 700,
        // so the timer is not set short. After 1200 ms the -200 becomes 0; the lost time is not
        // made up, as Sample takes a new starting point.
        timer_.start(std::max(0, static_cast<int>(std::ceil(due))));
        return;
    }
    // Needed before Judge, which reads the mean, drift and deviation from these figures.
    for (int c = 0; c < kChannels; ++c)
        if (Trimmed(c))
            Set(c).Compute();
    // Only the as-found set is held to the limits; a full as-left set ends the trim as Done
    // whatever its scatter.
    if (phase_ == Phase::AsFound)
        Judge();
    else
        End(Record::End::Done);
}

// Checks the stability of the trimmed channels, then works out their offsets, and writes only when
// both passes succeed. A refusal for the second channel therefore leaves the first unwritten too.
void Trim::Judge() {
    for (int c = 0; c < kChannels; ++c) {
        if (!Trimmed(c))
            continue;
        const Samples& set = record_.channel[c].asFound;
        // The drift is signed, so falling readings count like rising ones; a value exactly at the
        // limit passes.
        if (std::abs(set.drift) > options_.maxDrift) {
            End(Record::End::Unstable,
                Text::tr("%1 读数不稳定：%2 个读数间漂移 %3 °C，超过 %4 °C；请待温度稳定后再校准")
                    .arg(ChannelName(c))
                    .arg(set.values.size())
                    .arg(set.drift, 0, 'f', 3)
                    .arg(options_.maxDrift, 0, 'f', 2));
            return;
        }
        if (set.stdDev > options_.maxStdDev) {
            End(Record::End::Unstable,
                Text::tr("%1 读数不稳定：标准差 %2 °C，超过 %3 °C；请待温度稳定后再校准")
                    .arg(ChannelName(c))
                    .arg(set.stdDev, 0, 'f', 3)
                    .arg(options_.maxStdDev, 0, 'f', 2));
            return;
        }
    }
    for (int c = 0; c < kChannels; ++c) {
        if (!Trimmed(c))
            continue;
        ChannelRecord& channel = record_.channel[c];
        const protocol::ValueType type = protocol::TypeOf(kOffsetFields[c], options_.model);
        // With scale 100, an old raw of 25, reference 50.00 and mean 50.12, the error of -0.12
        // becomes -12 steps, so raw is 13 and the text "0.13". A channel that reads too high gets
        // a lower offset.
        const std::int32_t raw =
            *channel.oldRaw +
            static_cast<std::int32_t>(std::lround(channel.AsFoundError() * type.scale));
        const QString text =
            QString::number(static_cast<double>(raw) / type.scale, 'f', Decimals(type.scale));
        // The field's own refusal: what a user typing this offset would be told.
        const protocol::Request request =
            protocol::ComposeWrite(OffsetParameter(c), text, options_.model, options_.station);
        if (request.outcome != protocol::Request::Send) {
            End(Record::End::OutOfRange,
                Text::tr("%1 新偏移值 %2：%3").arg(ChannelName(c), text, request.message));
            return;
        }
        // Set before the other channel is checked, so a newRaw in the record does not prove that a
        // write took place.
        channel.newRaw = raw;
        channel.newOffset = text;
    }
    Write();
}

// Queues one item per trimmed channel, in channel order; Written relies on that order to match
// results to channels.
void Trim::Write() {
    Enter(Phase::Writing);
    batch_ = std::make_unique<links::Batch>(link_, links::Batch::Mode::OneByOne);
    batch_->SetWhy(
        [](const requests::Outcome& outcome) { return trend::GapText(trend::GapOf(outcome)); });
    for (int c = 0; c < kChannels; ++c) {
        if (!Trimmed(c))
            continue;
        const protocol::Parameter& parameter = OffsetParameter(c);
        links::BatchItem item;
        // Composed from the same text and options that Judge has already seen accepted, so the
        // outcome is not tested again.
        item.request =
            links::Link::Asked(protocol::ComposeWrite(parameter, record_.channel[c].newOffset,
                                                      options_.model, options_.station)
                                   .frame,
                               options_.retries);
        item.request.command = protocol::WriteRow(parameter);
        item.request.model = options_.model;
        item.request.owner = options_.owner;
        requests::Request readBack =
            links::Link::Asked(protocol::ComposeAt(*protocol::ReadRow(parameter), options_.model,
                                                   options_.station, record_.fine)
                                   .frame,
                               options_.retries);
        readBack.command = protocol::ReadRow(parameter);
        readBack.model = options_.model;
        readBack.owner = options_.owner;
        item.readBack = readBack;
        item.parameter = &parameter;
        batch_->Add(std::move(item));
    }
    // Connected before Start, so a finish during Start would not be missed.
    connect(batch_.get(), &links::Batch::finished, this, [this] { Written(*batch_); });
    batch_->Start();
}

void Trim::Written(const links::Batch& batch) {
    const std::vector<links::ItemResult>& results = batch.Results();
    std::size_t i = 0;
    bool allVerified = true;
    for (int c = 0; c < kChannels; ++c) {
        if (!Trimmed(c))
            continue;
        // The index moves only for trimmed channels: when just the second is trimmed, result 0
        // belongs to channel 1.
        const links::ItemResult& result = results.at(i++);
        ChannelRecord& channel = record_.channel[c];
        using State = links::ItemResult::State;
        switch (result.state) {
        case State::Verified:
            // Qualified because inside this class plain Written names the method, not the
            // enumeration.
            channel.written = trim::Written::Verified;
            break;
        case State::Differs:
            channel.written = trim::Written::Differs;
            break;
        case State::Unverified:
            channel.written = trim::Written::Unverified;
            break;
        case State::Failed:
            // Sent and not answered: the module may hold it. Refused: it does not.
            channel.written = result.sent && result.outcome.kind != requests::Outcome::Kind::Refused
                                  ? trim::Written::Failed
                                  : trim::Written::No;
            break;
        default:
            channel.written = trim::Written::No;
            break;
        }
        channel.writeWhy = result.why;
        allVerified = allVerified && channel.written == trim::Written::Verified;
    }
    // The batch is still emitting its signal here, so it is deleted later from the event loop.
    // Releasing it also empties batch_, without which OnFinished would ignore the as-left replies.
    batch_.release()->deleteLater();
    if (phase_ != Phase::Writing)
        return; // cancelled meanwhile: End has told it
    // One channel short of Verified is enough to skip the as-left readings, even if the other was
    // written correctly.
    if (!allVerified) {
        QStringList told;
        for (int c = 0; c < kChannels; ++c)
            if (Trimmed(c) && record_.channel[c].written != trim::Written::Verified)
                told << Text::tr("%1：%2").arg(ChannelName(c),
                                               record_.channel[c].writeWhy.isEmpty()
                                                   ? WrittenText(record_.channel[c].written)
                                                   : record_.channel[c].writeWhy);
        End(Record::End::Failed,
            Text::tr("偏移值未能写入并校验：%1").arg(told.join(QStringLiteral("；"))));
        return;
    }
    // The count must restart before Sample, as TookReading uses it to tell when the set is full.
    taken_ = 0;
    Enter(Phase::AsLeft);
    Sample();
}

void Trim::End(Record::End end, const QString& why) {
    timer_.stop();
    // Saved first, because phase_ may be overwritten just below and the record must name the phase
    // that was interrupted.
    const Phase in = phase_;
    if (batch_ && batch_->Running()) {
        // The batch ends every item as written or not and tells us through Written.
        phase_ = Phase::Done;
        // With phase_ already Done, Written still stores what became of each channel but then
        // returns, instead of going on to as-left readings or ending the trim a second time.
        batch_->Stop(why);
    }
    if (awaiting_) {
        // A read: its reply, whenever it comes, ends nothing of ours.
        awaiting_ = false;
    }
    // The sets cut short keep the figures of what they took.
    for (int c = 0; c < kChannels; ++c) {
        // Empty sets are passed over, so their figures stay 0 rather than turn into NaN.
        for (Samples* set : {&record_.channel[c].asFound, &record_.channel[c].asLeft})
            if (!set->Empty())
                set->Compute();
    }
    record_.end = end;
    record_.endedIn = in;
    record_.why = why;
    record_.finished = clock_.Wall();
    // Entered once the record is complete, so a phaseChanged slot can read it through Result;
    // Running is false by the time finished goes out.
    Enter(Phase::Done);
    emit finished(record_);
}

} // namespace trim
