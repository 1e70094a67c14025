// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/global.h"
#include "serial/pcomm/pcomm.h"

#include <QTest>

// Pins the speed table that turns a bit rate into the index a port is opened with. One test walks
// the table forwards, matching text, index and reverse lookup with the serial layer's own speeds;
// the other feeds rates that must give -1.
class TestGlobal : public QObject {
    Q_OBJECT

private slots:
    void everyRateGivesItsIndex();
    void ratesNotInTable_data();
    void ratesNotInTable();
};

void TestGlobal::everyRateGivesItsIndex() {
    // Before InitTables on purpose: the tables fill themselves on first use.
    const auto& rates = Global::BaudTable();
    const auto& indexes = Global::BaudIndexTable();
    const char* expected[] = {"50",    "75",    "110",    "134",    "150",    "300",   "600",
                              "1200",  "1800",  "2400",   "4800",   "7200",   "9600",  "19200",
                              "38400", "57600", "115200", "230400", "460800", "921600"};
    // Checked before the loop: a failed QCOMPARE returns, so a longer table never reads past the
    // end of expected.
    QCOMPARE(rates.size(), std::size(expected));
    for (std::size_t i = 0; i < rates.size(); ++i) {
        QCOMPARE(rates[i], std::string(expected[i]));
        QCOMPARE(indexes[i], static_cast<std::int16_t>(i));
        QCOMPARE(Global::GetBaudIndex(std::stoi(rates[i])), static_cast<std::int16_t>(i));
        // The serial layer runs each index at the same rate.
        QCOMPARE(Sio::kSpeeds[i], std::stoi(rates[i]));
    }
    // Filling again after first use must not append or shift entries: 9600 keeps index 12.
    Global::InitTables();
    QCOMPARE(Global::GetBaudIndex(9600), 12);
}

void TestGlobal::ratesNotInTable_data() {
    QTest::addColumn<int>("rate");
    QTest::newRow("43000") << 43000;
    QTest::newRow("56000") << 56000;
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -9600;
    // Only an exact match counts; 9601 isn't rounded to 9600.
    QTest::newRow("one off") << 9601;
}

void TestGlobal::ratesNotInTable() {
    QFETCH(int, rate);
    QCOMPARE(Global::GetBaudIndex(rate), -1);
}

QTEST_APPLESS_MAIN(TestGlobal)
#include "tst_global.moc"
