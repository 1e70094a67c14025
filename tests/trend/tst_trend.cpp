// SPDX-License-Identifier: GPL-3.0-or-later
// The trend engine fed scripted readings: statistics over the span shown,
// gaps that are never zeros, decimation that keeps spikes and stays within
// the pixels, CSV, a day's retention; and a reading's requests and decoding.
#include "../support/decode.h"
#include "codec/codec.h"
#include "protocol/commands.h"
#include "protocol/replies.h"
#include "trend/reading.h"
#include "trend/series.h"

#include <QBuffer>
#include <QDateTime>
#include <QTest>

#include <cmath>

using trend::Reading;
using trend::Series;
using trend::State;

namespace {

// A whole second, so the CSV test may expect ".000" in its timestamp; each reading of this test
// lies a whole number of seconds after it.
constexpr std::int64_t kStart = 1'700'000'000'000; // ms since the epoch
// Markers for the helper below, told apart by isnan and isinf since NaN never compares equal to
// itself. Neither reaches a reading's value: the helper turns them into a state and leaves the
// value alone.
constexpr float kError = std::numeric_limits<float>::quiet_NaN();
constexpr float kMissed = std::numeric_limits<float>::infinity();

// A reading at second t: a value, a sensor error (kError) or no reply (kMissed)
// per channel; the module temperature as given, or not read.
Reading At(int second, float ch1, float ch2, std::optional<float> module = std::nullopt) {
    Reading r;
    // The 1000LL matters: forty days in seconds is 3,456,000, and times 1000 that overflows a
    // 32-bit int.
    r.timeMs = kStart + second * 1000LL;
    // The 0 for an absent module temperature just fills the array; the loop marks that channel
    // NotRead before looking at it.
    const float values[] = {ch1, ch2, module.value_or(0)};
    for (int c = 0; c < trend::kChannels; ++c) {
        // NotRead, not NoReply: a channel the model lacks must not count as a gap. Leaving out the
        // last argument gives this, passing kMissed gives a gap.
        if (c == trend::ModuleTemp && !module) {
            r.state[c] = State::NotRead;
            continue;
        }
        if (std::isinf(values[c]))
            r.state[c] = State::NoReply;
        else if (std::isnan(values[c]))
            r.state[c] = State::SensorError;
        else {
            r.state[c] = State::Value;
            r.value[c] = values[c];
        }
    }
    return r;
}

// The module temperature is passed as missed too, so all three channels are NoReply. Left out, it
// would be NotRead, as on a model without it.
Reading Missed(int second) {
    return At(second, kMissed, kMissed, kMissed);
}

// Completes a Modbus RTU frame, whose CRC goes low byte first. The CRC is taken before the first
// push_back, or it would cover its own bytes.
ByteArray Frame(ByteArray bytes) {
    const CrcBytes crc = GetCRC(bytes, bytes.size());
    bytes.push_back(crc.crcL);
    bytes.push_back(crc.crcH);
    return bytes;
}

} // namespace

// Each test builds its own Series, so none depends on another having run. A slot ending in _data
// fills the table for the slot of the same name, which Qt Test then runs once a row.
class TestTrend : public QObject {
    Q_OBJECT

private slots:
    void statistics_over_the_span_shown();
    void gaps_are_counted_never_zero();
    void decimation_keeps_spikes_within_the_pixels();
    void decimation_breaks_the_line_at_gaps();
    void gap_spans_are_joined_per_column();
    void csv_as_the_window_shows();
    void gap_reasons_kept_and_told_data();
    void gap_reasons_kept_and_told();
    void a_day_is_kept_and_no_more();
    void reading_requests_and_decoding_data();
    void reading_requests_and_decoding();
    void shortest_interval_by_line_speed();
};

