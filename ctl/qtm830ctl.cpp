// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830ctl: the command-line companion of qtm830-config.
#include "ctl/main.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qtm830ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QTM830_VERSION));
    return ctl::Main(QCoreApplication::arguments(), stdout, stderr);
}
