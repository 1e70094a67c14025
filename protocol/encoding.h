// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How the values a technician types are read, and how register values become
// the texts shown in the window.
namespace protocol {

// A number as typed into a field: optional sign, digits, optional fraction,
// surrounded by optional blanks. Exponents, hexadecimal, thousands separators,
// "NaN" and "inf" are not numbers here; nullopt says the text is not a number.
std::optional<double> ParseNumber(const QString& text);

// Whether a number typed as ParseNumber takes it is a whole multiple of
// 1 / scale (scale a power of ten): judged on its digits, never on a binary
// fraction, so 0.29 is a multiple of 0.01 and 0.251 is not.
bool IsWholeMultiple(const QString& typed, int scale);

// Rounds to the nearest whole number, ties to even (2.5 -> 2, 3.5 -> 4), as the
// module's firmware tools always have. Values far outside 64 bits saturate.
std::int64_t RoundHalfEven(double x);

// The single-precision value written with at most 7 significant digits, no
// exponent, no trailing zeros or point: 25.3, -0.5, 25.
QString NumberText(float value);

} // namespace protocol
