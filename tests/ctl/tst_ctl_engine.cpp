// SPDX-License-Identifier: GPL-3.0-or-later
// The engine of qtm830ctl against scripted devices on pseudo-terminals, through
// the runner's signals: what a module that reads back another value, refuses a
// joined read or a write, answers late, damaged or not at all, or moves away
// at its restart does to one module's result, that a dead module among
// live ones holds up none of them, and what an apply that ends halfway says of
// each of its settings.
#include "../support/files.h"
#include "../support/ptypeer.h"
#include "ctl/ports.h"
#include "ctl/runner.h"
#include "protocol/frame.h"
#include "protocol/registers.h"
#include "serial/pcomm/pcomm.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>
#include <map>
#include <memory>

using namespace ctl;

namespace {

// A module as a register map, with the faults a test asks for.
struct FakeModule {
    std::uint8_t station = 1;
    speed_t speed = B9600;
    std::map<std::uint16_t, std::uint16_t> registers = {
        {protocol::reg::Station, 1},
        {protocol::reg::Speed, 5},
        {protocol::reg::ModuleTemperature, 285},
        {protocol::reg::HardwareId, 0x3A7C},
        {protocol::reg::StopBits, 0},
        {protocol::reg::Parity, 0},
        {protocol::reg::Temperature1, 250},
        {protocol::reg::Temperature1 + 1, 251},
        {protocol::reg::OffsetNDH1, 0},
        {protocol::reg::OffsetNDH1 + 1, 0},
        {protocol::reg::BValue1, 3950},
        {protocol::reg::BValue1 + 1, 3950},
        {protocol::reg::Resistance1, 10000},
        {protocol::reg::Resistance1 + 1, 10000},
    };
    std::uint16_t readsBackOff = 0;      // added to every register a read returns
    bool refusesJoinedReads = false;     // exception 02 to reads of more than the window's two
    int silentFor = 0;                   // requests ignored first
    int damagedFor = 0;                  // replies with a spoiled CRC first
    std::uint16_t refusedWrite = 0;      // a register whose writes get exception 03
    bool restartsToStoredSpeed = true;   // takes the stored speed at a restart, as the station
    bool silentAfterRestart = false;     // answers nothing once restarted
    std::function<void()> heardSilently; // each request it ignores once restarted

