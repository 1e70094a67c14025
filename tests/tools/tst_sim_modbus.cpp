// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830-sim as a Modbus peer: each model's registers, exception replies,
// restart, the communication-reset window, station 0 and other stations,
// and the line settings it listens at.
#include <QTest>
#include <QThread>
#include <functional>
#include <map>

#include "sim_process.h"

using RegisterValues = std::map<int, int>; // register -> expected value; others must be missing

namespace {

// Every register of the map; a model answers exception 02 for those it lacks.
const int allRegisters[] = {0x001E, 0x001F, 0x0020, 0x0021, 0x0022, 0x0023, 0x0025, 0x0028,
                            0x0029, 0x00DC, 0x0109, 0x0111, 0x01F4, 0x01F5, 0x0258, 0x0259,
                            0x02A8, 0x02A9, 0x02F8, 0x02F9, 0x0668, 0x0669};

// What all five models answer at the default settings, so the rows of modelRegisters_data add just
// what sets a model apart. The two command registers read as 0.
const RegisterValues common = {
    {0x001E, 1},                  // station address
    {0x001F, 5},                  // 9600
    {0x0021, 14972},              // hardware ID
    {0x0022, 0},                  // 1 stop bit
    {0x0023, 0},                  // no parity
    {0x0025, 0},                  // restart command
    {0x0028, 250},                // 25.0 °C
    {0x0029, 250},   {0x0109, 0}, // communication reset command
};

// Takes the base by value, so the shared constants stay as they are. A map insert skips keys that
// already exist: on a duplicate register the value in base wins, and more cannot override it.
RegisterValues with(RegisterValues base, const RegisterValues& more) {
    base.insert(more.begin(), more.end());
    return base;
}

const RegisterValues fine = {{0x01F4, 0}, {0x01F5, 0}, {0x02A8, 2500}, {0x02A9, 2500}};

} // namespace

// Lets a test row carry the map through QVariant, which addColumn and QFETCH need. The alias
// matters here: the comma in std::map<int, int> would split the macro's argument.
Q_DECLARE_METATYPE(RegisterValues)

