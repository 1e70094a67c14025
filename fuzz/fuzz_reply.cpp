// SPDX-License-Identifier: GPL-3.0-or-later
// Reply decoding as the window does it: frames shorter than two bytes or with a
// wrong CRC are dropped, the rest decoded by the awaited request's code.
// Input: code, model (byte % 6 - 1: none, N, D, H, P, K), flags (bit 0: 0.01 °C
// resolution checked; bit 1: append the frame's CRC), then the frame's bytes.
//
// Checks every decoded text and selection against the register table worked out
// here with integer arithmetic, and that nothing is decoded from the CRC bytes
// or from bytes the frame does not have.

#include "codec/codec.h"
#include "fuzz/check.h"
#include "protocol/replies.h"
#include "tests/support/decode.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using protocol::Colour;
using protocol::Field;

// Model indices count from 0 in the order N, D, H, P, K, with -1 for no model, so `model <
// kModelP` also covers "none".
constexpr int kModelP = 3;
constexpr int kModelK = 4;

// Entries of the window's lists.
int ListCount(Field list) {
    if (list == Field::Speed)
        return 12;
    if (list == Field::SensorType)
        return 5;
    return 3; // stop bits, parity
}

// s / divisor exactly, in the shortest decimal form: 25.05, -0.5, 0.
QString Decimal(int s, int divisor) {
    // The sign is set aside first because -5 / 10 is 0 in integers: -5 with divisor 10 splits into
    // 0 and 5, and the minus put back at the end gives "-0.5".
    const int magnitude = std::abs(s);
    QString text = QString::number(magnitude / divisor);
    int rest = magnitude % divisor;
    if (rest != 0) {
        // Hundredths need their leading zero: 2505 leaves rest 5, which must become "05" for 25.05
        // and not 25.5.
        QString fraction = QString::number(rest).rightJustified(divisor == 100 ? 2 : 1, u'0');
        // 2550 gives "50", cut to "5" for 25.5. The loop ends because a nonzero rest has a nonzero
        // digit.
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        text += u'.' + fraction;
    }
    return s < 0 ? u'-' + text : text;
}

struct Text {
    Field field;
    QString text;
    Colour colour = Colour::Keep;
};

struct Selection {
    Field list;
    int entry;
};

// What a reply must produce. Both lists are compared index by index with the decoder's, so the
// order of entries counts as well as their content.
struct Expected {
    std::vector<Text> texts;
    std::vector<Selection> selections;
    bool resetDone = false;
};

// Collects expectations in `out` as Decode calls one method per value. A value that does not fit
// in the frame adds no entry, so a short frame gives fewer texts and not wrong ones.
class Reference {
public:
    // The frame must hold at least the CRC, or the unsigned subtraction wraps; the caller drops
    // shorter ones first. It is kept by reference and must outlive this object.
    Reference(const ByteArray& frame, int model, bool tempHigh)
        : frame_(frame), data_(frame.size() - kCrcSize), model_(model), tempHigh_(tempHigh) {}

    // High byte first, and both bytes must lie before the CRC. With 7 bytes received data_ is 5:
    // offset 3 can be read, offset 5 would be the CRC and gives nullopt.
    std::optional<int> U16(std::size_t i) const {
        if (i + 2 > data_)
            return std::nullopt;
        return frame_[i] * 256 + frame_[i + 1];
    }
    std::optional<int> S16(std::size_t i) const {
        const auto u = U16(i);
        if (!u)
            return std::nullopt;
        // Two's complement: 0xFFF6 is 65526, less 65536 is -10.
        return *u >= 0x8000 ? *u - 0x10000 : *u;
    }

    void Temperature(Field field, std::size_t i, bool banded) {
        const auto s = S16(i);
        if (!s)
            return;
        // The error value is compared raw, before scaling, so it is the same at both resolutions,
        // and it leaves the colour at Keep even for a banded reading.
        if (*s == -2048) {
            out.texts.push_back({field, QStringLiteral("错误")});
            return;
        }
        Colour colour = Colour::Keep;
        // Normal is 24.95 to 25.05 °C with both ends included. The limits are in hundredths, so
        // without the 0.01 °C resolution no colour is set.
        if (banded && tempHigh_)
            colour = (*s > 2505 || *s < 2495) ? Colour::Alarm : Colour::Normal;
        out.texts.push_back({field, Decimal(*s, tempHigh_ ? 100 : 10), colour});
    }
    void ModuleTemperature(Field field, std::size_t i) {
        // Tenths whatever the resolution setting: 253 is 25.3 even with tempHigh.
        if (const auto s = S16(i))
            out.texts.push_back({field, *s == -2048 ? QStringLiteral("错误") : Decimal(*s, 10)});
    }
    void Offset(Field field, std::size_t i) {
        // The scale follows the model, not the resolution setting: 250 is 2.5 on N, D, H or no
        // model, and 25 on P and K.
        if (const auto s = S16(i))
            out.texts.push_back({field, Decimal(*s, model_ < kModelP ? 100 : 10)});
    }
    void Unsigned(Field field, std::size_t i) {
        if (const auto u = U16(i))
            out.texts.push_back({field, QString::number(*u)});
    }
    // The entry is the low byte of the first register. It is not limited to the list here, and a
    // byte below `base` gives a negative entry: 3 with base 16 is -13.
    void Select(Field list, int base = 0) {
        if (data_ > 4)
            out.selections.push_back({list, frame_[4] - base});
    }
    // Bytes 4 and 5 are the value in a write's echo; a frame that ends before them leaves
    // resetDone false.
    void Reset() { out.resetDone = data_ > 5 && frame_[4] == 0x12 && frame_[5] == 0x34; }

