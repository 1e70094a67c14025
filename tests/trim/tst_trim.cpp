// SPDX-License-Identifier: GPL-3.0-or-later
// The trim engine on a link over a scripted module, on a fake clock: the
// module's channels read the temperature it is given plus the offset it
// holds, so a trim that computes or writes the wrong offset leaves an as-left
// error the test sees. Readings 1 s apart cost no real time.
#include "../support/frames.h"
#include "../support/scriptedline.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "trim/trim.h"

#include <QSignalSpy>
#include <QTest>
#include <QtTest/qtestassert.h>

#include <cmath>
#include <functional>
#include <map>

namespace {

using Chunks = std::vector<ScriptedLine::Chunk>;
using protocol::Field;
using trim::Record;

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr int kStation = 1;
constexpr double kAnswerMs = 10;
constexpr double kResponseTimeoutMs = 100;
constexpr int kIntervalMs = 1000;
constexpr double kLongMs = 600000;

std::uint16_t Word(const ByteArray& frame, std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

// A channel's true temperature at a time on the clock, in ms.
using Temperature = std::function<double(double ms)>;

Temperature Steady(double t) {
    return [t](double) { return t; };
}
// perSecond °C more each second.
Temperature Drifting(double t, double perSecond) {
    return [t, perSecond](double ms) { return t + perSecond * ms / 1000; };
}
// amplitude above and below t, turn about by reading.
Temperature Noisy(double t, double amplitude) {
    return [t, amplitude](double ms) {
        return t + ((static_cast<long>(ms / kIntervalMs) % 2) ? amplitude : -amplitude);
    };
}

// A module of a model whose channels read temperature plus the offset it holds.
struct Module {
    Module(timing::FakeClock& clock, int model) : clock(clock), model(model) {
        fine = protocol::ModelHasField(model, Field::FineResolution);
    }

    ScriptedLine::Script Script() {
        return [this](const ByteArray& request, int) -> Chunks {
            const std::uint8_t function = request[protocol::kFunctionAt];
            const std::uint16_t address = Word(request, protocol::kAddressAt);
            const bool write = function == protocol::kWriteSingle;
            // It goes away at that request: nothing answers from there on.
            gone = gone || (write && writes++ == silentFromWrite) ||
                   (!write && reads++ == silentFromRead);
            if (gone)
                return {};
            if (write) {
                held[address] = Word(request, protocol::kValueAt);
                return {{kAnswerMs, request}};
            }
            const std::uint16_t count = Word(request, protocol::kCountAt);
            ByteArray reply{request[0], function, std::uint8_t(2 * count)};
            for (std::uint16_t i = 0; i < count; ++i) {
                const std::uint16_t value = Register(std::uint16_t(address + i));
                reply.push_back(std::uint8_t(value >> 8));
                reply.push_back(std::uint8_t(value & 0xFF));
            }
            return {{kAnswerMs, WithCrc(reply)}};
        };
    }

    std::uint16_t Register(std::uint16_t address) {
        for (int c = 0; c < trim::kChannels; ++c) {
            const Field channel = c == 0 ? Field::CH1 : Field::CH2;
            if (address != protocol::FieldRegister(channel, model, fine))
                continue;
            const int scale = protocol::TypeOf(channel, model, fine).scale;
            const double value = temperature[c](clock.NowMs()) + Offset(c);
            if (std::isnan(value))
                return static_cast<std::uint16_t>(protocol::kSensorError);
            return static_cast<std::uint16_t>(
                static_cast<std::int16_t>(std::lround(value * scale)));
        }
        return held[address];
    }
    double Offset(int c) {
        const Field field = c == 0 ? Field::Offset1 : Field::Offset2;
        const protocol::ValueType type = protocol::TypeOf(field, model);
        return protocol::RegisterNumber(type, held[*protocol::FieldRegister(field, model)]) /
               double(type.scale);
    }
    void SetOffset(int c, double value) {
        const Field field = c == 0 ? Field::Offset1 : Field::Offset2;
        held[*protocol::FieldRegister(field, model)] = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(value * protocol::TypeOf(field, model).scale)));
    }

