// SPDX-License-Identifier: GPL-3.0-or-later
// The audit log: a record read back as it was written, whatever its texts; a
// log appended to and never rewritten, read back by hardware ID; logs that
// cannot be written refused without a hang; a record cut by a full disk that
// the next one does not run on from; two programs appending at once.
#include "audit/log.h"
#include "audit/record.h"
#include "places.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using audit::Failure;
using audit::Outcome;
using audit::Record;

// Tests the audit log at two levels: a record turned into a line by ToLine and back by FromLine,
// then whole files handled with CheckWritable, Append and Read. Each file case has a temporary
// folder of its own, so the cases share no log, and Sample() supplies the record they vary.
// Damaged, cut and over-long lines must be counted as skipped without hiding the records around
// them. The two declarations let the data tables carry these types.
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(Failure::Kind)

namespace {

Record Sample(std::optional<std::uint16_t> id = 1234, const QString& parameter = "offset1") {
    Record r = audit::NewRecord(QStringLiteral("qtm830ctl 1.0.0"), QStringLiteral("tester"));
    r.port = QStringLiteral("/dev/pts/7");
    r.station = 3;
    r.model = QStringLiteral("QTM830N");
    r.hardwareId = id;
    r.parameter = parameter;
    r.before = QStringLiteral("0.0");
    r.written = QStringLiteral("1.5");
    r.outcome = Outcome::Verified;
    return r;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAudit : public QObject {
    Q_OBJECT

private slots:
    void recordRoundTrip_data();
    void recordRoundTrip();
    void timeHasOffset();
    void appendsNeverRewrites();
    void readFiltersByHardwareId();
    void refusedLogs_data();
    void refusedLogs();
    void fullDiskCutsNoNextRecord();
    void twoProgramsAppendAtOnce();
};

void TestAudit::recordRoundTrip_data() {
    QTest::addColumn<Record>("record");
    QTest::addColumn<int>("maxChars"); // the longest text as it comes back
    QTest::newRow("verified") << Sample() << 0;
    Record unknown = Sample(std::nullopt);
    unknown.before.reset();
    unknown.outcome = Outcome::Unverified;
    unknown.why = QStringLiteral("not verified: no reply");
    QTest::newRow("nothing known") << unknown << 0;
    Record chinese = Sample();
    chinese.operatorName = QStringLiteral("张工");
    chinese.outcome = Outcome::Differs;
    chinese.why = QStringLiteral("读回 0.5, 不是 1.5");
    QTest::newRow("chinese") << chinese << 0;
    // The limit on a text counts characters while the limit on a line counts bytes: 5000 of the
    // second character are 15000 bytes in UTF-8.
    Record longer = Sample();
    longer.why = QString(5000, QLatin1Char('x'));
    longer.operatorName = QString(5000, QChar(0x4E2D));
    QTest::newRow("long texts") << longer << audit::kMaxTextChars;
    // JSON has to write U+0001 as a six-byte escape, so 300 of them grow to 1800 bytes, and the
    // eight texts together to 14400 if left whole. This presses on kMaxLineBytes with texts that
    // are short in characters.
    Record control = Sample();
    for (QString* text : {&control.operatorName, &control.port, &control.model, &control.why,
                          &control.parameter, &control.written, &control.program})
        *text = QString(300, QChar(0x01));
    control.before = QString(300, QChar(0x01));
    QTest::newRow("control characters") << control << audit::kMaxTextChars;
    // The emoji takes two UTF-16 units, at kMaxTextChars - 2 and kMaxTextChars - 1. A cut that
    // fills the limit, ellipsis included, keeps kMaxTextChars - 1 units, so the last one kept
    // would be the first half of the pair; that half has to go too.
    Record emoji = Sample();
    emoji.why = QString(400, QLatin1Char('a'));
    emoji.why.replace(audit::kMaxTextChars - 2, 2, QString::fromUtf8("\xF0\x9F\x98\x80"));
    QTest::newRow("surrogate at the cut") << emoji << audit::kMaxTextChars;
}

void TestAudit::recordRoundTrip() {
    QFETCH(Record, record);
    QFETCH(int, maxChars);
    const QByteArray line = audit::ToLine(record);
    QVERIFY(line.endsWith('\n'));
    // The log holds one record a line, so a line break inside a text must not reach the file as it
    // is.
    QCOMPARE(line.count('\n'), 1);
    // Read skips a line over this limit, so a longer one would be written and then lost.
    QVERIFY(line.size() <= audit::kMaxLineBytes);
    const std::optional<Record> back = audit::FromLine(line);
    QVERIFY(back);
    QCOMPARE(back->time, record.time);
    QCOMPARE(back->hardwareId, record.hardwareId);
    QCOMPARE(back->outcome, record.outcome);
    QCOMPARE(back->Matched(), record.Matched());
    // Compared apart from the text, because value_or("") below makes an absent value and an empty
    // one look alike.
    QCOMPARE(back->before.has_value(), record.before.has_value());
    QCOMPARE(back->station, record.station);
    const QList<std::pair<QString, QString>> texts = {
        {back->operatorName, record.operatorName},
        {back->port, record.port},
        {back->model, record.model},
        {back->parameter, record.parameter},
        {back->written, record.written},
        {back->why, record.why},
        {back->program, record.program},
        {back->before.value_or(""), record.before.value_or("")}};
    for (const auto& [got, wanted] : texts) {
        if (maxChars == 0 || wanted.size() <= maxChars) {
            QCOMPARE(got, wanted);
        } else {
            // Cut, and said to be: never a text that reads as whole.
            QVERIFY(got.size() <= maxChars);
            QVERIFY(got.endsWith(QChar(0x2026)));
            QVERIFY(wanted.startsWith(got.chopped(1)));
            QVERIFY(!got.chopped(1).back().isHighSurrogate());
        }
    }
}

void TestAudit::timeHasOffset() {
    Record record = Sample();
    record.time = QDateTime(QDate(2026, 12, 18), QTime(7, 5, 9, 250), Qt::OffsetFromUTC, 8 * 3600);
    QVERIFY(audit::ToLine(record).contains("\"time\":\"2026-12-18T07:05:09.250+08:00\""));
    // Local time as the programs give it: always with its offset, also at UTC.
    const QString now = QString::fromUtf8(audit::ToLine(Sample()));
    // The pattern wants a sign, two digits, a colon and two digits at the end, so a time ending in
    // Z fails.
    QVERIFY2(
        QRegularExpression(R"("time":"[0-9T:.-]+[+-][0-9]{2}:[0-9]{2}")").match(now).hasMatch(),
        qPrintable(now));
}

void TestAudit::appendsNeverRewrites() {
    QTemporaryDir dir;
    // The folder is made: the data folder of a first run does not exist yet.
    const QString path = dir.filePath(QStringLiteral("new/folder/audit.jsonl"));
    QVERIFY(audit::CheckWritable(path).Ok());
    QVERIFY(audit::Append(path, Sample()).Ok());
    const QByteArray first = Contents(path);
    QVERIFY(audit::Append(path, Sample(99, "b1")).Ok());
    const QByteArray both = Contents(path);
    QVERIFY(both.startsWith(first));
    QCOMPARE(both.count('\n'), 2);
    QCOMPARE(audit::Read(path).records.size(), std::size_t(2));
}

void TestAudit::readFiltersByHardwareId() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    QVERIFY(audit::Append(path, Sample(1, "offset1")).Ok());
    QVERIFY(audit::Append(path, Sample(std::nullopt, "station")).Ok());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // With the over-long line after them these make the three skipped lines: one that is no
        // JSON, one that is JSON but no usable record, and one past the limit. Each ends with a
        // line break, so the next Append starts on a fresh line.
        file.write("not a record\n{\"time\":\"soon\"}\n");
        file.write(QByteArray(audit::kMaxLineBytes + 10, 'x') + '\n');
    }
    QVERIFY(audit::Append(path, Sample(2, "b1")).Ok());
    QVERIFY(audit::Append(path, Sample(1, "b2")).Ok());
    const audit::ReadBack all = audit::Read(path);
    QVERIFY(all.failure.Ok());
    QCOMPARE(all.records.size(), std::size_t(4));
    QCOMPARE(all.skipped, 3);
    const audit::ReadBack one = audit::Read(path, 1);
    QCOMPARE(one.records.size(), std::size_t(2));
    QCOMPARE(one.records[0].parameter, QStringLiteral("offset1"));
    QCOMPARE(one.records[1].parameter, QStringLiteral("b2"));
    QVERIFY(audit::Read(path, 3).records.empty());
    QVERIFY(audit::Read(dir.filePath("none.jsonl")).failure.Ok());
}

