// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/address.h"

#include "net/tr.h"

#include <QHostAddress>

#include <algorithm>
#include <array>

namespace net {

namespace {

// Turns the text that names a network port into a kind, a host and a port number, and writes such
// an address out as text. ParseAddress works from left to right: it splits at the separator, looks
// the scheme up in kSchemes, parts host from port and checks both, and the first rule broken ends
// it through Refuse with a message for the user. SchemeOf reads the same table the other way for
// AddressName. Nothing here resolves a name or opens a connection.
constexpr auto kSeparator = QLatin1String("://");
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

struct Scheme {
    Kind kind;
    QLatin1String name;
};
// The names must be lower case, as ParseAddress lowers the scheme it was given before comparing.
constexpr std::array kSchemes = {
    Scheme{Kind::RtuOverTcp, QLatin1String("tcp")},
    Scheme{Kind::Rfc2217, QLatin1String("rfc2217")},
    Scheme{Kind::ModbusTcp, QLatin1String("modbus-tcp")},
};

QString Forms() {
    return Text::tr("tcp://主机:端口, rfc2217://主机:端口 或 modbus-tcp://主机:端口");
}

// Letters, digits, dots, hyphens and underscores: a host name or an IPv4 address.
bool IsHostName(const QString& host) {
    for (const QChar c : host) {
        // isLetterOrNumber also accepts letters beyond ASCII, such as Chinese ones, so the code
        // point is limited as well. An empty host passes; ParseAddress refuses it separately.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-' && c != u'_')
            return false;
    }
    return true;
}

// Returns nullopt so that a caller can set the message and leave in one statement.
std::optional<Address> Refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

QString SchemeOf(Kind kind) {
    for (const Scheme& s : kSchemes) {
        if (s.kind == kind)
            return s.name;
    }
    return {};
}

bool IsNetworkName(const QString& text) {
    const QString t = text.trimmed();
    const int at = t.indexOf(kSeparator);
    // Covers both a missing separator (-1) and an empty scheme (0).
    if (at <= 0)
        return false;
    for (const QChar c : t.left(at)) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'+' || c == u'.'))
            return false;
    }
    return true;
}

std::optional<Address> ParseAddress(const QString& text, QString* error) {
    const QString t = text.trimmed();
    const int at = t.indexOf(kSeparator);
    if (at < 0 || !IsNetworkName(t)) {
        return Refuse(error, Text::tr("\"%1\" 不是网络端口, 应为 %2").arg(t, Forms()));
    }
    Address address;
    const QString scheme = t.left(at).toLower();
    const Scheme* found = nullptr;
    for (const Scheme& s : kSchemes) {
        if (scheme == s.name)
            found = &s;
    }
    if (!found) {
        return Refuse(error, Text::tr("未知的网络端口类型 \"%1\", 应为 %2").arg(scheme, Forms()));
    }
    address.kind = found->kind;

    const QString rest = t.mid(at + kSeparator.size());
    QString host;
    QString port;
    bool hasPort = false;
    if (rest.startsWith(u'[')) {
        const int close = rest.indexOf(u']');
        if (close < 0) {
            return Refuse(error, Text::tr("\"%1\" 中的 IPv6 地址缺少 \"]\"").arg(t));
        }
        // For "[::1]:502" close is 4, so host is "::1", after is ":502" and port becomes "502".
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        hasPort = after.startsWith(u':');
        if (!after.isEmpty() && !hasPort) {
            return Refuse(error, Text::tr("\"%1\" 中 \"]\" 之后应为 \":端口\"").arg(t));
        }
        port = after.mid(1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) {
            return Refuse(error, Text::tr("\"%1\" 不是 IPv6 地址").arg(host));
        }
    } else {
        // Split at the last colon, so that an IPv6 address without brackets leaves colons in host:
        // "::1:502" gives host "::1", which is refused below with a hint about the brackets.
        const int colon = rest.lastIndexOf(u':');
        hasPort = colon >= 0;
        host = hasPort ? rest.left(colon) : rest;
        port = hasPort ? rest.mid(colon + 1) : QString();
        if (host.contains(u':')) {
            return Refuse(error,
                          Text::tr("IPv6 地址须写在方括号中, 如 %1://[::1]:502").arg(scheme));
        }
        // An empty host is let through to the check below, whose message says that the host is
        // missing.
        if (!host.isEmpty() && !IsHostName(host)) {
            return Refuse(error, Text::tr("主机名 \"%1\" 含有无效字符").arg(host));
        }
    }
    if (host.isEmpty()) {
        return Refuse(error, Text::tr("\"%1\" 缺少主机名, 应为 %2://主机:端口").arg(t, scheme));
    }
    if (!hasPort) {
        return Refuse(error, Text::tr("\"%1\" 缺少端口号, 应为 %2://主机:端口").arg(t, scheme));
    }
    bool ok = false;
    const int number = port.toInt(&ok, 10);
    // toInt takes a sign and surrounding spaces; a port is digits only.
    const bool digitsOnly = !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    // "70000" converts but is out of range, "99999999999" overflows and clears ok, and "+502"
    // fails on its sign. "plc:" also ends here, because its colon set hasPort.
    if (!ok || !digitsOnly || number < kMinPort || number > kMaxPort) {
        return Refuse(error, Text::tr("端口号应为 %1 到 %2, 不是 \"%3\"")
                                 .arg(QString::number(kMinPort), QString::number(kMaxPort), port));
    }
    // Lowered so that "PLC" and "plc" give addresses that compare equal.
    address.host = host.toLower();
    address.port = static_cast<std::uint16_t>(number);
    return address;
}

QString AddressName(const Address& address) {
    // ParseAddress lets a colon into a host only for IPv6, so a colon is enough to call for
    // brackets.
    const QString host =
        address.host.contains(u':') ? QStringLiteral("[%1]").arg(address.host) : address.host;
    return QStringLiteral("%1://%2:%3").arg(SchemeOf(address.kind), host).arg(address.port);
}

} // namespace net
