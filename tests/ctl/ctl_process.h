// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// qtm830ctl run to its end, as a script runs it: exit code and both outputs.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct Outcome {
    int exit = -1; // -1 when it crashed or was killed after a minute
    QString out;
    QString err;
};

inline Outcome
Ctl(const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProgram(QStringLiteral(QTM830CTL_PATH));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.start();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    Outcome outcome;
    outcome.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// A figure of a summary on standard error: 12 of "12 readings", or -1.
inline int SummaryNumber(const QString& err, const char* what) {
    const QRegularExpression number(QStringLiteral("(\\d+) %1").arg(QLatin1String(what)));
    const QRegularExpressionMatch match = number.match(err);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
