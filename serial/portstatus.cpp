// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/portstatus.h"

#include "serial/pcomm/pcomm.h"

#include <QCoreApplication>

namespace serial {

namespace {

// The texts are the window's, Chinese in the source, translated in the context "serial".
class Text {
    // Gives Text a static tr(), so the free functions below can translate without a QObject.
    Q_DECLARE_TR_FUNCTIONS(serial)
};

} // namespace

// Takes result codes only: a positive byte count from sio_read or sio_write would match no case
// and come out as OpenFailed.
PortStatus StatusOfSio(int result) {
    switch (result) {
    case Sio::Ok:
        return PortStatus::Ok;
    case Sio::NoDevice:
        return PortStatus::NoDevice;
    // Both holders give Busy, so PortStatus::AlreadyOpen never comes from here.
    case Sio::Busy:
    case Sio::AlreadyOpen:
        return PortStatus::Busy;
    case Sio::AccessDenied:
        return PortStatus::AccessDenied;
    // A speed index the library does not take arrives as BadParameter, hence as SettingRefused and
    // not as SpeedNotInTable.
    case Sio::SettingRefused:
    case Sio::BadParameter:
        return PortStatus::SettingRefused;
    // After DeviceLost the port number still has to be closed before it can be opened again,
    // although the status reads NotOpen.
    case Sio::NotOpen:
    case Sio::DeviceLost:
        return PortStatus::NotOpen;
    // Takes OpenFailed and WriteRefused as well as any code not listed above.
    default:
        return PortStatus::OpenFailed;
    }
}

// Returns string literals, which the caller must not free. With no default in the switch, a
// compiler can warn when a new status lacks a text.
const char* PortStatusLogText(PortStatus status) {
    switch (status) {
    case PortStatus::Ok:
        return "opened";
    case PortStatus::NoDevice:
        return "no such device";
    case PortStatus::Busy:
        return "busy, another program or port holds it";
    case PortStatus::AccessDenied:
        return "no permission to open it";
    case PortStatus::OpenFailed:
        return "the device cannot be opened";
    case PortStatus::AlreadyOpen:
        return "already open";
    case PortStatus::SpeedNotInTable:
        return "no such speed in the speed table";
    case PortStatus::SettingRefused:
        return "it refused these settings";
    case PortStatus::ParityNotHeld:
        return "it cannot carry a parity bit";
    case PortStatus::NotOpen:
        return "not open";
    case PortStatus::HostNotFound:
        return "the host's name does not resolve";
    case PortStatus::ConnectionRefused:
        return "the host refused the connection";
    case PortStatus::HostNoAnswer:
        return "the host did not answer within the connect timeout";
    case PortStatus::ConnectionLost:
        return "the connection was dropped";
    case PortStatus::NetworkFailed:
        return "the network failed";
    }
    // Reached only by a value outside the enumerators; the result is then empty rather than null.
    return "";
}

// Only SpeedNotInTable uses speed. A new status needs a case here and in PortStatusLogText, or its
// text stays empty.
QString PortStatusText(PortStatus status, const QString& speed) {
    switch (status) {
    case PortStatus::Ok:
        return Text::tr("已打开");
    case PortStatus::NoDevice:
        return Text::tr("串口不存在");
    case PortStatus::Busy:
        return Text::tr("串口被其他程序占用");
    case PortStatus::AccessDenied:
        return Text::tr("没有权限 (Linux: 请将用户加入 dialout 组后重新登录)");
    case PortStatus::OpenFailed:
        return Text::tr("无法打开串口");
    case PortStatus::AlreadyOpen:
        return Text::tr("串口已打开");
    case PortStatus::SpeedNotInTable:
        // "43000" lands after the space before %1; with the default empty speed that space would
        // be left at the end, so trimmed() removes it.
        return Text::tr("串口不支持波特率 %1").arg(speed).trimmed();
    case PortStatus::SettingRefused:
        return Text::tr("串口不接受该设置");
    case PortStatus::ParityNotHeld:
        return Text::tr("串口不能带校验位");
    case PortStatus::NotOpen:
        return Text::tr("串口未打开");
    case PortStatus::HostNotFound:
        return Text::tr("找不到主机");
    case PortStatus::ConnectionRefused:
        return Text::tr("主机拒绝连接");
    case PortStatus::HostNoAnswer:
        return Text::tr("主机在连接超时内无应答");
    case PortStatus::ConnectionLost:
        return Text::tr("网络连接已断开");
    case PortStatus::NetworkFailed:
        return Text::tr("网络故障");
    }
    return {};
}

} // namespace serial