    std::vector<Chunk> operator()(const ByteArray& request, const termios& line) {
        if (silentAfterRestart && silentFor > 0 && heardSilently)
            heardSilently();
        if (request.size() < protocol::kRequestSize || !CheckCRC(request, request.size()) ||
            cfgetospeed(&line) != speed || (request[0] != station && request[0] != 0))
            return {};
        if (silentFor > 0) {
            --silentFor;
            return {};
        }
        const std::uint8_t function = request[1];
        const std::uint16_t address = PtyPeer::Address(request);
        const std::uint16_t word = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
        ByteArray reply;
        if (function == protocol::kReadHolding) {
            bool all = word >= 1;
            for (std::uint16_t i = 0; i < word; ++i)
                all = all && registers.count(static_cast<std::uint16_t>(address + i));
            if (!all || (refusesJoinedReads && word > 2)) {
                reply =
                    PtyPeer::ExceptionReply(request[0], function, protocol::kIllegalDataAddress);
            } else {
                ByteArray data{request[0], function, static_cast<std::uint8_t>(2 * word)};
                for (std::uint16_t i = 0; i < word; ++i) {
                    const std::uint16_t v =
                        registers[static_cast<std::uint16_t>(address + i)] + readsBackOff;
                    data.push_back(static_cast<std::uint8_t>(v >> 8));
                    data.push_back(static_cast<std::uint8_t>(v & 0xFF));
                }
                reply = PtyPeer::Frame(data);
            }
        } else if (function == protocol::kWriteSingle) {
            if (address == refusedWrite) {
                reply = PtyPeer::ExceptionReply(request[0], function, protocol::kIllegalDataValue);
            } else {
                reply = request;
                if (address == protocol::reg::Restart && word == protocol::reg::RestartValue) {
                    station = static_cast<std::uint8_t>(registers[protocol::reg::Station]);
                    if (silentAfterRestart) {
                        silentFor = std::numeric_limits<int>::max();
                        return {{1, reply}};
                    }
                    if (restartsToStoredSpeed)
                        speed = registers[protocol::reg::Speed] == 6 ? B19200 : B9600;
                } else {
                    registers[address] = word;
                }
            }
        }
        if (damagedFor > 0 && !reply.empty()) {
            --damagedFor;
            reply.back() ^= 0xFF;
        }
        return {{1, reply}};
    }
};

Options Parsed(const QString& line) {
    const ParsedOptions parsed =
        ParseOptions(QStringList{"qtm830ctl"} + line.split(' ', Qt::SkipEmptyParts));
    if (!parsed.Ok())
        qFatal("%s", qPrintable(parsed.error));
    return parsed.options;
}

struct Run {
    std::vector<ModuleResult> results;
    qint64 ms = 0;
};

// Runs a command line's plan on the given ports until every job is done;
// before, if given, sees the runner before it starts.
Run RunOn(const QString& line, const QStringList& paths, int refindMs = 5000,
          const std::function<void(Runner&)>& before = {}) {
    const Options options = Parsed(line + " --port " + paths.join(','));
    const Planned planned = MakePlan(options);
    if (!planned.Ok())
        qFatal("%s", qPrintable(planned.errors.join('\n')));
    QStringList errors;
    const std::vector<Target> targets = ResolvePorts(options.ports, errors);
    Reach reach;
    reach.line = options.line;
    reach.station = options.station;
    reach.timeoutMs = options.timeoutMs;
    reach.retries = options.retries;
    reach.refindMs = refindMs;
    Runner runner(options.command, planned.plan, reach, targets);
    QSignalSpy finished(&runner, &Runner::finished);
    QElapsedTimer clock;
    clock.start();
    if (before)
        before(runner);
    runner.Start();
    if (!finished.wait(60000))
        qFatal("the runner did not finish");
    return {runner.Results(), clock.elapsed()};
}

const ValueResult* Value(const ModuleResult& result, const char* name) {
    for (const ValueResult& value : result.values) {
        if (qstrcmp(value.parameter->name, name) == 0)
            return &value;
    }
    return nullptr;
}

} // namespace

class TestCtlEngine : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { sio_ResetPortTable(); }
    void read_back_that_differs_fails_the_module();
    void joined_read_refused_is_asked_row_by_row();
    void damaged_and_lost_replies_are_asked_again();
    void no_reply_ends_the_module_naming_the_request();
    void refused_write_fails_its_value_and_the_rest_go_on();
    void apply_ended_halfway_names_every_setting_data();
    void apply_ended_halfway_names_every_setting();
    void restart_moves_the_module_and_it_is_verified_there();
    void module_elsewhere_after_restart_is_found_and_named();
    void dead_module_holds_up_no_other();
    void restart_interrupted_while_the_module_is_looked_for_data();
    void restart_interrupted_while_the_module_is_looked_for();
    void restart_refused_onto_what_nothing_could_reach_data();
    void restart_refused_onto_what_nothing_could_reach();
};

void TestCtlEngine::read_back_that_differs_fails_the_module() {
    FakeModule module;
    module.readsBackOff = 1;
    PtyPeer peer(std::ref(module));
    const Run run = RunOn("write offset1=0.25 b1=3900 -m N", {peer.Path()});
    const ModuleResult& result = run.results.at(0);
    QVERIFY(!result.ok);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(module.registers[protocol::reg::OffsetNDH1], std::uint16_t(25));
    const ValueResult* offset = Value(result, "offset1");
    QCOMPARE(offset->state, ValueResult::State::Differs);
    QCOMPARE(offset->text, QStringLiteral("0.26"));
    QCOMPARE(offset->raw, std::optional<std::uint16_t>(26));
    QCOMPARE(offset->wantedRaw, std::optional<std::uint16_t>(25));
    QVERIFY2(offset->message.contains("offset1 reads back 0.26, not 0.25"),
             qPrintable(offset->message));
    QCOMPARE(Value(result, "b1")->state, ValueResult::State::Differs);
    // Each write, then its read-back.
    QCOMPARE(result.requests, 4);
}

