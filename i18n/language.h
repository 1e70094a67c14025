// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The interface's language, shared by qtm830-config and qtm830ctl. Chinese is
// the tool's own language and the default; English is a translation of it.
// The system's locale plays no part: a technician's machine set up in one
// language often serves modules documented in the other.
namespace i18n {

enum class Language { Chinese, English };

// "zh" or "en", as typed after --lang; nullopt for anything else.
std::optional<Language> LanguageFromCode(const QString& code);
QString LanguageCode(Language language);

// The language of this run. "--lang CODE" or "--lang=CODE" among arguments
// chooses it and is remembered for the next start of either program; without
// it, the one remembered, or Chinese. A code that is not a language sets error.
// A choice that could not be remembered (the settings cannot be written) sets
// notKept, a warning: the run still has its language.
struct Choice {
    Language language = Language::Chinese;
    bool chosen = false; // by --lang, not remembered
    QString error;
    QString notKept;
    // Why the settings were not read (not a regular file, or far too large), a
    // warning: the run goes on with the defaults and keeps nothing.
    QString settingsRefused;
};
Choice ChooseLanguage(const QStringList& arguments);
// The same choice, remembered for no later start: for a run that may still
// turn out to do nothing (a help page, a usage error), and keeps it with
// KeepLanguage once it does.
Choice ReadLanguage(const QStringList& arguments);
// Remembers language for the next start; the warning of Choice::notKept when
// the settings cannot be written, empty when they were.
QString KeepLanguage(Language language);

Language RememberedLanguage();
// False when the settings could not be written.
bool RememberLanguage(Language language);

// Replaces the application's translations by those of language: the tool's
// own and Qt's (the buttons of its dialogs). Needs a QCoreApplication.
void InstallLanguage(Language language);

// Takes the translations out again: every text in the language of its source.
void RemoveLanguage();

} // namespace i18n
