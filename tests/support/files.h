// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A profile file with the given text in a test's temporary folder; its path.
#include <QFile>
#include <QTemporaryDir>

inline QString WriteProfile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("profile.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
