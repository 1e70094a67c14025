// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "protocol/commands.h"
#include "protocol/replies.h"

#include <QStringList>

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
    // After a write of frame, a typed number the window rounded to send it
    // shows what was written, so that the field never claims a value the
    // module does not hold. Returns each one as "偏移值 CH1 0.257 → 0.26";
    // a field typed anew since the frame was composed is left alone.
    QStringList ShowWritten(const protocol::Command& command, const ByteArray& frame, int model,
                            bool fine) const;

private:
    QWidget& form_;
};
