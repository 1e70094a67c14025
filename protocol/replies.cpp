#include "protocol/replies.h"

#include "protocol/commands.h"
#include "protocol/encoding.h"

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
            Text(field, QStringLiteral("错误"));
            return;
        }
        Colour colour = Colour::Keep;
        if (banded && tempHigh_)
            colour = (*s > kBandHigh || *s < kBandLow) ? Colour::Alarm : Colour::Normal;
        effects.texts.push_back({field, Scaled(*s, tempHigh_ ? 100 : 10), colour});
    }
    void ModuleTemperature(const char* field, std::size_t at) {
        if (const auto s = frame_.s16(at))
            Text(field, *s == kSensorError ? QStringLiteral("错误") : Scaled(*s, 10));
    }
    void Offset(const char* field, std::size_t at) {
        if (const auto s = frame_.s16(at))
            Text(field, Scaled(*s, model_ < ModelP ? 100 : 10));
    }
    void Unsigned(const char* field, std::size_t at) {
        if (const auto v = frame_.u16(at))
            Text(field, QString::number(*v));
    }
    // List registers carry the entry index in their low byte, d[4].
    void Select(const char* list, int base = 0) {
        if (const auto entry = frame_.byte(kFirstRegister + 1))
            effects.selections.push_back({list, *entry - base});
    }
    void ResetConfirmation() {
        // The echo of the reset write carries the value 1234 in d[4] and d[5].
        const auto value = frame_.u16(kFirstRegister + 1);
        effects.resetDone = value && *value == 0x1234;
    }

    ReplyEffects effects;

private:
    void Text(const char* field, const QString& text) { effects.texts.push_back({field, text}); }

    Frame frame_;
    int model_;
    bool tempHigh_;
};

} // namespace

ReplyEffects DecodeReply(int curCmd, const ByteArray& frame, int model, bool tempHigh) {
    Decoder d(frame, model, tempHigh);
    constexpr auto r1 = kFirstRegister;
    constexpr auto r2 = kSecondRegister;
    switch (curCmd) {
    case 2:
        d.Temperature("CH1", r1, false);
        break;
    case 3:
        d.Temperature("CH2", r1, false);
        break;
    case 6:
        d.Temperature("CH1", r1, true);
        d.Temperature("CH2", r2, true);
        break;
    case 4:
        d.ResetConfirmation();
        break;
    case 7:
        d.Unsigned("random_ID", r1);
        break;
    case 8:
        d.ModuleTemperature("NtcTemp", r1);
        break;
    case 9:
        d.Unsigned("fhGPRSaddr", r1);
        break;
    case 10:
        d.Select("bt");
        break;
    case 11:
        d.Select("sensor_TYPE", model == ModelK ? kThermocoupleTypeBase : 0);
        break;
    case 12:
        d.Unsigned("Update_speed", r1);
        break;
    case 20:
        d.Unsigned("Array_type_CH1", r1);
        break;
    case 21:
        d.Unsigned("Array_type_CH2", r1);
        break;
    case 28:
        d.Unsigned("Array_type_CH1", r1);
        d.Unsigned("Array_type_CH2", r2);
        break;
    case 31:
        d.Offset("just1", r1);
        break;
    case 32:
        d.Offset("just2", r1);
        break;
    case 39:
        d.Offset("just1", r1);
        d.Offset("just2", r2);
        break;
    case 40:
        d.Select("usart_stop");
        break;
    case 41:
        d.Select("usart_PS");
        break;
    case 50:
        d.Unsigned("RES0", r1);
        break;
    case 51:
        d.Unsigned("RES1", r1);
        break;
    case 58:
        d.Unsigned("RES0", r1);
        d.Unsigned("RES1", r2);
        break;
    default:
        break; // writes and unknown codes change no field
    }
    return d.effects;
}

int SelectionAfter(int current, int n, int count) {
    if (n == -1 || (n >= 0 && n < count))
        return n;
    return current;
}

} // namespace protocol
