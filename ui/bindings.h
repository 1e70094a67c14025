// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/commands.h"
#include "protocol/fields.h"

#include <QString>

#include <span>

// The main window's controls bound to the protocol's fields and request rows:
// the one place that knows the form's widget names. The protocol speaks of
// fields and ops only; the window finds its line edits, lists and buttons here.
namespace bindings {

struct FieldBinding {
    protocol::Field field;
    const char* widget; // a QLineEdit, or a QComboBox for a list
};

struct ButtonBinding {
    protocol::Op op;
    const char* button; // the QPushButton that sends the row
};

// Every field the window shows, and every button that talks to the module.
std::span<const FieldBinding> Fields();
std::span<const ButtonBinding> Buttons();

// The control that shows a field ("Slaveaddr", "just1"); "" for none.
const char* FieldWidget(protocol::Field field);
// The field a control shows; Field::None for any other name.
protocol::Field FieldOfWidget(const QString& widget);

// The button of a row ("Command8"); "" for a row no button sends.
const char* ButtonOf(protocol::Op op);
inline const char* ButtonOf(const protocol::Command& row) {
    return ButtonOf(row.op);
}
// The row a button sends; nullptr for a button that sends nothing.
const protocol::Command* RowOfButton(const QString& button);

} // namespace bindings
