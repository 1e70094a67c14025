// SPDX-License-Identifier: GPL-3.0-or-later
// A profile against a module's values: which rows differ, compared as the
// registers they stand for; and the transfer of the rows chosen over a link to
// a scripted module on a fake clock, with the state each row ends in when the
// module stops answering halfway.
#include "../support/holdingmodule.h"
#include "compare/compare.h"
#include "compare/transfer.h"
#include "protocol/frame.h"

#include <QTest>

namespace {

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr int kStation = 1;
constexpr int kModel = protocol::ModelN;
constexpr double kAnswerMs = 10;
constexpr double kResponseTimeoutMs = 100;
// Longer than any transfer here can take on the fake clock.
constexpr double kLongMs = 60000;

const protocol::Parameter& Named(const char* name) {
    return *protocol::FindParameter(QString::fromLatin1(name));
}

std::uint16_t Raw(const char* name, const QString& value) {
    return *protocol::WrittenValue(
        protocol::ComposeWrite(Named(name), value, kModel, kStation).frame);
}

// "name=value name=value": as a module read would give them, raw register and
// the text the window shows for it.
std::vector<protocol::ParameterValue> Module(const QString& values) {
    std::vector<protocol::ParameterValue> module;
    for (const QString& pair : values.split(u' ', Qt::SkipEmptyParts)) {
        const QString name = pair.section(u'=', 0, 0);
        const std::uint16_t raw = Raw(qPrintable(name), pair.section(u'=', 1));
        const protocol::Parameter& parameter = Named(qPrintable(name));
        module.push_back({&parameter,
                          *protocol::RegisterText(protocol::TypeOf(parameter.field, kModel), raw),
                          true, raw});
    }
    return module;
}

protocol::profile::Profile Profile(const QString& body) {
    const protocol::profile::Parsed parsed =
        protocol::profile::Parse(QStringLiteral("[module]\nmodel = N\n") + body);
    if (!parsed.Ok())
        qFatal("bad profile in the test: %s", qPrintable(parsed.problems.front().message));
    return parsed.profile;
}

// "name:verdict" for each row the profile sets.
QString Verdicts(const compare::Comparison& comparison) {
    QStringList told;
    for (const compare::Row& row : comparison.rows) {
        if (row.verdict != compare::Row::Verdict::NotSet)
            told << QStringLiteral("%1:%2").arg(
                QLatin1String(row.parameter->name),
                QLatin1String(compare::VerdictKeyword(row.verdict)));
    }
    return told.join(u' ');
}

QString WriteAddress(const char* name) {
    return QString::number(protocol::RowAddress(*protocol::WriteRow(Named(name)), kModel, false));
}

} // namespace

Q_DECLARE_METATYPE(HoldingBehaviour)

class TestCompare : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void everyField();
    void savedModuleMatches();
    void transfer_data();
    void transfer();
};

void TestCompare::verdicts_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("verdicts");
    QTest::addColumn<int>("different");

    QTest::newRow("the same") << "b1 = 3950\noffset1 = 0.5\n"
                              << "b1=3950 offset1=0.5"
                              << "offset1:same b1:same" << 0;
    // The same register, however the value is spelled.
    QTest::newRow("spelled otherwise") << "offset1 = 0.50\nparity = even\nstop = 1\n"
                                       << "offset1=.5 parity=EVEN stop=1.0"
                                       << "offset1:same stop:same parity:same" << 0;
    QTest::newRow("one step apart") << "offset1 = 0.5\n"
                                    << "offset1=0.6"
                                    << "offset1:differs" << 1;
    QTest::newRow("a list entry") << "speed = 19200\n"
                                  << "speed=9600"
                                  << "speed:differs" << 1;
    QTest::newRow("not read") << "b1 = 3950\nb2 = 3900\n"
                              << "b1=3950"
                              << "b1:same b2:unread" << 1;
}

void TestCompare::verdicts() {
    QFETCH(QString, profile);
    QFETCH(QString, module);
    QFETCH(QString, verdicts);
    QFETCH(int, different);

    const compare::Comparison comparison = compare::Compare(Profile(profile), Module(module));
    QCOMPARE(Verdicts(comparison), verdicts);
    QCOMPARE(comparison.Different(), different);
    QCOMPARE(comparison.Matches(), different == 0);
    QCOMPARE(int(comparison.ToWrite().size()), different);
}

// Every field the model has is a row, set by the profile or not, in the order
// of the parameter table; no field the model lacks.
void TestCompare::everyField() {
    const compare::Comparison comparison =
        compare::Compare(Profile(QStringLiteral("b1 = 3950\n")), Module(QStringLiteral("b2=3900")));
    std::vector<const protocol::Parameter*> expected;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        if (protocol::ModelHas(parameter, kModel))
            expected.push_back(&parameter);
    }
    QCOMPARE(comparison.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(comparison.rows[i].parameter, expected[i]);
    const compare::Row* b2 = comparison.Find(&Named("b2"));
    QVERIFY(b2);
    QCOMPARE(b2->verdict, compare::Row::Verdict::NotSet);
    QCOMPARE(b2->moduleText, QStringLiteral("3900"));
    QVERIFY(!b2->Different());
    QCOMPARE(comparison.Find(&Named("offset1"))->step, QStringLiteral("0.01"));
}