    timing::FakeClock& clock;
    int model;
    bool fine = false;
    Temperature temperature[trim::kChannels] = {Steady(24.80), Steady(25.30)};
    std::map<std::uint16_t, std::uint16_t> held;
    int silentFromWrite = -1; // the index of the first write it no longer answers
    int silentFromRead = -1;  // the index of the first read it no longer answers
    int writes = 0;
    int reads = 0;
    bool gone = false;
};

// A trim over a link on the test's clock and scripted module.
struct Bench {
    explicit Bench(int model = protocol::ModelN) : module(clock, model) {
        line.SetScript(module.Script());
        QTEST_ASSERT(link.Open(line.Port(), k9600) == serial::PortStatus::Ok);
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
        options.model = model;
        options.station = kStation;
        options.intervalMs = kIntervalMs;
    }
    // Runs the trim to its end; false when it did not end.
    bool Run() {
        if (!trim.Start(options))
            return false;
        return clock.AdvanceUntil([this] { return !trim.Running(); }, kLongMs);
    }
    std::size_t WritesOnLine() const {
        std::size_t n = 0;
        for (const ScriptedLine::Written& w : line.Requests())
            n += w.bytes[protocol::kFunctionAt] == protocol::kWriteSingle ? 1 : 0;
        return n;
    }

    timing::FakeClock clock;
    Module module;
    ScriptedLine line{clock};
    links::Link link{links::Framing::Length, clock};
    trim::Trim trim{link, clock};
    trim::Options options;
};

} // namespace

Q_DECLARE_METATYPE(Temperature)

class TestTrim : public QObject {
    Q_OBJECT

private slots:
    void trims_data();
    void trims();
    void refused_data();
    void refused();
    void stopsAnswering_data();
    void stopsAnswering();
    void cancelled_data();
    void cancelled();
    void badOptions();
};

// A steady reading is trimmed: the offset written is old + reference - mean,
// read back, and the readings as left lie within a step of the reference.
void TestTrim::trims_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("oldOffset1");
    QTest::addColumn<double>("ref1");
    QTest::addColumn<bool>("both");
    QTest::addColumn<double>("newOffset1");

    // CH1 reads 24.80 + its offset; CH2 25.30 + 0.
    QTest::newRow("N, CH1 alone") << int(protocol::ModelN) << 0.0 << 25.00 << false << 0.20;
    QTest::newRow("N, both, old offset kept in")
        << int(protocol::ModelN) << 0.50 << 25.00 << true << 0.70;
    QTest::newRow("N, downwards") << int(protocol::ModelN) << 0.0 << 24.55 << true << -0.25;
    // P reads at 0.1 °C and its offset steps by 0.1.
    QTest::newRow("P, 0.1 °C steps") << int(protocol::ModelP) << 0.0 << 25.1 << true << 0.3;
}