void TestCtlEngine::joined_read_refused_is_asked_row_by_row() {
    FakeModule module;
    module.refusesJoinedReads = true;
    PtyPeer peer(std::ref(module));
    const ModuleResult result = RunOn("read all -m N", {peer.Path()}).results.at(0);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(int(result.values.size()), 14);
    QCOMPARE(Value(result, "parity")->text, QStringLiteral("NONE"));
    QCOMPARE(Value(result, "ch2")->text, QStringLiteral("25.1"));
    QCOMPARE(Value(result, "res2")->raw, std::optional<std::uint16_t>(10000));
    // Five reads, the line registers' six refused, then those six rows alone.
    QCOMPARE(result.requests, 11);
}

void TestCtlEngine::damaged_and_lost_replies_are_asked_again() {
    FakeModule module;
    module.silentFor = 1;
    module.damagedFor = 1;
    PtyPeer peer(std::ref(module));
    // A timeout a loaded machine cannot outrun: a damaged reply that came after
    // it would be taken for the next try's.
    const ModuleResult result =
        RunOn("read id --timeout 1000 --retries 2", {peer.Path()}).results.at(0);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(Value(result, "id")->text, QStringLiteral("14972"));
    QCOMPARE(result.requests, 3);

    FakeModule worse;
    worse.damagedFor = 3;
    PtyPeer damaged(std::ref(worse));
    const ModuleResult failed =
        RunOn("read id --timeout 100 --retries 2", {damaged.Path()}).results.at(0);
    QVERIFY(!failed.ok);
    QCOMPARE(Value(failed, "id")->state, ValueResult::State::Failed);
    QCOMPARE(Value(failed, "id")->message, QStringLiteral("校验错误"));
}

void TestCtlEngine::no_reply_ends_the_module_naming_the_request() {
    FakeModule module;
    module.station = 2;
    PtyPeer peer(std::ref(module));
    const ModuleResult result =
        RunOn("read id station --timeout 50 --retries 1", {peer.Path()}).results.at(0);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith("无应答 to 01 03 00 1E 00 01") &&
                 result.error.contains("station 1, 9600-N-1"),
             qPrintable(result.error));
    QCOMPARE(result.requests, 2);
    // What was asked is named, not left out.
    QCOMPARE(int(result.values.size()), 2);
    for (const char* name : {"id", "station"}) {
        QCOMPARE(Value(result, name)->state, ValueResult::State::Failed);
        QCOMPARE(Value(result, name)->message, QStringLiteral("not read: 无应答"));
    }
}

void TestCtlEngine::refused_write_fails_its_value_and_the_rest_go_on() {
    FakeModule module;
    module.refusedWrite = protocol::reg::OffsetNDH1;
    PtyPeer peer(std::ref(module));
    const ModuleResult result =
        RunOn("write offset1=1 offset2=2 -m N", {peer.Path()}).results.at(0);
    QVERIFY(!result.ok);
    QCOMPARE(Value(result, "offset1")->state, ValueResult::State::Failed);
    QCOMPARE(Value(result, "offset1")->message, QStringLiteral("异常 03 非法数据值"));
    QCOMPARE(Value(result, "offset2")->state, ValueResult::State::Verified);
    QCOMPARE(Value(result, "offset2")->text, QStringLiteral("2"));
    // A refusal is never asked again: write 1, write 2 and its read-back.
    QCOMPARE(result.requests, 3);
}