// What was read, kept as a profile, compares the same with the module it came from.
void TestCompare::savedModuleMatches() {
    const std::vector<protocol::ParameterValue> module = Module(
        QStringLiteral("station=5 speed=19200 stop=2 parity=ODD b1=3950 b2=3900 offset1=-1.5"));
    const protocol::profile::Profile saved = compare::FromModule(kModel, module);
    QCOMPARE(saved.settings.size(), module.size());
    // Through its text too, as a file keeps it.
    const protocol::profile::Parsed again =
        protocol::profile::Parse(protocol::profile::Serialise(saved));
    QVERIFY(again.Ok());
    const compare::Comparison comparison = compare::Compare(again.profile, module);
    QVERIFY(comparison.Matches());
    QCOMPARE(Verdicts(comparison).count(QStringLiteral(":same")), qsizetype(module.size()));
}

void TestCompare::transfer_data() {
    QTest::addColumn<HoldingBehaviour>("how");
    QTest::addColumn<QString>("states");

    // Written in this order, each followed by its read back: offset1, b1, then
    // the line settings station and speed.
    QTest::newRow("all taken") << HoldingBehaviour{}
                               << "written-verified written-verified written-verified "
                                  "written-verified";
    QTest::newRow("silent from b1's write")
        << HoldingBehaviour{-1, -1, 2} << "written-verified failed not-written not-written";
    QTest::newRow("silent from b1's read back")
        << HoldingBehaviour{-1, -1, 3}
        << "written-verified written-not-verified not-written not-written";
    QTest::newRow("b1 answered, not taken")
        << HoldingBehaviour{-1, WriteAddress("b1").toInt()}
        << "written-verified failed written-verified written-verified";
}

void TestCompare::transfer() {
    QFETCH(HoldingBehaviour, how);
    QFETCH(QString, states);

    const compare::Comparison comparison =
        compare::Compare(Profile(QStringLiteral(
                             "station = 5\nspeed = 19200\nb1 = 3950\noffset1 = 0.5\nb2 = 3900\n")),
                         Module(QStringLiteral("station=1 speed=9600 b1=3900 offset1=0 b2=3900")));
    QCOMPARE(comparison.Different(), 4);

    timing::FakeClock clock;
    QStringList written;
    how.heard = &written;
    ScriptedLine line(clock, HoldingModule(how, kAnswerMs));
    links::Link link(links::Framing::Length, clock);
    QCOMPARE(link.Open(line.Port(), k9600), serial::PortStatus::Ok);
    link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
    // The rows chosen in any order; b2, the same already, is not among them.
    compare::Transfer transfer(link, comparison, comparison.ToWrite(), {kStation, 0});
    int told = 0;
    connect(&transfer, &compare::Transfer::rowFinished, this, [&] { ++told; });
    bool finished = false;
    connect(&transfer, &compare::Transfer::finished, this, [&] { finished = true; });
    transfer.Start();
    QVERIFY(clock.AdvanceUntil([&] { return transfer.Done(); }, kLongMs));
    QTRY_VERIFY(finished);

    const compare::TransferResult& result = transfer.Result();
    QStringList got;
    QStringList names;
    for (const compare::TransferRow& row : result.rows) {
        got << QLatin1String(compare::StateKeyword(row.state));
        names << QLatin1String(row.parameter->name);
        // Every row but a verified one says why, or what it read back instead.
        if (row.state != compare::TransferRow::State::Verified)
            QVERIFY2(!row.why.isEmpty() || row.readOther, qPrintable(names.back()));
        if (row.readOther)
            QCOMPARE(row.readBack, QStringLiteral("0"));
    }
    QCOMPARE(names.join(u' '), QStringLiteral("offset1 b1 station speed"));
    QCOMPARE(got.join(u' '), states);
    QCOMPARE(told, 4);
    QCOMPARE(result.AllVerified(), how.silentFrom < 0 && how.keep < 0);
    // Nothing is sent after the module stopped answering.
    const QStringList order = {WriteAddress("offset1"), WriteAddress("b1"), WriteAddress("station"),
                               WriteAddress("speed")};
    QCOMPARE(written, order.mid(0, written.size()));
    QCOMPARE(written.size(), how.silentFrom < 0 ? 4 : how.silentFrom / 2 + 1);
}

QTEST_GUILESS_MAIN(TestCompare)
#include "tst_compare.moc"
