// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/profile.h"
#include "protocol/tr.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>

#include <algorithm>

namespace protocol::profile {

namespace {

// Turns profile text into settings tied to rows of Parameters(), with problems listed by line, and
// turns settings back into text, a file or field updates. ReadFile bounds and decodes the bytes
// for Parse, which gathers settings line by line and, once the model is settled, has CheckSettings
// compose their writes. Going out, FromFields gathers settings from the window's inputs and
// WriteFile saves what Serialise makes of them. A setting points at its row and rows are compared
// by address, so that table must outlive the profiles.
const QString kSection = QStringLiteral("module");
const QString kModelKey = QStringLiteral("model");

// No name or value holds these: from one of them on, a line is a comment.
bool CommentMark(QChar c) {
    return c == QLatin1Char('#') || c == QLatin1Char(';');
}

// Filters by the same WriteRow test that makes Parse refuse a parameter as read only, so the names
// offered are ones it takes.
QStringList WrittenNames() {
    QStringList names;
    for (const Parameter& parameter : Parameters()) {
        if (WriteRow(parameter))
            names << QString::fromLatin1(parameter.name);
    }
    return names;
}

// The checks that need the model: whether it has the parameter, and the value
// as its write would compose it.
void CheckSettings(Parsed& parsed) {
    const int model = parsed.profile.model;
    for (const Setting& setting : parsed.profile.settings) {
        const QString name = QString::fromLatin1(setting.parameter->name);
        // Skipped after the report: composing it for ModelN, as below, would judge the value by a
        // model nobody named.
        if (model == ModelNone && NeedsModel(*setting.parameter)) {
            parsed.problems.push_back(
                {setting.line, Text::tr("%1 depends on the model; name it in a line "
                                        "model = N, D, H, P or K")
                                   .arg(name)});
            continue;
        }
        // A value the model does not change is composed as for any model.
        const Request request =
            ComposeWrite(*setting.parameter, setting.value, model == ModelNone ? ModelN : model, 1);
        if (request.outcome != Request::Send)
            parsed.problems.push_back({setting.line, request.message});
    }
}

} // namespace

Parsed Parse(const QString& text, int model) {
    Parsed parsed;
    Profile& profile = parsed.profile;
    const auto problem = [&parsed](int line, const QString& message) {
        parsed.problems.push_back({line, message});
    };

    enum class Where { Before, Module, Other };
    Where where = Where::Before;
    int fileModel = ModelNone;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        QString line = lines[i];
        // Trimming does not remove a byte order mark, and with one in front a first line [module]
        // would not be seen as a header.
        if (number == 1 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
        const auto comment = std::find_if(line.cbegin(), line.cend(), CommentMark);
        // The comment goes before anything else is looked at: "speed = 9600 # bench" becomes
        // "speed = 9600". Lines are split at LF alone, so trimming also drops the CR of a CR LF
        // file.
        line = line.left(comment - line.cbegin()).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A header without its closing bracket gets an empty name, so "[module" is reported as
            // an unknown section.
            const QString name = line.endsWith(QLatin1Char(']'))
                                     ? line.mid(1, line.size() - 2).trimmed()
                                     : QString();
            // A later [module] header resumes reading after an unknown section. Earlier settings
            // are kept, so a repeat across the two is still found.
            if (name.compare(kSection, Qt::CaseInsensitive) == 0) {
                where = Where::Module;
            } else {
                where = Where::Other;
                problem(
                    number,
                    Text::tr("unknown section %1: a profile has one section, [module]").arg(line));
            }
            continue;
        }
        if (where == Where::Other)
            continue; // its header was reported
        // The first equals sign splits the line; further ones belong to the value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            problem(number, Text::tr("expected NAME = VALUE, found \"%1\"").arg(line));
            continue;
        }
        if (where == Where::Before) {
            problem(number, Text::tr("a setting before the [module] section"));
            continue;
        }
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (name.compare(kModelKey, Qt::CaseInsensitive) == 0) {
            const int named = ModelFromText(value);
            if (profile.modelLine)
                problem(number,
                        Text::tr("model named twice (first on line %1)").arg(profile.modelLine));
            else if (named == ModelNone)
                problem(number,
                        Text::tr("model cannot be \"%1\": choose N, D, H, P or K").arg(value));
            else
                fileModel = named;
            if (!profile.modelLine)
                profile.modelLine = number;
            continue;
        }
        const Parameter* parameter = FindParameter(name);
        if (!parameter) {
            problem(number, Text::tr("unknown parameter \"%1\"; a profile sets %2")
                                .arg(name, WrittenNames().join(QStringLiteral(", "))));
            continue;
        }
        if (!WriteRow(*parameter)) {
            problem(number, Text::tr("%1 is read only").arg(QString::fromLatin1(parameter->name)));
            continue;
        }
        // Rows are compared rather than spellings, so a name repeated in other case still counts.
        // An earlier setting counts even if its value later proves bad.
        const auto earlier =
            std::find_if(profile.settings.begin(), profile.settings.end(),
                         [parameter](const Setting& s) { return s.parameter == parameter; });
        if (earlier != profile.settings.end()) {
            problem(number, Text::tr("%1 set twice (first on line %2)")
                                .arg(QString::fromLatin1(parameter->name))
                                .arg(earlier->line));
            continue;
        }
        // The value is not judged yet, because the model line may come after it.
        profile.settings.push_back({parameter, value, number});
    }

    profile.model = model != ModelNone ? model : fileModel;
    // On a conflict the values are left unchecked, since problems found for the caller's model
    // would say little about a file meant for another. The profile still carries the caller's
    // model.
    if (model != ModelNone && fileModel != ModelNone && fileModel != model)
        problem(
            profile.modelLine,
            Text::tr("the profile is for %1, not %2").arg(ModelName(fileModel), ModelName(model)));
    else
        CheckSettings(parsed);
    // CheckSettings appends its problems after those of the line loop; sorting merges the two by
    // line, and stability keeps the order of problems on one line.
    std::stable_sort(parsed.problems.begin(), parsed.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return parsed;
}

