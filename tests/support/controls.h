// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kinds of control the forms use, so that a test can name any of them.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTableWidget>

#include <memory>

// A window's control by the objectName its form gives it: the way tests reach
// the fields and buttons of a window from outside. A missing control is a
// failed test, not a null pointer to dereference.
template <class T> T* Control(const QObject* window, const char* name) {
    T* control = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!control)
        qFatal("no control %s of the expected kind", name);
    return control;
}

template <class T> T* Control(const QObject& window, const char* name) {
    return Control<T>(&window, name);
}

template <class T, class W> T* Control(const std::unique_ptr<W>& window, const char* name) {
    return Control<T>(window.get(), name);
}

// Every text a window shows or offers: its title, and its controls' captions,
// list entries, column headings, tooltips and actions.
inline QStringList ShownTexts(const QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (const QWidget* c : window->findChildren<QWidget*>()) {
        texts << c->toolTip();
        if (const auto* b = qobject_cast<const QAbstractButton*>(c))
            texts << b->text();
        else if (const auto* l = qobject_cast<const QLabel*>(c))
            texts << l->text();
        else if (const auto* frame = qobject_cast<const QGroupBox*>(c))
            texts << frame->title();
        else if (const auto* combo = qobject_cast<const QComboBox*>(c))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (const auto* table = qobject_cast<const QTableWidget*>(c))
            for (int i = 0; i < table->columnCount(); ++i)
                if (const QTableWidgetItem* heading = table->horizontalHeaderItem(i))
                    texts << heading->text() << heading->toolTip();
    }
    for (const QAction* action : window->findChildren<QAction*>())
        texts << action->text() << action->toolTip();
    return texts;
}

// Whether a text holds a Chinese character: what an English window never shows.
inline bool HasChinese(const QString& text) {
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return text.contains(chinese);
}
