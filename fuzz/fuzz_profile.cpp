// SPDX-License-Identifier: GPL-3.0-or-later
// Profile parser. Input: the model given besides the text (byte % 6: N, D, H,
// P, K, none), then the profile's text as UTF-8.
//
// Checks that any text gives problems in line order on lines the text has,
// settings of written parameters each at most once, and that a profile without
// problems can be sent as it is and reads back the same once saved.

#include "codec/codec.h"
#include "fuzz/check.h"
#include "protocol/parameters.h"
#include "protocol/profile.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace protocol;

namespace {

bool SameSettings(const profile::Profile& a, const profile::Profile& b) {
    if (a.settings.size() != b.settings.size())
        return false;
    for (const profile::Setting& setting : a.settings) {
        const auto other = std::find_if(
            b.settings.begin(), b.settings.end(),
            [&setting](const profile::Setting& s) { return s.parameter == setting.parameter; });
        if (other == b.settings.end() || other->value != setting.value)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > std::size_t(profile::kMaxFileBytes))
        return 0;
    const int choice = data[0] % (kModelCount + 1);
    const int model = choice < kModelCount ? choice : ModelNone;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const profile::Parsed parsed = profile::Parse(text, model);
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    FUZZ_CHECK(std::is_sorted(
        parsed.problems.begin(), parsed.problems.end(),
        [](const profile::Problem& a, const profile::Problem& b) { return a.line < b.line; }));
    for (const profile::Problem& problem : parsed.problems) {
        FUZZ_CHECK(problem.line >= 0 && problem.line <= lines);
        FUZZ_CHECK(!problem.message.isEmpty());
    }
    const profile::Profile& got = parsed.profile;
    FUZZ_CHECK(model == ModelNone || got.model == model);
    for (std::size_t i = 0; i < got.settings.size(); ++i) {
        const profile::Setting& setting = got.settings[i];
        FUZZ_CHECK(setting.parameter && WriteRow(*setting.parameter));
        FUZZ_CHECK(setting.line >= 1 && setting.line <= lines);
        FUZZ_CHECK(setting.value == setting.value.trimmed());
        for (std::size_t j = 0; j < i; ++j)
            FUZZ_CHECK(got.settings[j].parameter != setting.parameter);
    }
    profile::ToFields(got);
    if (!parsed.Ok())
        return 0;

    for (const profile::Setting& setting : got.settings) {
        const Request request = ComposeWrite(*setting.parameter, setting.value, got.model, 1);
        FUZZ_CHECK(request.outcome == Request::Send);
        FUZZ_CHECK(CheckCRC(request.frame, request.frame.size()));
    }
    const profile::Parsed again = profile::Parse(profile::Serialise(got), model);
    FUZZ_CHECK(again.Ok());
    FUZZ_CHECK(again.profile.model == got.model);
    FUZZ_CHECK(SameSettings(again.profile, got));
    return 0;
}
