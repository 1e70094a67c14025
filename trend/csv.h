// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace trend {

// One CSV row ending in a line feed: fields quoted where they hold a comma, a
// quote or a line break, so any text reads back as it was.
QString CsvRow(const QStringList& fields);

} // namespace trend
