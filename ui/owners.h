// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who asked a request on the window's link. The window's own buttons fill its
// fields and its status line; the others share the line, and what comes of
// their requests is theirs alone. One list, so that no two share a mark.
namespace owners {

enum : int {
    Window = 0,
    Trend = 1,
    StationProbe = 2, // does a module already answer at the station about to be written
    ModelRead = 3,    // which model does the module answer like
    Trim = 4,         // the offset trim's readings, writes and read backs
    Compare = 5,      // the comparison's reads, and the writes of the rows ticked
    Audit = 6,        // a field's value read before 设置 writes it, for the audit log
};

} // namespace owners
