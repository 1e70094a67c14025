// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audit/record.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The audit log: a JSON Lines file that records are appended to, one line
// each, never rewritten. Each record goes down in one write() of a file opened
// O_APPEND, so that two programs writing at once never interleave their lines.
// A log that is not a regular file (a FIFO would hang the writer, /dev/full
// swallows nothing) is refused, as the settings are (i18n/store.h).
namespace audit {

// Why the log cannot be written or read, for the caller to say in its own
// language; Ok when it can.
struct Failure {
    enum class Kind {
        Ok,
        NotRegular,  // there is something at the path, and no regular file
        TooLarge,    // reading: more than kMaxReadBytes
        CannotOpen,  // the folder or the file refused it: system says why
        CannotWrite, // opened, and the record did not go down whole
    } kind = Kind::Ok;
    QString path;
    QString system; // the system's own words: "Permission denied"
    bool Ok() const { return kind == Kind::Ok; }
};

// A log read back no further than this: a year of writes is far less.
inline constexpr qint64 kMaxReadBytes = qint64(64) << 20;

// The log of this user's data folder (QStandardPaths::AppDataLocation).
QString DefaultPath();

// Whether a record could be appended at path now: the folder is made if it
// is missing, and the file opened for appending and closed, nothing written.
Failure CheckWritable(const QString& path);
// Appends the record as one line; its folder is made if it is missing.
Failure Append(const QString& path, const Record& record);

struct ReadBack {
    std::vector<Record> records; // in the order they were written
    int skipped = 0;             // lines that were no record, or too long to be one
    Failure failure;
};
// The log's records, those of one hardware ID only when given. A log that
// does not exist holds none.
ReadBack Read(const QString& path, std::optional<std::uint16_t> hardwareId = std::nullopt);

} // namespace audit
