// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The maker of the QTM830 modules and of this tool. The splash window shows
// these, and the main window's caption carries the web address.
namespace maker {

// Translated in context "maker"; QT_TRANSLATE_NOOP marks it for lupdate.
inline constexpr const char* CompanyName = QT_TRANSLATE_NOOP("maker", "示例仪表有限公司");
inline constexpr const char* WebAddress = "http://www.example.com";
inline constexpr const char* VersionText = "V1.0";

} // namespace maker
