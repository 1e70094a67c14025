// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl apply against qtm830-sim when the run ends halfway: the simulated
// module killed while a request is on the line (its port goes away), falling
// silent, or refusing a write. Every setting of the profile is in the report,
// in each of its three forms, with what became of it and why, and the exit
// status says the module failed.
#include "../support/files.h"
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// In the order they are written, the line setting last: with the ID read
// first and each setting read before its write, request 8 reads b1, request 9
// writes it and request 10 reads it back.
const QStringList kNames{"offset1", "offset2", "b1", "b2", "speed"};

QByteArray Profile(const QString& offset1) {
    return "[module]\nmodel = N\noffset1 = " + offset1.toLatin1() +
           "\noffset2 = -0.5\nb1 = 3950\nb2 = 3900\nspeed = 19200\n";
}

struct Said {
    QString status;  // empty where the form has no word for it (text)
    QString message; // empty for a value verified
};

// One CSV row's fields, quoted ones unquoted.
QStringList CsvFields(const QString& row) {
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QChar c = row[i];
        if (quoted && c == u'"' && i + 1 < row.size() && row[i + 1] == u'"') {
            fields.back() += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << QString();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// What the report says of each parameter of the profile, in its form.
std::map<QString, Said> Report(const QString& format, const QString& out) {
    std::map<QString, Said> said;
    if (format == "--json") {
        const QJsonObject module =
            QJsonDocument::fromJson(out.toUtf8())["modules"].toArray().at(0).toObject();
        const QJsonObject values = module["values"].toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            // Registers are numbers, wherever they are given.
            for (const char* number : {"raw", "wantedRaw"}) {
                if (entry.contains(number) && !entry[number].isDouble())
                    return {};
            }
            said[it.key()] = {entry["status"].toString(), entry["message"].toString()};
        }
    } else if (format == "--csv") {
        const QStringList rows = out.split('\n', Qt::SkipEmptyParts);
        const int parameter = int(CsvFields(rows.value(0)).indexOf("parameter"));
        for (const QString& row : rows.mid(1)) {
            const QStringList fields = CsvFields(row);
            if (kNames.contains(fields.value(parameter)))
                said[fields[parameter]] = {fields.value(parameter + 4),
                                           fields.value(parameter + 5)};
        }
    } else {
        // "name=value" for a value verified, "name (message)" otherwise.
        for (const QString& name : kNames) {
            const qsizetype at = out.indexOf(QLatin1Char(' ') + name + QStringLiteral(" ("));
            if (at >= 0) {
                const qsizetype from = at + name.size() + 3;
                said[name] = {{}, out.mid(from, out.indexOf(u')', from) - from)};
            } else if (out.contains(QLatin1Char(' ') + name + QLatin1Char('='))) {
                said[name] = {};
            }
        }
    }
    return said;
}

} // namespace

class TestCtlApply : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { i18n::RememberLanguage(i18n::Language::English); }
    void ended_halfway_data();
    void ended_halfway();
    void offset_beyond_the_module();
};

void TestCtlApply::ended_halfway_data() {
    QTest::addColumn<QString>("ending");  // gone, silent, or a --refuse-write option of the sim
    QTest::addColumn<QString>("format");  // "" for text
    QTest::addColumn<QString>("lang");    // the run's messages
    QTest::addColumn<QString>("offset1"); // as the profile has it
    QTest::addColumn<QString>("states");  // of the names, in their order
    QTest::addColumn<QString>("why");     // in the message of each one not verified

    const struct {
        const char* name;
        const char* ending;
        const char* offset1;
        const char* states;
        const char* why;
    } endings[] = {
        {"killed while b1 is written", "gone", "0.25",
         "verified verified failed unwritten unwritten", "the device went away"},
        {"silent once b1 is written", "silent", "0.25",
         "verified verified unverified unwritten unwritten", "No reply"},
        // Refused halfway, the module goes on answering: the rest is written,
        // and nothing restarted onto a line without the settings refused.
        {"b1 refused", "0x0258", "0.25", "verified verified failed verified verified",
         "Exception 04 slave device failure"},
        {"speed refused with 03", "0x001F:3", "0.25", "verified verified verified verified failed",
         "Exception 03 illegal data value"},
    };
    for (const auto& e : endings) {
        for (const char* format : {"", "--json", "--csv"})
            QTest::addRow("%s, %s", e.name, *format ? format + 2 : "text")
                << e.ending << format << "en" << e.offset1 << e.states << e.why;
    }
    // The words a script reads are the same in every language.
    QTest::newRow("killed while b1 is written, JSON in Chinese")
        << "gone"
        << "--json"
        << "zh"
        << "0.25"
        << "verified verified failed unwritten unwritten" << QString::fromUtf8("设备已断开");
}

