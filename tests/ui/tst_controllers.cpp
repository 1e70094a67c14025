// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controllers without the window's conversation: the port and
// its settings, the status line, the field binder and the batch runner, each
// driven as the window drives it and observed through its signals and the
// fields it fills. The batches run on a fake clock against a scripted module.
#include "../support/controls.h"
#include "../support/frames.h"
#include "../support/scriptedline.h"
#include "codec/codec.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"
#include "protocol/registers.h"
#include "protocol/replytext.h"
#include "ui/batchrunner.h"
#include "ui/bindings.h"
#include "ui/fieldbinder.h"
#include "ui/frmMain.h"
#include "ui/portsettings.h"
#include "ui/statusline.h"

#include <QSignalSpy>
#include <QTest>

#include <map>
#include <vector>

Q_DECLARE_METATYPE(Offer)

namespace {

using Write = std::pair<std::uint16_t, std::uint16_t>; // register, value

// A 06 write of value to reg at station 1, as a button composes it.
requests::Request WriteRequest(std::uint16_t reg, std::uint16_t value) {
    requests::Request request;
    request.frame = {1, protocol::kWriteSingle};
    PutWord(request.frame, reg);
    PutWord(request.frame, value);
    AppendCRC(request.frame);
    return request;
}

requests::Request Restart() {
    return WriteRequest(protocol::reg::Restart, protocol::reg::RestartValue);
}

// The port opened at 9600 bit/s, 1 stop bit, no parity: the lists' entries
// (speed, stop bit, parity) and the texts they show.
const std::array<int, 3> OpenEntries{3, 0, 0};

LineChoice Opened9600() {
    return {QStringLiteral("COM1"),
            9600,
            OpenEntries,
            {QStringLiteral("9600"), QStringLiteral("1"), QStringLiteral("None")}};
}

// The port and the lists as a test sets them, for the controllers to ask.
struct Line {
    bool open = true;
    std::array<int, 3> lists = OpenEntries;
    PortSettings port{[this] { return open; }, [this] { return lists; }};
    bool logStopped = false;
    StatusLine status{port, [this] { return logStopped; }};

    Line() { port.Opened(Opened9600()); }
};

// A module on a fake clock that holds what it is written, except at keep, and
// answers every request after a few milliseconds: a read of refuse with
// exception 02, a read of mute not at all, nothing at all once silent. It
// starts holding holds, 0 elsewhere.
struct Module {
    int keep = -1;
    int refuse = -1;
    bool silent = false;
    int mute = -1;
    std::map<std::uint16_t, std::uint16_t> holds{};
    int refuseWrite = -1; // a write there draws exception 04 and changes nothing
};

constexpr double kAnswerMs = 10;
constexpr double kResponseTimeoutMs = 100;
constexpr double kLongMs = 60000; // longer than any batch here takes on the fake clock
constexpr std::uint8_t kExceptionBit = 0x80;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kDeviceFailure = 0x04;
constexpr int kStation = 1;

ScriptedLine::Script Answers(Module how) {
    return [how, held = how.holds](const ByteArray& request,
                                   int) mutable -> std::vector<ScriptedLine::Chunk> {
        if (how.silent)
            return {};
        const std::uint8_t function = request[protocol::kFunctionAt];
        const std::uint16_t address = GetWord(request, protocol::kAddressAt);
        if (function == protocol::kWriteSingle) {
            if (address == how.refuseWrite)
                return {{kAnswerMs, WithCrc({request[0], std::uint8_t(function | kExceptionBit),
                                             kDeviceFailure})}};
            if (address != how.keep)
                held[address] = GetWord(request, protocol::kValueAt);
            return {{kAnswerMs, request}};
        }
        if (address == how.mute)
            return {};
        if (address == how.refuse)
            return {{kAnswerMs, WithCrc({request[0], std::uint8_t(function | kExceptionBit),
                                         kIllegalAddress})}};
        const std::uint16_t count = GetWord(request, protocol::kValueAt);
        ByteArray reply{request[0], function, std::uint8_t(2 * count)};
        for (std::uint16_t i = 0; i < count; ++i)
            PutWord(reply, held[std::uint16_t(address + i)]);
        return {{kAnswerMs, WithCrc(reply)}};
    };
}

const protocol::Parameter& Named(const char* name) {
    return *protocol::FindParameter(QString::fromLatin1(name));
}

requests::Request Asked(const protocol::Command& row, ByteArray frame) {
    requests::Request request;
    request.command = &row;
    request.model = protocol::ModelN;
    request.frame = std::move(frame);
    return request;
}

BatchRunner::Read ReadOf(const char* name) {
    const protocol::Command& row = *protocol::ReadRow(Named(name));
    return {Asked(row, protocol::ComposeAt(row, protocol::ModelN, kStation, false).frame),
            QString::fromLatin1(name)};
}

BatchRunner::Write WriteOf(const char* name, const char* value) {
    const protocol::Parameter& parameter = Named(name);
    BatchRunner::Write write{&parameter, QString::fromLatin1(value), {}, std::nullopt, {}};
    links::BatchItem item;
    item.request =
        Asked(*protocol::WriteRow(parameter),
              protocol::ComposeWrite(parameter, write.value, protocol::ModelN, kStation).frame);
    item.readBack = ReadOf(name).request;
    item.parameter = &parameter;
    write.item = std::move(item);
    return write;
}

// A profile's offset, B value and station, in that order.
std::vector<BatchRunner::Write> ThreeWrites() {
    return {WriteOf("offset1", "0.5"), WriteOf("b1", "3900"), WriteOf("station", "5")};
}

// The runner on a link over the scripted module, telling every failure by its kind.
struct Batches {
    timing::FakeClock clock;
    ScriptedLine line;
    links::Link link{links::Framing::Length, clock};
    BatchRunner runner{link, [](const requests::Outcome& outcome) {
                           return outcome.kind == requests::Outcome::Kind::NoReply
                                      ? QStringLiteral("no reply")
                                      : QStringLiteral("refused");
                       }};
    QSignalSpy summaries{&runner, &BatchRunner::summary};

