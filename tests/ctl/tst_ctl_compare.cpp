// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl compare and apply --only-different against qtm830-sim: the exit
// status for a module that holds the profile, one that differs, one that
// stops answering, a profile for another model and a damaged one; each row in
// text, JSON and CSV; and an apply that writes only what differs, also when
// the module falls silent halfway.
#include "../support/files.h"
#include "../tools/sim_process.h"
#include "ctl_process.h"
#include "i18n/language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The simulated module's own values: station 1, 9600, b1 and b2 3950, offsets 0.
const QByteArray kHeld = "[module]\nmodel = N\nstation = 1\nspeed = 9600\nb1 = 3950\n"
                         "offset1 = 0.00\n";
const QByteArray kDiffers = "[module]\nmodel = N\nstation = 1\nb1 = 3900\noffset1 = 0.5\n";

// "name:verdict" of each row the profile sets, as the format tells it.
QString Verdicts(const QString& format, const QString& out) {
    QStringList told;
    if (format == "--json") {
        const QJsonArray fields = QJsonDocument::fromJson(out.toUtf8())["modules"]
                                      .toArray()
                                      .at(0)
                                      .toObject()["fields"]
                                      .toArray();
        for (const QJsonValue& field : fields) {
            const QString verdict = field["verdict"].toString();
            if (verdict != "not-set")
                told << field["name"].toString() + ':' + verdict;
        }
    } else if (format == "--csv") {
        const QStringList rows = out.split('\n', Qt::SkipEmptyParts);
        const QStringList head = rows.value(0).split(',');
        const qsizetype name = head.indexOf("parameter");
        const qsizetype verdict = head.indexOf("verdict");
        for (const QString& row : rows.mid(1)) {
            const QStringList fields = row.split(',');
            if (fields.value(verdict) != "not-set")
                told << fields.value(name) + ':' + fields.value(verdict);
        }
    } else {
        // "* name profile module differs" for a row that differs; "  name profile module".
        for (const QString& line : out.split('\n').mid(1)) {
            const QStringList words = line.mid(2).split(' ', Qt::SkipEmptyParts);
            if (words.size() >= 3 && words[1] != "-")
                told << words[0] + ':' + (line.startsWith('*') ? "differs" : "same");
        }
    }
    return told.join(' ');
}

} // namespace

class TestCtlCompare : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { i18n::RememberLanguage(i18n::Language::English); }
    void compare_data();
    void compare();
    void refused_data();
    void refused();
    void onlyDifferent_data();
    void onlyDifferent();
};

void TestCtlCompare::compare_data() {
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("verdicts");

    for (const char* format : {"", "--json", "--csv"}) {
        const char* name = *format ? format + 2 : "text";
        QTest::addRow("holds it, %s", name)
            << kHeld << format << 0 << "offset1:same b1:same station:same speed:same";
        QTest::addRow("differs, %s", name)
            << kDiffers << format << 1 << "offset1:differs b1:differs station:same";
    }
}

void TestCtlCompare::compare() {
    QFETCH(QByteArray, profile);
    QFETCH(QString, format);
    QFETCH(int, exit);
    QFETCH(QString, verdicts);
    QTemporaryDir dir;
    SimProcess sim({"--model", "N"});
    QVERIFY(!sim.device.isEmpty());
    QStringList arguments{"compare", WriteProfile(dir, profile), sim.device, "--timeout", "2000"};
    if (!format.isEmpty())
        arguments << format;
    const Outcome outcome = Ctl(arguments);
    QVERIFY2(outcome.exit == exit, qPrintable(outcome.err));
    QCOMPARE(Verdicts(format, outcome.out), verdicts);
    QVERIFY2(outcome.err.contains(exit == 0 ? "1 of 1 module holds the profile"
                                            : "0 of 1 module holds the profile"),
             qPrintable(outcome.err));
}

