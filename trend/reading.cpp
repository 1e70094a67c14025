// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/reading.h"
#include "trend/tr.h"

#include "protocol/encoding.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"
#include "protocol/replies.h"
#include "protocol/replycheck.h"
#include "protocol/replytext.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace trend {

namespace {

// Builds a reading of a module's channels from Modbus replies and words its values and gaps.
// ReadingRequests() gives the frames to send with the table row behind each; EmptyReading() starts
// with the model's channels unanswered, and each row's outcome then goes to TakeReply() or
// MarkGap(), which touch that row's channels only. The text and key functions work from the
// per-channel state and cause alone. The order of kFields must follow Channel, because a position
// here is cast to a Channel and a Channel is used as an index.
constexpr protocol::Field kFields[kChannels] = {protocol::Field::CH1, protocol::Field::CH2,
                                                protocol::Field::ModuleTemperature};
// Modbus wants 3.5 characters of silence before and after every frame.
constexpr int kSilencesPerExchange = 2;

std::optional<Channel> ChannelOf(protocol::Field field) {
    for (int c = 0; c < kChannels; ++c) {
        if (field == kFields[c])
            return static_cast<Channel>(c);
    }
    return std::nullopt;
}

bool ModelHas(int model, Channel channel) {
    return protocol::ModelHasField(model, kFields[channel]);
}

// The read rows behind a reading: the one that reads CH1 and CH2 together,
// and the module temperature's.
std::vector<const protocol::Command*> Rows(int model) {
    std::vector<const protocol::Command*> rows;
    for (const protocol::Command& row : protocol::CommandTable()) {
        if (row.kind != protocol::Kind::Read)
            continue;
        // The order matters: TakeReply() takes the register's position from the field's position
        // in the row.
        const bool both =
            row.fields[0] == protocol::Field::CH1 && row.fields[1] == protocol::Field::CH2;
        const bool module = row.fields[0] == protocol::Field::ModuleTemperature &&
                            row.fields[1] == protocol::Field::None;
        // The pointers lead into the command table and are passed on in each Request, so the table
        // has to outlive them.
        if (both || (module && ModelHas(model, ModuleTemp)))
            rows.push_back(&row);
    }
    return rows;
}

// The window's own word for a broken sensor.
QString SensorErrorText() {
    return QCoreApplication::translate("protocol", "错误");
}

// Only the verdict is filled in, which gets the shared wording without a real reply at hand.
QString ReplyVerdictText(protocol::Verdict verdict) {
    protocol::ReplyCheck check;
    check.verdict = verdict;
    return protocol::ReplyText(check);
}

// The channels of the reading that row reads.
std::vector<Channel> RowChannels(const Reading& reading, const protocol::Command& row) {
    // Channels marked NotRead are left out, so neither a reply nor a gap can bring in a channel
    // the model lacks.
    std::vector<Channel> channels;
    for (const protocol::Field field : row.fields) {
        const auto channel = ChannelOf(field);
        if (channel && reading.state[*channel] != State::NotRead)
            channels.push_back(*channel);
    }
    return channels;
}

} // namespace

// One bad channel is enough. A sensor error counts here but not in Missed(), because the module
// did answer: CH1 with a sensor error and CH2 with a value is a gap, yet not missed.
bool Reading::IsGap() const {
    return std::any_of(state.begin(), state.end(),
                       [](State s) { return s == State::NoReply || s == State::SensorError; });
}

bool Reading::Missed() const {
    return std::none_of(state.begin(), state.end(),
                        [](State s) { return s == State::Value || s == State::SensorError; });
}

QString ChannelName(Channel channel) {
    if (channel == ModuleTemp)
        return Text::tr("模块温度");
    return channel == Ch1 ? QStringLiteral("CH1") : QStringLiteral("CH2");
}

QString ChannelKey(Channel channel) {
    static const char* const kKeys[kChannels] = {"ch1", "ch2", "module"};
    return QString::fromLatin1(kKeys[channel]);
}

// Empty both for a channel without a reply and for one that is not read; GapText() tells why a
// reply is absent.
QString ValueText(const Reading& reading, Channel channel) {
    switch (reading.state[channel]) {
    case State::Value:
        return protocol::NumberText(reading.value[channel]);
    case State::SensorError:
        return SensorErrorText();
    default:
        return {};
    }
}

QString GapKey(const Gap& gap) {
    // The code is written as two hexadecimal digits, so exception 2 gives "exception-02". The
    // "exception" entry in the table below only keeps the later positions right.
    if (gap.cause == Cause::Exception)
        return QStringLiteral("exception-%1").arg(gap.exception, 2, 16, QLatin1Char('0'));
    // By Cause, in its order.
    static const char* const kKeys[] = {"no-reply",    "crc",       "exception", "wrong-reply",
                                        "port-closed", "line-busy", "cancelled", "overdue"};
    // A cause added before Overdue without its key stops the build; the order of the keys is not
    // checked.
    static_assert(std::size(kKeys) == static_cast<std::size_t>(Cause::Overdue) + 1);
    return QString::fromLatin1(kKeys[static_cast<int>(gap.cause)]);
}

QString GapText(const Gap& gap) {
    switch (gap.cause) {
    case Cause::NoReply:
        return protocol::NoReplyText();
    case Cause::Crc:
        return ReplyVerdictText(protocol::Verdict::BadCheck);
    case Cause::Exception:
        return protocol::ExceptionText(gap.exception);
    case Cause::WrongReply:
        return ReplyVerdictText(protocol::Verdict::Mismatch);
    case Cause::PortClosed:
        return master::PortStatusText(master::PortStatus::NotOpen);
    case Cause::LineBusy:
        return Text::tr("线路繁忙");
    case Cause::Cancelled:
        return Text::tr("已取消");
    case Cause::Overdue:
        return Text::tr("逾期未读");
    }
    return {};
}

