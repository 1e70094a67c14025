// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated module's register model on a clock of our own, and the
// simulator's options.
#include <QTest>
#include <algorithm>
#include <climits>

#include "tools/sim/module_model.h"
#include "tools/sim/options.h"

using namespace sim;

namespace {

// A model whose clock is the member now, so a test moves time by adding milliseconds and needs no
// waiting. The clock lambda captures this: a copied or moved Fixture would hold a model that still
// reads the clock of the original.
struct Fixture {
    explicit Fixture(ModuleConfig config = {}) : model(config, [this] { return now; }) {}
    // Must stay declared before model. Members are initialised in this order, and the model may
    // ask for the time while it is being constructed. Starting at 1000 and not 0 shows that the
    // model counts from its own power-up.
    std::int64_t now = 1000;
    ModuleModel model;

    // Returns the register as a signed number, or INT_MIN when the read is refused. No 16-bit
    // value can equal INT_MIN, so a refusal cannot pass for a reading.
    int read(std::uint16_t address) {
        std::vector<std::uint16_t> v;
        if (model.read(address, 1, v) != Exception::None)
            return INT_MIN;
        return static_cast<std::int16_t>(v[0]);
    }
};

// Changes the model alone and leaves the other settings at their defaults.
ModuleConfig config(Model m) {
    ModuleConfig c;
    c.model = m;
    return c;
}

} // namespace

// Drives the model directly, without a process or serial line. The tests therefore call afterReply
// themselves at the point where a reply would have been sent; without it, a restart or
// communication reset that was accepted stays pending.
class TestSimModule : public QObject {
    Q_OBJECT

private slots:
    void communicationResetWindow_data() {
        QTest::addColumn<bool>("afterRestart");
        QTest::addColumn<int>("msAfterPowerUp");
        // Exceptions are compared by their Modbus number: 0 none, 2 illegal address, 3 illegal
        // value, 4 device failure.
        QTest::addColumn<int>("exception");
        QTest::newRow("at once") << false << 0 << 0;
        // The last millisecond inside: the window is open while less than 2000 ms have passed, and
        // at exactly 2000 it is closed.
        QTest::newRow("just inside") << false << 1999 << 0;
        QTest::newRow("2 s") << false << 2000 << 4;
        QTest::newRow("a minute") << false << 60000 << 4;
        QTest::newRow("restart opens it again") << true << 1999 << 0;
        QTest::newRow("and closes it") << true << 2000 << 4;
    }
    void communicationResetWindow() {
        QFETCH(bool, afterRestart);
        QFETCH(int, msAfterPowerUp);
        QFETCH(int, exception);
        ModuleConfig c;
        // These four settings differ from the values a reset gives, so each one shows whether the
        // reset reached it. Speed index 11 is 115200.
        c.address = 12;
        c.speedIndex = 11;
        c.stopIndex = 2;
        c.parityIndex = 2;
        Fixture f(c);
        if (afterRestart) {
            // Long after the first window has closed, so a reset accepted below can come only from
            // the restart.
            f.now += 30000;
            QCOMPARE(f.model.write(reg::Restart, {RestartCode}), Exception::None);
            // The restart happens here and not in the write. msAfterPowerUp counts from this
            // moment.
            f.model.afterReply();
        }
        f.now += msAfterPowerUp;
        QCOMPARE(int(f.model.write(reg::CommReset, {CommResetCode})), exception);
        // The echo still goes out at the old settings; then the reset ones apply.
        QCOMPARE(f.model.address(), 12);
        // Called after a refused write as well, to show that the refusal left nothing pending.
        f.model.afterReply();
        const bool reset = exception == 0;
        QCOMPARE(f.model.address(), reset ? 1 : 12);
        QCOMPARE(f.model.baud(), reset ? 9600 : 115200);
        QCOMPARE(f.model.stopIndex(), reset ? 0 : 2);
        QCOMPARE(f.model.parityIndex(), reset ? 0 : 2);
        // The reset also rewrites the stored registers, not just the settings in use; otherwise
        // the next restart would bring the old ones back.
        QCOMPARE(f.read(reg::Address), reset ? 1 : 12);
        QCOMPARE(f.model.msSincePowerUp(), msAfterPowerUp); // a reset is no restart
    }

