// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/reading.h"
#include "trend/tr.h"

#include "protocol/encoding.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"
#include "protocol/replies.h"
#include "protocol/replycheck.h"

#include <cmath>
#include <optional>

namespace trend {

namespace {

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
        const bool both =
            row.fields[0] == protocol::Field::CH1 && row.fields[1] == protocol::Field::CH2;
        const bool module = row.fields[0] == protocol::Field::ModuleTemperature &&
                            row.fields[1] == protocol::Field::None;
        if (both || (module && ModelHas(model, ModuleTemp)))
            rows.push_back(&row);
    }
    return rows;
}

// The window's own word for a broken sensor.
QString SensorErrorText() {
    return QCoreApplication::translate("protocol", "错误");
}

} // namespace

bool Reading::IsGap() const {
    for (State s : state) {
        if (s == State::NoReply || s == State::SensorError)
            return true;
    }
    return false;
}

bool Reading::Missed() const {
    for (State s : state) {
        if (s == State::Value || s == State::SensorError)
            return false;
    }
    return true;
}

QString ChannelName(Channel channel) {
    switch (channel) {
    case Ch1:
        return QStringLiteral("CH1");
    case Ch2:
        return QStringLiteral("CH2");
    case ModuleTemp:
        return Text::tr("模块温度");
    }
    return {};
}

QString ChannelKey(Channel channel) {
    switch (channel) {
    case Ch1:
        return QStringLiteral("ch1");
    case Ch2:
        return QStringLiteral("ch2");
    case ModuleTemp:
        return QStringLiteral("module");
    }
    return {};
}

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

QString GapText(const Reading& reading) {
    if (!reading.IsGap())
        return {};
    if (reading.Missed())
        return Text::tr("无应答");
    QStringList why;
    for (int c = 0; c < kChannels; ++c) {
        const auto channel = static_cast<Channel>(c);
        if (reading.state[c] == State::SensorError)
            why << Text::tr("%1 错误").arg(ChannelName(channel));
        else if (reading.state[c] == State::NoReply)
            why << Text::tr("%1 无应答").arg(ChannelName(channel));
    }
    return why.join(QStringLiteral(", "));
}

std::vector<Request> ReadingRequests(int model, int station, bool fine) {
    std::vector<Request> requests;
    for (const protocol::Command* row : Rows(model)) {
        const auto frame =
            protocol::RequestFrame(protocol::ComposeAt(*row, model, station, fine).commandText);
        if (frame)
            requests.push_back({row, *frame});
    }
    return requests;
}

Reading EmptyReading(int model, bool fine, std::int64_t timeMs) {
    Reading reading;
    reading.timeMs = timeMs;
    for (int c = 0; c < kChannels; ++c)
        reading.state[c] =
            ModelHas(model, static_cast<Channel>(c)) ? State::NoReply : State::NotRead;
    // CH1 and CH2 belong to every model; a model unknown still reads them.
    reading.state[Ch1] = reading.state[Ch2] = State::NoReply;
    (void)fine;
    return reading;
}

void TakeReply(Reading& reading, const protocol::Command& row, const ByteArray& frame, int model,
               bool fine) {
    // The window's own decoding, so the values are the texts it shows.
    const protocol::ReplyEffects effects = protocol::DecodeReply(row, frame, model, fine);
    for (const protocol::TextUpdate& update : effects.texts) {
        const auto channel = ChannelOf(update.field);
        if (!channel)
            continue;
        const std::size_t index = row.fields[0] == update.field ? 0 : 1;
        const std::size_t at = protocol::kFirstRegister + protocol::kRegisterSize * index;
        const auto raw = static_cast<std::int16_t>(GetWord(frame, at));
        if (raw == protocol::kSensorError) {
            reading.state[*channel] = State::SensorError;
            continue;
        }
        const auto number = protocol::ParseNumber(update.text);
        if (!number)
            continue;
        reading.value[*channel] = static_cast<float>(*number);
        reading.state[*channel] = State::Value;
    }
}

int ShortestIntervalMs(const master::LineSetting& line, int model) {
    double ms = 0;
    for (const Request& request : ReadingRequests(model, 1, false)) {
        const auto reply = protocol::ExpectedReplySize(request.frame);
        const double bytes = static_cast<double>(request.frame.size() + (reply ? *reply : 0));
        ms += master::CharactersMs(line, bytes) + kSilencesPerExchange * master::FrameGapMs(line);
    }
    return static_cast<int>(std::ceil(ms));
}

} // namespace trend

#include <QDateTime>

namespace trend {

QString IsoTime(std::int64_t msSinceEpoch) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace trend
