#include "serial/global.h"

#include <charconv>

namespace Global {

namespace {

bool tablesReady = false;
std::array<std::string, kBaudCount> baudTable;
std::array<std::int16_t, kBaudCount> baudIndexTable;

} // namespace

void InitTables() {
    if (tablesReady) {
        return;
    }
    static constexpr const char* kRates[kBaudCount] = {
        "50",   "75",   "110",  "134",   "150",   "300",   "600",    "1200",   "1800",   "2400",
        "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    for (std::size_t i = 0; i < kBaudCount; ++i) {
        baudTable[i] = kRates[i];
        baudIndexTable[i] = static_cast<std::int16_t>(i);
    }
    tablesReady = true;
}

std::int16_t GetBaudIndex(std::int32_t rate) {
    InitTables();
    for (std::size_t i = 0; i < kBaudCount; ++i) {
        const std::string& text = baudTable[i];
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size() && value == rate) {
            return baudIndexTable[i];
        }
    }
    return -1;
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