    explicit Batches(Module how) : line(clock, Answers(how)) {
        link.Open(line.Port(), {9600, master::Parity::None, 1});
        link.Master().SetResponseTimeoutMs(kResponseTimeoutMs);
    }
    // The one summary of the batches run, once they are over.
    std::pair<QString, Offer> Summary() {
        // A write asked about first is asked from the event loop.
        const auto over = [this] {
            QCoreApplication::processEvents();
            return !runner.Reading() && !runner.Writing();
        };
        if (!clock.AdvanceUntil(over, kLongMs))
            return {QStringLiteral("not over"), Offer::None};
        // The batch ends from the event loop.
        if (!QTest::qWaitFor([this] { return !summaries.isEmpty(); }) || summaries.size() != 1)
            return {QStringLiteral("%1 summaries").arg(summaries.size()), Offer::None};
        return {summaries.front()[0].toString(), summaries.front()[1].value<Offer>()};
    }
};

} // namespace

class TestControllers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("QTM830_PORTS", ""); }
    void offer_after_restart_data();
    void offer_after_restart();
    void lists_chosen_while_open();
    void status_line_notes_and_offers_data();
    void status_line_notes_and_offers();
    void offer_links();
    void outcome_texts_data();
    void outcome_texts();
    void binder_fills_reads_and_blanks();
    void read_summary_data();
    void read_summary();
    void reads_again_count_afresh();
    void write_summary_data();
    void write_summary();
    void write_asked_first_data();
    void write_asked_first();
};

