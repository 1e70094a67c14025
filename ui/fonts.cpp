// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>

// Picks the tool's font family and applies it, or a point size, to widgets. The installed families
// are searched once, in order of preference and ignoring case; the static keeps the result, even
// an empty one, until the program ends.
QString UiFontFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString& name :
             {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Microsoft YaHei"),
              QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
              QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")}) {
            if (installed.contains(name, Qt::CaseInsensitive))
                return name;
        }
        return QString();
    }();
    return family;
}

void ApplyUiFontFamily(QWidget* window) {
    const QString family = UiFontFamily();
    if (family.isEmpty())
        return;
    QFont font = window->font();
    font.setFamily(family);
    window->setFont(font);
}

void SetPointSize(QWidget* widget, qreal pointSize) {
    // Changes a copy of the current font, so family and weight survive.
    QFont font = widget->font();
    font.setPointSizeF(pointSize);
    widget->setFont(font);
}