class TestSimModbus : public QObject {
    Q_OBJECT

private slots:
    // A row is the complete register set of a model. Whatever it leaves out of allRegisters must
    // be refused with exception 02, so a new register belongs both in that array and in the rows
    // of the models that have it.
    void modelRegisters_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<RegisterValues>("expected");
        QTest::newRow("N") << "N"
                           << with(with(common, fine), {{0x0020, 285},
                                                        {0x0258, 3950},
                                                        {0x0259, 3950},
                                                        {0x0668, 10000},
                                                        {0x0669, 10000}});
        QTest::newRow("D") << "D" << with(with(common, fine), {{0x0111, 1}});
        QTest::newRow("H") << "H" << with(with(common, fine), {{0x0111, 1}});
        QTest::newRow("P") << "P" << with(common, {{0x00DC, 0}, {0x02F8, 0}, {0x02F9, 0}});
        // A thermocouple type is stored with 16 added, so 16 is the first valid one. K also
        // reports register 0020, which P lacks.
        QTest::newRow("K") << "K"
                           << with(common, {{0x0020, 285}, {0x00DC, 16}, {0x02F8, 0}, {0x02F9, 0}});
    }
    void modelRegisters() {
        QFETCH(QString, model);
        QFETCH(RegisterValues, expected);
        SimProcess sim({"--model", model});
        QVERIFY(!sim.device.isEmpty());
        Master master(sim.device);
        QVERIFY(master.ctx);
        for (int address : allRegisters) {
            // One register per request, so a refusal can be blamed on exactly this address.
            const Reply r = master.read(1, address);
            const auto it = expected.find(address);
            const QByteArray where = QByteArray::number(address, 16);
            if (it == expected.end()) {
                QVERIFY2(r.error == EMBXILADD, where + ": " + errorText(r.error));
            } else {
                QVERIFY2(r.error == 0, where + ": " + errorText(r.error));
                // Registers travel as unsigned words; the cast restores the sign before the
                // comparison with an int.
                QCOMPARE(static_cast<std::int16_t>(r.values[0]), it->second);
            }
        }
        // Both channels in one request, as the read-all buttons ask, and a
        // request running past the last temperature register.
        QCOMPARE(master.read(1, 0x0028, 2).values, (std::vector<std::uint16_t>{250, 250}));
        // Three registers from 0028 end at 002A, which is not in the map. One missing register
        // refuses the whole request instead of shortening the answer.
        QCOMPARE(master.read(1, 0x0028, 3).error, EMBXILADD);
    }

    // Calls libmodbus directly with function codes other than those for reading and writing
    // holding registers. Several calls use registers that N does have, such as 0028 and 01F4, so
    // the refusal must come from the function code and not from the address.
    void otherFunctionsAreIllegal() {
        SimProcess sim({"--model", "N"});
        Master master(sim.device);
        QVERIFY(master.ctx);
        // The raw calls below take the station from the context, so it has to be set before the
        // first of them.
        modbus_set_slave(master.ctx, 1);
        std::uint8_t bits[8] = {};
        std::uint16_t regs[4] = {};
        modbus_t* ctx = master.ctx;
        const std::vector<std::pair<const char*, std::function<int()>>> calls = {
            {"01 read coils", [&] { return modbus_read_bits(ctx, 0, 1, bits); }},
            {"02 read inputs", [&] { return modbus_read_input_bits(ctx, 0, 1, bits); }},
            {"04 read input registers",
             [&] { return modbus_read_input_registers(ctx, 0x28, 1, regs); }},
            {"05 write coil", [&] { return modbus_write_bit(ctx, 0, 1); }},
            {"0F write coils", [&] { return modbus_write_bits(ctx, 0, 1, bits); }},
            {"11 report ID", [&] { return modbus_report_slave_id(ctx, 4, bits); }},
            {"16 mask write", [&] { return modbus_mask_write_register(ctx, 0x1F4, 0, 1); }},
            {"17 write and read",
             [&] { return modbus_write_and_read_registers(ctx, 0x1F4, 1, regs, 0x28, 1, regs); }},
        };
        for (const auto& [name, call] : calls) {
            const int rc = call();
            // Saved at once, because building the message below may run library code that changes
            // errno.
            const int error = errno;
            QVERIFY2(rc == -1 && error == EMBXILFUN, QByteArray(name) + ": " + errorText(error));
        }
    }

    // error is 0 or the libmodbus error for the exception expected. The read-back is checked for
    // refused writes too, where it shows that the old value is still there.
    void writes_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("address");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("readAddress");
        QTest::addColumn<int>("readBack");
        // Offsets shift the reported temperatures.
        QTest::newRow("N offset 1.50") << "N" << 0x01F4 << QList<int>{150} << 0 << 0x02A8 << 2650;
        // Offsets on P count in 0.1 °C: 250 - 15 = 235. On N they count in 0.01 °C, hence 2500 +
        // 150 = 2650 in the row above.
        QTest::newRow("P offset -1.5") << "P" << 0x02F8 << QList<int>{-15} << 0 << 0x0028 << 235;
        // The second word lands in 01F5, the offset of channel 2: 2500 + 7 = 2507. Reading channel
        // 2 shows that the write went past its first register.
        QTest::newRow("D both offsets (10)")
            << "D" << 0x01F4 << QList<int>{-5, 7} << 0 << 0x02A9 << 2507;
        QTest::newRow("N B values (10)")
            << "N" << 0x0258 << QList<int>{3435, 4250} << 0 << 0x0259 << 4250;
        QTest::newRow("K sensor type J") << "K" << 0x00DC << QList<int>{17} << 0 << 0x00DC << 17;
        QTest::newRow("H update speed") << "H" << 0x0111 << QList<int>{10} << 0 << 0x0111 << 10;
        // 1001 is 10.01 °C, one step over the limit, and the offset stays 0.
        QTest::newRow("offset beyond 10.00")
            << "N" << 0x01F4 << QList<int>{1001} << EMBXILVAL << 0x01F4 << 0;
        // Type 1 is valid on P, but K wants its types with 16 added.
        QTest::newRow("K thermocouple type of P")
            << "K" << 0x00DC << QList<int>{1} << EMBXILVAL << 0x00DC << 16;
        QTest::newRow("address 0") << "N" << 0x001E << QList<int>{0} << EMBXILVAL << 0x001E << 1;
        // 1234 is the code of the communication reset at 0109; the restart register wants 55AA.
        // The address is read back to show that station 1 still answers.
        QTest::newRow("restart with another code")
            << "N" << 0x0025 << QList<int>{0x1234} << EMBXILVAL << 0x001E << 1;
        // A register that can be read but not written gives exception 02, as a missing one does,
        // and not 03.
        QTest::newRow("read-only temperature")
            << "N" << 0x0028 << QList<int>{300} << EMBXILADD << 0x0028 << 250;
        // P cannot read 0258 either, so a temperature is read instead to show that the module
        // still answers.
        QTest::newRow("B value on P")
            << "P" << 0x0258 << QList<int>{3950} << EMBXILADD << 0x0028 << 250;
        // 100 alone would be accepted, but 2000 is over the limit of 1000. The first offset must
        // still read 0 afterwards.
        QTest::newRow("one bad value spoils the set (10)")
            << "N" << 0x01F4 << QList<int>{100, 2000} << EMBXILVAL << 0x01F4 << 0;
    }
    void writes() {
        QFETCH(QString, model);
        QFETCH(int, address);
        QFETCH(QList<int>, values);
        QFETCH(int, error);
        QFETCH(int, readAddress);
        QFETCH(int, readBack);
        SimProcess sim({"--model", model});
        Master master(sim.device);
        QVERIFY(master.ctx);
        std::vector<std::uint16_t> words;
        for (int v : values)
            words.push_back(static_cast<std::uint16_t>(v));
        // A single value uses the one-word overload of write, several use the vector one. The rows
        // marked (10) are those with two values.
        const int rc = words.size() == 1 ? master.write(1, address, words[0])
                                         : master.write(1, address, words);
        // Compares the texts and not the numbers, so a failure names the Modbus error.
        QCOMPARE(errorText(rc), errorText(error));
        const Reply r = master.read(1, readAddress);
        QCOMPARE(r.error, 0);
        QCOMPARE(static_cast<std::int16_t>(r.values[0]), readBack);
    }

    // The new station address and line settings take effect at the restart.
    void restartAppliesStoredSettings() {
        // Settings exist twice in the module: the stored ones, which the registers show, and those
        // in use on the line. This test follows them until the restart makes them equal.
        SimProcess sim({"--model", "N"});
        {
            // The block ends this master before the second one opens the same device with other
            // line settings.
            Master master(sim.device);
            QVERIFY(master.ctx);
            QCOMPARE(errorText(master.write(1, 0x001E, 7)), errorText(0));
            QCOMPARE(errorText(master.write(1, 0x001F, 6)), errorText(0)); // 19200
            QCOMPARE(errorText(master.write(1, 0x0022, 2)), errorText(0)); // 2 stop bits
            // The register already shows 7 while the module still answers as station 1; the next
            // line checks that 7 is not yet served.
            QCOMPARE(master.read(1, 0x001E).values, std::vector<std::uint16_t>{7});
            QVERIFY(master.unanswered(7, 0x001E));
            // The acknowledgement still comes from station 1 at 9600 with 1 stop bit. The switch
            // follows the reply, otherwise this write would time out.
            QCOMPARE(errorText(master.write(1, 0x0025, 0x55AA)), errorText(0));
            QVERIFY(master.unanswered(1, 0x001E));
            QVERIFY(master.unanswered(7, 0x001E)); // still 9600 8N1 here
        }
        // Speed, stop bits and station must all have changed for the read below to succeed.
        Master master(sim.device, 19200, 2);
        QCOMPARE(master.read(7, 0x001E).values, std::vector<std::uint16_t>{7});
        QVERIFY(master.unanswered(1, 0x001E));
    }

    // A PC cannot send 1.5 stop bits; a module set to them reads 2 without trouble.
    void oneAndAHalfStopBitsHearTwo() {
        SimProcess sim({"--model", "H"});
        {
            Master master(sim.device);
            QCOMPARE(errorText(master.write(1, 0x0022, 1)), errorText(0));
            QCOMPARE(errorText(master.write(1, 0x0025, 0x55AA)), errorText(0));
        }
        Master master(sim.device, 9600, 2);
        // The register keeps the code 1 for 1.5 stop bits, though the line is opened with 2.
        QCOMPARE(master.read(1, 0x0022).values, std::vector<std::uint16_t>{1});
    }

    // 1234 to 0109 within 2 s of power-up resets the line to 9600 8N1 and
    // station 1; later it is refused with exception 04, until the next restart.
    void communicationResetWindow() {
        // Station, speed and stop bits all differ from what the reset sets, so a reset that missed
        // one of them would show.
        SimProcess sim({"--model", "D", "--address", "5", "--baud", "19200", "--stop", "2"});
        QVERIFY(!sim.device.isEmpty());
        {
            Master master(sim.device, 19200, 2);
            QVERIFY(master.ctx);
            // Leaves half a second of the 2 s window for the write. On a slow machine the test
            // stops here with a clear message instead of at a puzzling exception 04.
            QVERIFY2(sim.launched.elapsed() < 1500, "too slow to test the window");
            QCOMPARE(errorText(master.write(5, 0x0109, 0x1234)), errorText(0));
        }
        // The reset needs no restart: right after the reply the module is reached at 9600 with 1
        // stop bit as station 1.
        Master master(sim.device);
        QCOMPARE(master.read(1, 0x001E, 2).values, (std::vector<std::uint16_t>{1, 5}));
        QCOMPARE(master.read(1, 0x0022, 2).values, (std::vector<std::uint16_t>{0, 0}));

        // Waits until 2.3 s after the module was ready, which is past the window. The lower bound
        // of 0 matters because msleep takes an unsigned number, and a negative rest would become a
        // huge wait.
        QThread::msleep(std::max<qint64>(0, 2300 - sim.ready.elapsed()));
        QCOMPARE(errorText(master.write(1, 0x0109, 0x1234)), errorText(EMBXSFAIL));
        // The restart opens a new window, so the same write that was just refused succeeds on the
        // next line.
        QCOMPARE(errorText(master.write(1, 0x0025, 0x55AA)), errorText(0));
        QCOMPARE(errorText(master.write(1, 0x0109, 0x1234)), errorText(0));
    }

    // The tool's two read-all buttons address station 0 and expect an answer.
    void stationZeroIsAnswered() {
        SimProcess sim({"--model", "N", "--address", "9"});
        Master master(sim.device);
        QVERIFY(master.ctx);
        QCOMPARE(master.read(0, 0x0258, 2).values, (std::vector<std::uint16_t>{3950, 3950}));
        // Modbus treats station 0 as a broadcast without a reply; here the write is acknowledged.
        // The read from station 9 then shows that it reached the module.
        QCOMPARE(errorText(master.write(0, 0x01F4, 25)), errorText(0));
        QCOMPARE(master.read(9, 0x01F4).values, std::vector<std::uint16_t>{25});
        // Refusals are answered at station 0 as well: N has no register 02F8.
        QCOMPARE(master.read(0, 0x02F8).error, EMBXILADD);
    }

    // No answer to other stations, and the next request, soon after, is served.
    void otherStationsAreIgnored() {
        SimProcess sim({"--model", "N"});
        Master master(sim.device);
        QVERIFY(master.ctx);
        for (int station : {2, 247, 5}) {
            // Each foreign request is followed by one for station 1, so leftovers of the ignored
            // frame would spoil the second read.
            QVERIFY(master.unanswered(station, 0x0028));
            QCOMPARE(master.read(1, 0x0028).values, std::vector<std::uint16_t>{250});
        }
    }

    // The module understands only its own speed and stop bits, and of the parity
    // what a pseudo-terminal shows: odd against none or even.
    void lineSettings_data() {
        QTest::addColumn<QString>("moduleParity");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<char>("parity");
        QTest::addColumn<bool>("answered");
        // The module runs at 38400 with 2 stop bits in every row. The first row matches it fully,
        // and each later one changes a single setting of the master or the parity pairing.
        QTest::newRow("its own") << "odd" << 38400 << 2 << 'O' << true;
        QTest::newRow("other speed") << "odd" << 9600 << 2 << 'O' << false;
        QTest::newRow("other stop bits") << "odd" << 38400 << 1 << 'O' << false;
        QTest::newRow("none against odd") << "odd" << 38400 << 2 << 'N' << false;
        QTest::newRow("even against odd") << "odd" << 38400 << 2 << 'E' << false;
        QTest::newRow("odd against even") << "even" << 38400 << 2 << 'O' << false;
        QTest::newRow("odd against none") << "none" << 38400 << 2 << 'O' << false;
        // What a pseudo-terminal cannot show.
        QTest::newRow("none against even") << "even" << 38400 << 2 << 'N' << true;
        QTest::newRow("even against none") << "none" << 38400 << 2 << 'E' << true;
    }
    void lineSettings() {
        QFETCH(QString, moduleParity);
        QFETCH(int, baud);
        QFETCH(int, stopBits);
        QFETCH(char, parity);
        QFETCH(bool, answered);
        SimProcess sim(
            {"--model", "P", "--baud", "38400", "--stop", "2", "--parity", moduleParity});
        Master master(sim.device, baud, stopBits, parity);
        QVERIFY(master.ctx);
        // The codes of the parity register: none 0, odd 1, even 2. An answered request must report
        // the module's own parity, even where the master uses another.
        const std::uint16_t stored = moduleParity == "none" ? 0 : moduleParity == "odd" ? 1 : 2;
        if (answered)
            QCOMPARE(master.read(1, 0x0023).values, std::vector<std::uint16_t>{stored});
        else
            QVERIFY(master.unanswered(1, 0x0023));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSimModbus)
#include "tst_sim_modbus.moc"