void TestControllers::offer_after_restart_data() {
    QTest::addColumn<std::vector<Write>>("writes");
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<int>("station");
    QTest::addColumn<QString>("line"); // the reopen offer's line
    QTest::addColumn<bool>("standIn");

    using namespace protocol::reg;
    const auto speedEntry = [](int baud) {
        return static_cast<std::uint16_t>(protocol::ModuleSpeedEntry(baud));
    };
    QTest::newRow("nothing written")
        << std::vector<Write>{} << Offer::None << 0 << "9600-N-1" << false;
    QTest::newRow("another register")
        << std::vector<Write>{{UpdateSpeed, 1}} << Offer::None << 0 << "9600-N-1" << false;
    QTest::newRow("station") << std::vector<Write>{{Station, 7}} << Offer::Station << 7
                             << "9600-N-1" << false;
    // The module answers at neither alone: one offer takes both.
    QTest::newRow("station and line")
        << std::vector<Write>{{Speed, speedEntry(19200)}, {Station, 9}} << Offer::StationReopen << 9
        << "19200-N-1" << false;
    QTest::newRow("station, then line settings")
        << std::vector<Write>{{Station, 5}, {Parity, 2}, {StopBits, 1}} << Offer::StationReopen << 5
        << "9600-E-2" << true;
    QTest::newRow("speed") << std::vector<Write>{{Speed, speedEntry(19200)}} << Offer::Reopen << 0
                           << "19200-N-1" << false;
    QTest::newRow("speed and parity, the rest as open")
        << std::vector<Write>{{Speed, speedEntry(38400)}, {Parity, 2}} << Offer::Reopen << 0
        << "38400-E-1" << false;
    // The PC's 2 stop bits stand in for the module's 1.5, and the offer says so.
    QTest::newRow("stop bits 1.5")
        << std::vector<Write>{{StopBits, 1}} << Offer::Reopen << 0 << "9600-N-2" << true;
    QTest::newRow("the last write counts")
        << std::vector<Write>{{Parity, 1}, {Parity, 0}, {StopBits, 2}} << Offer::Reopen << 0
        << "9600-N-2" << false;
}

void TestControllers::offer_after_restart() {
    QFETCH(std::vector<Write>, writes);
    QFETCH(Offer, offer);
    QFETCH(int, station);
    QFETCH(QString, line);
    QFETCH(bool, standIn);

    Line l;
    QSignalSpy offered(&l.port, &PortSettings::offered);
    for (const auto& [reg, value] : writes)
        QCOMPARE(l.port.NoteWrites(WriteRequest(reg, value)), Offer::None);
    QVERIFY(offered.isEmpty());
    QVERIFY(PortSettings::IsRestart(Restart()));
    QCOMPARE(l.port.NoteWrites(Restart()), offer);
    QCOMPARE(offered.size(), offer == Offer::None ? 0 : 1);
    if (offer != Offer::None)
        QCOMPARE(offered.front().front().value<Offer>(), offer);
    if (offer == Offer::Station || offer == Offer::StationReopen)
        QCOMPARE(int(l.port.OfferedStation()), station);
    if (offer == Offer::Reopen || offer == Offer::StationReopen) {
        QCOMPARE(master::SettingText(l.port.OfferedSetting()), line);
        QCOMPARE(l.port.OfferedStopBitsStandIn(), standIn);
    }
    // What a restart took effect with is offered once: the next restart has nothing new.
    QCOMPARE(l.port.NoteWrites(Restart()), Offer::None);
    QCOMPARE(offered.size(), offer == Offer::None ? 0 : 1);
}

void TestControllers::lists_chosen_while_open() {
    Line l;
    QSignalSpy due(&l.port, &PortSettings::statusDue);
    const QString opened = QStringLiteral("COM1 已打开: 9600 bit/s, 停止位 1, 校验 None");
    QCOMPARE(l.port.OpenedText(), opened);
    QCOMPARE(master::SettingText(l.port.OpenLine()), QStringLiteral("9600-N-1"));

    l.lists[0] = 5;
    QVERIFY(l.port.ListsDiffer());
    l.port.ListsChosen();
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.takeFirst().front().toString(), QString());
    // Chosen back, the opened text returns.
    l.lists = OpenEntries;
    QVERIFY(!l.port.ListsDiffer());
    l.port.ListsChosen();
    QCOMPARE(due.takeFirst().front().toString(), opened);
    // A closed port has no line the lists could differ from.
    l.open = false;
    l.lists[2] = 1;
    QVERIFY(!l.port.ListsDiffer());
    l.port.ListsChosen();
    QVERIFY(due.isEmpty());
}

