// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "ctl/module.h"
#include "ctl/options.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

// Raw register access, for what the named parameters do not cover: a read of
// any holding registers (function 03), a write of one (06) or of several (10).
namespace ctl {

struct RawCommand {
    bool write = false;
    std::uint16_t address = 0;
    std::uint16_t count = 1;           // registers read, or written
    std::vector<std::uint16_t> values; // written
};

struct ParsedRaw {
    RawCommand command;
    QString error; // a usage error; empty when the arguments are good
    bool Ok() const { return error.isEmpty(); }
};

// "read ADDRESS [COUNT]" or "write ADDRESS VALUE...": addresses and counts in
// decimal or 0x hexadecimal, values also negative (two's complement).
ParsedRaw ParseRaw(const QStringList& arguments);

// The request that carries the command to station, CRC included.
ByteArray RawRequest(const RawCommand& command, std::uint8_t station);

// One register as printed: its address in hexadecimal and decimal, its value
// unsigned, in hexadecimal and signed.
QString RegisterLine(std::uint16_t address, std::uint16_t value);

// Runs `raw` on every target, one after the other; results on out, the
// summary on err; the exit status.
int RunRaw(const Options& options, const std::vector<Target>& targets, std::FILE* out,
           std::FILE* err);

} // namespace ctl
