#pragma once

// The kinds of control the forms use, so that a test can name any of them.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>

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
