// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Audit logs that cannot be written, made in a test's temporary folder.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

// The path of a log at place: "read-only" (a folder that refuses new files),
// "file" (its folder is a file), "fifo" (a FIFO with no reader, which opened
// for writing would wait for one for ever), "folder" (a folder of its name),
// or any other path as it is; empty when it could not be made.
inline QString UnwritableLog(const QTemporaryDir& dir, const QString& place) {
    const QString log = dir.filePath(QStringLiteral("audit.jsonl"));
    if (place == QLatin1String("read-only")) {
        const QString folder = dir.filePath(QStringLiteral("ro"));
        if (!QDir(dir.path()).mkdir(QStringLiteral("ro")) ||
            ::chmod(QFile::encodeName(folder), 0500) != 0)
            return {};
        return folder + QStringLiteral("/audit.jsonl");
    }
    if (place == QLatin1String("file")) {
        QFile file(dir.filePath(QStringLiteral("plain")));
        return file.open(QIODevice::WriteOnly) ? file.fileName() + QStringLiteral("/audit.jsonl")
                                               : QString();
    }
    if (place == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(log), 0600) == 0 ? log : QString();
    if (place == QLatin1String("folder"))
        return QDir(dir.path()).mkdir(QStringLiteral("audit.jsonl")) ? log : QString();
    return place;
}
