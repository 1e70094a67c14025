// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "protocol/commands.h"
#include "protocol/dataunit.h"
#include "protocol/frame.h"

#include <QString>

#include <vector>

// Decoding of a module's reply into the texts and selections of the window's
// fields, according to the request whose reply was awaited.
namespace protocol {

// A banded temperature at 0.01 °C resolution is marked outside 24.95 to
// 25.05 °C, the calibration bath's band.
constexpr int kBandLow = 2495;
constexpr int kBandHigh = 2505;

enum class Colour { Keep, Alarm, Normal };

struct TextUpdate {
    Field field;
    QString text;
    Colour colour = Colour::Keep;
};

struct SelectionUpdate {
    Field list;
    int entry;
};

struct ReplyEffects {
    std::vector<TextUpdate> texts;
    std::vector<SelectionUpdate> selections;
    bool resetDone = false; // the module confirmed the communication reset
};

// Fills the fields of command's row from the registers of its accepted reply
// (ReplyCheck::registers), by the row's decoding: register i fills field i; a
// field the reply holds no register for is left out.
ReplyEffects DecodeReply(const Command& command, const DataUnit& registers, int model,
                         bool tempHigh);

// The entry a list shows after being asked to select entry n: n when the list
// has it, none for -1, otherwise the current selection stays.
int SelectionAfter(int current, int n, int count);

} // namespace protocol