// The requests of the profile below: 1 the ID, then each write and its read-back,
// 2 and 3 offset1, 4 and 5 offset2, 6 and 7 b1, 8 and 9 b2, 10 and 11 speed.
void TestCtlEngine::apply_ended_halfway_names_every_setting_data() {
    QTest::addColumn<QString>("ending"); // silent, gone, interrupted or refused
    QTest::addColumn<int>("at");         // the request it ends at, left unanswered
    QTest::addColumn<QString>("states"); // of offset1, offset2, b1, b2 and speed
    QTest::addColumn<QString>("why");    // in the message of each setting not verified

    const QString noReply = QStringLiteral("无应答");
    const QString gone = QStringLiteral("the device went away");
    const QString interrupted = QStringLiteral("interrupted by signal 2");
    QTest::newRow("no reply to the first request")
        << "silent" << 1 << "unwritten unwritten unwritten unwritten unwritten" << noReply;
    QTest::newRow("no reply to a write")
        << "silent" << 6 << "verified verified failed unwritten unwritten" << noReply;
    QTest::newRow("no reply to a read-back")
        << "silent" << 7 << "verified verified unverified unwritten unwritten" << noReply;
    QTest::newRow("port gone during a write")
        << "gone" << 8 << "verified verified verified failed unwritten" << gone;
    QTest::newRow("port gone during a read-back")
        << "gone" << 9 << "verified verified verified unverified unwritten" << gone;
    QTest::newRow("interrupted during a write")
        << "interrupted" << 4 << "verified failed unwritten unwritten unwritten" << interrupted;
    QTest::newRow("interrupted during the last read-back")
        << "interrupted" << 11 << "verified verified verified verified unverified" << interrupted;
    QTest::newRow("write refused") << "refused" << 0 << "verified verified failed verified verified"
                                   << QStringLiteral("异常 03 非法数据值");
}

void TestCtlEngine::apply_ended_halfway_names_every_setting() {
    QFETCH(QString, ending);
    QFETCH(int, at);
    QFETCH(QString, states);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = WriteProfile(dir, "[module]\nmodel = N\noffset1 = 0.25\noffset2 = -0.5\n"
                                           "b1 = 3950\nb2 = 3900\nspeed = 19200\n");
    FakeModule module;
    if (ending == "refused")
        module.refusedWrite = protocol::reg::BValue1;
    Runner* running = nullptr;
    std::unique_ptr<PtyPeer> peer;
    int heard = 0;
    peer = std::make_unique<PtyPeer>([&](const ByteArray& request, const termios& line) {
        if (at == 0 || ++heard < at)
            return module(request, line);
        if (heard == at && ending == "gone")
            QTimer::singleShot(0, [&peer] { peer.reset(); });
        if (heard == at && ending == "interrupted")
            QTimer::singleShot(0, running,
                               [running] { running->Abort("interrupted by signal 2"); });
        return std::vector<Chunk>{}; // silent from here on
    });
    // Silence is waited out briefly; the port's going and the interrupt come first.
    const QString timeout = ending == "silent" ? "--timeout 50" : "--timeout 5000";
    const ModuleResult result = RunOn("apply " + path + " --retries 1 " + timeout, {peer->Path()},
                                      5000, [&running](Runner& runner) { running = &runner; })
                                    .results.at(0);
    QVERIFY(!result.ok);
    QVERIFY(!result.restarted);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.noReply, ending == "silent");

    const std::map<QString, ValueResult::State> word{{"verified", ValueResult::State::Verified},
                                                     {"unverified", ValueResult::State::Unverified},
                                                     {"unwritten", ValueResult::State::Unwritten},
                                                     {"failed", ValueResult::State::Failed}};
    // The register each value goes to, also for one never sent.
    const std::map<QString, std::uint16_t> raw{
        {"offset1", 25}, {"offset2", 65486}, {"b1", 3950}, {"b2", 3900}, {"speed", 6}};
    const QStringList expected = states.split(' ');
    const QStringList names{"offset1", "offset2", "b1", "b2", "speed"};
    QCOMPARE(int(result.values.size()), int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        const ValueResult* value = Value(result, qPrintable(names[i]));
        QVERIFY2(value, qPrintable(names[i]));
        QVERIFY2(value->state == word.at(expected[i]),
                 qPrintable(names[i] + ": " + value->message));
        QCOMPARE(value->wantedRaw, std::optional<std::uint16_t>(raw.at(names[i])));
        QVERIFY(!value->wanted.isEmpty());
        if (value->state == ValueResult::State::Verified) {
            QVERIFY(value->message.isEmpty());
            continue;
        }
        QVERIFY2(value->message.contains(why), qPrintable(names[i] + ": " + value->message));
        // What the message says of it, beside why.
        const QString said = value->state == ValueResult::State::Unwritten    ? "not written: "
                             : value->state == ValueResult::State::Unverified ? "not verified: "
                             : ending == "refused"                            ? ""
                                                   : "; it may have been written";
        QVERIFY2(value->message.contains(said), qPrintable(names[i] + ": " + value->message));
    }
}