void TestControllers::status_line_notes_and_offers_data() {
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<bool>("listsDiffer");
    QTest::addColumn<bool>("logStopped");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");

    const QString pending = QStringLiteral("串口设置已更改, 下次打开时生效 | ");
    QTest::newRow("plain") << Offer::None << false << false << "a < b"
                           << "";
    QTest::newRow("finder") << Offer::Finder << false << false << "a < b 搜索模块…"
                            << "find";
    QTest::newRow("station") << Offer::Station << false << false << "a < b 改用站 7"
                             << "station";
    QTest::newRow("reopen, 1.5 stop bits")
        << Offer::Reopen << false << false
        << "a < b 以 9600-N-2 重新打开 (PC端不支持1.5停止位, 以2.0停止位代替)"
        << "reopen";
    QTest::newRow("station and reopen")
        << Offer::StationReopen << false << false
        << "a < b 改用站 7, 以 9600-N-2 重新打开 (PC端不支持1.5停止位, 以2.0停止位代替)"
        << "station-reopen";
    QTest::newRow("lists differ") << Offer::Finder << true << false << pending + "a < b 搜索模块…"
                                  << "find";
    QTest::newRow("session log stopped, lists differ")
        << Offer::None << true << true << "[会话日志已停止] " + pending + "a < b"
        << "";
}

void TestControllers::status_line_notes_and_offers() {
    QFETCH(Offer, offer);
    QFETCH(bool, listsDiffer);
    QFETCH(bool, logStopped);
    QFETCH(QString, text);
    QFETCH(QString, link);

    Line l;
    if (offer == Offer::Station || offer == Offer::StationReopen)
        l.port.NoteWrites(WriteRequest(protocol::reg::Station, 7));
    if (offer != Offer::Station)
        l.port.NoteWrites(WriteRequest(protocol::reg::StopBits, 1));
    l.port.NoteWrites(Restart());
    if (listsDiffer)
        l.lists[1] = 1;
    l.logStopped = logStopped;
    QSignalSpy changed(&l.status, &StatusLine::changed);
    // Typed text is text, never markup.
    l.status.Set(QStringLiteral("a < b"), offer);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.front().front().toString(), l.status.Html());
    QVERIFY2(l.status.Html().contains(QStringLiteral("a &lt; b")), qPrintable(l.status.Html()));
    QCOMPARE(l.status.Text(), text);
    QCOMPARE(l.status.Html().contains(QStringLiteral("href=\"%1\"").arg(link)), !link.isEmpty());
}

void TestControllers::offer_links() {
    Line l;
    QSignalSpy station(&l.status, &StatusLine::stationChosen);
    QSignalSpy reopen(&l.status, &StatusLine::reopenChosen);
    QSignalSpy finder(&l.status, &StatusLine::finderChosen);

    l.port.NoteWrites(WriteRequest(protocol::reg::Station, 12));
    l.port.NoteWrites(Restart());
    l.status.Link(QStringLiteral("station"));
    QCOMPARE(station.size(), 1);
    QCOMPARE(station.front().front().value<std::uint16_t>(), 12);
    QCOMPARE(l.status.Text(), QStringLiteral("地址已改为 12"));

    l.port.NoteWrites(WriteRequest(protocol::reg::Parity, 1));
    l.port.NoteWrites(Restart());
    l.status.Link(QStringLiteral("reopen"));
    QCOMPARE(reopen.size(), 1);
    QCOMPARE(master::SettingText(reopen.front().front().value<master::LineSetting>()),
             QStringLiteral("9600-O-1"));

    l.status.Link(QStringLiteral("find"));
    QCOMPARE(finder.size(), 1);
    QCOMPARE(station.size() + reopen.size(), 2);

    // Both in one click: the station typed first, then the port reopened, as
    // the window's reopen then tells; the station stays in front of its text.
    l.port.NoteWrites(WriteRequest(protocol::reg::Station, 5));
    l.port.NoteWrites(
        WriteRequest(protocol::reg::Speed, std::uint16_t(protocol::ModuleSpeedEntry(19200))));
    l.port.NoteWrites(Restart());
    QStringList order;
    connect(&l.status, &StatusLine::stationChosen, &l.status,
            [&](std::uint16_t chosen) { order << QStringLiteral("station %1").arg(chosen); });
    connect(&l.status, &StatusLine::reopenChosen, &l.status, [&](const master::LineSetting& line) {
        order << master::SettingText(line);
        l.status.Set(QStringLiteral("COM1 已打开: 19200 bit/s"));
    });
    l.status.Link(QStringLiteral("station-reopen"));
    QCOMPARE(order, QStringList({"station 5", "19200-N-1"}));
    QCOMPARE(l.status.Text(), QStringLiteral("地址已改为 5; COM1 已打开: 19200 bit/s"));
    QCOMPARE(finder.size(), 1);
}

