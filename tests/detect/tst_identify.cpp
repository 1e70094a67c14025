// SPDX-License-Identifier: GPL-3.0-or-later
// The model read from the module's answers: which reads follow which answer,
// what each model's answers make of it, and what is said when they do not fit
// the model chosen. The finder's scans of every simulated model are in tst_finder.
#include "detect/identify.h"

#include "codec/codec.h"
#include "master/master.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"
#include "protocol/registers.h"
#include "protocol/replycheck.h"

#include <QTest>

namespace {

constexpr std::uint8_t kStation = 1;
constexpr int kNone = -1;  // the register's read goes unanswered
constexpr int kLacks = -2; // exception 02
constexpr int kBusy = -3;  // exception 06: says nothing of the model

// What a module answers a read of address with: a value, silence or an exception.
requests::Outcome Answer(std::uint16_t address, int answer) {
    requests::Outcome outcome;
    if (answer == kNone)
        return outcome;
    const ByteArray request = master::ReadRequest(kStation, address);
    ByteArray reply;
    if (answer < 0) {
        reply = {kStation, static_cast<std::uint8_t>(protocol::kReadHolding | 0x80),
                 static_cast<std::uint8_t>(answer == kLacks ? protocol::kIllegalDataAddress : 6)};
    } else {
        reply = {kStation, protocol::kReadHolding, 2, static_cast<std::uint8_t>(answer >> 8),
                 static_cast<std::uint8_t>(answer & 0xFF)};
    }
    AppendCRC(reply);
    outcome.check = protocol::CheckReply(request, reply);
    outcome.reply = reply;
    outcome.kind = outcome.check.Answers() ? requests::Outcome::Kind::Answered
                                           : requests::Outcome::Kind::Refused;
    return outcome;
}

} // namespace

class TestIdentify : public QObject {
    Q_OBJECT

private slots:
    void answers_data() {
        QTest::addColumn<int>("sensorType");  // the answer to 00DC
        QTest::addColumn<int>("updateSpeed"); // to 0111, if asked
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("chosenN"); // the text with N chosen
        QTest::addColumn<QString>("chosenK"); // with K chosen

        QTest::newRow("K: a thermocouple") << 16 + 3 << kNone << 1 << "QTM830K"
                                           << "模块应答像 QTM830K, 而不是 QTM830N"
                                           << "";
        QTest::newRow("P: a platinum sensor") << 1 << kNone << 1 << "QTM830P"
                                              << "模块应答像 QTM830P, 而不是 QTM830N"
                                              << "模块应答像 QTM830P, 而不是 QTM830K";
        QTest::newRow("N: neither register") << kLacks << kLacks << 2 << "QTM830N"
                                             << ""
                                             << "模块应答像 QTM830N, 而不是 QTM830K";
        QTest::newRow("D or H: an update speed") << kLacks << 5 << 2 << "QTM830D 或 H"
                                                 << "模块应答像 QTM830D 或 H, 而不是 QTM830N"
                                                 << "模块应答像 QTM830D 或 H, 而不是 QTM830K";
        // Nothing known: nothing said against the model chosen.
        QTest::newRow("no reply") << kNone << kNone << 1 << "?"
                                  << ""
                                  << "";
        QTest::newRow("busy, not lacking") << kBusy << kNone << 1 << "?"
                                           << ""
                                           << "";
        QTest::newRow("N, D or H, then silence") << kLacks << kNone << 2 << "QTM830N/D 或 H"
                                                 << ""
                                                 << "模块应答像 QTM830N/D 或 H, 而不是 QTM830K";
    }
    void answers() {
        QFETCH(int, sensorType);
        QFETCH(int, updateSpeed);
        QFETCH(int, reads);
        QFETCH(QString, model);
        QFETCH(QString, chosenN);
        QFETCH(QString, chosenK);

        detect::Identification read;
        int asked = 0;
        while (const std::optional<std::uint16_t> address = read.Next()) {
            QVERIFY(++asked <= 2);
            QVERIFY(*address == protocol::reg::SensorType ||
                    *address == protocol::reg::UpdateSpeed);
            read.Take(
                Answer(*address, *address == protocol::reg::SensorType ? sensorType : updateSpeed));
        }
        QCOMPARE(asked, reads);
        QCOMPARE(detect::ModelText(read.Model(), read.Possible()), model);
        QCOMPARE(read.Model(), protocol::ModelFromText(model));
        QCOMPARE(detect::MismatchText(protocol::ModelN, read), chosenN);
        QCOMPARE(detect::MismatchText(protocol::ModelK, read), chosenK);
        QCOMPARE(detect::MismatchText(protocol::ModelNone, read), QString());
    }
};

QTEST_GUILESS_MAIN(TestIdentify)
#include "tst_identify.moc"