// CannotOpen is for places where the system refuses to open a file, NotRegular for something that
// is there but is no regular file. /dev/full goes through UnwritableLog unchanged.
void TestAudit::refusedLogs_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<Failure::Kind>("kind");
    QTest::newRow("read-only folder") << "read-only" << Failure::Kind::CannotOpen;
    QTest::newRow("folder is a file") << "file" << Failure::Kind::CannotOpen;
    QTest::newRow("/dev/full") << "/dev/full" << Failure::Kind::NotRegular;
    QTest::newRow("FIFO") << "fifo" << Failure::Kind::NotRegular;
    QTest::newRow("folder") << "folder" << Failure::Kind::NotRegular;
}

void TestAudit::refusedLogs() {
    QFETCH(QString, place);
    QFETCH(Failure::Kind, kind);
    QTemporaryDir dir;
    if (place == "read-only" && ::geteuid() == 0)
        QSKIP("root writes into a read-only folder");
    const QString path = UnwritableLog(dir, place);
    QVERIFY(!path.isEmpty());
    const Failure checked = audit::CheckWritable(path);
    QCOMPARE(checked.kind, kind);
    QCOMPARE(checked.path, path);
    // Append must refuse by itself, as a place can change after CheckWritable was asked.
    QCOMPARE(audit::Append(path, Sample()).kind, kind);
    if (kind == Failure::Kind::CannotOpen)
        QVERIFY(!checked.system.isEmpty());
    // Read back, it is refused alike, or holds nothing.
    const audit::ReadBack back = audit::Read(path);
    QVERIFY(back.records.empty());
    if (kind == Failure::Kind::NotRegular)
        QCOMPARE(back.failure.kind, kind);
}

