// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl's help as a program: each command's page gives its usage and the
// options that command takes, and no other, in both languages; the page of
// every command names them all; every example is accepted as printed; and
// asking for help or the version, or a usage error, keeps no language.
#include "../support/pty.h"
#include "ctl_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>

namespace {

// Puts --lang first, then the command, then --help; an empty command is left out, which asks for
// the main page. A non-zero exit or text on stderr only warns, and whatever stdout held is still
// returned, so it is the caller's checks on the text that fail the test.
QString Page(const QString& language, const QString& command) {
    QStringList arguments{"--lang", language};
    if (!command.isEmpty())
        arguments << command;
    const Outcome help = Ctl(arguments << "--help");
    if (help.exit != 0 || !help.err.isEmpty())
        qWarning() << "help failed:" << help.exit << help.err;
    return help.out;
}

// The long options a text names, each once, sorted.
QStringList LongOptions(const QString& text) {
    // The lookbehind refuses a match that starts inside a word or after another hyphen, and a
    // letter must follow the two dashes, so a ruler of hyphens is no option. "--no-audit" is taken
    // whole, while "--lang=en" gives "--lang".
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    QStringList found;
    for (const QRegularExpressionMatch& m : option.globalMatch(text))
        if (!found.contains(m.captured()))
            found << m.captured();
    found.sort();
    return found;
}

// Gives examples_are_accepted one row per command. A command added to the program needs an entry
// here and a row of its own in command_page_data.
const QStringList kCommands{"list",    "scan",    "read",  "write", "apply",
                            "compare", "restart", "watch", "raw",   "help"};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// whose name it extends, so the two must be renamed together.
class TestCtlHelp : public QObject {
    Q_OBJECT

private slots:
    void command_page_data();
    void command_page();
    void main_page_names_every_command();
    void examples_are_accepted_data();
    void examples_are_accepted();
    void asking_keeps_nothing_data();
    void asking_keeps_nothing();
};

void TestCtlHelp::command_page_data() {
    QTest::addColumn<QString>("command");
    // Compared as the start of the page, newline included, so nothing may follow it on the page's
    // first line.
    QTest::addColumn<QString>("usage");
    // Every long option the page names; each page names --lang and --help too.
    QTest::addColumn<QStringList>("options");
    const QStringList line{"--baud", "--parity", "--stop", "--timeout", "--verbose"};
    const QStringList formats{"--json", "--csv"};
    // Rows are put together from these shared lists in any order, since the test sorts them. No
    // option may come in twice, because LongOptions gives each only once and the lists must be
    // equal.
    const QStringList module = QStringList{"--port", "--address", "--retries"} + line + formats;
    // The commands that write record each write.
    const QStringList audit{"--audit", "--operator", "--no-audit"};
    QTest::newRow("list") << "list"
                          << "Usage: qtm830ctl list [OPTIONS]\n"
                          << formats;
    // Names --baud and --timeout singly: the shared line list would also demand --parity and
    // --stop, which this page must not show.
    QTest::newRow("scan") << "scan"
                          << "Usage: qtm830ctl scan [--bus] [PORT...] [OPTIONS]\n"
                          << QStringList{"--port",    "--bus",     "--baud",
                                         "--timeout", "--retries", "--verbose"} +
                                 formats;
    QTest::newRow("read") << "read"
                          << "Usage: qtm830ctl read NAME...|all [PORT...] [OPTIONS]\n"
                          << module + QStringList{"--model", "--fine"};
    QTest::newRow("write") << "write"
                           << "Usage: qtm830ctl write NAME=VALUE... [PORT...] [OPTIONS]\n"
                           << module + QStringList{"--model"} + audit;
    QTest::newRow("apply") << "apply"
                           << "Usage: qtm830ctl apply PROFILE [PORT...] [OPTIONS]\n"
                           << module + QStringList{"--model", "--no-restart", "--only-different"} +
                                  audit;
    QTest::newRow("compare") << "compare"
                             << "Usage: qtm830ctl compare PROFILE [PORT...] [OPTIONS]\n"
                             << module + QStringList{"--model"};
    QTest::newRow("restart") << "restart"
                             << "Usage: qtm830ctl restart [PORT...] [OPTIONS]\n"
                             << module + audit;
    // watch asks each reading once: --retries is not its.
    QTest::newRow("watch") << "watch"
                           << "Usage: qtm830ctl watch [PORT...] --model M [OPTIONS]\n"
                           << QStringList{"--port",     "--address", "--model",   "--fine",
                                          "--interval", "--count",   "--duration"} +
                                  line + formats;
    QTest::newRow("raw") << "raw"
                         << "Usage: qtm830ctl raw read ADDRESS [COUNT] [PORT...] [OPTIONS]\n"
                         << module + QStringList{"--yes"};
    QTest::newRow("help") << "help"
                          << "Usage: qtm830ctl help [COMMAND]\n"
                          << QStringList();
}

void TestCtlHelp::command_page() {
    QFETCH(QString, command);
    QFETCH(QString, usage);
    QFETCH(QStringList, options);
    options << "--lang"
            << "--help";
    // LongOptions returns its list sorted, so the expected one must be sorted too, after the two
    // common options are added. The help row, empty in the table, becomes --help, --lang.
    options.sort();
    const QString english = Page("en", command);
    QVERIFY2(english.startsWith(usage), qPrintable(english));
    // Equality fails on a missing option as well as on an extra one. The whole page is searched,
    // so an option of another command mentioned in a note or an example counts as well.
    QCOMPARE(LongOptions(english), options);
    QVERIFY(english.contains("Examples:\n  qtm830ctl " + command));
    // The same page however it is asked for.
    QCOMPARE(Ctl({"--lang", "en", "help", command}).out, english);
    QCOMPARE(Ctl({"--lang", "en", "-h", command}).out, english);

    const QString chinese = Page("zh", command);
    QVERIFY2(chinese.startsWith("用法: qtm830ctl " + command), qPrintable(chinese));
    // The same list as for the English page, so a translation can neither drop an option nor keep
    // one that was removed.
    QCOMPARE(LongOptions(chinese), options);
    QVERIFY(!chinese.contains("Options:") && !chinese.contains("Examples:"));
}

void TestCtlHelp::main_page_names_every_command() {
    const QString page = Page("en", QString());
    QVERIFY(page.startsWith("Usage: qtm830ctl COMMAND [ARGUMENTS] [OPTIONS]\n"));
    QCOMPARE(Ctl({"--lang", "en", "help"}).out, page);
    // Takes what follows the heading up to the first blank line, so a command mentioned only
    // elsewhere on the page does not count as listed.
    const QString commands = page.section("Commands:\n", 1).section("\n\n", 0, 0);
    for (const char* summary :
         {"  list ", "  scan [PORT...] ", "  scan --bus [PORT...] ", "  read NAME...|all ",
          "  write NAME=VALUE... ", "  apply PROFILE ", "  compare PROFILE ", "  restart ",
          "  watch ", "  raw read|write ", "  help [COMMAND] ", "'qtm830ctl COMMAND --help'"})
        QVERIFY2(commands.contains(QLatin1String(summary)), summary);
    QVERIFY(page.contains("scan takes --timeout") && page.contains("--retries, how often"));
    // The common options, and each command's own page is not repeated here.
    QCOMPARE(LongOptions(page.section("Common options", 1).section("\n\n", 0, 0)),
             QStringList({"--address", "--baud", "--csv", "--help", "--json", "--lang", "--model",
                          "--parity", "--port", "--retries", "--stop", "--timeout", "--verbose",
                          "--version"}));
    for (const char* own : {"--interval", "--yes", "--no-restart", "--fine"})
        QVERIFY2(!page.contains(QLatin1String(own)), own);
}

void TestCtlHelp::examples_are_accepted_data() {
    QTest::addColumn<QString>("command");
    // The empty name makes Page return the main page, whose own examples are tried in this row.
    QTest::newRow("every command") << QString();
    for (const QString& command : kCommands)
        QTest::newRow(qPrintable(command)) << command;
}

// Each example as printed, on ports where no module answers: it may fail for
// want of a module, never for its command line (exit 2, at once).
void TestCtlHelp::examples_are_accepted() {
    QFETCH(QString, command);
    QTemporaryDir dir;
    QFile profile(dir.filePath("line7.ini"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write("[module]\nmodel = QTM830N\nstation = 5\nspeed = 19200\noffset1 = 0.25\n");
    profile.close();

    static const QRegularExpression example(QStringLiteral("^  qtm830ctl (.*)$"),
                                            QRegularExpression::MultilineOption);
    // Adding at the end of a deque leaves the earlier elements where they are, so ports already
    // handed out stay valid. Declared before runs, the ports and the profile's directory outlive
    // the processes, also when a failed check returns early.
    std::deque<Pty> ports;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QRegularExpressionMatch& m : example.globalMatch(Page("en", command))) {
        // /dev/ttyUSB0 to 2 and COM1 to 3 are ports of the example's own.
        QStringList devices;
        // Each example gets three ports to itself, because all the processes run side by side and
        // would otherwise compete for the same devices.
        for (int i = 0; i < 3; ++i)
            devices << ports.emplace_back().Path();
        QString line = m.captured(1);
        for (int i = 0; i < 3; ++i)
            line.replace(QStringLiteral("/dev/ttyUSB%1").arg(i), devices[i]);
        line.replace(QStringLiteral("line7.ini"), profile.fileName());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces any value inherited from the caller's environment.
        environment.insert("QTM830_PORTS", devices.join(':'));
        auto& run = runs.emplace_back(std::make_unique<QProcess>());
        run->setProcessEnvironment(environment);
        run->setObjectName(m.captured(1));
        // Splitting comes after the paths are put in, so these must hold no spaces. Double quotes
        // in an example are honoured, but no shell is involved. Nothing is waited for here, so the
        // examples overlap.
        run->start(QStringLiteral(QTM830CTL_PATH), QProcess::splitCommand(line));
    }
    // Without this, a page whose examples no longer fit the pattern would start nothing and pass.
    QVERIFY(runs.size() >= 2);
    // One limit shared by all the runs: if the first takes 1500 ms, the others have 500 ms left
    // between them. Once it expires the remaining time is 0, not the -1 that would wait without
    // end.
    QDeadlineTimer deadline(2000);
    for (auto& run : runs) {
        const QByteArray what = run->objectName().toUtf8();
        if (!run->waitForFinished(int(deadline.remainingTime()))) {
            // Still running at the deadline counts as accepted, since a refused command line would
            // have ended at once; the process is only stopped.
            run->terminate();
            run->waitForFinished();
            continue;
        }
        // Exit 0 or 1 passes, while a crash fails whatever its code.
        QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() != 2,
                 what + ": " + run->readAllStandardError());
    }
}

void TestCtlHelp::asking_keeps_nothing_data() {
    QTest::addColumn<QStringList>("arguments"); // PORT: a port no module answers on
    QTest::addColumn<int>("exit");
    // Whether the run should store the language: it decides both if a settings file appears and if
    // an existing one changes.
    QTest::addColumn<bool>("kept");
    QTest::newRow("--help") << QStringList{"--lang", "en", "--help"} << 0 << false;
    QTest::newRow("-h") << QStringList{"--lang=en", "-h"} << 0 << false;
    QTest::newRow("command --help") << QStringList{"read", "--help", "--lang", "en"} << 0 << false;
    QTest::newRow("help command") << QStringList{"--lang", "en", "help", "watch"} << 0 << false;
    QTest::newRow("--version") << QStringList{"--lang", "en", "--version"} << 0 << false;
    QTest::newRow("no command") << QStringList{"--lang", "en"} << 2 << false;
    QTest::newRow("unknown command") << QStringList{"--lang", "en", "reed"} << 2 << false;
    QTest::newRow("unknown option") << QStringList{"--lang", "en", "read", "--all"} << 2 << false;
    QTest::newRow("refused by the plan")
        << QStringList{"--lang", "en", "read", "all", "PORT"} << 2 << false;
    // The command that runs keeps it: the check below sees a change.
    QTest::newRow("list") << QStringList{"--lang", "en", "list"} << 0 << true;
}

void TestCtlHelp::asking_keeps_nothing() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit);
    QFETCH(bool, kept);
    Pty silent;
    // Case matters here, so only the placeholder is replaced and an option such as --port would be
    // left alone.
    arguments.replaceInStrings(QStringLiteral("PORT"), silent.Path());
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty directory for each row, so the user's own settings are neither read nor changed and
    // no row sees another's file.
    environment.insert("XDG_CONFIG_HOME", home.path());
    environment.insert("QTM830_PORTS", silent.Path());
    const QString settings = home.filePath("qtm830-config.conf");

    // No settings yet: none made.
    const Outcome first = Ctl(arguments, environment);
    QCOMPARE(first.exit, exit);
    QCOMPARE(QFile::exists(settings), kept);

    // Settings there: left as they were.
    const QByteArray before = "[Interface]\nLanguage=zh\n";
    // Opening for writing truncates, so in the row where the first run made a file, the second
    // still starts from these bytes.
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    QCOMPARE(Ctl(arguments, environment).exit, exit);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // Compared byte for byte: rewriting the file with the same language but another layout would
    // fail the rows that keep nothing.
    QCOMPARE(after == before, !kept);
    QCOMPARE(after.contains("Language=en"), kept);
}

// Sets up a QCoreApplication, so no display is needed. The moc file is included below because a
// Q_OBJECT class defined in a .cpp needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TestCtlHelp)
#include "tst_ctl_help.moc"
