// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/output.h"
#include "ctl/tr.h"

#include "codec/codec.h"
#include "ctl/main.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ctl {

namespace {

// The first write that failed, and every stream that has failed since.
std::optional<int> gFirstError;
std::vector<std::FILE*> gFailed;

bool Failed(std::FILE* stream) {
    return std::find(gFailed.begin(), gFailed.end(), stream) != gFailed.end();
}

void Note(std::FILE* stream, int error) {
    if (!gFirstError)
        gFirstError = error != 0 ? error : EIO;
    gFailed.push_back(stream);
}

// Where the next write to stream lands when it is a regular file; -1 for a
// terminal, a pipe or a device, which cannot be cut back.
long FileOffset(std::FILE* stream) {
#ifndef Q_OS_WIN
    struct stat info {};
    if (::fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode))
        return std::ftell(stream);
#else
    Q_UNUSED(stream);
#endif
    return -1;
}

// Also moves the file's offset back: standard error may share it (2>&1), and
// its next line would otherwise leave a hole of zeros where the cut text was.
void CutBack(std::FILE* stream, long offset) {
#ifndef Q_OS_WIN
    if (offset >= 0 && ::ftruncate(fileno(stream), offset) == 0)
        std::fseek(stream, offset, SEEK_SET);
#else
    Q_UNUSED(stream);
    Q_UNUSED(offset);
#endif
}

} // namespace

void Put(std::FILE* stream, const QString& text) {
    if (Failed(stream))
        return;
    const QByteArray bytes = text.toUtf8();
    const auto size = static_cast<std::size_t>(bytes.size());
    const long start = FileOffset(stream);
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size, stream) == size && std::fflush(stream) == 0)
        return;
    const int error = errno;
    CutBack(stream, start);
    Note(stream, error);
}

bool OutputFailed() {
    return gFirstError.has_value();
}

QString OutputError() {
    if (!gFirstError)
        return {};
    return Text::tr("cannot write output: %1")
        .arg(QString::fromLocal8Bit(std::strerror(*gFirstError)));
}

int FinishOutput(int status, std::FILE* out, std::FILE* err) {
    for (std::FILE* stream : {out, err}) {
        errno = 0;
        if (!Failed(stream) && std::fflush(stream) != 0)
            Note(stream, errno);
    }
    if (!OutputFailed())
        return status;
    Put(err, QStringLiteral("qtm830ctl: ") + OutputError() + QLatin1Char('\n'));
    return kExitFailed;
}

} // namespace ctl
