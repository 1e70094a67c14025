// SPDX-License-Identifier: GPL-3.0-or-later
// Requests composed from whatever a technician may type. Input: the button (index
// into the command table), model and resolution (bits 0-6: byte % 6 - 1 for none,
// N, D, H, P, K; bit 7: 0.01 °C resolution checked), the selected list entry
// (byte % 241 - 1), then UTF-8 text: the station address, the first and the
// second field, separated by the first two line feeds.
//
// Checks that a request either names the field it refuses or yields a command
// text that parses, has the frame layout of its function, and carries exactly
// the values typed, each inside its register's range, worked out here
// independently of the tool's own number parser.

#include "codec/codec.h"
#include "fuzz/check.h"
#include "protocol/commands.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using protocol::Command;
using protocol::Field;
using protocol::Kind;
using protocol::Request;

// A composed frame less its CRC, once the CRC is checked; nullopt otherwise.
std::optional<ByteArray> WithoutCrc(const ByteArray& frame) {
    if (!CheckCRC(frame, frame.size()))
        return std::nullopt;
    return ByteArray(frame.begin(), frame.end() - static_cast<long>(kCrcSize));
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// A typed number: blanks, an optional sign, digits with an optional decimal
// point and at least one digit, blanks; nothing else.
std::optional<double> Number(const QString& typed) {
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && IsBlank(typed[begin]))
        ++begin;
    while (end > begin && IsBlank(typed[end - 1]))
        --end;
    std::string text;
    bool negative = false;
    if (begin < end && (typed[begin] == u'+' || typed[begin] == u'-'))
        negative = typed[begin++] == u'-';
    int digits = 0;
    int points = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = typed[i];
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && points == 0)
            ++points;
        else
            return std::nullopt;
        text += static_cast<char>(c.unicode());
    }
    if (digits == 0)
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt; // too large for a double: not a value anyone can send
    return negative ? -value : value;
}

// Nearest whole number, halves to the even neighbour.
double HalfEven(double x) {
    const double low = std::floor(x);
    const double diff = x - low;
    if (diff > 0.5)
        return low + 1;
    if (diff < 0.5)
        return low;
    return std::fmod(low, 2) == 0 ? low : low + 1;
}

// The register value a typed field must become, or nullopt when it cannot be sent:
// the window's ranges, written out here field by field.
std::optional<int> Expected(const QString& typed, Field field, int model) {
    const std::optional<double> number = Number(typed);
    if (!number)
        return std::nullopt;
    double low = -32768;
    double high = 32767;
    double scale = 1;
    if (field == Field::Station) {
        low = 0;
        high = 255;
    } else if (field == Field::NewStation || field == Field::UpdateSpeed) {
        low = 0;
        high = 65535;
    } else if (field == Field::Offset1 || field == Field::Offset2) {
        // What the module takes: ±10.00 °C on N, D and H, -12.8 to 12.7 °C on P and K.
        const bool pk = model >= protocol::ModelP;
        scale = pk ? 10 : 100;
        low = pk ? -128 : -1000;
        high = pk ? 127 : 1000;
    } else {
        FUZZ_CHECK(field == Field::B1 || field == Field::B2);
    }
    const double value = HalfEven(*number * scale);
    if (!(value >= low && value <= high))
        return std::nullopt;
    return static_cast<int>(value);
}

int Register(const ByteArray& bytes, std::size_t at) {
    return bytes[at] * 256 + bytes[at + 1];
}

