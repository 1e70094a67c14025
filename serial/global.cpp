// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/global.h"

#include <algorithm>

namespace Global {

namespace {

// Lookups by rate search Sio::kSpeeds directly and need no setup; the text and index arrays,
// derived from it in the same order, are what the ready flag covers.
bool tablesReady = false;
std::array<std::string, kBaudCount> baudTable;
std::array<std::int16_t, kBaudCount> baudIndexTable;

} // namespace

void InitTables() {
    if (tablesReady) {
        return;
    }
    for (std::size_t i = 0; i < kBaudCount; ++i) {
        baudTable[i] = std::to_string(Sio::kSpeeds[i]);
        baudIndexTable[i] = static_cast<std::int16_t>(i);
    }
    tablesReady = true;
}

std::int16_t GetBaudIndex(std::int32_t rate) {
    // Matches exactly, so a rate between two entries gives -1, not the nearest speed; the table
    // need not be sorted.
    const auto at = std::find(Sio::kSpeeds.begin(), Sio::kSpeeds.end(), rate);
    return at == Sio::kSpeeds.end() ? -1 : static_cast<std::int16_t>(at - Sio::kSpeeds.begin());
}

bool CanSetSpeed(std::int32_t rate) {
    // Index 0 is a valid speed, hence >= rather than >.
    return GetBaudIndex(rate) >= 0;
}

const std::array<std::string, kBaudCount>& BaudTable() {
    InitTables();
    return baudTable;
}

const std::array<std::int16_t, kBaudCount>& BaudIndexTable() {
    InitTables();
    return baudIndexTable;
}

} // namespace Global