void TestTrim::trims() {
    QFETCH(int, model);
    QFETCH(double, oldOffset1);
    QFETCH(double, ref1);
    QFETCH(bool, both);
    QFETCH(double, newOffset1);

    Bench bench(model);
    bench.module.SetOffset(0, oldOffset1);
    bench.module.temperature[0] = Steady(24.80 - oldOffset1);
    bench.options.reference[0] = ref1;
    if (both)
        bench.options.reference[1] = 25.00;
    QSignalSpy sampled(&bench.trim, &trim::Trim::sampled);
    const double start = bench.clock.NowMs();
    QVERIFY(bench.Run());

    const Record& r = bench.trim.Result();
    QCOMPARE(trim::EndKey(r.end), QStringLiteral("done"));
    QVERIFY2(r.why.isEmpty(), qPrintable(r.why));
    QVERIFY(r.WithinStep());
    QCOMPARE(r.fine, model != protocol::ModelP);
    QVERIFY(r.hardwareId.has_value());
    const trim::ChannelRecord& ch1 = r.channel[0];
    QCOMPARE(ch1.asFound.values.size(), std::size_t(trim::kDefaultSamples));
    QCOMPARE(ch1.asLeft.values.size(), std::size_t(trim::kDefaultSamples));
    QVERIFY(qAbs(ch1.asFound.mean - 24.80) < 1e-4);
    QVERIFY(qAbs(ch1.asFound.stdDev) < 1e-4);
    QCOMPARE(trim::WrittenKey(ch1.written), QStringLiteral("verified"));
    QVERIFY(qAbs(bench.module.Offset(0) - newOffset1) < 1e-6);
    QVERIFY(qAbs(ch1.AsLeftError()) < r.step);
    QCOMPARE(r.channel[1].trimmed, both);
    QCOMPARE(bench.WritesOnLine(), std::size_t(both ? 2 : 1));
    if (both)
        QVERIFY(qAbs(bench.module.Offset(1) - (-0.30)) < 1e-6);
    else
        QCOMPARE(bench.module.Offset(1), 0.0);
    QCOMPARE(sampled.count(), 2 * trim::kDefaultSamples);
    // Two sets of ten readings a second apart: nine intervals each, and the wire.
    const double took = bench.clock.NowMs() - start;
    QVERIFY2(took >= 18 * kIntervalMs && took < 19 * kIntervalMs,
             qPrintable(QString::number(took)));
    QCOMPARE(ch1.asFound.times.at(1) - ch1.asFound.times.at(0), std::int64_t(kIntervalMs));
}

// Refused before anything is written: a reading that drifts or scatters, and an
// offset the field does not take. Each says why.
void TestTrim::refused_data() {
    QTest::addColumn<Temperature>("ch2");
    QTest::addColumn<double>("ref2");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("says");

    // 0.01 °C a second: 0.09 °C across ten readings.
    QTest::newRow("drift") << Drifting(25.3, 0.01) << 25.0 << "unstable"
                           << "0.090";
    // Readings that swing ±0.08 °C about a steady mean: little drift, much scatter.
    QTest::newRow("noise") << Noisy(25.3, 0.08) << 25.0 << "unstable"
                           << "0.080";
    // A slow drift within the limit trims.
    QTest::newRow("slow drift") << Drifting(25.3, 0.004) << 25.0 << "done"
                                << "";
    QTest::newRow("sensor broken")
        << Temperature([](double) { return std::nan(""); }) << 25.0 << "failed"
        << "错误";
    QTest::newRow("offset over its range")
        << Steady(25.3) << 40.0 << "out-of-range" << protocol::FieldLabel(Field::Offset2);
    QTest::newRow("offset under its range") << Steady(25.3) << 10.0 << "out-of-range"
                                            << "-10.00";
}

void TestTrim::refused() {
    QFETCH(Temperature, ch2);
    QFETCH(double, ref2);
    QFETCH(QString, end);
    QFETCH(QString, says);

    Bench bench;
    bench.module.temperature[1] = ch2;
    bench.options.reference[0] = 25.0;
    bench.options.reference[1] = ref2;
    QVERIFY(bench.Run());
    const Record& r = bench.trim.Result();
    QCOMPARE(trim::EndKey(r.end), end);
    QVERIFY2(r.why.contains(says), qPrintable(r.why));
    if (end == QStringLiteral("done"))
        return;
    QVERIFY(r.why.contains(trend::ChannelName(trend::Ch2)));
    QVERIFY(!r.AnyWritten());
    QCOMPARE(bench.WritesOnLine(), std::size_t(0));
    QCOMPARE(bench.module.Offset(0), 0.0);
    if (end != QStringLiteral("failed"))
        QCOMPARE(r.channel[1].asFound.values.size(), std::size_t(trim::kDefaultSamples));
}

