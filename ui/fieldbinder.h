// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/commands.h"
#include "protocol/replies.h"

class QWidget;

// The window's fields as the protocol reads and fills them, through the
// bindings of its widgets to the register table's rows: a reply's effects
// fill them, a request's inputs are read from them, a read blanks its own.
class FieldBinder {
public:
    // The form holding the bound widgets, which outlives the binder.
    explicit FieldBinder(QWidget& form) : form_(form) {}

    void Apply(const protocol::ReplyEffects& effects) const;
    // What a request of model composes from, at the resolution ticked.
    protocol::Inputs Inputs(int model) const;
    // Whether the fine resolution is ticked.
    bool Fine() const;
    // A read going out blanks the fields its reply fills.
    void Blank(const protocol::Command& command) const;

private:
    QWidget& form_;
};