    void restartAppliesStoredSettings() {
        Fixture f;
        QCOMPARE(f.model.write(reg::Address, {9}), Exception::None);
        QCOMPARE(f.model.write(reg::Speed, {11}), Exception::None);
        // Two words starting at StopBits: the second goes to the following register, which is the
        // parity.
        QCOMPARE(f.model.write(reg::StopBits, {1, 1}), Exception::None); // and parity odd
        // With no restart pending this changes nothing on the line: the registers read 9 and 11
        // while the module still works as station 1 at 9600.
        f.model.afterReply();
        QCOMPARE(f.read(reg::Address), 9);
        QCOMPARE(f.read(reg::Speed), 11);
        QCOMPARE(f.model.address(), 1);
        QCOMPARE(f.model.baud(), 9600);
        QCOMPARE(f.model.stopIndex(), 0);

        // Moves the clock away from power-up, so the 0 expected from msSincePowerUp below can only
        // be the work of the restart.
        f.now += 5000;
        QCOMPARE(f.model.write(reg::Restart, {RestartCode}), Exception::None);
        // The command is accepted, but the old address stays in use until its reply is out.
        QCOMPARE(f.model.address(), 1);
        f.model.afterReply();
        QCOMPARE(f.model.address(), 9);
        QCOMPARE(f.model.baud(), 115200);
        QCOMPARE(f.model.stopIndex(), 1);
        QCOMPARE(f.model.parityIndex(), 1);
        QCOMPARE(f.model.msSincePowerUp(), 0);
        // Offsets and B values survive a restart.
        QCOMPARE(f.model.write(reg::FineOffset1, {50}), Exception::None);
        // Restarts directly, without the command register and afterReply.
        f.model.restart();
        QCOMPARE(f.read(reg::FineOffset1), 50);
    }