void TestAudit::fullDiskCutsNoNextRecord() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    QVERIFY(audit::Append(path, Sample(1, "offset1")).Ok());
    const qint64 size = QFileInfo(path).size();
    // A disk that takes 20 bytes more: the file size limit, its signal ignored.
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write fails with an error that Append can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered: an ordinary process may raise that again up to the hard one,
    // but may not raise the hard one itself.
    rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(size + 20);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    // The result is kept for later, as a failing check returns at once and would leave the limit
    // on for whatever the process writes next.
    const Failure cut = audit::Append(path, Sample(1, "offset2"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(cut.kind, Failure::Kind::CannotWrite);
    QVERIFY(!cut.system.isEmpty());
    QCOMPARE(QFileInfo(path).size(), size + 20);
    // The next record begins a line of its own: the cut one is skipped, and it is read.
    QVERIFY(audit::Append(path, Sample(1, "b1")).Ok());
    const audit::ReadBack back = audit::Read(path);
    // Two whole records and one skipped line show that b1 did not join the 20 bytes left over; run
    // together, they would make one unreadable line, and only the first record would be left.
    QVERIFY2(back.records.size() == 2, Contents(path).constData());
    QCOMPARE(back.records[1].parameter, QStringLiteral("b1"));
    QCOMPARE(back.skipped, 1);
}

void TestAudit::twoProgramsAppendAtOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    constexpr int kEach = 300;
    // Records near the longest, so that a line written in pieces would show.
    const auto big = [](int writer, int i) {
        Record r = Sample(static_cast<std::uint16_t>(writer), QStringLiteral("p%1").arg(i));
        // Each writer has a character of its own, three bytes in UTF-8, repeated just as often as
        // a text may hold, so nothing is cut.
        r.why = QString(audit::kMaxTextChars, QChar(0x4E2D + writer));
        r.operatorName = QString(audit::kMaxTextChars, QChar(0x4E2D + writer));
        return r;
    };
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child counts its failures and leaves by _exit: a failing QVERIFY would return into the
    // test run in a second process, and returning would also let QTemporaryDir delete the folder
    // that the parent still writes to.
    if (child == 0) {
        int failed = 0;
        for (int i = 0; i < kEach; ++i)
            failed += audit::Append(path, big(2, i)).Ok() ? 0 : 1;
        ::_exit(failed == 0 ? 0 : 1);
    }
    for (int i = 0; i < kEach; ++i)
        QVERIFY(audit::Append(path, big(1, i)).Ok());
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const audit::ReadBack back = audit::Read(path);
    QCOMPARE(back.skipped, 0);
    QCOMPARE(back.records.size(), std::size_t(2 * kEach));
    // Each writer's records whole and in its own order.
    for (const std::uint16_t writer : {1, 2}) {
        const std::vector<Record> own = audit::Read(path, writer).records;
        QCOMPARE(own.size(), std::size_t(kEach));
        // However the two mix in the file, each writer's records must run from p0 to p299.
        for (int i = 0; i < kEach; ++i)
            QCOMPARE(own[i].parameter, QStringLiteral("p%1").arg(i));
    }
}

QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
