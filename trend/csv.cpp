// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/csv.h"

namespace trend {

// Copies plain fields as they are and wraps the others in quotes, doubling the quotes inside: the
// fields 5 and a"b give 5,"a""b". An empty list gives a bare line feed.
QString CsvRow(const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields) {
        if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
            !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r'))) {
            quoted << field;
            continue;
        }
        quoted << QLatin1Char('"') +
                      QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                      QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

} // namespace trend
