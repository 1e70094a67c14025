// SPDX-License-Identifier: GPL-3.0-or-later
// Micro-benchmarks of the frame codec: CRC-16/MODBUS by table against the bit
// by bit definition, the monitor's hex dump, command text parsing and reply
// decoding. Prints Google Benchmark's own report, then one result row per
// figure (see benchutil.h).
#include "bench/benchutil.h"
#include "codec/codec.h"
#include "protocol/replies.h"
#include "tests/support/codec.h"
#include "tests/support/decode.h"

#include <benchmark/benchmark.h>

#include <map>
#include <numeric>
#include <string>

namespace {

// The longest frame a reply can be: station, function, byte count, 125
// registers and the CRC are 255 bytes; 256 is a round frame of that size.
constexpr std::size_t kLongFrame = 256;
constexpr int kRepetitions = 9;
// Table-driven CRC must be at least this many times faster than the definition.
constexpr double kCrcSpeedupTarget = 4.0;

ByteArray Frame(std::size_t size) {
    ByteArray frame(size);
    std::iota(frame.begin(), frame.end(), std::uint8_t{0x5A});
    return frame;
}

void BM_CrcTable(benchmark::State& state) {
    const ByteArray frame = Frame(kLongFrame);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetCRC(frame, frame.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void BM_CrcBitwise(benchmark::State& state) {
    const ByteArray frame = Frame(kLongFrame);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetCRCBitwise(frame, frame.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void BM_HexDump(benchmark::State& state) {
    const ByteArray frame = Frame(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetHEXString(frame));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void BM_ParseCommandText(benchmark::State& state) {
    // A long write's command text: what a button hands to SendCommand, at most.
    const std::string text = GetHEXString(Frame(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetByteArrForHexString(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeReply(benchmark::State& state) {
    // "读取所有" temperatures: 01 03 04, CH1 = 25.3, CH2 = 24.9, CRC.
    ByteArray reply{0x01, 0x03, 0x04, 0x00, 0xFD, 0x00, 0xF9};
    const CrcBytes crc = GetCRC(reply, reply.size());
    reply.push_back(crc.crcL);
    reply.push_back(crc.crcH);
    for (auto _ : state) {
        const bool ok = CheckCRC(reply, reply.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(protocol::DecodeReply(6, reply, 0, false));
    }
}

BENCHMARK(BM_CrcTable)->Repetitions(kRepetitions);
BENCHMARK(BM_CrcBitwise)->Repetitions(kRepetitions);
BENCHMARK(BM_HexDump)->Arg(9)->Arg(kLongFrame)->Repetitions(kRepetitions);
BENCHMARK(BM_ParseCommandText)->Arg(8)->Arg(kLongFrame)->Repetitions(kRepetitions);
BENCHMARK(BM_DecodeReply)->Repetitions(kRepetitions);

struct Median {
    double ns = 0;          // CPU time per iteration
    double bytesPerSec = 0; // 0 when the benchmark counts no bytes
};

// Prints as the console reporter does and keeps the median of every benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Plain text, so that the result rows start their lines.
    MedianReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            Median m;
            // CPU time: on a shared machine wall time also counts the others' turns.
            m.ns = run.GetAdjustedCPUTime() * (run.time_unit == benchmark::kNanosecond    ? 1.0
                                               : run.time_unit == benchmark::kMicrosecond ? 1e3
                                               : run.time_unit == benchmark::kMillisecond ? 1e6
                                                                                          : 1e9);
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end())
                m.bytesPerSec = bytes->second.value;
            const std::string& args = run.run_name.args;
            medians[run.run_name.function_name + (args.empty() ? "" : "/" + args)] = m;
        }
    }
    std::map<std::string, Median> medians;
};

QString Rate(double bytesPerSec) {
    if (bytesPerSec >= 1e9)
        return QStringLiteral("%1 GB/s").arg(bytesPerSec / 1e9, 0, 'f', 2);
    return QStringLiteral("%1 MB/s").arg(bytesPerSec / 1e6, 0, 'f', 0);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& m = reporter.medians;
    const auto get = [&m](const std::string& name) {
        const auto it = m.find(name);
        return it == m.end() ? Median{} : it->second;
    };
    const Median table = get("BM_CrcTable");
    const Median bitwise = get("BM_CrcBitwise");
    if (table.ns > 0 && bitwise.ns > 0) {
        const double speedup = bitwise.ns / table.ns;
        bench::Row(QStringLiteral("CRC over 256-byte frames, table against bitwise"),
                   QStringLiteral("%1x faster: table %2, bitwise %3 (%4 / %5 ns a frame)")
                       .arg(speedup, 0, 'f', 1)
                       .arg(Rate(table.bytesPerSec), Rate(bitwise.bytesPerSec))
                       .arg(table.ns, 0, 'f', 0)
                       .arg(bitwise.ns, 0, 'f', 0),
                   QStringLiteral(">= %1x faster").arg(kCrcSpeedupTarget, 0, 'f', 0),
                   speedup >= kCrcSpeedupTarget);
    }
    const Median dump = get("BM_HexDump/256");
    const Median parse = get("BM_ParseCommandText/256");
    const Median decode = get("BM_DecodeReply");
    if (dump.ns > 0 && parse.ns > 0 && decode.ns > 0) {
        bench::Info(QStringLiteral("Hex dump, command text parse, reply check + decode"),
                    QStringLiteral("dump %1 ns (256 bytes, %2); parse %3 ns (256 tokens); "
                                   "check+decode %4 ns (\"读取所有\" reply)")
                        .arg(dump.ns, 0, 'f', 0)
                        .arg(Rate(dump.bytesPerSec))
                        .arg(parse.ns, 0, 'f', 0)
                        .arg(decode.ns, 0, 'f', 0));
    }
    return 0;
}
