// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/verbose.h"

#include "protocol/replytext.h"

namespace ctl {

// Turns one entry of a link's traffic into a line: a mark for its direction, the bytes or the
// missing reply's words, then the time or the fault in brackets, all behind the link's name and
// line settings.
QString VerboseLine(const links::Link& link, const links::Traffic& entry) {
    QString text;
    switch (entry.kind) {
    case links::Traffic::Kind::Sent:
        text = QStringLiteral("> ") + protocol::HexText(entry.bytes);
        break;
    case links::Traffic::Kind::Received:
        text = QStringLiteral("< ") + protocol::HexText(entry.bytes) +
               QStringLiteral("  (%1 ms)").arg(entry.ms, 0, 'f', 1);
        break;
    case links::Traffic::Kind::Invalid:
        text = QStringLiteral("< ! ") + protocol::HexText(entry.bytes) +
               QStringLiteral("  (%1)").arg(requests::InvalidText(entry.why));
        break;
    case links::Traffic::Kind::NoReply:
        text = QStringLiteral("< ") + protocol::NoReplyText() +
               QStringLiteral("  (%1 ms)").arg(entry.ms, 0, 'f', 1);
        break;
    // Returns at once, since a break would add the prefix below and defeat the callers' test for
    // an empty line.
    case links::Traffic::Kind::Frame:
    case links::Traffic::Kind::Discarded:
        return {};
    }
    return QStringLiteral("%1 %2 ").arg(link.Name(), master::SettingText(link.Line())) + text;
}

} // namespace ctl
