// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

// A user's settings store, opened only when it is what it should be: a regular
// file of a settings file's size. QSettings reads the whole file before it
// returns, so a FIFO there would hang either program before its first word,
// and a huge file would take its size in memory, twice, and seconds.
namespace store {

// Both programs keep a few kilobytes; a megabyte is far more than they write.
inline constexpr qint64 kMaxSettingsBytes = qint64(1) << 20;

// Where QSettings keeps the user's store named name on this platform; empty
// where it is no file (the registry, on Windows).
inline QString SettingsFile(const QString& name) {
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return {};
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + name + QStringLiteral(".conf");
#endif
}

// Why the store named name is not read, empty when it is read: told before any
// language is known, so in both.
inline QString SettingsRefusal(const QString& name) {
    const QString path = SettingsFile(name);
    if (path.isEmpty())
        return {};
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return {};
    if (!file.isFile())
        return QStringLiteral("the settings %1 are not a regular file: the defaults are used and "
                              "nothing is kept (设置 %1 不是普通文件: 使用默认设置, 不保存设置)")
            .arg(path);
    if (file.size() > kMaxSettingsBytes)
        return QStringLiteral("the settings %1 take %2 MB, more than settings ever do: the "
                              "defaults are used and nothing is kept (设置文件 %1 有 %2 MB, "
                              "过大: 使用默认设置, 不保存设置)")
            .arg(path)
            .arg(file.size() >> 20);
    return {};
}

// The store named name, or, when it is refused, an empty one that keeps
// nothing: a store that cannot be found in the resources reads as empty, and
// writing it fails with QSettings::AccessError.
inline QSettings OpenSettings(const QString& name) {
    if (!SettingsRefusal(name).isEmpty())
        return QSettings(QStringLiteral(":/qtm830-refused/") + name + QStringLiteral(".conf"),
                         QSettings::IniFormat);
    return QSettings(QSettings::UserScope, name);
}

} // namespace store
