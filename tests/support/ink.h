// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a control's caption puts its ink, and whether any of it falls outside
// what the control shows: a width check alone misses a descender ("g", "p", "y")
// cut off at the bottom of a control that is too low for its font.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTextDocumentFragment>
#include <QWidget>

#include "ui/portcombobox.h"

// The outline of the glyphs of one line of text that a painter draws into area
// with flags: the line box as the painter lays it out, the glyphs on its baseline.
inline QRect InkRect(const QFontMetrics& fm, const QRect& area, int flags, const QString& text) {
    const QRect box = fm.boundingRect(area, flags, text);
    return fm.tightBoundingRect(text).translated(box.left(), box.top() + fm.ascent());
}

// Every caption of the window's labels, buttons, check boxes, frames and lists
// whose ink is not wholly inside its control, or lies under a control of the
// frame it titles: "Label5: "QTM830 Config" ink QRect(...) outside QRect(...)".
inline QStringList CutTexts(const QWidget* window) {
    QStringList cut;
    const auto check = [&cut](const QWidget* c, const QString& text, const QRect& area, int flags,
                              const QRect& visible) {
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            return;
        const QRect ink = InkRect(c->fontMetrics(), area, flags, text);
        QDebug(&cut.emplace_back())
            << c->objectName() << text << "ink" << ink << "outside" << visible;
        // A glyph may reach a pixel beyond its advance at either side ("A" at the
        // very left of a frame title): antialiasing, no part of the letter.
        if (visible.adjusted(-1, 0, 1, 0).contains(ink))
            cut.removeLast();
    };
    for (const QWidget* c : window->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(window))
            continue;
        QStyle* style = c->style();
        if (const auto* l = qobject_cast<const QLabel*>(c)) {
            const QString text = l->textFormat() == Qt::PlainText
                                     ? l->text()
                                     : QTextDocumentFragment::fromHtml(l->text()).toPlainText();
            check(c, text, l->contentsRect(), int(l->alignment()), c->rect());
        } else if (const auto* b = qobject_cast<const QPushButton*>(c)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect area = style->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            check(c, b->text(), area, Qt::AlignCenter, c->rect());
        } else if (qobject_cast<const QCheckBox*>(c) || qobject_cast<const QRadioButton*>(c)) {
            const auto* b = static_cast<const QAbstractButton*>(c);
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect area = style->subElementRect(qobject_cast<const QCheckBox*>(c)
                                                         ? QStyle::SE_CheckBoxContents
                                                         : QStyle::SE_RadioButtonContents,
                                                     &opt, b);
            check(c, b->text(), area, Qt::AlignLeft | Qt::AlignVCenter, c->rect());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(c)) {
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            const QRect field = style->subControlRect(QStyle::CC_ComboBox, &opt,
                                                      QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i) {
                // A network port's entry is whole in the drop-down, elided in the field.
                if (!combo->itemData(i, PortComboBox::kNetworkRole).isValid())
                    check(c, combo->itemText(i), field, Qt::AlignLeft | Qt::AlignVCenter,
                          c->rect());
            }
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(c)) {
            QStyleOptionGroupBox opt;
            opt.initFrom(frame);
            opt.text = frame->title();
            opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title =
                style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, frame);
            const int flags = int(frame->alignment()) | Qt::AlignTop;
            check(c, frame->title(), title, flags, c->rect());
            // A control of the frame is painted over its title.
            const QRect ink = InkRect(c->fontMetrics(), title, flags, frame->title());
            for (const QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisibleTo(window) && child->geometry().intersects(ink))
                    cut << frame->objectName() + QStringLiteral(": under ") + child->objectName();
            }
        }
    }
    return cut;
}
