// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/encoding.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace protocol {

std::optional<double> ParseNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+(\.\d*)?|\.\d+)\s*$)"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool IsWholeMultiple(const QString& typed, int scale) {
    const QString text = typed.trimmed();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return true;
    int decimals = 0;
    for (int s = scale; s >= 10; s /= 10)
        ++decimals;
    for (qsizetype i = point + 1 + decimals; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('0'))
            return false;
    }
    return true;
}

std::int64_t RoundHalfEven(double x) {
    constexpr double limit = 9.0e18; // well inside int64, far outside any register
    if (std::isnan(x))
        return 0;
    if (x >= limit)
        return static_cast<std::int64_t>(limit);
    if (x <= -limit)
        return static_cast<std::int64_t>(-limit);
    // nearbyint follows the current rounding mode, which is round-to-nearest-even.
    return static_cast<std::int64_t>(std::nearbyint(x));
}

QString NumberText(float value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // 'g' with 7 digits rounds to 7 significant digits; it only switches to an
    // exponent for very large or very small values, which are redone in fixed form.
    QString text = QString::number(static_cast<double>(value), 'g', 7);
    if (text.contains(QLatin1Char('e'))) {
        const double rounded = text.toDouble();
        const int magnitude =
            rounded == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
        const int decimals = std::max(0, 6 - magnitude);
        text = QString::number(rounded, 'f', decimals);
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

} // namespace protocol