// The register value as the module reads it: signed registers in two's complement.
int AsRegister(int value) {
    return value < 0 ? value + 0x10000 : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const auto table = protocol::CommandTable();
    const Command& command = table[data[0] % table.size()];
    const int model = (data[1] & 0x7F) % 6 - 1;
    const bool tempHigh = (data[1] & 0x80) != 0;
    const int selection = data[2] % 241 - 1;

    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data + 3),
                                            static_cast<qsizetype>(size - 3));
    const qsizetype cut1 = typed.indexOf(u'\n');
    const qsizetype cut2 = cut1 < 0 ? -1 : typed.indexOf(u'\n', cut1 + 1);
    const QString station = cut1 < 0 ? typed : typed.left(cut1);
    const QString first =
        cut1 < 0 ? QString() : typed.mid(cut1 + 1, cut2 < 0 ? -1 : cut2 - cut1 - 1);
    const QString second = cut2 < 0 ? QString() : typed.mid(cut2 + 1);

    protocol::Inputs inputs;
    inputs.model = model;
    inputs.tempHigh = tempHigh;
    // A request reads only its own fields.
    inputs.text = [&](Field field) {
        if (field == Field::Station)
            return station;
        if (field == command.fields[0])
            return first;
        FUZZ_CHECK(field == command.fields[1]);
        return second;
    };
    inputs.selection = [&](Field field) {
        FUZZ_CHECK(field == command.fields[0]);
        return selection;
    };

    const Request request = protocol::ComposeRequest(command, inputs);

    if (command.kind == Kind::ReadStation0) {
        FUZZ_CHECK(request.outcome == Request::Send);
        const std::optional<ByteArray> frame = WithoutCrc(request.frame);
        FUZZ_CHECK(frame.has_value() && frame->size() == 6u);
        FUZZ_CHECK((*frame)[0] == 0 && (*frame)[1] == 0x03 && Register(*frame, 4) == 2);
        return 0;
    }
    if (command.kind == Kind::WriteList && selection < 0) {
        FUZZ_CHECK(request.outcome == Request::NoSelection);
        FUZZ_CHECK(request.frame.empty());
        return 0;
    }

    // The fields in the order the request checks them, and what each must become.
    struct Typed {
        Field field;
        const QString* typed;
    };
    std::vector<Typed> fields{{Field::Station, &station}};
    int values = 0;
    if (command.kind == Kind::WriteValue)
        values = 1;
    else if (command.kind == Kind::WriteBoth)
        values = 2;
    for (int i = 0; i < values; ++i)
        fields.push_back({command.fields[i], i == 0 ? &first : &second});

    std::vector<int> expected;
    for (const Typed& field : fields) {
        const std::optional<int> value = Expected(*field.typed, field.field, model);
        if (!value) {
            FUZZ_CHECK(request.outcome == Request::BadValue);
            FUZZ_CHECK(request.field == field.field);
            FUZZ_CHECK(request.message.contains(protocol::FieldLabel(request.field)));
            FUZZ_CHECK(request.frame.empty());
            return 0;
        }
        expected.push_back(*value);
    }

    FUZZ_CHECK(request.outcome == Request::Send);
    FUZZ_CHECK(request.curCmd == command.curCmd);
    const std::optional<ByteArray> bytes = WithoutCrc(request.frame);
    FUZZ_CHECK(bytes.has_value());
    const ByteArray& frame = *bytes;
    FUZZ_CHECK(frame.size() == (command.kind == Kind::WriteBoth ? 11u : 6u));
    FUZZ_CHECK(frame[0] == expected[0]);
    switch (command.kind) {
    case Kind::Read:
        FUZZ_CHECK(frame[1] == 0x03);
        break;
    case Kind::Fixed:
        FUZZ_CHECK(frame[1] == 0x06);
        break;
    case Kind::WriteList: {
        FUZZ_CHECK(frame[1] == 0x06);
        const bool thermocouple = command.fields[0] == Field::SensorType && model == 4;
        FUZZ_CHECK(frame[5] == selection + (thermocouple ? 16 : 0));
        break;
    }
    case Kind::WriteValue:
        FUZZ_CHECK(frame[1] == 0x06);
        FUZZ_CHECK(Register(frame, 4) == AsRegister(expected[1]));
        break;
    case Kind::WriteBoth:
        FUZZ_CHECK(frame[1] == 0x10);
        FUZZ_CHECK(Register(frame, 4) == 2 && frame[6] == 4);
        FUZZ_CHECK(Register(frame, 7) == AsRegister(expected[1]));
        FUZZ_CHECK(Register(frame, 9) == AsRegister(expected[2]));
        break;
    case Kind::ReadStation0:
        break;
    }
    return 0;
}
