// SPDX-License-Identifier: GPL-3.0-or-later
// The batch runner on a link over a scripted module, on a fake clock: the
// state every item ends in, and the summary, for each way a batch can go. No
// real time passes, so none of this depends on the machine's load.
#include "../support/holdingmodule.h"
#include "link/batch.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"

#include <QTest>

Q_DECLARE_METATYPE(links::Batch::Mode)

namespace {

using links::Batch;
using links::ItemResult;

constexpr master::LineSetting k9600{9600, master::Parity::None, 1};
constexpr int kStation = 1;
constexpr int kModel = protocol::ModelN;
constexpr double kAnswerMs = 10;
constexpr double kResponseTimeoutMs = 100;
// Longer than any batch here can take on the fake clock.
constexpr double kLongMs = 60000;

// How the scripted module behaves.
using Behaviour = HoldingBehaviour;

// A module that holds what it is written and answers each request after kAnswerMs.
ScriptedLine::Script Module(const Behaviour& how) {
    return HoldingModule(how, kAnswerMs);
}

const protocol::Parameter& Named(const char* name) {
    return *protocol::FindParameter(QString::fromLatin1(name));
}

requests::Request Read(const protocol::Parameter& parameter) {
    const protocol::Command& row = *protocol::ReadRow(parameter);
    requests::Request request =
        links::Link::Asked(protocol::ComposeAt(row, kModel, kStation, false).frame, 0);
    request.command = &row;
    request.model = kModel;
    return request;
}

links::BatchItem Write(const char* name, const char* value) {
    const protocol::Parameter& parameter = Named(name);
    links::BatchItem item;
    item.request = links::Link::Asked(
        protocol::ComposeWrite(parameter, QString::fromLatin1(value), kModel, kStation).frame, 0);
    item.request.command = protocol::WriteRow(parameter);
    item.request.model = kModel;
    item.readBack = Read(parameter);
    item.parameter = &parameter;
    return item;
}

QString StateName(ItemResult::State state) {
    switch (state) {
    case ItemResult::State::Pending:
        return QStringLiteral("pending");
    case ItemResult::State::Answered:
        return QStringLiteral("answered");
    case ItemResult::State::Verified:
        return QStringLiteral("verified");
    case ItemResult::State::Differs:
        return QStringLiteral("differs");
    case ItemResult::State::Unverified:
        return QStringLiteral("unverified");
    case ItemResult::State::Unwritten:
        return QStringLiteral("unwritten");
    case ItemResult::State::Failed:
        return QStringLiteral("failed");
    case ItemResult::State::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void dropped();
    void stoppedHalfway();
};

void TestBatch::states_data() {
    QTest::addColumn<Batch::Mode>("mode");
    QTest::addColumn<bool>(
        "writes"); // the writes of offset1, offset2, b1, b2; else reads of id, station, b1
    QTest::addColumn<Behaviour>("how");
    QTest::addColumn<QString>("states");
    QTest::addColumn<bool>("whyGiven"); // every state but answered and verified says why

    const Batch::Mode one = Batch::Mode::OneByOne;
    const Batch::Mode queued = Batch::Mode::Queued;
    const int b1 = protocol::RowAddress(*protocol::WriteRow(Named("b1")), kModel, false);
    // One by one each write is followed by its read back: b1's write is the 5th request.
    QTest::newRow("all taken") << one << true << Behaviour{}
                               << "verified verified verified verified" << true;
    QTest::newRow("b1 answered, not taken")
        << one << true << Behaviour{-1, b1} << "verified verified differs verified" << false;
    QTest::newRow("b1 refused") << one << true << Behaviour{b1}
                                << "verified verified failed verified" << true;
    QTest::newRow("silent from b1's write")
        << one << true << Behaviour{-1, -1, 4} << "verified verified failed unwritten" << true;
    QTest::newRow("silent from b1's read back")
        << one << true << Behaviour{-1, -1, 5} << "verified verified unverified unwritten" << true;
    QTest::newRow("queued, all taken")
        << queued << true << Behaviour{} << "verified verified verified verified" << true;
    QTest::newRow("queued, b1 refused")
        << queued << true << Behaviour{b1} << "verified verified failed verified" << true;
    // Queued, a module that stops answering is still asked the rest: each fails alone.
    QTest::newRow("queued, silent from b1's write")
        << queued << true << Behaviour{-1, -1, 4} << "verified verified failed failed" << true;
    QTest::newRow("reads") << one << false << Behaviour{} << "answered answered answered" << true;
    QTest::newRow("a read refused")
        << one << false
        << Behaviour{-1, -1, -1,
                     protocol::RowAddress(*protocol::ReadRow(Named("station")), kModel, false)}
        << "answered failed answered" << true;
    QTest::newRow("reads, silent from the second")
        << one << false << Behaviour{-1, -1, 1} << "answered failed failed" << true;
}

void TestBatch::states() {
    QFETCH(Batch::Mode, mode);
    QFETCH(bool, writes);
    QFETCH(Behaviour, how);
    QFETCH(QString, states);
    QFETCH(bool, whyGiven);

    timing::FakeClock clock;
    ScriptedLine line(clock, Module(how));
    links::Link link(links::Framing::Length, clock);
    QCOMPARE(link.Open(line.Port(), k9600), serial::PortStatus::Ok);
    link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
    Batch batch(link, mode);
    if (writes) {
        for (const auto& [name, value] :
             {std::pair{"offset1", "0.5"}, {"offset2", "-0.5"}, {"b1", "3900"}, {"b2", "3800"}})
            batch.Add(Write(name, value));
    } else {
        for (const char* name : {"id", "station", "b1"}) {
            links::BatchItem item;
            item.request = Read(Named(name));
            batch.Add(item);
        }
    }
    int told = 0;
    connect(&batch, &Batch::itemFinished, this, [&] { ++told; });
    bool finished = false;
    connect(&batch, &Batch::finished, this, [&] { finished = true; });
    batch.Start();
    QVERIFY(clock.AdvanceUntil([&] { return batch.Done(); }, kLongMs));
    QTRY_VERIFY(finished);

    QStringList got;
    for (const ItemResult& result : batch.Results()) {
        got << StateName(result.state);
        const bool says = !result.why.isEmpty();
        const bool plain = result.state == ItemResult::State::Answered ||
                           result.state == ItemResult::State::Verified;
        if (plain || result.state == ItemResult::State::Differs)
            QVERIFY2(!says || !plain, qPrintable(result.why));
        else if (whyGiven)
            QVERIFY2(says, qPrintable(StateName(result.state)));
        if (result.state == ItemResult::State::Differs)
            QVERIFY(result.got && result.got != result.wanted);
    }
    QCOMPARE(got.join(u' '), states);
    QCOMPARE(told, int(batch.Results().size()));
    const Batch::Summary counts = batch.Counts();
    QCOMPARE(counts.answered + counts.verified + counts.differs + counts.unverified +
                 counts.unwritten + counts.failed + counts.cancelled,
             int(batch.Results().size()));
    QCOMPARE(counts.verified, int(states.count(QStringLiteral("verified")) -
                                  states.count(QStringLiteral("unverified"))));
    QCOMPARE(counts.failed, int(states.count(QStringLiteral("failed"))));
}

// Esc drops what waits in the queue: those items end cancelled, and the batch ends.
void TestBatch::dropped() {
    timing::FakeClock clock;
    ScriptedLine line(clock, Module({}));
    links::Link link(links::Framing::Length, clock);
    QCOMPARE(link.Open(line.Port(), k9600), serial::PortStatus::Ok);
    Batch batch(link, Batch::Mode::Queued);
    for (const char* name : {"id", "station", "b1"}) {
        links::BatchItem item;
        item.request = Read(Named(name));
        batch.Add(item);
    }
    batch.Start();
    QCOMPARE(link.Queue().ClearWaiting(), std::size_t{2});
    QCOMPARE(batch.Dropped(), std::size_t{2});
    QVERIFY(!batch.Done()); // the one on the line is still awaited
    QVERIFY(clock.AdvanceUntil([&] { return batch.Done(); }, kLongMs));
    QCOMPARE(batch.Counts().answered, 1);
    QCOMPARE(batch.Counts().cancelled, 2);
}

// Stopped (an interrupt) with b1's write on the line: it may have been taken,
// so it is failed, not unwritten; b2 was never sent.
void TestBatch::stoppedHalfway() {
    timing::FakeClock clock;
    ScriptedLine line(clock, Module({}));
    links::Link link(links::Framing::Length, clock);
    QCOMPARE(link.Open(line.Port(), k9600), serial::PortStatus::Ok);
    Batch batch(link, Batch::Mode::OneByOne);
    for (const auto& [name, value] :
         {std::pair{"offset1", "0.5"}, {"offset2", "-0.5"}, {"b1", "3900"}, {"b2", "3800"}})
        batch.Add(Write(name, value));
    batch.Start();
    // b1's write is the fifth request.
    QVERIFY(clock.AdvanceUntil([&] { return line.Requests().size() == 5; }, kLongMs));
    batch.Stop(QStringLiteral("interrupted"));
    QVERIFY(batch.Done());
    QStringList got;
    for (const ItemResult& result : batch.Results())
        got << StateName(result.state);
    QCOMPARE(got.join(u' '), QStringLiteral("verified verified failed unwritten"));
    QCOMPARE(batch.Results()[2].why, QStringLiteral("interrupted"));
    QCOMPARE(batch.StoppedBy(), QStringLiteral("interrupted"));
    QVERIFY(!link.Queue().Busy());
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
