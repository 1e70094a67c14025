// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

// One write as the audit trail keeps it: who wrote what to which module, what
// the register held before, and whether it held the value afterwards. Plain
// data, so that a report prints it as it prints any other result.
namespace audit {

// How a write ended, as a fixed English keyword in the log.
enum class Outcome {
    Verified,   // written and read back the same
    Differs,    // written, and read back another value
    Unverified, // the module answered the write; it was not read back
    Failed,     // refused, or sent and never answered: it may have been written
    NotWritten, // never sent (the run ended first, or the plan refused it)
};

struct Record {
    QDateTime time; // local time; kept with its offset from UTC
    QString operatorName;
    QString port;
    int station = 0;
    QString model;
    std::optional<std::uint16_t> hardwareId; // unknown when it could not be read
    QString parameter;                       // qtm830ctl's name of it
    std::optional<QString> before;           // as read before the write; unknown when not read
    QString written;                         // the value sent, or meant to be
    Outcome outcome = Outcome::NotWritten;
    QString why;     // beside every outcome but Verified
    QString program; // "qtm830ctl 1.0.0", "qtm830-config 1.0.0"

    // Whether the read-back matched: true, false, or unknown (not read back).
    std::optional<bool> Matched() const;
};

// The keyword of an outcome in the log: "verified", "differs", "not-verified",
// "failed", "not-written".
QString OutcomeKey(Outcome outcome);
std::optional<Outcome> OutcomeFromKey(const QString& key);

// What the log may hold of any one text: a record stays one short line, which
// one write() of an O_APPEND file puts down whole beside another program's.
inline constexpr int kMaxTextChars = 256;
// The longest line a record makes, its newline included: within PIPE_BUF.
inline constexpr int kMaxLineBytes = 4096;

// The record as one line of JSON, its newline at the end; texts longer than
// kMaxTextChars are cut and end in "…".
QByteArray ToLine(const Record& record);
// A line of the log; nullopt when it is no record.
std::optional<Record> FromLine(const QByteArray& line);

// A record the user has not filled in: now, and the OS user as operator.
Record NewRecord(const QString& program, const QString& operatorName = {});
// Who is logged in, as the OS names them; "unknown" when it does not say.
QString SystemUser();

} // namespace audit
