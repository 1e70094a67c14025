// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/replycheck.h"

#include <QString>

#include <cstdint>

// What the technician reads about a reply: every text of the reply check in
// one place, short enough for a status line.
namespace protocol {

// The meaning of an exception code: 01 非法功能, 02 非法数据地址, 03 非法数据
// 值, 04 从站设备故障, and a gateway's 0A and 0B; empty for the codes without
// a name here.
QString ExceptionName(std::uint8_t code);

// "异常 02 非法数据地址", or "异常 07" for a code without a name.
QString ExceptionText(std::uint8_t code);

// A gateway's exception for the station behind it, in plain words: "网关: 站 5
// 无应答" (0B), "网关: 无通往站 5 的路径" (0A); empty for any other code.
QString GatewayText(std::uint8_t code, std::uint8_t station);

// One line about a verdict: "读取成功", "写入成功", "站地址不符: 应为 01, 收到 07",
// "异常 02 非法数据地址", "校验错误", "应答不完整: ...".
QString ReplyText(const ReplyCheck& check);

// Nothing arrived within the response timeout.
QString NoReplyText();

// Bytes as the monitor, -v and the logs show them: two upper-case hexadecimal
// digits each, a space between.
QString HexText(const ByteArray& bytes);
// A station or function code as two upper-case hexadecimal digits; a register
// address or value as four.
QString Hex2(std::uint32_t value);
QString Hex4(std::uint32_t value);

} // namespace protocol
