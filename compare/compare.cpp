// SPDX-License-Identifier: GPL-3.0-or-later
#include "compare/compare.h"

#include <algorithm>

namespace compare {

namespace {

// Any station a request can carry: a profile's value is composed as its write
// would be, and the register it sends does not depend on where it goes.
constexpr int kAnyStation = 1;

std::optional<std::uint16_t> ProfileRaw(const protocol::Parameter& parameter, const QString& text,
                                        int model) {
    const protocol::Request request = protocol::ComposeWrite(
        parameter, text, model == protocol::ModelNone ? protocol::ModelN : model, kAnyStation);
    if (request.outcome != protocol::Request::Send)
        return std::nullopt;
    return protocol::WrittenValue(request.frame);
}

// The same value: a list register by the entry in its low byte, whatever its
// high byte holds, as the window reads it; a number by the register itself,
// which is the value in the field's own steps.
bool SameValue(const protocol::Parameter& parameter, int model, std::uint16_t a, std::uint16_t b) {
    const protocol::ValueType type =
        protocol::TypeOf(parameter.field, model == protocol::ModelNone ? protocol::ModelN : model);
    if (type.kind == protocol::ValueType::Kind::List)
        return protocol::ListEntry(a) == protocol::ListEntry(b);
    return a == b;
}

const protocol::ParameterValue* ValueOf(const std::vector<protocol::ParameterValue>& module,
                                        const protocol::Parameter* parameter) {
    const auto it = std::find_if(module.begin(), module.end(),
                                 [parameter](const auto& v) { return v.parameter == parameter; });
    return it == module.end() ? nullptr : &*it;
}

} // namespace

int Comparison::Different() const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.Different(); }));
}

const Row* Comparison::Find(const protocol::Parameter* parameter) const {
    const auto it = std::find_if(rows.begin(), rows.end(), [parameter](const Row& row) {
        return row.parameter == parameter;
    });
    return it == rows.end() ? nullptr : &*it;
}

std::vector<const protocol::Parameter*> Comparison::ToWrite() const {
    std::vector<const protocol::Parameter*> parameters;
    for (const Row& row : rows) {
        if (row.Different() && row.profileRaw)
            parameters.push_back(row.parameter);
    }
    return parameters;
}

Comparison Compare(const protocol::profile::Profile& profile,
                   const std::vector<protocol::ParameterValue>& module) {
    Comparison comparison;
    comparison.model = profile.model;
    const int model = profile.model;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        const auto setting =
            std::find_if(profile.settings.begin(), profile.settings.end(),
                         [&parameter](const auto& s) { return s.parameter == &parameter; });
        const bool set = setting != profile.settings.end();
        const protocol::ParameterValue* read = ValueOf(module, &parameter);
        // Without a model, the fields that are named are all that is known to be there.
        if (model == protocol::ModelNone ? !set && !read : !protocol::ModelHas(parameter, model))
            continue;
        Row& row = comparison.rows.emplace_back();
        row.parameter = &parameter;
        const protocol::ValueType type = protocol::TypeOf(
            parameter.field, model == protocol::ModelNone ? protocol::ModelN : model);
        if (type.kind == protocol::ValueType::Kind::Number)
            row.step = protocol::StepText(type);
        if (read && read->raw) {
            row.moduleText = read->text;
            row.moduleRaw = read->raw;
            row.moduleKnown = read->known;
        }
        if (!set)
            continue;
        row.profileText = setting->value.trimmed();
        row.profileRaw = ProfileRaw(parameter, row.profileText, model);
        if (!row.moduleRaw || !row.profileRaw)
            row.verdict = row.moduleRaw ? Row::Verdict::Differs : Row::Verdict::Unread;
        else
            row.verdict = SameValue(parameter, model, *row.profileRaw, *row.moduleRaw)
                              ? Row::Verdict::Same
                              : Row::Verdict::Differs;
    }
    return comparison;
}

protocol::profile::Profile FromModule(int model,
                                      const std::vector<protocol::ParameterValue>& module) {
    protocol::profile::Profile profile;
    profile.model = model;
    for (const protocol::Parameter& parameter : protocol::Parameters()) {
        const protocol::ParameterValue* read = ValueOf(module, &parameter);
        if (!read || !read->raw || !read->known || !protocol::WriteRow(parameter) ||
            (model != protocol::ModelNone && !protocol::ModelHas(parameter, model)))
            continue;
        // Only a value its write would send again as it was read: a speed
        // entry such as "不支持" names no setting.
        const std::optional<std::uint16_t> raw = ProfileRaw(parameter, read->text, model);
        if (raw && SameValue(parameter, model, *raw, *read->raw))
            profile.settings.push_back({&parameter, read->text, 0});
    }
    return profile;
}

const char* VerdictKeyword(Row::Verdict verdict) {
    switch (verdict) {
    case Row::Verdict::Same:
        return "same";
    case Row::Verdict::Differs:
        return "differs";
    case Row::Verdict::Unread:
        return "unread";
    case Row::Verdict::NotSet:
        return "not-set";
    }
    return "";
}

} // namespace compare
