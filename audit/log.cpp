// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace audit {

namespace {

// The window and qtm830ctl are two applications of one tool: they keep one
// trail, in the data folder AppDataLocation gives the tool's name.
constexpr char kToolFolder[] = "qtm830-config";
constexpr char kFileName[] = "audit.jsonl";

Failure Fail(Failure::Kind kind, const QString& path, int error = 0) {
    return {kind, path, error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString()};
}

// Something at path that is no regular file (a link to one is one): refused
// before it is opened, since opening a FIFO waits for its other end.
bool NotRegular(const QString& path) {
    const QFileInfo info(path);
    return (info.exists() || info.isSymLink()) && !info.isFile();
}

Failure MakeFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return {};
    return Fail(Failure::Kind::CannotOpen, path, errno != 0 ? errno : EACCES);
}

// Refused before it is opened, or its folder made where it is missing.
Failure Placed(const QString& path) {
    if (NotRegular(path))
        return Fail(Failure::Kind::NotRegular, path);
    return MakeFolder(path);
}

#ifdef Q_OS_WIN
// The log opened for appending in file; failure set when it is not.
bool OpenForAppend(const QString& path, QFile& file, Failure& failure) {
    if (failure = Placed(path); !failure.Ok())
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::Append)) {
        failure = {Failure::Kind::CannotOpen, path, file.errorString()};
        return false;
    }
    return true;
}
#else
// The log opened for appending, or -1 with failure set. O_NONBLOCK: a FIFO
// put there after the look above still cannot hang the open. Read too: the
// end of the log is looked at before a record goes down.
int OpenForAppend(const QString& path, Failure& failure) {
    if (failure = Placed(path); !failure.Ok())
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure = Fail(Failure::Kind::CannotOpen, path, errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        failure = Fail(Failure::Kind::NotRegular, path);
        return -1;
    }
    return fd;
}

// Whether the log ends inside a line: a record cut by a full disk, which the
// next one must not run on from.
bool EndsMidLine(int fd) {
    struct stat info {};
    char last = '\n';
    return ::fstat(fd, &info) == 0 && info.st_size > 0 &&
           ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}
#endif

} // namespace

QString DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + QLatin1String(kToolFolder) + QLatin1Char('/') +
           QLatin1String(kFileName);
}

Failure CheckWritable(const QString& path) {
#ifndef Q_OS_WIN
    Failure failure;
    const int fd = OpenForAppend(path, failure);
    if (fd >= 0)
        ::close(fd);
    return failure;
#else
    QFile file;
    Failure failure;
    OpenForAppend(path, file, failure);
    return failure;
#endif
}

Failure Append(const QString& path, const Record& record) {
    QByteArray line = ToLine(record);
#ifndef Q_OS_WIN
    Failure failure;
    const int fd = OpenForAppend(path, failure);
    if (fd < 0)
        return failure;
    if (EndsMidLine(fd))
        line.prepend('\n');
    // One write() for the whole line: O_APPEND puts it at the end as one piece
    // however many programs append at once. Synced, a record survives a crash
    // of the program or the machine right after the write it tells of.
    errno = 0;
    const ssize_t written = ::write(fd, line.constData(), static_cast<std::size_t>(line.size()));
    const int error = errno;
    const bool synced = written == line.size() && ::fdatasync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (written != line.size())
        return Fail(Failure::Kind::CannotWrite, path, error != 0 ? error : ENOSPC);
    if (!synced)
        return Fail(Failure::Kind::CannotWrite, path, syncError != 0 ? syncError : EIO);
    return {};
#else
    QFile file;
    Failure failure;
    if (!OpenForAppend(path, file, failure))
        return failure;
    if (file.write(line) != line.size() || !file.flush())
        return {Failure::Kind::CannotWrite, path, file.errorString()};
    return {};
#endif
}

ReadBack Read(const QString& path, std::optional<std::uint16_t> hardwareId) {
    ReadBack back;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return back;
    if (!info.isFile()) {
        back.failure = Fail(Failure::Kind::NotRegular, path);
        return back;
    }
    if (info.size() > kMaxReadBytes) {
        back.failure = Fail(Failure::Kind::TooLarge, path);
        return back;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        back.failure = {Failure::Kind::CannotOpen, path, file.errorString()};
        return back;
    }
    const QByteArray all = file.read(kMaxReadBytes);
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        const std::optional<Record> record =
            line.size() < kMaxLineBytes ? FromLine(line) : std::nullopt;
        if (!record) {
            ++back.skipped;
            continue;
        }
        if (!hardwareId || record->hardwareId == hardwareId)
            back.records.push_back(*record);
    }
    return back;
}

} // namespace audit
