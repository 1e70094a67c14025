// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/language.h"
#include "i18n/store.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include <memory>

namespace i18n {

namespace {

const QString kOption = QStringLiteral("--lang");

// Both programs keep the choice in qtm830-config's settings.
const QString kStoreName = QStringLiteral("qtm830-config");
QSettings Store() {
    return store::OpenSettings(kStoreName);
}
const QString kLanguageKey = QStringLiteral("Interface/Language");

// The application does not take ownership of installed translators, so they are held here until
// RemoveLanguage takes them out.
std::unique_ptr<QTranslator> ours;
std::unique_ptr<QTranslator> qts;

} // namespace

// Exact, case-sensitive match: "EN" or an empty code gives nullopt.
std::optional<Language> LanguageFromCode(const QString& code) {
    if (code == u"zh") {
        return Language::Chinese;
    }
    if (code == u"en") {
        return Language::English;
    }
    return std::nullopt;
}

QString LanguageCode(Language language) {
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
}

Choice ReadLanguage(const QStringList& arguments) {
    // Starts from the remembered language, so a missing or refused option still leaves a usable
    // one.
    Choice choice{RememberedLanguage(), false, {}, {}, store::SettingsRefusal(kStoreName)};
    std::optional<QString> code;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == kOption) {
            // An option without a value becomes an empty code, which is refused below as an error.
            // The value is skipped whatever it is, so "--lang --" takes "--" as the code. When the
            // option is repeated the last one wins.
            code = i + 1 < arguments.size() ? arguments[i + 1] : QString();
            ++i;
        } else if (argument.startsWith(kOption + u'=')) {
            code = argument.mid(kOption.size() + 1);
        } else if (argument == u"--") {
            break;
        }
    }
    if (!code) {
        return choice;
    }
    if (const std::optional<Language> chosen = LanguageFromCode(*code)) {
        choice.language = *chosen;
        choice.chosen = true;
    } else {
        // Told before any language is known, so in both.
        choice.error =
            QStringLiteral("--lang: \"%1\" is not a language: use zh or en (语言只可为 zh 或 en)")
                .arg(*code);
    }
    return choice;
}

// Returns the message to show, or an empty string when there is nothing to tell.
QString KeepLanguage(Language language) {
    // Told already, by the choice's refusal.
    if (!store::SettingsRefusal(kStoreName).isEmpty()) {
        return {};
    }
    if (RememberLanguage(language)) {
        return {};
    }
    // Told before the language is installed, so in both.
    return QStringLiteral("--lang: the choice was not kept, %1 cannot be written "
                          "(语言选择未保存: 无法写入 %1)")
        .arg(Store().fileName());
}

// Only a valid option on the command line is saved; a default or a refused code leaves the
// settings untouched.
Choice ChooseLanguage(const QStringList& arguments) {
    Choice choice = ReadLanguage(arguments);
    if (choice.chosen) {
        choice.notKept = KeepLanguage(choice.language);
    }
    return choice;
}

// Nothing stored, or a code not known here, falls back to Chinese.
Language RememberedLanguage() {
    const QString stored = Store().value(kLanguageKey).toString();
    return LanguageFromCode(stored).value_or(Language::Chinese);
}

bool RememberLanguage(Language language) {
    QSettings store = Store();
    store.setValue(kLanguageKey, LanguageCode(language));
    // setValue only changes the copy in memory; a failed write shows in status() after sync().
    store.sync();
    return store.status() == QSettings::NoError;
}

void RemoveLanguage() {
    for (std::unique_ptr<QTranslator>* translator : {&ours, &qts}) {
        if (*translator) {
            // Taken out of the application before it is destroyed. Empty pointers are skipped, so
            // calling this with nothing installed does no harm.
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    }
}

void InstallLanguage(Language language) {
    // Without this a switch from Chinese to English would leave Qt's Chinese texts installed.
    RemoveLanguage();
    // Each translation holds the texts whose source is in the other language:
    // the window's Chinese in English, qtm830ctl's English in Chinese.
    ours = std::make_unique<QTranslator>();
    const QString file = language == Language::English ? QStringLiteral("qtm830_en")
                                                       : QStringLiteral("qtm830_zh_CN");
    // If loading fails nothing is installed and texts appear as written in the source.
    if (ours->load(file, QStringLiteral(":/i18n"))) {
        QCoreApplication::installTranslator(ours.get());
    }
    // Qt's own texts are English in its source, so only Chinese needs a second translator. It
    // comes from the Qt installation, and where the file is missing those texts stay English.
    if (language == Language::Chinese) {
        qts = std::make_unique<QTranslator>();
        if (qts->load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qts.get());
        }
    }
}

} // namespace i18n