void TestCtlApply::ended_halfway() {
    QFETCH(QString, ending);
    QFETCH(QString, format);
    QFETCH(QString, lang);
    QFETCH(QString, offset1);
    QFETCH(QString, states);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, Profile(offset1));
    QStringList simArguments{"--model", "N", "--verbose"};
    if (ending == "gone")
        simArguments << "--silent-after"
                     << "8"; // b1's write heard, never answered
    if (ending == "silent")
        simArguments << "--silent-after"
                     << "9"; // b1's write answered, not its read-back
    const bool refused = ending.startsWith("0x");
    if (refused)
        simArguments << "--refuse-write" << ending;
    SimProcess sim(simArguments);
    QVERIFY(!sim.device.isEmpty());

    QStringList arguments{"apply", profile, "--port", sim.device, "--lang", lang};
    // The module killed long before a loaded machine would time the write out.
    arguments << "--timeout"
              << (ending == "gone" ? "20000"
                  : refused        ? "2000"
                                   : "100")
              << "--retries"
              << "1";
    if (!format.isEmpty())
        arguments << format;
    QProcess ctl;
    ctl.start(QStringLiteral(QTM830CTL_PATH), arguments);
    QVERIFY(ctl.waitForStarted());
    if (ending == "gone") {
        QByteArray trace;
        QElapsedTimer waited;
        waited.start();
        while (trace.count("heard:") < 9 && waited.elapsed() < 20000) {
            sim.process.waitForReadyRead(100);
            trace += sim.process.readAllStandardError();
        }
        QVERIFY2(trace.count("heard:") == 9, trace.constData());
        sim.process.kill();
        QVERIFY(sim.process.waitForFinished(5000));
    }
    QVERIFY(ctl.waitForFinished(30000));
    const Outcome outcome{ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1,
                          QString::fromUtf8(ctl.readAllStandardOutput()),
                          QString::fromUtf8(ctl.readAllStandardError())};
    QCOMPARE(outcome.exit, 1);
    QVERIFY2(outcome.err.contains(lang == "en" ? "1 module: 0 ok, 1 failed"
                                               : QString::fromUtf8("1 个模块: 0 个成功, 1 个失败")),
             qPrintable(outcome.err));
    if (refused) {
        // Still where it was: with b1 refused the speed written waits for a
        // restart that never came; with the speed refused there is none to make.
        QCOMPARE(outcome.out.contains("not restarted: not every setting was taken as asked"),
                 ending == "0x0258");
        Master master(sim.device);
        QVERIFY(master.ctx);
        QCOMPARE(master.read(1, 0x001E).error, 0);
    }

    const std::map<QString, Said> said = Report(format, outcome.out);
    const QStringList expected = states.split(' ');
    QVERIFY2(said.size() == std::size_t(kNames.size()), qPrintable(outcome.out));
    for (int i = 0; i < kNames.size(); ++i) {
        QVERIFY2(said.count(kNames[i]), qPrintable(kNames[i] + ": " + outcome.out));
        const Said& value = said.at(kNames[i]);
        if (!format.isEmpty())
            QCOMPARE(value.status, expected[i]);
        if (expected[i] == "verified") {
            QVERIFY2(value.message.isEmpty(), qPrintable(value.message));
            continue;
        }
        QVERIFY2(value.message.contains(why), qPrintable(kNames[i] + ": " + value.message));
        if (lang != "en")
            continue;
        // A write refused was not taken; one never answered may have been.
        const QString message = expected[i] == "unwritten"    ? "not written: " + why
                                : expected[i] == "unverified" ? "not verified: " + why
                                : refused                     ? why
                                                              : why + "; it may have been written";
        QCOMPARE(value.message, message);
    }
}

// An offset beyond what the module takes (±10 °C) is refused before anything
// is sent, as the window refuses it, rather than refused by the module halfway.
void TestCtlApply::offset_beyond_the_module() {
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, Profile("20"));
    SimProcess sim({"--model", "N", "--verbose"});
    QVERIFY(!sim.device.isEmpty());
    QProcess ctl;
    ctl.start(QStringLiteral(QTM830CTL_PATH),
              {"apply", profile, "--port", sim.device, "--lang", "en"});
    QVERIFY(ctl.waitForFinished(30000));
    QCOMPARE(ctl.exitCode(), 2);
    const QString err = QString::fromUtf8(ctl.readAllStandardError());
    QVERIFY2(err.contains("from -10.00 to 10.00"), qPrintable(err));
    sim.process.waitForReadyRead(200);
    QVERIFY(!sim.process.readAllStandardError().contains("heard:"));
}

QTEST_GUILESS_MAIN(TestCtlApply)
#include "tst_ctl_apply.moc"
