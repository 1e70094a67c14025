// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl: the command-line companion of qtm830-config.
#include "ctl/main.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    // A closed pipe or a file over its size limit would kill the program at
    // its next write, its ports left open and their locks behind: the write
    // fails instead (EPIPE, EFBIG), and the run ends as an interrupt ends it.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Each record is written whole at once anyway; a buffer would only keep
    // what a failed write left over, for exit() to write out cut.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qtm830ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QTM830_VERSION));
    return ctl::Main(QCoreApplication::arguments(), stdout, stderr);
}
