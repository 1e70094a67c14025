// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"
#include "i18n/language.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
#ifdef SIGPIPE
    // Whatever the window writes to (a log, an export, a network port) may lose
    // its reader; that is an error it reports, never the end of the window.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QApplication app(argc, argv);
    // --lang zh|en, remembered for the next start; Chinese unless chosen.
    const i18n::Choice language = i18n::ChooseLanguage(QCoreApplication::arguments());
    if (!language.error.isEmpty()) {
        std::fprintf(stderr, "qtm830-config: %s\n", language.error.toUtf8().constData());
        return 2;
    }
    if (!language.settingsRefused.isEmpty()) {
        std::fprintf(stderr, "qtm830-config: %s\n", language.settingsRefused.toUtf8().constData());
    }
    if (!language.notKept.isEmpty()) {
        std::fprintf(stderr, "qtm830-config: %s\n", language.notKept.toUtf8().constData());
    }
    i18n::InstallLanguage(language.language);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qtm830-config.png")));
    // Lets desktops match the windows to the installed menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("qtm830-config"));
    Main();
    return app.exec();
}
