// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/commands.h"
#include "protocol/parameters.h"
#include "protocol/replies.h"

#include <QString>

#include <vector>

// A profile: the settings of one module as a text file, written by the window
// from its fields and applied by the command-line program to many modules.
//
//     # comments start with # or ; and run to the end of the line
//     [module]
//     model = QTM830N
//     station = 5
//     speed = 19200
//     offset1 = 0.25
//
// One section, [module]; one NAME = VALUE per line, names as in Parameters()
// (any case), values as the window's fields hold them: numbers as typed into
// the window, list entries by their text (speed 9600, stop 1.0, parity NONE,
// sensor PT100). The model line is optional when the model is known otherwise.
// Only parameters that are written may appear; each at most once.
namespace protocol::profile {

struct Setting {
    const Parameter* parameter = nullptr;
    QString value; // as written, without surrounding blanks
    int line = 0;  // from 1; 0 for a setting made in code
};

struct Profile {
    int model = ModelNone;
    int modelLine = 0;             // the model line, 0 when there is none
    std::vector<Setting> settings; // in the order of the text
};

struct Problem {
    int line = 0; // from 1; 0 when the problem has no line of its own
    QString message;
};

struct Parsed {
    Profile profile;
    // Empty when every setting can be sent as it is.
    std::vector<Problem> problems;
    bool Ok() const { return problems.empty(); }
};

// Reads a profile's text. model: the model the profile is meant for, or
// ModelNone to take the profile's own model line. Every value is composed as
// its write would be (at station 1) and refused as the window refuses it, so a
// profile without problems can be sent as it is. The profile's model is the
// one used.
Parsed Parse(const QString& text, int model = ModelNone);

// The profile as text: a comment, the section, the model and the settings in
// the order of Parameters().
QString Serialise(const Profile& profile);

// Far more than every parameter with a comment each.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// A profile file, UTF-8 with or without a byte order mark. A file that cannot
// be read, is not a regular file or holds more than kMaxFileBytes is a problem
// without a line, found before anything is read into memory.
Parsed ReadFile(const QString& path, int model = ModelNone);
bool WriteFile(const QString& path, const Profile& profile, QString& error);

// The window's fields as a profile: the written parameters the model has whose
// field holds a value (a typed text that is not blank, a selected list entry
// that names a value).
Profile FromFields(int model, const Inputs& inputs);

// A profile's settings as the window's fields show them: the text of each
// typed field and the entry of each list, to fill in without sending anything.
ReplyEffects ToFields(const Profile& profile);

} // namespace protocol::profile