void TestControllers::outcome_texts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("failure");

    using Kind = requests::Outcome::Kind;
    QTest::newRow("no reply") << int(Kind::NoReply) << true << protocol::NoReplyText();
    QTest::newRow("port refused the frame") << int(Kind::NotSent) << true << "串口写入失败!";
    QTest::newRow("port closed") << int(Kind::NotSent) << false << "串口未打开!";
}

void TestControllers::outcome_texts() {
    QFETCH(int, kind);
    QFETCH(bool, portOpen);
    QFETCH(QString, failure);

    requests::Request request;
    request.name = QStringLiteral("ID 读取 (站 1)");
    requests::Outcome outcome;
    outcome.kind = static_cast<requests::Outcome::Kind>(kind);
    QCOMPARE(StatusLine::FailureText(outcome, portOpen), failure);
    QCOMPARE(StatusLine::OutcomeText(request, outcome, portOpen), request.name + ": " + failure);
}

void TestControllers::binder_fills_reads_and_blanks() {
    frmMain window;
    const FieldBinder binder(window);
    auto* ch1 = Control<QLineEdit>(&window, bindings::FieldWidget(protocol::Field::CH1));
    auto* parity = Control<QComboBox>(&window, bindings::FieldWidget(protocol::Field::Parity));

    protocol::ReplyEffects effects;
    effects.texts.push_back(
        {protocol::Field::CH1, QStringLiteral("26.10"), protocol::Colour::Alarm});
    effects.texts.push_back({protocol::Field::Station, QStringLiteral("5")});
    effects.selections.push_back({protocol::Field::Parity, 2});
    binder.Apply(effects);
    QCOMPARE(ch1->text(), QStringLiteral("26.10"));
    QCOMPARE(ch1->palette().color(QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(parity->currentIndex(), 2);
    // An entry the list lacks leaves its selection as it was.
    binder.Apply({{}, {{protocol::Field::Parity, parity->count()}}, false});
    QCOMPARE(parity->currentIndex(), 2);

    Control<QCheckBox>(&window, "temp_High")->setChecked(true);
    const protocol::Inputs inputs = binder.Inputs(protocol::ModelN);
    QCOMPARE(inputs.text(protocol::Field::Station), QStringLiteral("5"));
    QCOMPARE(inputs.selection(protocol::Field::Parity), 2);
    QCOMPARE(inputs.model, protocol::ModelN);
    QVERIFY(inputs.tempHigh);
    QVERIFY(binder.Fine());

    // A read blanks what its reply fills; a write leaves the fields it sends.
    binder.Blank(protocol::FindRow(protocol::Op::WriteParity));
    QCOMPARE(parity->currentIndex(), 2);
    binder.Blank(protocol::FindRow(protocol::Op::ReadParity));
    QCOMPARE(parity->currentIndex(), -1);
    binder.Blank(protocol::FindRow(protocol::Op::ReadChannels));
    QVERIFY(ch1->text().trimmed().isEmpty());
    // A normal reading takes the alarm colour away.
    binder.Apply(
        {{{protocol::Field::CH1, QStringLiteral("25.00"), protocol::Colour::Normal}}, {}, false});
    QCOMPARE(ch1->palette().color(QPalette::Text), window.palette().color(QPalette::ButtonText));
}

void TestControllers::read_summary_data() {
    QTest::addColumn<Module>("how");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<Offer>("offer");

    const int station =
        protocol::RowAddress(*protocol::ReadRow(Named("station")), protocol::ModelN, false);
    QTest::newRow("all answered") << Module{} << "读取所有: 3 成功, 0 失败" << Offer::None;
    QTest::newRow("one refused") << Module{-1, station}
                                 << "读取所有: 2 成功, 1 失败 (station: refused)" << Offer::None;
    // Only a module that answered nothing may sit at other settings.
    QTest::newRow("none answered")
        << Module{-1, -1, true}
        << "读取所有: 0 成功, 3 失败 (id: no reply; station: no reply; b1: no reply)"
        << Offer::Finder;
}

void TestControllers::read_summary() {
    QFETCH(Module, how);
    QFETCH(QString, summary);
    QFETCH(Offer, offer);

    Batches b(how);
    b.runner.StartReads({ReadOf("id"), ReadOf("station"), ReadOf("b1")});
    QVERIFY(b.runner.Reading());
    QCOMPARE(b.Summary(), std::make_pair(summary, offer));
}

void TestControllers::reads_again_count_afresh() {
    // F5 again while the first reads wait: they take the new ones' places, and
    // only the new batch is summed up.
    Batches b(Module{});
    b.runner.StartReads({ReadOf("id"), ReadOf("station"), ReadOf("b1")});
    b.runner.StartReads({ReadOf("id"), ReadOf("station"), ReadOf("b1")});
    QCOMPARE(b.Summary(), std::make_pair(QStringLiteral("读取所有: 3 成功, 0 失败"), Offer::None));
    // The first read was on the line already; its second goes after it.
    QCOMPARE(b.line.Requests().size(), std::size_t(4));
    // Forgotten, a batch says nothing more.
    b.runner.StartReads({ReadOf("id")});
    b.runner.Forget();
    QVERIFY(!b.runner.Reading());
    b.clock.Advance(kLongMs);
    QTest::qWait(0);
    QCOMPARE(b.summaries.size(), 1);
}

void TestControllers::write_summary_data() {
    QTest::addColumn<Module>("how");
    QTest::addColumn<bool>("station"); // a station field that cannot be sent
    QTest::addColumn<QString>("summary");

    const QString b1 = protocol::FieldLabel(Named("b1").field);
    const QString offset1 = protocol::FieldLabel(Named("offset1").field);
    const QString restart = QStringLiteral("; 站地址和通信设置在模块重启后生效 (重启模块)");
    const int b1At =
        protocol::RowAddress(*protocol::WriteRow(Named("b1")), protocol::ModelN, false);
    QTest::newRow("all taken") << Module{} << false << "写入全部参数: 3 个一致, 0 个不同" + restart;
    // Where a field did not take its value, those that did are named too.
    const QString taken = QStringLiteral("已写入并读回一致: ") + offset1 + ", " +
                          protocol::FieldLabel(Named("station").field) + "; ";
    QTest::newRow("b1 answered, not taken")
        << Module{b1At} << false
        << "写入全部参数: 2 个一致, 1 个不同 (" + taken + b1 + " 读回 0, 应为 3900)" + restart;
    QTest::newRow("b1 refused: the others go on")
        << Module{-1, -1, false, -1, {}, b1At} << false
        << "写入全部参数: 2 个一致, 0 个不同, 1 个写入失败 (" + taken + b1 +
               ": 写入失败 (refused), 读回 0)" + restart;
    // Unanswered is not different: the module may hold the value or not.
    QTest::newRow("module silent")
        << Module{-1, -1, true} << false
        << "写入全部参数: 0 个一致, 0 个不同, 3 个未应答 (" + offset1 + ": no reply; " + b1 +
               ": no reply; " + protocol::FieldLabel(Named("station").field) + ": no reply)";
    QTest::newRow("b1 written, its read back unanswered")
        << Module{-1, -1, false,
                  protocol::RowAddress(*protocol::ReadRow(Named("b1")), protocol::ModelN, false)}
        << false
        << "写入全部参数: 2 个一致, 0 个不同, 1 个未应答 (" + taken + b1 +
               ": 已写入, 未读回 (no reply))" + restart;
    QTest::newRow("b1 written, its read back refused")
        << Module{-1,
                  protocol::RowAddress(*protocol::ReadRow(Named("b1")), protocol::ModelN, false)}
        << false
        << "写入全部参数: 2 个一致, 1 个不同 (" + taken + b1 + ": 已写入, 未读回 (refused))" +
               restart;
    QTest::newRow("a write not composed") << Module{} << true
                                          << "写入全部参数: 2 个一致, 0 个不同, 1 个未写入 (" +
                                                 taken + b1 + ": 未写入 (地址无效))" + restart;
}

void TestControllers::write_summary() {
    QFETCH(Module, how);
    QFETCH(bool, station);
    QFETCH(QString, summary);

    Batches b(how);
    std::vector<BatchRunner::Write> writes = ThreeWrites();
    if (station) {
        writes[1].item.reset();
        writes[1].failure = QStringLiteral("地址无效");
    }
    b.runner.StartWrites(std::move(writes));
    QCOMPARE(b.Summary().first, summary);
}

namespace {

// The register of a parameter's read row on a QTM830N, and the value a write sends.
std::uint16_t ReadAt(const char* name) {
    return std::uint16_t(
        protocol::RowAddress(*protocol::ReadRow(Named(name)), protocol::ModelN, false));
}
std::uint16_t Sent(const char* name, const char* value) {
    return *protocol::WrittenValue(WriteOf(name, value).item->request.frame);
}

} // namespace

void TestControllers::write_asked_first_data() {
    QTest::addColumn<Module>("how");
    QTest::addColumn<bool>("esc"); // Esc while the values now are read
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("summary");

    const QString head = QStringLiteral("写入全部参数 (站 1):\n");
    const QString written = QStringLiteral("写入全部参数: 3 个一致, 0 个不同; "
                                           "站地址和通信设置在模块重启后生效 (重启模块)");
    QTest::newRow("each change, old and new, then written")
        << Module{} << false << true
        << head + "偏移值 CH1: 0 → 0.5\n通讯地址: 0 → 3900\n站地址设置: 0 → 5\n写入以上参数?"
        << written;
    QTest::newRow("no: nothing written")
        << Module{} << false << false
        << head + "偏移值 CH1: 0 → 0.5\n通讯地址: 0 → 3900\n站地址设置: 0 → 5\n写入以上参数?"
        << "写入全部参数: 未写入";
    QTest::newRow("what the module holds already is counted, not listed")
        << Module{-1, -1, false, -1, {{ReadAt("b1"), Sent("b1", "3900")}}} << false << true
        << head + "偏移值 CH1: 0 → 0.5\n站地址设置: 0 → 5\n1 个与模块一致\n写入以上参数?"
        << written;
    QTest::newRow("all held already")
        << Module{-1,
                  -1,
                  false,
                  -1,
                  {{ReadAt("offset1"), Sent("offset1", "0.5")},
                   {ReadAt("b1"), Sent("b1", "3900")},
                   {ReadAt("station"), Sent("station", "5")}}}
        << false << true << head + "3 个与模块一致\n模块已是这些值, 仍然写入?" << written;
    QTest::newRow("a value not read")
        << Module{-1, -1, false, ReadAt("b1")} << false << false
        << head + "偏移值 CH1: 0 → 0.5\n通讯地址: 未读出 (no reply) → 3900\n站地址设置: 0 → 5\n"
                  "写入以上参数?"
        << "写入全部参数: 未写入";
    QTest::newRow("Esc while reading: nothing asked")
        << Module{} << true << true << QString() << "写入全部参数: 已取消, 未写入";
}

void TestControllers::write_asked_first() {
    QFETCH(Module, how);
    QFETCH(bool, esc);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, summary);

    Batches b(how);
    std::vector<BatchRunner::Write> writes = ThreeWrites();
    // The window names a field by its own label where the field has none of its own.
    writes[1].label = QStringLiteral("通讯地址");
    QStringList asked;
    b.runner.StartWritesAsked(std::move(writes), [&](const QString& text) {
        asked << text;
        return yes;
    });
    // The window tells no read's failure alone meanwhile.
    QVERIFY(b.runner.Writing() && b.runner.Reading());
    if (esc) {
        b.link.Queue().ClearWaiting();
        b.runner.Dropped();
    }
    QCOMPARE(b.Summary().first, summary);
    QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList{question});
    // The values now are read before anything is written, and only a yes writes.
    int reads = 0;
    int writesSent = 0;
    for (const ScriptedLine::Written& request : b.line.Requests()) {
        if (request.bytes[protocol::kFunctionAt] == protocol::kWriteSingle)
            ++writesSent;
        else if (writesSent == 0)
            ++reads;
    }
    QCOMPARE(writesSent, question.isEmpty() || !yes ? 0 : 3);
    QVERIFY(reads >= (esc ? 1 : 3));
}

QTEST_MAIN(TestControllers)
#include "tst_controllers.moc"