    Expected out;

private:
    const ByteArray& frame_;
    std::size_t data_;
    int model_;
    bool tempHigh_;
};

// Offset 3 follows station, function and byte count, and a second register starts at 5. Codes
// without a case expect no effects at all, so the decoder must ignore them too.
Expected Decode(int code, const ByteArray& frame, int model, bool tempHigh) {
    Reference r(frame, model, tempHigh);
    switch (code) {
    case 2:
        r.Temperature(Field::CH1, 3, false);
        break;
    case 3:
        r.Temperature(Field::CH2, 3, false);
        break;
    case 6:
        r.Temperature(Field::CH1, 3, true);
        r.Temperature(Field::CH2, 5, true);
        break;
    case 4:
        r.Reset();
        break;
    case 7:
        r.Unsigned(Field::HardwareId, 3);
        break;
    case 8:
        r.ModuleTemperature(Field::ModuleTemperature, 3);
        break;
    case 9:
        r.Unsigned(Field::NewStation, 3);
        break;
    case 10:
        r.Select(Field::Speed);
        break;
    case 11:
        // Model K numbers its sensor types from 16, so byte 18 selects entry 2.
        r.Select(Field::SensorType, model == kModelK ? 16 : 0);
        break;
    case 12:
        r.Unsigned(Field::UpdateSpeed, 3);
        break;
    case 20:
        r.Unsigned(Field::B1, 3);
        break;
    case 21:
        r.Unsigned(Field::B2, 3);
        break;
    case 28:
        r.Unsigned(Field::B1, 3);
        r.Unsigned(Field::B2, 5);
        break;
    case 31:
        r.Offset(Field::Offset1, 3);
        break;
    case 32:
        r.Offset(Field::Offset2, 3);
        break;
    case 39:
        r.Offset(Field::Offset1, 3);
        r.Offset(Field::Offset2, 5);
        break;
    case 40:
        r.Select(Field::StopBits);
        break;
    case 41:
        r.Select(Field::Parity);
        break;
    case 50:
        r.Unsigned(Field::Resistance1, 3);
        break;
    case 51:
        r.Unsigned(Field::Resistance2, 3);
        break;
    case 58:
        r.Unsigned(Field::Resistance1, 3);
        r.Unsigned(Field::Resistance2, 5);
        break;
    default:
        break;
    }
    return r.out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const int code = data[0];
    const int model = data[1] % 6 - 1;
    const bool tempHigh = (data[2] & 1) != 0;
    ByteArray frame(data + 3, data + size);
    // Arbitrary bytes seldom end in a matching CRC; appending one lets the input get past the
    // check below to the decoder.
    if (data[2] & 2) {
        AppendCRC(frame);
    }

    // What the window takes for a reply at all.
    if (frame.size() < 2 || !CheckCRC(frame, frame.size()))
        return 0;

    const protocol::ReplyEffects got = protocol::DecodeReply(code, frame, model, tempHigh);
    const Expected want = Decode(code, frame, model, tempHigh);

    // Sizes are compared first so that indexing `want` in the loop stays in range.
    FUZZ_CHECK(got.texts.size() == want.texts.size());
    for (std::size_t i = 0; i < got.texts.size(); ++i) {
        FUZZ_CHECK(got.texts[i].field == want.texts[i].field);
        FUZZ_CHECK(got.texts[i].text == want.texts[i].text);
        FUZZ_CHECK(got.texts[i].colour == want.texts[i].colour);
    }
    FUZZ_CHECK(got.selections.size() == want.selections.size());
    for (std::size_t i = 0; i < got.selections.size(); ++i) {
        const protocol::SelectionUpdate& s = got.selections[i];
        FUZZ_CHECK(s.list == want.selections[i].list);
        FUZZ_CHECK(s.entry == want.selections[i].entry);
        // A list keeps its selection unless the entry exists or is -1.
        const int count = ListCount(s.list);
        // Entries come straight from a received byte, so applying one must still leave -1 or an
        // existing index.
        const int after = protocol::SelectionAfter(-1, s.entry, count);
        FUZZ_CHECK(after >= -1 && after < count);
        // Starting from 0 tells "kept" from "cleared": in a list of 5, entry 7 leaves 0 while -1
        // gives -1.
        FUZZ_CHECK(protocol::SelectionAfter(0, s.entry, count) ==
                   (s.entry >= -1 && s.entry < count ? s.entry : 0));
    }
    FUZZ_CHECK(got.resetDone == want.resetDone);
    return 0;
}