    // Each row sets sensor 1, may write one register and then reads one. Expected values are in
    // the unit of the register read: 0.1 °C for Temp1, 0.01 °C for FineTemp1, ohms for
    // Resistance1.
    void temperatures_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<double>("sensorAt");
        QTest::addColumn<int>("writeAddress"); // 0: none
        QTest::addColumn<int>("writeValue");
        QTest::addColumn<int>("readAddress");
        QTest::addColumn<int>("expected");
        // Plain ints, since the model column is an int and the stream operator must get the
        // column's exact type.
        const int N = int(Model::N), D = int(Model::D), P = int(Model::P), K = int(Model::K);
        QTest::newRow("N 25") << N << 25.0 << 0 << 0 << int(reg::Temp1) << 250;
        QTest::newRow("N negative") << N << -12.34 << 0 << 0 << int(reg::FineTemp1) << -1234;
        QTest::newRow("N offset -10.00")
            << N << 25.0 << int(reg::FineOffset1) << -1000 << int(reg::FineTemp1) << 1500;
        // 300.0 °C is 3000, and the offset of 12.7 °C adds 127 in the same unit.
        QTest::newRow("K offset +12.7")
            << K << 300.0 << int(reg::CoarseOffset1) << 127 << int(reg::Temp1) << 3127;
        QTest::newRow("offset of the other channel")
            << P << 25.0 << int(reg::CoarseOffset2) << 10 << int(reg::Temp1) << 250;
        // Model N converts the thermistor's resistance with the B value it is given.
        QTest::newRow("N wrong B value")
            << N << 50.0 << int(reg::BValue1) << 4250 << int(reg::Temp1) << 481;
        // 25 °C is the reference point of the B formula. The resistance ratio is 1 there and its
        // logarithm 0, so the B value has no influence.
        QTest::newRow("N B value at 25")
            << N << 25.0 << int(reg::BValue1) << 4250 << int(reg::FineTemp1) << 2500;
        // The formula divides by B, so 0 has to be caught and gives the fixed reading -2048.
        QTest::newRow("N B value 0")
            << N << 30.0 << int(reg::BValue1) << 0 << int(reg::Temp1) << -2048;
        // At 80 °C the logarithm of the resistance ratio is about -2.06. Divided by a B of 1 it
        // makes 1/T negative, which is no temperature, so the reading is -2048 again.
        QTest::newRow("N B value 1")
            << N << 80.0 << int(reg::BValue1) << 1 << int(reg::Temp1) << -2048;
        // 400.00 °C would be 40000, more than a signed word holds. The reading stops at 32767
        // instead of wrapping to a negative number.
        QTest::newRow("D beyond 0.01 range")
            << D << 400.0 << 0 << 0 << int(reg::FineTemp1) << 32767;
        QTest::newRow("K hot") << K << 1250.0 << 0 << 0 << int(reg::Temp1) << 12500;
        // 10000 * exp(3950 * (1/273.15 - 1/298.15)) = 33621 ohms.
        QTest::newRow("NTC at 0") << N << 0.0 << 0 << 0 << int(reg::Resistance1) << 33621;
        QTest::newRow("NTC at 50") << N << 50.0 << 0 << 0 << int(reg::Resistance1) << 3588;
        QTest::newRow("NTC at 100") << N << 100.0 << 0 << 0 << int(reg::Resistance1) << 698;
        // The formula gives about 105000 ohms here, so the register stays at its maximum.
        QTest::newRow("NTC beyond 65535 at -20")
            << N << -20.0 << 0 << 0 << int(reg::Resistance1) << 65535;
        // Resistance is a property of the sensor: the B register affects the conversion to a
        // temperature but not this value.
        QTest::newRow("NTC ignores B value")
            << N << 0.0 << int(reg::BValue1) << 3000 << int(reg::Resistance1) << 33621;
    }
    void temperatures() {
        QFETCH(int, model);
        QFETCH(double, sensorAt);
        QFETCH(int, writeAddress);
        QFETCH(int, writeValue);
        QFETCH(int, readAddress);
        QFETCH(int, expected);
        ModuleConfig c = config(Model(model));
        c.temperature = {sensorAt, 25.0};
        Fixture f(c);
        if (writeAddress) {
            QCOMPARE(f.model.write(std::uint16_t(writeAddress), {std::uint16_t(writeValue)}),
                     Exception::None);
        }
        // read returns signed numbers, so the expected value takes the same cast. 33621 ohms, for
        // example, is compared as -31915 on both sides.
        QCOMPARE(f.read(std::uint16_t(readAddress)), int(std::int16_t(expected)));
    }

    void sensorError() {
        ModuleConfig c = config(Model::N);
        // The second element is channel 2; channel 1 stays sound and is checked at the end.
        c.sensorError = {false, true};
        Fixture f(c);
        // A valid offset of 1.00 °C, written so that adding it to the error value by mistake would
        // show below.
        QCOMPARE(f.model.write(reg::FineOffset2, {100}), Exception::None);
        QCOMPARE(f.read(reg::Temp2), int(SensorErrorValue)); // no offset on an error
        QCOMPARE(f.read(reg::FineTemp2), int(SensorErrorValue));
        // The largest resistance stands for the open circuit. Through the signed read it appears
        // as -1.
        QCOMPARE(f.read(reg::Resistance2), int(std::int16_t(65535))); // open circuit
        QCOMPARE(f.read(reg::Temp1), 250);
    }

    // The drift starts at the set value, wanders smoothly and stays near it.
    void drift() {
        ModuleConfig c = config(Model::H);
        c.drift = true;
        Fixture f(c);
        // The drift is zero at the start, on both channels.
        QCOMPARE(f.read(reg::FineTemp1), 2500);
        QCOMPARE(f.read(reg::FineTemp2), 2500);
        int lowest = 2500, highest = 2500, differentChannels = 0;
        int previous = 2500;
        // Ten minutes in steps of one second.
        for (int s = 1; s <= 600; ++s) {
            f.now += 1000;
            const int t = f.read(reg::FineTemp1);
            // At most 0.15 °C from one second to the next, which is what smooth means here. The
            // message gives the second at which it failed.
            QVERIFY2(std::abs(t - previous) <= 15, qPrintable(QString::number(s)));
            previous = t;
            lowest = std::min(lowest, t);
            highest = std::max(highest, t);
            // The comparison counts as 1 when the channels differ.
            differentChannels += t != f.read(reg::FineTemp2);
        }
        // Within 0.80 °C of the set 25.00. The next check asks for a span of at least 0.50 °C, so
        // a drift that hardly moves fails too.
        QVERIFY(lowest >= 2420 && highest <= 2580);
        QVERIFY(highest - lowest >= 50);
        // Out of 600 readings; two channels that drifted in step would fail.
        QVERIFY(differentChannels > 500);
    }

    void writesAreAllOrNothing() {
        Fixture f(config(Model::N));
        // N has two B registers, so the third word has no place. The first two words would be
        // valid on their own, yet neither may be stored.
        QCOMPARE(f.model.write(reg::BValue1, {3000, 3100, 0}), Exception::IllegalAddress);
        QCOMPARE(f.model.write(reg::FineOffset1, {10, 1001}), Exception::IllegalValue);
        QCOMPARE(f.read(reg::BValue1), 3950);
        QCOMPARE(f.read(reg::FineOffset1), 0);
        // The second register would be 0x10000. In 16-bit arithmetic that wraps to 0, so the range
        // must be refused and not continued at the bottom of the map. The read below checks the
        // same.
        QCOMPARE(f.model.write(0xFFFF, {1, 2}), Exception::IllegalAddress);
        std::vector<std::uint16_t> v;
        QCOMPARE(f.model.read(0xFFFF, 2, v), Exception::IllegalAddress);
    }

    // Most rows come as pairs around a limit: the last value accepted and the first one refused.
    void writeLimits_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("exception");
        const int N = int(Model::N), P = int(Model::P), K = int(Model::K);
        QTest::newRow("address 247") << N << int(reg::Address) << 247 << 0;
        QTest::newRow("address 248") << N << int(reg::Address) << 248 << 3;
        // Speeds are written as an index. Index 0 is refused although it is a position in the
        // range, and 11 is the highest accepted.
        QTest::newRow("speed 0 unsupported") << N << int(reg::Speed) << 0 << 3;
        QTest::newRow("speed 115200") << N << int(reg::Speed) << 11 << 0;
        QTest::newRow("speed 12") << N << int(reg::Speed) << 12 << 3;
        QTest::newRow("stop 1.5") << N << int(reg::StopBits) << 1 << 0;
        QTest::newRow("stop 3") << N << int(reg::StopBits) << 3 << 3;
        QTest::newRow("parity 3") << N << int(reg::Parity) << 3 << 3;
        QTest::newRow("PT1000") << P << int(reg::SensorType) << 1 << 0;
        QTest::newRow("P type 2") << P << int(reg::SensorType) << 2 << 3;
        // K accepts 16 to 23, P accepts 0 and 1.
        QTest::newRow("K type N") << K << int(reg::SensorType) << 23 << 0;
        QTest::newRow("K type 24") << K << int(reg::SensorType) << 24 << 3;
        QTest::newRow("K without +16") << K << int(reg::SensorType) << 0 << 3;
        QTest::newRow("N offset +10.00") << N << int(reg::FineOffset2) << 1000 << 0;
        QTest::newRow("N offset -10.01") << N << int(reg::FineOffset2) << -1001 << 3;
        // Coarse offsets have the range of a signed byte in 0.1 °C steps, -128 to 127, so the
        // limits are not symmetrical as they are for the fine ones.
        QTest::newRow("P offset -12.8") << P << int(reg::CoarseOffset1) << -128 << 0;
        QTest::newRow("P offset 12.8") << P << int(reg::CoarseOffset1) << 128 << 3;
        // -1 arrives as the word 65535 and is accepted, so a B value has no upper limit below
        // that.
        QTest::newRow("B value as negative") << N << int(reg::BValue2) << -1 << 0;
        QTest::newRow("update speed 0") << int(Model::D) << int(reg::UpdateSpeed) << 0 << 3;
        QTest::newRow("ID read-only") << N << int(reg::HardwareId) << 1 << 2;
        // P lacks this register, so it reads as INT_MIN both before and after the write.
        QTest::newRow("module temperature of P") << P << int(reg::ModuleTemp) << 1 << 2;
        QTest::newRow("reset with another code") << N << int(reg::CommReset) << 0x4321 << 3;
    }
    void writeLimits() {
        QFETCH(int, model);
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(int, exception);
        Fixture f(config(Model(model)));
        // Read beforehand because a refused write must leave this value in place, whatever the
        // default is.
        const int before = f.read(std::uint16_t(address));
        QCOMPARE(int(f.model.write(std::uint16_t(address), {std::uint16_t(value)})), exception);
        // CommReset is a command and not a setting, so its code is not expected back. Settings
        // read back at once, without afterReply or a restart.
        if (exception == 0 && address != reg::CommReset)
            QCOMPARE(f.read(std::uint16_t(address)), int(std::int16_t(value)));
        else
            QCOMPARE(f.read(std::uint16_t(address)), before);
    }

    void optionsDefaults() {
        // The first element is the program name, as in argv. The model is accepted in lower case
        // and with its full name.
        const ParsedOptions p = parseOptions({"qtm830-sim", "--model", "qtm830h"});
        QCOMPARE(p.status, ParsedOptions::Status::Run);
        QCOMPARE(p.options.modules.size(), std::size_t(1));
        const ModuleConfig& m = p.options.modules.front();
        QCOMPARE(m.model, Model::H);
        QCOMPARE(m.address, 1);
        QCOMPARE(speedTable[m.speedIndex], 9600);
        QCOMPARE(m.stopIndex, 0);
        QCOMPARE(m.parityIndex, 0);
        QCOMPARE(m.temperature[0], 25.0);
        QVERIFY(!m.drift && !m.sensorError[0] && !m.sensorError[1]);
        const Faults& f = p.options.faults;
        // Zero or false means that a fault is switched off.
        QVERIFY(!f.delayMs && !f.dropEvery && !f.badCrcEvery && !f.splitMs && !f.noise &&
                !f.ownAddress);
        QVERIFY(p.options.link.empty());
    }

    void optionsAll() {
        // Mixes the forms a user may type: a value after = or as the next argument, a parity with
        // a capital letter, and -3.5, which starts with a dash but is a value and not an option.
        const ParsedOptions p = parseOptions({"qtm830-sim",
                                              "--model=K",
                                              "--address",
                                              "12",
                                              "--baud",
                                              "56000",
                                              "--parity",
                                              "Odd",
                                              "--stop",
                                              "2",
                                              "--temp1",
                                              "-3.5",
                                              "--temp2",
                                              "1200",
                                              "--id",
                                              "0x10",
                                              "--drift",
                                              "--sensor-error",
                                              "1",
                                              "--sensor-error",
                                              "2",
                                              "--delay",
                                              "10",
                                              "--drop",
                                              "4",
                                              "--silent-after",
                                              "6",
                                              "--bad-crc",
                                              "5",
                                              "--split",
                                              "20",
                                              "--noise",
                                              "--own-address",
                                              "--refuse-write",
                                              "0x0258",
                                              "--refuse-write",
                                              "0100:3",
                                              "--link",
                                              "/tmp/qtm",
                                              "-v"});
        QCOMPARE(p.status, ParsedOptions::Status::Run);
        QCOMPARE(p.options.modules.size(), std::size_t(1));
        const ModuleConfig& m = p.options.modules.front();
        QCOMPARE(m.model, Model::K);
        QCOMPARE(m.address, 12);
        QCOMPARE(speedTable[m.speedIndex], 56000);
        QCOMPARE(m.parityIndex, 1);
        QCOMPARE(m.stopIndex, 2);
        QCOMPARE(m.temperature[0], -3.5);
        QCOMPARE(m.temperature[1], 1200.0);
        QCOMPARE(m.hardwareId, 16);
        // --sensor-error was given twice, and the second use adds channel 2 instead of replacing
        // channel 1.
        QVERIFY(m.drift && m.sensorError[0] && m.sensorError[1]);
        const Faults& f = p.options.faults;
        QCOMPARE(f.delayMs, 10);
        QCOMPARE(f.dropEvery, 4);
        QCOMPARE(f.silentAfter, 6);
        QCOMPARE(f.badCrcEvery, 5);
        QCOMPARE(f.splitMs, 20);
        QVERIFY(f.noise && f.ownAddress);
        // Decimal unless 0x: a leading zero is no octal.
        QCOMPARE(f.refusedWrites.size(), std::size_t(2));
        QCOMPARE(f.refusedWrites[0].address, 0x0258);
        // No code was given with this address, so the default exception 4 applies.
        QCOMPARE(f.refusedWrites[0].code, 4);
        // Read as octal, 0100 would have been 64.
        QCOMPARE(f.refusedWrites[1].address, 100);
        QCOMPARE(f.refusedWrites[1].code, 3);
        QCOMPARE(p.options.link, std::string("/tmp/qtm"));
        QVERIFY(p.options.verbose);
    }

    // Each module of a bus: its own model, station, line settings and ID; the
    // options of the same names are every module's default.
    void optionsBus() {
        // --baud and --temp2 come after the modules and still apply to them, so defaults must be
        // settled before the modules are completed, whatever the order of the arguments.
        const ParsedOptions p = parseOptions(
            {"qtm830-sim", "--module", "N:1", "--module", "k:7,baud=19200,parity=odd,stop=2",
             "--module", "QTM830P:200,id=0x10,temp1=30", "--baud", "4800", "--temp2", "40"});
        QCOMPARE(p.status, ParsedOptions::Status::Run);
        QCOMPARE(p.options.modules.size(), std::size_t(3));
        // References into the vector held by p, so they stay valid for the whole test.
        const ModuleConfig &n = p.options.modules[0], &k = p.options.modules[1],
                           &pt = p.options.modules[2];
        QCOMPARE(n.model, Model::N);
        QCOMPARE(k.model, Model::K);
        QCOMPARE(pt.model, Model::P);
        QCOMPARE(n.address, 1);
        QCOMPARE(k.address, 7);
        QCOMPARE(pt.address, 200);
        QCOMPARE(speedTable[n.speedIndex], 4800);
        // A module's own setting wins over the default of 4800 that the first module takes.
        QCOMPARE(speedTable[k.speedIndex], 19200);
        QCOMPARE(k.parityIndex, 1);
        QCOMPARE(k.stopIndex, 2);
        QCOMPARE(n.parityIndex, 0);
        QCOMPARE(n.hardwareId, 14972);
        // Without an id of its own, the second module gets the default plus one, so the two can be
        // told apart on the bus.
        QCOMPARE(k.hardwareId, 14973);
        QCOMPARE(pt.hardwareId, 0x10);
        QCOMPARE(pt.temperature[0], 30.0);
        // temp1=30 belongs to the third module and must not leak into the others.
        QCOMPARE(n.temperature[0], 25.0);
        QCOMPARE(k.temperature[1], 40.0);
    }
};

// Needs no display, since the model and the option parser are plain code without a window.
QTEST_GUILESS_MAIN(TestSimModule)
#include "tst_sim_module.moc"