void TestCtlEngine::restart_moves_the_module_and_it_is_verified_there() {
    QTemporaryDir dir;
    const QString path =
        WriteProfile(dir, "[module]\nmodel = N\nstation = 5\nspeed = 19200\noffset2 = -0.5\n");
    FakeModule module;
    PtyPeer peer(std::ref(module));
    const ModuleResult result = RunOn("apply " + path, {peer.Path()}).results.at(0);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.restarted);
    QCOMPARE(result.station, 5);
    QCOMPARE(master::SettingText(result.line), QStringLiteral("19200-N-1"));
    QCOMPARE(result.hardwareId, std::optional<std::uint16_t>(0x3A7C));
    for (const char* name : {"station", "speed", "offset2"})
        QCOMPARE(Value(result, name)->state, ValueResult::State::Verified);
    // Its last requests went to station 5: the checks after the restart.
    QCOMPARE(peer.Requests().back()[0], std::uint8_t(5));
    QCOMPARE(module.station, std::uint8_t(5));

    // Asked again, nothing changes and there is no restart.
    const ModuleResult again =
        RunOn("apply " + path + " -a 5 -b 19200", {peer.Path()}).results.at(0);
    QVERIFY2(again.ok, qPrintable(again.error));
    QVERIFY(!again.restarted);

    // A setting refused: the module is not restarted into half of its new line.
    FakeModule refusing;
    refusing.refusedWrite = protocol::reg::OffsetNDH1 + 1;
    PtyPeer other(std::ref(refusing));
    const ModuleResult refused = RunOn("apply " + path, {other.Path()}).results.at(0);
    QVERIFY(!refused.ok && !refused.restarted);
    QVERIFY2(refused.error.contains("not restarted"), qPrintable(refused.error));
    QCOMPARE(refusing.station, std::uint8_t(1));
    QCOMPARE(Value(refused, "station")->state, ValueResult::State::Verified);
}

void TestCtlEngine::module_elsewhere_after_restart_is_found_and_named() {
    FakeModule module;
    module.restartsToStoredSpeed = false; // takes station 4 but stays at 9600
    module.registers[protocol::reg::Station] = 4;
    module.registers[protocol::reg::Speed] = 6;
    PtyPeer peer(std::ref(module));
    const ModuleResult result = RunOn("restart --timeout 50", {peer.Path()}, 300).results.at(0);
    QVERIFY(!result.ok);
    QVERIFY(result.restarted);
    QCOMPARE(result.station, 4);
    QCOMPARE(master::SettingText(result.line), QStringLiteral("9600-N-1"));
    QVERIFY2(result.error.contains("does not answer at station 4, 19200-N-1") &&
                 result.error.contains("it answers at station 4, 9600-N-1"),
             qPrintable(result.error));
}

void TestCtlEngine::dead_module_holds_up_no_other() {
    FakeModule first, second;
    second.station = 7;
    PtyPeer live1(std::ref(first)), live2(std::ref(second)),
        dead([](auto&, auto&) { return std::vector<Chunk>{}; });
    // The dead one takes three timeouts of a second; the live ones a few requests each.
    const Run run = RunOn("read all -a 0 -m N --timeout 1000 --retries 2",
                          {live1.Path(), dead.Path(), live2.Path()});
    QCOMPARE(int(run.results.size()), 3);
    QVERIFY(run.results[0].ok && run.results[2].ok);
    QVERIFY(!run.results[1].ok);
    QCOMPARE(run.results[1].target.device, dead.Path());
    QVERIFY(run.results[1].elapsedMs >= 3000);
    QVERIFY2(run.results[0].elapsedMs < 3000 && run.results[2].elapsedMs < 3000,
             qPrintable(QString::number(run.results[0].elapsedMs)));
    QCOMPARE(Value(run.results[2], "id")->text, QStringLiteral("14972"));
}

