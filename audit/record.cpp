// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/record.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QProcessEnvironment>

#include <cstdlib>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace audit {

namespace {

// Turns a record into one line of compact JSON and back. ToLine calls Line with smaller and
// smaller text limits until the result fits, and one table of keywords serves both directions.
// FromLine insists on a valid time, a known result and a string parameter, and lets the other
// fields fall back to their defaults. NewRecord fills in time, operator and program, and leaves
// the rest to its caller.
struct NamedOutcome {
    Outcome outcome;
    const char* key;
};
// A new Outcome needs a row here: without one OutcomeKey returns an empty string, and FromLine
// rejects the line that Line wrote.
constexpr NamedOutcome kOutcomes[] = {
    {Outcome::Verified, "verified"},       {Outcome::Differs, "differs"},
    {Outcome::Unverified, "not-verified"}, {Outcome::Failed, "failed"},
    {Outcome::NotWritten, "not-written"},
};

// The limit counts UTF-16 units, ellipsis included: at 256 a longer text keeps 255 units, or 254
// where a pair would be split. It must be at least 2, since back() needs a non-empty string.
QString Bounded(const QString& text, int limit) {
    if (text.size() <= limit)
        return text;
    QString cut = text.left(limit - 1);
    // A surrogate pair is not split: half of one is no character at all.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut + QChar(0x2026);
}

// ISO 8601 with the offset written out, also at UTC, where Qt writes "Z": a
// reader sees the local time the technician saw, and how far it is from UTC.
QString TimeText(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign is printed separately, so the division works on the absolute value: -12600 seconds
    // gives 210 minutes, written as -03:30.
    const int minutes = std::abs(offset) / 60;
    return time.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Outcomes without a read-back give nullopt, which Line writes as null, not as false.
std::optional<bool> Record::Matched() const {
    if (outcome == Outcome::Verified)
        return true;
    if (outcome == Outcome::Differs)
        return false;
    return std::nullopt;
}

QString OutcomeKey(Outcome outcome) {
    for (const NamedOutcome& named : kOutcomes)
        if (named.outcome == outcome)
            return QString::fromLatin1(named.key);
    return {};
}

std::optional<Outcome> OutcomeFromKey(const QString& key) {
    for (const NamedOutcome& named : kOutcomes)
        if (key == QLatin1String(named.key))
            return named.outcome;
    return std::nullopt;
}

namespace {

QByteArray Line(const Record& record, int limit) {
    const auto cut = [limit](const QString& text) { return Bounded(text, limit); };
    QJsonObject o;
    o["time"] = TimeText(record.time);
    o["operator"] = cut(record.operatorName);
    o["port"] = cut(record.port);
    o["station"] = record.station;
    o["model"] = cut(record.model);
    // An unknown ID becomes null and not 0, which FromLine would accept as a real ID.
    o["hardware_id"] = record.hardwareId ? QJsonValue(int(*record.hardwareId)) : QJsonValue();
    o["parameter"] = cut(record.parameter);
    o["before"] = record.before ? QJsonValue(cut(*record.before)) : QJsonValue();
    o["written"] = cut(record.written);
    o["result"] = OutcomeKey(record.outcome);
    const std::optional<bool> matched = record.Matched();
    o["matched"] = matched ? QJsonValue(*matched) : QJsonValue();
    o["why"] = cut(record.why);
    o["program"] = cut(record.program);
    // JSON escapes line breaks inside texts, so the newline added here is the line's only one and
    // Read can split on it.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

QByteArray ToLine(const Record& record) {
    // Escaped, a control character takes six bytes: texts of such are cut
    // shorter until the line fits.
    QByteArray line;
    // Every text shares the limit, so one long text can shorten the others. Eight long texts of
    // six-byte characters take about 12 KB at 256 and 6 KB at 128, and fit at 64.
    for (int limit = kMaxTextChars; limit > 1; limit /= 2) {
        line = Line(record, limit);
        if (line.size() <= kMaxLineBytes)
            break;
    }
    return line;
}

std::optional<Record> FromLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    Record record;
    record.time = QDateTime::fromString(o["time"].toString(), Qt::ISODate);
    const std::optional<Outcome> outcome = OutcomeFromKey(o["result"].toString());
    // A missing key reads as an empty string, which fails as a time and as a keyword. The
    // parameter is tested by type, so an empty one still passes.
    if (!record.time.isValid() || !outcome || !o["parameter"].isString())
        return std::nullopt;
    record.outcome = *outcome;
    record.operatorName = o["operator"].toString();
    record.port = o["port"].toString();
    record.station = o["station"].toInt();
    record.model = o["model"].toString();
    // The range is checked before narrowing, or 65536 would become ID 0. A bad ID is left unset
    // and the record is kept.
    const int id = o["hardware_id"].toInt(-1);
    if (o["hardware_id"].isDouble() && id >= 0 && id <= 0xFFFF)
        record.hardwareId = static_cast<std::uint16_t>(id);
    record.parameter = o["parameter"].toString();
    if (o["before"].isString())
        record.before = o["before"].toString();
    record.written = o["written"].toString();
    record.why = o["why"].toString();
    record.program = o["program"].toString();
    return record;
}

// The first non-empty variable wins, in the order listed; the account of the effective user is
// looked up only when none has a value.
QString SystemUser() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = environment.value(QString::fromLatin1(name));
        if (!user.isEmpty())
            return user;
    }
#ifndef Q_OS_WIN
    // A service or a cron job may have none of them set; the account still has a name.
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
#endif
    return QStringLiteral("unknown");
}

// The outcome stays NotWritten until the caller sets another.
Record NewRecord(const QString& program, const QString& operatorName) {
    Record record;
    record.time = QDateTime::currentDateTime();
    record.operatorName = operatorName.isEmpty() ? SystemUser() : operatorName;
    record.program = program;
    return record;
}

} // namespace audit