QString Serialise(const Profile& profile) {
    QString text = QStringLiteral("# QTM830 module profile\n[module]\n");
    if (profile.model != ModelNone)
        text += kModelKey + QStringLiteral(" = ") + ModelName(profile.model) + QLatin1Char('\n');
    // The table drives the outer loop, so the output order does not depend on the order in which
    // the settings were added.
    for (const Parameter& parameter : Parameters()) {
        for (const Setting& setting : profile.settings) {
            if (setting.parameter == &parameter)
                text += QString::fromLatin1(parameter.name) + QStringLiteral(" = ") +
                        setting.value.trimmed() + QLatin1Char('\n');
        }
    }
    return text;
}

Parsed ReadFile(const QString& path, int model) {
    const auto refused = [](const QString& message) {
        Parsed parsed;
        parsed.problems.push_back({0, message});
        return parsed;
    };
    // Looked at before it is opened: opening a FIFO waits for a writer, and a
    // device such as /dev/zero never ends.
    const QFileInfo info(path);
    // A missing path passes here and is refused by open below, which gives the system's reason.
    if (info.exists() && !info.isFile())
        return refused(Text::tr("%1 is not a regular file; a profile is a text file").arg(path));
    if (info.size() > kMaxFileBytes)
        return refused(Text::tr("%1 holds %2 bytes; a profile holds at most %3")
                           .arg(path)
                           .arg(info.size())
                           .arg(kMaxFileBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(Text::tr("cannot read %1: %2").arg(path, file.errorString()));
    // One byte more than a profile may hold: a file grown since it was looked at.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return refused(Text::tr("%1 holds more than %2 bytes; a profile holds at most %2")
                           .arg(path)
                           .arg(kMaxFileBytes));
    // Decoding with an error check refuses the file, where a plain conversion would put
    // replacement characters into names and values.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return refused(Text::tr("%1 is not UTF-8 text").arg(path));
    return Parse(text, model);
}

bool WriteFile(const QString& path, const Profile& profile, QString& error) {
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing profile as it was.
    QSaveFile file(path);
    // Text: CR LF line ends on Windows, where Notepad and the like expect them.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(Serialise(profile).toUtf8()) < 0 || !file.commit()) {
        error = Text::tr("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

Profile FromFields(int model, const Inputs& inputs) {
    Profile profile;
    profile.model = model;
    for (const Parameter& parameter : Parameters()) {
        const Command* row = WriteRow(parameter);
        if (!row || !ModelHas(parameter, model))
            continue;
        QString value;
        if (row->kind == Kind::WriteList) {
            const int entry = inputs.selection(parameter.field);
            const QStringList entries = TypeOf(parameter.field, model).entries;
            // The entry must be within the list, which rules out -1 for no selection, and its text
            // must lead back to the same entry. If entry 4's text were looked up as entry 2,
            // saving it would later select the wrong one, so it is left out.
            if (entry >= 0 && entry < entries.size() &&
                ListEntryOf(parameter.field, model, entries[entry]) == entry)
                value = entries[entry];
        } else {
            value = inputs.text(parameter.field).trimmed();
        }
        if (!value.isEmpty())
            profile.settings.push_back({&parameter, value, 0});
    }
    return profile;
}

// List texts are looked up for profile.model, so the model must be set first. Texts keep their
// field's present colour.
ReplyEffects ToFields(const Profile& profile) {
    ReplyEffects effects;
    for (const Setting& setting : profile.settings) {
        const Command* row = WriteRow(*setting.parameter);
        if (!row)
            continue;
        if (row->kind == Kind::WriteList)
            effects.selections.push_back(
                {setting.parameter->field,
                 ListEntryOf(setting.parameter->field, profile.model, setting.value)});
        else
            effects.texts.push_back({setting.parameter->field, setting.value});
    }
    return effects;
}

} // namespace protocol::profile
