#include "protocol/replies.h"
#include "protocol/tr.h"

#include "protocol/commands.h"
#include "protocol/encoding.h"
#include "protocol/registers.h"

#include <cstdint>
#include <optional>

namespace protocol {

namespace {

class Frame {
public:
    explicit Frame(const ByteArray& frame)
        : bytes_(frame), dataSize_(frame.size() >= kCrcSize ? frame.size() - kCrcSize : 0) {}

    std::optional<std::uint8_t> byte(std::size_t i) const {
        return i < dataSize_ ? std::optional<std::uint8_t>(bytes_[i]) : std::nullopt;
    }
    std::optional<std::uint16_t> u16(std::size_t i) const {
        if (i + 1 >= dataSize_)
            return std::nullopt;
        return static_cast<std::uint16_t>(bytes_[i] << 8 | bytes_[i + 1]);
    }
    std::optional<std::int16_t> s16(std::size_t i) const {
        const auto value = u16(i);
        return value ? std::optional<std::int16_t>(static_cast<std::int16_t>(*value))
                     : std::nullopt;
    }

private:
    const ByteArray& bytes_;
    std::size_t dataSize_;
};

QString Scaled(std::int16_t raw, int divisor) {
    return NumberText(static_cast<float>(raw) / static_cast<float>(divisor));
}

class Decoder {
public:
    Decoder(const ByteArray& frame, int model, bool tempHigh)
        : frame_(frame), model_(model), tempHigh_(tempHigh) {}

    void Temperature(const char* field, std::size_t at, bool banded) {
        const auto s = frame_.s16(at);
        if (!s)
            return;
        if (*s == kSensorError) {
            Text(field, Text::tr("错误"));
            return;
        }
        Colour colour = Colour::Keep;
        if (banded && tempHigh_)
            colour = (*s > kBandHigh || *s < kBandLow) ? Colour::Alarm : Colour::Normal;
        effects.texts.push_back({field, Scaled(*s, tempHigh_ ? 100 : 10), colour});
    }
    void ModuleTemperature(const char* field, std::size_t at) {
        if (const auto s = frame_.s16(at))
            Text(field, *s == kSensorError ? Text::tr("错误") : Scaled(*s, 10));
    }
    void Offset(const char* field, std::size_t at) {
        if (const auto s = frame_.s16(at))
            Text(field, Scaled(*s, model_ < ModelP ? 100 : 10));
    }
    void Unsigned(const char* field, std::size_t at) {
        if (const auto v = frame_.u16(at))
            Text(field, QString::number(*v));
    }
    // A list register carries the entry in its low byte.
    void Select(const char* list, std::size_t at, int base) {
        if (const auto entry = frame_.byte(at + 1))
            effects.selections.push_back({list, *entry - base});
    }
    void ResetConfirmation() {
        const auto value = frame_.u16(kValueAt);
        effects.resetDone = value && *value == reg::CommResetValue;
    }

    ReplyEffects effects;

private:
    void Text(const char* field, const QString& text) { effects.texts.push_back({field, text}); }

    Frame frame_;
    int model_;
    bool tempHigh_;
};

} // namespace

ReplyEffects DecodeReply(const Command& command, const ByteArray& frame, int model, bool tempHigh) {
    Decoder d(frame, model, tempHigh);
    if (command.decoding == Decoding::ResetConfirmation) {
        d.ResetConfirmation();
        return d.effects;
    }
    for (std::size_t i = 0; i < std::size(command.fields); ++i) {
        const char* field = command.fields[i];
        if (!field)
            continue;
        const std::size_t at = kFirstRegister + i * kRegisterSize;
        switch (command.decoding) {
        case Decoding::Temperature:
            d.Temperature(field, at, false);
            break;
        case Decoding::BandedTemperature:
            d.Temperature(field, at, true);
            break;
        case Decoding::ModuleTemperature:
            d.ModuleTemperature(field, at);
            break;
        case Decoding::Offset:
            d.Offset(field, at);
            break;
        case Decoding::Unsigned:
            d.Unsigned(field, at);
            break;
        case Decoding::Selection:
            d.Select(field, at, 0);
            break;
        case Decoding::SensorType:
            d.Select(field, at, model == ModelK ? kThermocoupleTypeBase : 0);
            break;
        case Decoding::None:
        case Decoding::ResetConfirmation:
            break;
        }
    }
    return d.effects;
}

ReplyEffects DecodeReply(int curCmd, const ByteArray& frame, int model, bool tempHigh) {
    const Command* command = FindReply(curCmd);
    return command ? DecodeReply(*command, frame, model, tempHigh) : ReplyEffects{};
}

int SelectionAfter(int current, int n, int count) {
    if (n == -1 || (n >= 0 && n < count))
        return n;
    return current;
}

} // namespace protocol
