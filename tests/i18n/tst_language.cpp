// SPDX-License-Identifier: GPL-3.0-or-later
// The interface language: how --lang and the remembered choice decide it, and
// the translations, complete, consistent in their placeholders, and holding
// every text the sources show.
#include "i18n/language.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

using i18n::Language;

// One entry of a translation file. An empty type means the entry is finished and in use, which is
// what the tests below demand.
struct Message {
    QString context;
    QString source;
    QStringList translations; // one per numerus form
    QString type;             // "unfinished", "vanished", "obsolete" or empty
};

// The messages of a .ts file; byte elements (a CR in a source) are skipped.
QList<Message> ReadTs(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty list, the same as a file with no messages;
    // translationsComplete tells them from a real catalogue by its minimum size.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    // The context's name comes once, ahead of its messages, so it is carried along and copied into
    // each of them.
    QString context;
    Message* current = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            messages.append({context, {}, {}, {}});
            // Appending may move the list's elements, so the pointer is taken anew after every
            // append and never kept across one.
            current = &messages.last();
        } else if (current && name == u"source") {
            // Without IncludeChildElements a byte element inside the text would raise a parse
            // error and end the loop early.
            current->source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (current && name == u"translation") {
            // The attributes are read first, because readElementText moves the reader past this
            // start tag.
            current->type = xml.attributes().value(QLatin1String("type")).toString();
            // A source with %n, such as "%n module(s) found", has its translation in numerusform
            // children. The element is left unread here so that the loop goes on to reach them.
            if (!xml.attributes().hasAttribute(QLatin1String("numerus")) &&
                !current->source.contains(u"%n"))
                current->translations
                    << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (current && name == u"numerusform") {
            current->translations << xml.readElementText();
        }
    }
    return messages;
}

// The placeholders of a text, each once, in order: %1, %2, %n.
QStringList Placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+|n)"));
    QStringList found;
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(text))
        if (!found.contains(m.captured()))
            found << m.captured();
    // Sorted, so a translation may reorder its placeholders: "%2: %1" and "%1 (%2)" both give %1,
    // %2.
    found.sort();
    return found;
}

} // namespace

// The tests share two pieces of state outside the class, the user's settings store and the
// installed translations; cleanup resets both.
class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void choice_data();
    void choice();
    void translationsComplete_data();
    void translationsComplete();
    void sourcesHoldNoNewText();
    void installed();
};

// Runs after every test function and every data row, so a language remembered or installed by one
// cannot decide the next.
void TestLanguage::cleanup() {
    QSettings(QSettings::UserScope, QStringLiteral("qtm830-config")).clear();
    i18n::RemoveLanguage();
}

void TestLanguage::choice_data() {
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("rememberedAfter");

    // An empty "remembered" stores nothing. The default, zh, is used but not written back.
    QTest::newRow("first start") << "" << QStringList{} << "zh" << false << "";
    QTest::newRow("remembered") << "en" << QStringList{} << "en" << false << "en";
    QTest::newRow("--lang en") << "" << QStringList{"--lang", "en"} << "en" << false << "en";
    QTest::newRow("--lang=zh over en") << "en" << QStringList{"--lang=zh"} << "zh" << false << "zh";
    QTest::newRow("among options")
        << "" << QStringList{"read", "-p", "COM1", "--lang", "en", "all"} << "en" << false << "en";
    // A bad code reports an error and falls back to the remembered language, which stays stored;
    // the next row has none to fall back to and gets zh.
    QTest::newRow("unknown code") << "en" << QStringList{"--lang", "fr"} << "en" << true << "en";
    QTest::newRow("no code") << "" << QStringList{"--lang"} << "zh" << true << "";
    QTest::newRow("case matters") << "" << QStringList{"--lang", "EN"} << "zh" << true << "";
    QTest::newRow("after --") << "" << QStringList{"--", "--lang", "en"} << "zh" << false << "";
    // A stored value that is no known code is passed over without an error and left as it was.
    QTest::newRow("stored nonsense") << "klingon" << QStringList{} << "zh" << false << "klingon";
}