void TestTrend::statistics_over_the_span_shown() {
    Series series;
    // CH1: 20, 22, 24, 26 in the last four seconds, 100 long before.
    series.Add(At(0, 100, 1, 30));
    series.Add(At(10, 20, 2, 30));
    series.Add(At(11, 22, 2, 30));
    series.Add(At(12, 24, 2, 31));
    series.Add(At(13, 26, 4, 31));

    // The span includes both its ends: readings sit exactly at 10 s and at 13 s, and the count of
    // 4 needs both.
    const trend::SpanStats shown = series.Statistics(kStart + 10'000, kStart + 13'000);
    QCOMPARE(shown.readings, 4);
    QCOMPARE(shown.gaps, 0);
    const trend::ChannelStats& ch1 = shown.channels[trend::Ch1];
    QCOMPARE(ch1.count, 4);
    QCOMPARE(ch1.min, 20.0);
    QCOMPARE(ch1.max, 26.0);
    QCOMPARE(ch1.mean, 23.0);
    // Dividing by the count less one would give the root of 20/3, about 2.58 in place of 2.24, far
    // outside the tolerance.
    QVERIFY(std::abs(ch1.StdDev() - std::sqrt(5.0)) < 1e-9); // population: (9+1+1+9)/4
    QCOMPARE(shown.channels[trend::Ch2].mean, 2.5);
    QCOMPARE(shown.channels[trend::ModuleTemp].max, 31.0);
    QCOMPARE(shown.currentState[trend::Ch1], State::Value);
    QCOMPARE(shown.current[trend::Ch1], 26.0f);

    // The whole series takes in the old reading.
    const trend::SpanStats all = series.Statistics(kStart, kStart + 13'000);
    QCOMPARE(all.channels[trend::Ch1].max, 100.0);
    QCOMPARE(all.readings, 5);

    // Nothing in the span: no numbers, no current value.
    const trend::SpanStats none = series.Statistics(kStart + 1000, kStart + 9000);
    QCOMPARE(none.readings, 0);
    QVERIFY(std::isnan(none.channels[trend::Ch1].mean));
    QVERIFY(std::isnan(none.channels[trend::Ch1].StdDev()));
    QCOMPARE(none.currentState[trend::Ch1], State::NotRead);
}

void TestTrend::gaps_are_counted_never_zero() {
    Series series;
    series.Add(At(0, 25, 25));
    series.Add(At(1, kError, 25));       // CH1's sensor broken
    series.Add(At(2, kMissed, kMissed)); // no reply at all
    series.Add(At(3, 27, kMissed));      // CH2's half unanswered
    series.Add(At(4, kError, 27));

    const trend::SpanStats stats = series.Statistics(kStart, kStart + 4000);
    QCOMPARE(stats.readings, 5);
    // A reading counts once however many channels it lacks: seconds 1 to 4 give 4, though the
    // channels' own gaps add up to 3 + 2 = 5.
    QCOMPARE(stats.gaps, 4);
    QCOMPARE(stats.channels[trend::Ch1].count, 2);
    QCOMPARE(stats.channels[trend::Ch1].gaps, 3);
    QCOMPARE(stats.channels[trend::Ch1].min, 25.0); // no zero from the gaps
    QCOMPARE(stats.channels[trend::Ch1].mean, 26.0);
    QCOMPARE(stats.channels[trend::Ch2].count, 3);
    QCOMPARE(stats.channels[trend::Ch2].gaps, 2);
    // The model has no module temperature: neither values nor gaps.
    QCOMPARE(stats.channels[trend::ModuleTemp].count, 0);
    QCOMPARE(stats.channels[trend::ModuleTemp].gaps, 0);
    QVERIFY(!series.HasChannel(trend::ModuleTemp));
    // The current state is that of the span's newest reading even when it is a gap; the 27 of
    // second 3 is not carried forward.
    QCOMPARE(stats.currentState[trend::Ch1], State::SensorError);

    // No point of the drawn line is a gap's.
    for (int c = trend::Ch1; c <= trend::Ch2; ++c) {
        // The lowest real value is 25, so a gap drawn as zero, or a line sloping towards one,
        // would show below it.
        const trend::Trace trace =
            series.Decimate(static_cast<trend::Channel>(c), kStart, kStart + 4000, 1000);
        for (const trend::Segment& segment : trace.segments)
            for (const QPointF& point : segment)
                QVERIFY(point.y() >= 25);
    }
    // A reason shared by all channels that were read stands alone; otherwise the channel is named.
    // The module temperature, NotRead here, does not count against the shared form.
    QCOMPARE(trend::GapText(series.At(2)), QStringLiteral("无应答"));
    QCOMPARE(trend::GapText(series.At(3)), QStringLiteral("CH2: 无应答"));
    QCOMPARE(trend::GapText(series.At(1)), QStringLiteral("CH1: 错误"));
    QCOMPARE(trend::GapText(series.At(0)), QString());
}

void TestTrend::decimation_keeps_spikes_within_the_pixels() {
    Series series;
    // A day at 1 s of a flat 25 °C with one reading's spike to 90 °C.
    constexpr int kDay = 24 * 3600;
    // CH1 tests a lone spike, CH2 a ramp from 20.0 to 20.9 that repeats each ten seconds, so both
    // extremes must survive for a channel that never rests.
    for (int t = 0; t < kDay; ++t)
        series.Add(At(t, t == 50'000 ? 90.0f : 25.0f, 20.0f + float(t % 10) / 10));
    const std::int64_t to = kStart + (kDay - 1) * 1000LL;
    // Two points leave room for just a low and a high, and 3 and 801 do not divide into such
    // pairs. At 1920 pixels a column holds 45 readings, so averaging would shrink the 90 to about
    // 26.4.
    for (int pixels : {2, 3, 100, 801, 1920}) {
        const trend::Trace trace = series.Decimate(trend::Ch1, kStart, to, pixels);
        QVERIFY2(trace.Points() <= std::size_t(pixels), qPrintable(QString::number(pixels)));
        QCOMPARE(trace.segments.size(), std::size_t(1));
        double top = 0;
        for (const QPointF& p : trace.segments.front()) {
            top = std::max(top, p.y());
            QVERIFY(p.x() >= kStart && p.x() <= to);
        }
        QCOMPARE(top, 90.0);
        // In time order.
        const trend::Segment& points = trace.segments.front();
        // The strict comparison lets two points share a time and still count as sorted.
        QVERIFY(std::is_sorted(points.begin(), points.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
        const trend::Trace ch2 = series.Decimate(trend::Ch2, kStart, to, pixels);
        double low = 100, high = 0;
        for (const QPointF& p : ch2.segments.front()) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        // The points hold doubles while the series was fed floats; 20.9f widened is not 20.9, so
        // the comparison is made back in float.
        QCOMPARE(float(low), 20.0f);
        QCOMPARE(float(high), 20.9f);
    }
    // A short span draws every reading.
    const trend::Trace minute = series.Decimate(trend::Ch1, kStart, kStart + 59'000, 800);
    // Both ends count, so 0 s to 59 s is 60 readings; they fit in 800 points and none may be
    // dropped.
    QCOMPARE(minute.Points(), std::size_t(60));
}

void TestTrend::decimation_breaks_the_line_at_gaps() {
    Series series;
    for (int t = 0; t < 60; ++t) {
        if (t == 20 || t == 21)
            series.Add(Missed(t));
        else if (t == 40)
            series.Add(At(t, kError, 25));
        else
            series.Add(At(t, 25, 25));
    }
    // 600 pixels for 60 readings leaves nothing to thin out, so the segments' ends must be the
    // very readings beside the gaps: 0 to 19, 22 to 39 and 41 to 59 s.
    const trend::Trace ch1 = series.Decimate(trend::Ch1, kStart, kStart + 59'000, 600);
    QCOMPARE(ch1.segments.size(), std::size_t(3));
    QCOMPARE(ch1.segments[0].back().x(), double(kStart + 19'000));
    QCOMPARE(ch1.segments[1].front().x(), double(kStart + 22'000));
    QCOMPARE(ch1.segments[1].back().x(), double(kStart + 39'000));
    QCOMPARE(ch1.segments[2].front().x(), double(kStart + 41'000));
    // CH2's sensor was fine at 40 s.
    QCOMPARE(series.Decimate(trend::Ch2, kStart, kStart + 59'000, 600).segments.size(),
             std::size_t(2));
    // Readings further apart than a pixel are still one line.
    Series sparse;
    for (int t = 0; t < 10; ++t)
        sparse.Add(At(t * 60, 25, 25));
    // Points here are 60 s apart at 0.54 s a pixel, some 111 pixels. A missed reading breaks the
    // line, an empty column does not.
    QCOMPARE(sparse.Decimate(trend::Ch1, kStart, kStart + 540'000, 1000).segments.size(),
             std::size_t(1));
}

void TestTrend::gap_spans_are_joined_per_column() {
    Series series;
    for (int t = 0; t < 100; ++t)
        series.Add(t == 10 || t == 11 || t == 12 || t == 50 || t == 52 ? Missed(t) : At(t, 25, 25));
    // At about 0.1 s a column, the misses at 10, 11 and 12 s still join because no good reading
    // lies between them, while the good one at 51 s keeps 50 and 52 s apart.
    const auto fine = series.Gaps(kStart, kStart + 99'000, 1000);
    QCOMPARE(fine.size(), std::size_t(3));
    QCOMPARE(fine[0].fromMs, kStart + 10'000);
    QCOMPARE(fine[0].toMs, kStart + 12'000);
    // On 20 columns, 5 s each: 50 s and 52 s are one span.
    const auto coarse = series.Gaps(kStart, kStart + 99'000, 20);
    QCOMPARE(coarse.size(), std::size_t(2));
    // A span ends at its last missed reading, not at its column's edge: the column runs from 49.5
    // to 54.45 s, the span to 52 s.
    QCOMPARE(coarse[1].toMs, kStart + 52'000);
}

void TestTrend::csv_as_the_window_shows() {
    Series series;
    series.Add(At(0, 25.3f, 25, 28.5f));
    series.Add(At(1, kError, 25.25f, 28.5f));
    series.Add(Missed(2));
    Reading refused = At(3, 25, 25, kMissed);
    // The helper has already set the state to NoReply; this adds the reason, and the code 0x0B
    // must come out as two lower-case hex digits.
    refused.why[trend::ModuleTemp] = {trend::Cause::Exception, 0x0B};
    series.Add(refused);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(series.WriteCsv(buffer, kStart, kStart + 3000));
    const QByteArray csv = buffer.data();
    // The UTF-8 byte order mark is three bytes; mid(3) below takes it off, or the first heading
    // would not match.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 6); // head, four readings, the empty rest after the last CR LF
    QCOMPARE(lines[0], QStringLiteral("时间,CH1,CH2,模块温度,缺口"));
    // Qt writes the UTC offset in ISO form for a time with a fixed offset but not for plain local
    // time. Taking the offset at kStart itself keeps the expected text right in whatever time zone
    // the test runs.
    const QString t0 = QDateTime::fromMSecsSinceEpoch(kStart)
                           .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(kStart).offsetFromUtc())
                           .toString(Qt::ISODateWithMs);
    QVERIFY(t0.contains(".000"));
    QCOMPARE(lines[1], t0 + QStringLiteral(",25.3,25,28.5,"));
    // The gap's reason as a keyword, the same in every language.
    QVERIFY2(lines[2].endsWith(QStringLiteral(",错误,25.25,28.5,sensor-error")),
             qPrintable(lines[2]));
    // An unanswered channel leaves its cell empty, where a sensor error writes its word into the
    // cell. The time cell is the one before the four commas.
    QVERIFY2(lines[3].endsWith(QStringLiteral(",,,,no-reply")), qPrintable(lines[3]));
    QVERIFY2(lines[4].endsWith(QStringLiteral(",25,25,,exception-0b")), qPrintable(lines[4]));
    QCOMPARE(lines[5], QString());
    QVERIFY(QDateTime::fromString(lines[3].section(',', 0, 0), Qt::ISODateWithMs).isValid());
}

void TestTrend::gap_reasons_kept_and_told_data() {
    using trend::Cause;
    QTest::addColumn<trend::Gap>("why");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("no reply") << trend::Gap{Cause::NoReply} << "no-reply"
                              << "无应答";
    QTest::newRow("CRC") << trend::Gap{Cause::Crc} << "crc"
                         << "校验错误";
    QTest::newRow("exception 02") << trend::Gap{Cause::Exception, 2} << "exception-02"
                                  << "异常 02 非法数据地址";
    // A code with no known meaning is told by its number alone, in upper case for people and lower
    // case in the key.
    QTest::newRow("exception FF") << trend::Gap{Cause::Exception, 0xFF} << "exception-ff"
                                  << "异常 FF";
    QTest::newRow("wrong reply") << trend::Gap{Cause::WrongReply} << "wrong-reply"
                                 << "应答不符";
    QTest::newRow("port closed") << trend::Gap{Cause::PortClosed} << "port-closed"
                                 << "串口未打开";
    QTest::newRow("line busy") << trend::Gap{Cause::LineBusy} << "line-busy"
                               << "线路繁忙";
    QTest::newRow("cancelled") << trend::Gap{Cause::Cancelled} << "cancelled"
                               << "已取消";
    QTest::newRow("overdue") << trend::Gap{Cause::Overdue} << "overdue"
                             << "逾期未读";
}

void TestTrend::gap_reasons_kept_and_told() {
    QFETCH(trend::Gap, why);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(trend::GapKey(why), key);
    QCOMPARE(trend::GapText(why), text);

    // Kept by the series with the reading, beside values and a sensor error.
    Series series;
    Reading whole = Missed(0);
    // All three channels share the reason, so the reading's key and text must equal those of the
    // bare gap, with no channel named and nothing repeated.
    whole.why.fill(why);
    Reading half = At(1, kError, 25.5f, kMissed);
    half.why[trend::ModuleTemp] = why;
    series.Add(whole);
    series.Add(half);
    const Reading back = series.At(0);
    QCOMPARE(back.why[trend::Ch1], why);
    QCOMPARE(back.why[trend::ModuleTemp], why);
    QCOMPARE(trend::GapKey(back), key);
    QCOMPARE(trend::GapText(back), text);
    const Reading mixed = series.At(1);
    QCOMPARE(mixed.value[trend::Ch2], 25.5f);
    // Different reasons are joined in channel order: CH1's sensor error first, then the module
    // temperature's. CH2 has a value and adds nothing.
    QCOMPARE(trend::GapKey(mixed), QStringLiteral("sensor-error ") + key);
    QCOMPARE(trend::GapText(mixed), QStringLiteral("CH1: 错误, 模块温度: ") + text);
    // The newest reading's reasons, for the table's current column.
    const trend::SpanStats stats = series.Statistics(kStart, kStart + 1000);
    QCOMPARE(stats.currentWhy[trend::ModuleTemp], why);
    QCOMPARE(stats.current[trend::Ch2], 25.5f);
    // No reason is taken for a value.
    QCOMPARE(stats.channels[trend::ModuleTemp].count, 0);
    QCOMPARE(stats.channels[trend::ModuleTemp].gaps, 2);
}

void TestTrend::a_day_is_kept_and_no_more() {
    Series series;
    // 25 hours at 1 s.
    for (int t = 0; t < 25 * 3600; ++t)
        series.Add(At(t, 25, 25, 30));
    // One more than a day's seconds, since a reading exactly a day older than the newest is kept.
    // The last is at 89,999 s, so the first left is at 3,599 s.
    QCOMPARE(series.Size(), std::size_t(24 * 3600 + 1));
    QCOMPARE(series.LastMs() - series.FirstMs(), Series::kKeepMs);
    // For 86,401 readings this allows about 24 bytes each.
    QVERIFY(series.MemoryBytes() < 2 * 1024 * 1024);
    series.Clear();
    QVERIFY(series.Empty());
    // Times far beyond the first (a run over weeks) keep their milliseconds.
    series.Add(At(0, 1, 1));
    // 40 days are 3,456,000,000 ms, past a signed 32-bit offset, and the older reading falls out
    // of the day kept.
    series.Add(At(40 * 86400, 2, 2));
    QCOMPARE(series.LastMs(), kStart + 40LL * 86400 * 1000);
    QCOMPARE(series.Size(), std::size_t(1));
    // Added after the first reading has been dropped, so its time must stay right once the series
    // no longer holds the reading it began with.
    series.Add(At(40 * 86400 + 1, 3, 3));
    QCOMPARE(series.At(1).timeMs, kStart + (40LL * 86400 + 1) * 1000);
    QCOMPARE(series.At(1).value[trend::Ch1], 3.0f);
}

void TestTrend::reading_requests_and_decoding_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fine");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("ch1");
    QTest::addColumn<State>("moduleState");
    // Request bytes are station, function 03, register address and register count; the CRC is left
    // out, which is why the test compares with startsWith.
    QTest::newRow("N") << int(protocol::ModelN) << false
                       << QStringList{"05 03 00 28 00 02", "05 03 00 20 00 01"} << "25.3"
                       << State::NoReply;
    // The finer resolution reads CH1 and CH2 from another address, 02A8, while the module
    // temperature's request stays the same. The same raw 253 then means 2.53, not 25.3.
    QTest::newRow("N at 0.01") << int(protocol::ModelN) << true
                               << QStringList{"05 03 02 A8 00 02", "05 03 00 20 00 01"} << "2.53"
                               << State::NoReply;
    QTest::newRow("P, no module temperature")
        << int(protocol::ModelP) << false << QStringList{"05 03 00 28 00 02"} << "25.3"
        << State::NotRead;
}

void TestTrend::reading_requests_and_decoding() {
    QFETCH(int, model);
    QFETCH(bool, fine);
    QFETCH(QStringList, requests);
    QFETCH(QString, ch1);
    QFETCH(State, moduleState);
    const std::vector<trend::Request> made = trend::ReadingRequests(model, 5, fine);
    QCOMPARE(int(made.size()), requests.size());
    for (std::size_t i = 0; i < made.size(); ++i)
        QVERIFY2(QString::fromStdString(GetHEXString(made[i].frame)).startsWith(requests[int(i)]),
                 qPrintable(QString::fromStdString(GetHEXString(made[i].frame))));

    // Channels the model has start as NoReply, so a request that is never answered leaves a gap
    // without further work.
    Reading reading = trend::EmptyReading(model, kStart);
    QCOMPARE(reading.state[trend::ModuleTemp], moduleState);
    QVERIFY(reading.IsGap()); // nothing answered yet
    // CH1 253, CH2 the sensor error -2048.
    trend::TakeReply(
        reading, *made[0].row,
        protocol::FrameRegisters(*made[0].row, Frame({5, 3, 4, 0x00, 0xFD, 0xF8, 0x00})), model,
        fine);
    // The frame's 0x00FD is 253 and its 0xF800, read as signed, is -2048. That marks a broken
    // sensor at either resolution and must not be scaled into a temperature.
    QCOMPARE(trend::ValueText(reading, trend::Ch1), ch1);
    QCOMPARE(reading.state[trend::Ch2], State::SensorError);
    QCOMPARE(trend::ValueText(reading, trend::Ch2), QStringLiteral("错误"));
    // On the model with no module temperature, CH2's sensor error alone makes this a gap.
    QVERIFY(reading.IsGap());
}

void TestTrend::shortest_interval_by_line_speed() {
    // Two exchanges of 17 and 15 bytes with 3.5 characters of silence on either side.
    QCOMPARE(trend::ShortestIntervalMs({9600, master::Parity::None, 1}, protocol::ModelN), 48);
    // Above 19200 baud Modbus fixes the silence at 1.75 ms: four take 7 ms and the 32 bytes 2.8
    // ms, so 10. Silence scaled with the speed would give 4.
    QCOMPARE(trend::ShortestIntervalMs({115200, master::Parity::None, 1}, protocol::ModelN), 10);
    // The 25 ms match a single exchange: 17 bytes and two silences are 24 characters.
    QCOMPARE(trend::ShortestIntervalMs({9600, master::Parity::None, 1}, protocol::ModelD), 25);
    // Parity and a second stop bit make 12 bits a character, 20 ms at 600 baud, so 46 characters
    // take 920 ms. Ignoring both bits would still pass 600, at 767 ms.
    QVERIFY(trend::ShortestIntervalMs({600, master::Parity::Even, 2}, protocol::ModelN) > 600);
}

// Runs on a QCoreApplication, so no display is needed. The moc file included after it is required
// because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTrend)
#include "tst_trend.moc"