// A profile that cannot be used is 2, a module that cannot be read 1, and
// neither is a comparison.
void TestCtlCompare::refused_data() {
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QStringList>("more"); // arguments of qtm830ctl, or of the sim after "sim"
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("said"); // on standard error or output

    QTest::newRow("damaged") << QByteArray("[module]\nmodel = N\nb1 = 39x0\nspeed 9600\n")
                             << QStringList{} << 2 << "profile.ini:4: expected NAME = VALUE";
    QTest::newRow("not UTF-8") << QByteArray("[module]\nb1 = \xff\xfe\n") << QStringList{} << 2
                               << "is not UTF-8 text";
    QTest::newRow("no model") << QByteArray("[module]\nstation = 1\n") << QStringList{} << 2
                              << "compare depends on the model";
    QTest::newRow("for another model than --model")
        << QByteArray("[module]\nmodel = K\nsensor = K\n") << QStringList{"-m", "N"} << 2
        << "the profile is for QTM830K, not QTM830N";
    // Nothing tells the model but the module's own answers.
    QTest::newRow("for another model than the module")
        << QByteArray("[module]\nmodel = K\nsensor = K\noffset1 = 0.5\n") << QStringList{} << 2
        << "the module answers like a QTM830N, not a QTM830K";
    QTest::newRow("a module that does not answer")
        << kHeld << QStringList{"sim", "--silent-after", "2"} << 1 << "No reply";
}

void TestCtlCompare::refused() {
    QFETCH(QByteArray, profile);
    QFETCH(QStringList, more);
    QFETCH(int, exit);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const qsizetype sim = more.indexOf("sim");
    SimProcess module(QStringList{"--model", "N"} + (sim >= 0 ? more.mid(sim + 1) : QStringList{}));
    QVERIFY(!module.device.isEmpty());
    const Outcome outcome = Ctl(QStringList{"compare", WriteProfile(dir, profile), module.device,
                                            "--timeout", "300", "--retries", "0"} +
                                (sim >= 0 ? more.mid(0, sim) : more));
    QVERIFY2(outcome.exit == exit, qPrintable(outcome.err));
    QVERIFY2((outcome.out + outcome.err).contains(said), qPrintable(outcome.out + outcome.err));
}

void TestCtlCompare::onlyDifferent_data() {
    QTest::addColumn<int>("silentAfter"); // the sim's requests answered; 0 for all
    QTest::addColumn<QString>("states");  // of offset1 and b1, the settings that differ

    QTest::newRow("every one answered") << 0 << "verified verified";
    // The comparison takes five requests, then the ID and b1, written first as
    // the profile has it; offset1 then is either not written, or not verified
    // where its value before is not read.
    QTest::newRow("silent after b1") << 9 << "(unwritten|unverified) verified";
}

// Only the settings that differ are written, each with its state; those the
// module holds already are not among them.
void TestCtlCompare::onlyDifferent() {
    QFETCH(int, silentAfter);
    QFETCH(QString, states);
    QTemporaryDir dir;
    const QString profile = WriteProfile(dir, kDiffers);
    QStringList simArguments{"--model", "N"};
    if (silentAfter > 0)
        simArguments << "--silent-after" << QString::number(silentAfter);
    SimProcess sim(simArguments);
    QVERIFY(!sim.device.isEmpty());
    const Outcome applied = Ctl({"apply", profile, sim.device, "--only-different", "--json",
                                 "--timeout", "300", "--retries", "0"});
    QVERIFY2(applied.exit == (silentAfter > 0 ? 1 : 0), qPrintable(applied.err));
    QVERIFY2(applied.err.contains("2 of 3 settings to write"), qPrintable(applied.err));
    const QJsonObject values = QJsonDocument::fromJson(applied.out.toUtf8())["modules"]
                                   .toArray()
                                   .at(0)
                                   .toObject()["values"]
                                   .toObject();
    QVERIFY2(!values.contains("station"), qPrintable(applied.out));
    QStringList got;
    for (const char* name : {"offset1", "b1"}) {
        const QJsonObject value = values[name].toObject();
        got << value["status"].toString();
        if (value["status"] != "verified")
            QVERIFY2(!value["message"].toString().isEmpty(), name);
    }
    QVERIFY2(QRegularExpression('^' + states + '$').match(got.join(' ')).hasMatch(),
             qPrintable(got.join(' ')));
    if (silentAfter > 0)
        return;
    const Outcome after = Ctl({"compare", profile, sim.device, "--timeout", "2000"});
    QVERIFY2(after.exit == 0, qPrintable(after.out + after.err));
}

QTEST_GUILESS_MAIN(TestCtlCompare)
#include "tst_ctl_compare.moc"