// A module gone silent at its restart is looked for at its new settings, at
// its old ones, then by a sweep of the port: an interrupt at any of these ends
// the job at once, the restart not called done.
void TestCtlEngine::restart_interrupted_while_the_module_is_looked_for_data() {
    QTest::addColumn<int>("refindMs");
    QTest::addColumn<int>("abortAt"); // the request heard after the restart that brings it
    // Its new settings, its old, the pause, then its new again.
    QTest::newRow("at its new and old settings") << 60000 << 3;
    // Its new settings, its old, then the sweep's probes.
    QTest::newRow("in the sweep of its port") << 0 << 4;
}

void TestCtlEngine::restart_interrupted_while_the_module_is_looked_for() {
    QFETCH(int, refindMs);
    QFETCH(int, abortAt);
    FakeModule module;
    module.silentAfterRestart = true;
    module.registers[protocol::reg::Station] = 4;
    module.registers[protocol::reg::Speed] = 6;
    int heard = 0;
    std::size_t heardAtAbort = 0;
    QElapsedTimer sinceAbort;
    PtyPeer peer(std::ref(module));
    const Run run = RunOn("restart --timeout 50", {peer.Path()}, refindMs, [&](Runner& runner) {
        module.heardSilently = [&] {
            if (++heard != abortAt)
                return;
            heardAtAbort = peer.Requests().size();
            sinceAbort.start();
            QTimer::singleShot(
                0, &runner, [&runner] { runner.Abort(QStringLiteral("interrupted by signal 2")); });
        };
    });
    QVERIFY(sinceAbort.isValid());
    QVERIFY2(sinceAbort.elapsed() < 5000, qPrintable(QString::number(sinceAbort.elapsed())));
    const ModuleResult& result = run.results.at(0);
    QVERIFY(!result.ok);
    QVERIFY(!result.restarted);
    QVERIFY2(result.error == QStringLiteral("interrupted by signal 2"), qPrintable(result.error));
    // Nothing more on the line once interrupted.
    QTest::qWait(300);
    QVERIFY(peer.Requests().size() <= heardAtAbort + 1);
}

void TestCtlEngine::restart_refused_onto_what_nothing_could_reach_data() {
    // A module holding, from another tool, settings it would restart onto.
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");
    const QString station = QStringLiteral("which no request can address");
    const QString line = QStringLiteral("no serial port can use");
    QTest::newRow("station 0") << int(protocol::reg::Station) << 0 << station;
    QTest::newRow("station 248") << int(protocol::reg::Station) << 248 << station;
    QTest::newRow("station 255") << int(protocol::reg::Station) << 255 << station;
    QTest::newRow("speed entry 0") << int(protocol::reg::Speed) << 0 << line;
    QTest::newRow("speed entry 200") << int(protocol::reg::Speed) << 200 << line;
    QTest::newRow("stop bits entry 3") << int(protocol::reg::StopBits) << 3 << line;
    QTest::newRow("parity entry 7") << int(protocol::reg::Parity) << 7 << line;
}

void TestCtlEngine::restart_refused_onto_what_nothing_could_reach() {
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(QString, error);
    FakeModule module;
    module.registers[static_cast<std::uint16_t>(reg)] = static_cast<std::uint16_t>(value);
    PtyPeer peer(std::ref(module));
    const ModuleResult result = RunOn("restart", {peer.Path()}).results.at(0);
    QVERIFY(!result.ok);
    QVERIFY(!result.restarted);
    QVERIFY2(result.error.contains(error) && result.error.contains("not restarted"),
             qPrintable(result.error));
    // The restart itself was never sent: the module answers where it did.
    for (const ByteArray& request : peer.Requests())
        QVERIFY(!(request[1] == protocol::kWriteSingle &&
                  PtyPeer::Address(request) == protocol::reg::Restart));
    QCOMPARE(module.station, std::uint8_t(1));
    QCOMPARE(module.speed, speed_t(B9600));
}

QTEST_GUILESS_MAIN(TestCtlEngine)
#include "tst_ctl_engine.moc"