void TestLanguage::choice() {
    QFETCH(QString, remembered);
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(bool, error);
    QFETCH(QString, rememberedAfter);
    QSettings store(QSettings::UserScope, QStringLiteral("qtm830-config"));
    if (!remembered.isEmpty())
        store.setValue("Interface/Language", remembered);
    // Writes the value out before ChooseLanguage runs; the sync after the call picks up what was
    // stored meanwhile.
    store.sync();
    // The system's locale never decides.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // "program" takes the place of the program's own name, the first item of a real argument list.
    const i18n::Choice choice = i18n::ChooseLanguage(QStringList{"program"} + arguments);
    QCOMPARE(i18n::LanguageCode(choice.language), language);
    QCOMPARE(!choice.error.isEmpty(), error);
    store.sync();
    QCOMPARE(store.value("Interface/Language").toString(), rememberedAfter);
}

void TestLanguage::translationsComplete_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("English") << "qtm830_en.ts";
    QTest::newRow("Chinese") << "qtm830_zh_CN.ts";
}

// Every entry translated, and every translation keeps its source's placeholders.
void TestLanguage::translationsComplete() {
    QFETCH(QString, file);
    const QList<Message> messages = ReadTs(QStringLiteral(QTM830_TS_DIR "/") + file);
    // Guards the loop below, which would pass with nothing checked if the list were empty.
    QVERIFY(messages.size() > 200);
    for (const Message& m : messages) {
        const QByteArray where = (m.context + ": " + m.source).toUtf8();
        QVERIFY2(m.type.isEmpty(), where + " is " + m.type.toUtf8());
        QVERIFY2(!m.translations.isEmpty(), where);
        for (const QString& translation : m.translations) {
            QVERIFY2(!translation.isEmpty(), where);
            // Holds for each plural form by itself, so a form that leaves out %n fails.
            QCOMPARE(Placeholders(translation), Placeholders(m.source));
        }
    }
}

// lupdate, run over the sources into copies of the .ts files, adds no entry:
// every text the programs show has its translations.
void TestLanguage::sourcesHoldNoNewText() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"qtm830_en.ts", "qtm830_zh_CN.ts"}) {
        const QString copy = dir.filePath(QLatin1String(name));
        QVERIFY(QFile::copy(QStringLiteral(QTM830_TS_DIR "/") + QLatin1String(name), copy));
        // The copy takes over the original's permissions; from a read-only source tree lupdate
        // could not write to it.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        // With -no-obsolete, entries whose text has left the sources are dropped; a text new to
        // the sources comes in as "unfinished", which the loop below reports.
        lupdate.start(QStringLiteral(QTM830_LUPDATE),
                      {"-I", QStringLiteral(QTM830_SOURCE_DIR), "-no-obsolete", "-locations",
                       "none", QStringLiteral("@" QTM830_TEXTS_LIST), "-ts", copy});
        // Also false when lupdate could not be started.
        QVERIFY(lupdate.waitForFinished(120000));
        const QByteArray log = lupdate.readAll();
        QVERIFY2(lupdate.exitCode() == 0, log.constData());
        for (const Message& m : ReadTs(copy))
            QVERIFY2(m.type.isEmpty(),
                     (QLatin1String(name) + ": " + m.context + ": " + m.source + " is " + m.type)
                         .toUtf8());
    }
}

// The compiled translations are in the program, and each replaces the other
// language's sources.
void TestLanguage::installed() {
    i18n::InstallLanguage(Language::English);
    QCOMPARE(QCoreApplication::translate("protocol", "无应答"), QStringLiteral("No reply"));
    QCOMPARE(QCoreApplication::translate("qtm830ctl", "ok"), QStringLiteral("ok"));
    // Installed over English with no removal between, to show that the earlier translation gives
    // way.
    i18n::InstallLanguage(Language::Chinese);
    QCOMPARE(QCoreApplication::translate("protocol", "无应答"), QStringLiteral("无应答"));
    QCOMPARE(QCoreApplication::translate("qtm830ctl", "ok"), QStringLiteral("成功"));
    QCOMPARE(QCoreApplication::translate("qtm830ctl", "%n module(s) found", nullptr, 3),
             QStringLiteral("找到 3 个模块"));
    // With no translation installed, each text comes back as its source, Chinese or English.
    i18n::RemoveLanguage();
    QCOMPARE(QCoreApplication::translate("protocol", "无应答"), QStringLiteral("无应答"));
    QCOMPARE(QCoreApplication::translate("qtm830ctl", "ok"), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