QString GapKey(const Reading& reading) {
    QStringList keys;
    for (int c = 0; c < kChannels; ++c) {
        QString key;
        if (reading.state[c] == State::SensorError)
            key = QStringLiteral("sensor-error");
        else if (reading.state[c] == State::NoReply)
            key = GapKey(reading.why[c]);
        // A cause shared by several channels is named once: CH1 and CH2 both with a CRC error give
        // "crc", while a sensor error on CH1 and no reply on CH2 give "sensor-error no-reply".
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    return keys.join(QLatin1Char(' '));
}

QString GapText(const Reading& reading) {
    if (!reading.IsGap())
        return {};
    std::optional<Gap> shared;
    // One text without channel names is enough when no channel was answered and all causes are
    // equal. The loop stops at the first cause that differs from the one before, and the text is
    // then built channel by channel.
    bool one = reading.Missed();
    for (int c = 0; c < kChannels && one; ++c) {
        if (reading.state[c] != State::NoReply)
            continue;
        one = !shared || *shared == reading.why[c];
        shared = reading.why[c];
    }
    if (one && shared)
        return GapText(*shared);
    QStringList why;
    for (int c = 0; c < kChannels; ++c) {
        const QString text = reading.state[c] == State::SensorError ? SensorErrorText()
                             : reading.state[c] == State::NoReply   ? GapText(reading.why[c])
                                                                    : QString();
        if (!text.isEmpty())
            why << QStringLiteral("%1: %2").arg(ChannelName(static_cast<Channel>(c)), text);
    }
    return why.join(QStringLiteral(", "));
}

std::vector<Request> ReadingRequests(int model, int station, bool fine) {
    std::vector<Request> requests;
    for (const protocol::Command* row : Rows(model)) {
        // A row that cannot be composed into a frame to send is skipped, so the result may hold
        // fewer requests than rows, or none.
        const protocol::Request request = protocol::ComposeAt(*row, model, station, fine);
        if (request.outcome == protocol::Request::Send)
            requests.push_back({row, request.frame});
    }
    return requests;
}

Reading EmptyReading(int model, std::int64_t timeMs, Gap why) {
    Reading reading;
    reading.timeMs = timeMs;
    for (int c = 0; c < kChannels; ++c)
        reading.state[c] =
            ModelHas(model, static_cast<Channel>(c)) ? State::NoReply : State::NotRead;
    // CH1 and CH2 belong to every model; a model unknown still reads them.
    reading.state[Ch1] = reading.state[Ch2] = State::NoReply;
    // Channels that are not read get the cause too, without effect: the gap functions look at it
    // only where the state is NoReply.
    reading.why.fill(why);
    return reading;
}

// Changes only the channels this row reads, so what another row already brought stays. An earlier
// number remains in value, but ValueText() no longer shows it once the state is NoReply.
void MarkGap(Reading& reading, const protocol::Command& row, Gap why) {
    for (const Channel channel : RowChannels(reading, row)) {
        reading.state[channel] = State::NoReply;
        reading.why[channel] = why;
    }
}

void TakeReply(Reading& reading, const protocol::Command& row, const protocol::DataUnit& registers,
               int model, bool fine) {
    // The window's own decoding, so the values are the texts it shows.
    const protocol::ReplyEffects effects = protocol::DecodeReply(row, registers, model, fine);
    for (const protocol::TextUpdate& update : effects.texts) {
        const auto channel = ChannelOf(update.field);
        if (!channel)
            continue;
        // Registers come in the order of the row's fields: in the row for CH1 and CH2, CH2 is
        // values[1].
        const qsizetype index = row.fields[0] == update.field ? 0 : 1;
        // The sensor error is recognised from the signed register itself, before the text is
        // parsed, so it never passes for a measured value.
        const auto raw = static_cast<std::int16_t>(registers.values[index]);
        if (raw == protocol::kSensorError) {
            reading.state[*channel] = State::SensorError;
            continue;
        }
        // A text that is no number leaves the state alone; a channel still at NoReply then gets
        // WrongReply below.
        const auto number = protocol::ParseNumber(update.text);
        if (!number)
            continue;
        reading.value[*channel] = static_cast<float>(*number);
        reading.state[*channel] = State::Value;
    }
    // Answered, yet without a value: the reply is not what the row reads.
    for (const Channel channel : RowChannels(reading, row)) {
        // Replaces the cause the reading started with, since a reply did come. Channels set to
        // Value or SensorError above are not touched.
        if (reading.state[channel] == State::NoReply)
            reading.why[channel] = {Cause::WrongReply};
    }
}

// Adds up the time the line is busy for one complete reading; the time a module takes to answer is
// not included.
int ShortestIntervalMs(const master::LineSetting& line, int model) {
    double ms = 0;
    for (const Request& request : ReadingRequests(model, 1, false)) {
        // A reply whose size cannot be foretold counts as zero bytes, so only its request and the
        // silences enter the sum.
        const auto reply = protocol::ExpectedReplySize(request.frame);
        const double bytes = static_cast<double>(request.frame.size() + (reply ? *reply : 0));
        // An 8-byte request with a 9-byte reply counts as 17 characters plus two silences, one for
        // each frame.
        ms += master::CharactersMs(line, bytes) + kSilencesPerExchange * master::FrameGapMs(line);
    }
    // Rounded up so that the interval is not shorter than the exchange: 33.2 ms gives 34.
    return static_cast<int>(std::ceil(ms));
}

QString IsoTime(std::int64_t msSinceEpoch) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // A plain local time prints without its offset in ISO format. Fixing the offset valid at that
    // moment adds it, such as +08:00, and keeps times apart when a clock change repeats an hour.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace trend