// A module that stops answering: what was written is told, channel by channel.
void TestTrim::stopsAnswering_data() {
    QTest::addColumn<int>("silentFromWrite");
    QTest::addColumn<int>("silentFromRead");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("written"); // CH1's, CH2's

    // Reads: the ID, 2 offsets, 10 readings (one request each on N), then read backs.
    QTest::newRow("while reading the ID") << -1 << 0 << "reading-offsets"
                                          << "not-written not-written";
    QTest::newRow("while reading the offsets") << -1 << 2 << "reading-offsets"
                                               << "not-written not-written";
    QTest::newRow("while reading as found") << -1 << 6 << "as-found"
                                            << "not-written not-written";
    QTest::newRow("at the first write") << 0 << -1 << "writing"
                                        << "failed not-written";
    QTest::newRow("at CH1's read back") << -1 << 13 << "writing"
                                        << "not-verified not-written";
    QTest::newRow("at the second write") << 1 << -1 << "writing"
                                         << "verified failed";
    QTest::newRow("while reading as left") << -1 << 16 << "as-left"
                                           << "verified verified";
}

void TestTrim::stopsAnswering() {
    QFETCH(int, silentFromWrite);
    QFETCH(int, silentFromRead);
    QFETCH(QString, phase);
    QFETCH(QString, written);

    Bench bench;
    bench.module.silentFromWrite = silentFromWrite;
    bench.module.silentFromRead = silentFromRead;
    bench.options.reference = {25.0, 25.0};
    QVERIFY(bench.Run());
    const Record& r = bench.trim.Result();
    QCOMPARE(trim::EndKey(r.end), QStringLiteral("failed"));
    QCOMPARE(trim::PhaseKey(r.endedIn), phase);
    QVERIFY(!r.why.isEmpty());
    QCOMPARE(trim::WrittenKey(r.channel[0].written) + u' ' + trim::WrittenKey(r.channel[1].written),
             written);
    for (const trim::ChannelRecord& c : r.channel)
        if (c.written != trim::Written::No && c.written != trim::Written::Verified)
            QVERIFY(!c.writeWhy.isEmpty());
}

// Cancel at any point: before a write nothing was sent; after, the record
// says what the module holds.
void TestTrim::cancelled_data() {
    QTest::addColumn<double>("atMs");
    QTest::addColumn<QString>("written");

    QTest::newRow("at once") << 0.0 << "not-written not-written";
    QTest::newRow("as found") << 4500.0 << "not-written not-written";
    QTest::newRow("as left") << 14000.0 << "verified verified";
}

void TestTrim::cancelled() {
    QFETCH(double, atMs);
    QFETCH(QString, written);

    Bench bench;
    bench.options.reference = {25.0, 25.0};
    QSignalSpy finished(&bench.trim, &trim::Trim::finished);
    QVERIFY(bench.trim.Start(bench.options));
    bench.clock.Advance(atMs);
    bench.trim.Cancel(QStringLiteral("stopped by the test"));
    QCOMPARE(finished.count(), 1);
    const Record& r = bench.trim.Result();
    QCOMPARE(trim::EndKey(r.end), QStringLiteral("cancelled"));
    QCOMPARE(r.why, QStringLiteral("stopped by the test"));
    QCOMPARE(trim::WrittenKey(r.channel[0].written) + u' ' + trim::WrittenKey(r.channel[1].written),
             written);
    const std::size_t writes = bench.WritesOnLine();
    // Nothing more goes on the line once cancelled.
    bench.clock.Advance(kLongMs);
    QCOMPARE(bench.WritesOnLine(), writes);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(writes, std::size_t(r.AnyWritten() ? 2 : 0));
}

void TestTrim::badOptions() {
    trim::Options options;
    options.model = protocol::ModelN;
    QVERIFY(!trim::Trim::Check(options).isEmpty()); // no reference
    options.reference[1] = 25.0;
    QVERIFY(trim::Trim::Check(options).isEmpty());
    options.samples = 1;
    QVERIFY(!trim::Trim::Check(options).isEmpty());
    options.samples = trim::kDefaultSamples;
    options.reference[0] = std::nan("");
    QVERIFY(!trim::Trim::Check(options).isEmpty());
    Bench bench;
    QVERIFY(!bench.trim.Start(options));
    QCOMPARE(bench.line.Requests().size(), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestTrim)
#include "tst_trim.moc"
