// SPDX-License-Identifier: GPL-3.0-or-later
#include "detect/finder.h"
#include "detect/tr.h"

#include "detect/detectlog.h"
#include "detect/identify.h"
#include "detect/portscan.h"
#include "protocol/frame.h"
#include "serial/ccomm.h"
#include "serial/pcomm/pcomm.h"

#include <algorithm>
#include <array>
#include <map>

namespace detect {

namespace {

using master::LineSetting;
using master::Parity;

// The speeds from the most used to the least, as entries of the port's list: the
// module's factory setting (9600), the usual fast ones (19200, 115200, 38400,
// 57600) and slow ones (4800 down to the port's lowest, 300), and the odd rates
// last (56000, 43000), which the serial layer cannot set: the finder skips them
// and says so.
constexpr std::array<std::size_t, protocol::kPortSpeeds.size()> kSpeedEntriesByUse = {
    5, 6, 11, 7, 10, 4, 3, 2, 1, 0, 9, 8};

// Each entry of the list once.
constexpr bool EveryEntryOnce() {
    std::array<bool, protocol::kPortSpeeds.size()> seen{};
    for (const std::size_t entry : kSpeedEntriesByUse) {
        if (entry >= seen.size() || seen[entry])
            return false;
        seen[entry] = true;
    }
    return true;
}
static_assert(EveryEntryOnce());

// What a module leaves the factory with, and what resetting its line settings restores.
constexpr LineSetting kFactorySetting{9600, Parity::None, 1};
static_assert(protocol::kPortSpeeds[kSpeedEntriesByUse[0]] == kFactorySetting.baud);

// Framings from the most used to the least, with the tier each belongs to: a
// tier is tried at every speed before the next one starts.
struct Framing {
    Parity parity;
    int stopBits;
    int tier;
};
constexpr std::array<Framing, 6> kFramings = {{
    {Parity::None, 1, 0},
    {Parity::Even, 1, 1}, // the Modbus standard's own default
    {Parity::None, 2, 1}, // what the standard asks for without parity
    {Parity::Odd, 1, 2},
    {Parity::Even, 2, 3},
    {Parity::Odd, 2, 3},
}};

int SpeedRank(std::int32_t baud) {
    const auto it =
        std::find_if(kSpeedEntriesByUse.begin(), kSpeedEntriesByUse.end(),
                     [baud](std::size_t entry) { return protocol::kPortSpeeds[entry] == baud; });
    return it == kSpeedEntriesByUse.end() ? static_cast<int>(kSpeedEntriesByUse.size()) + baud
                                          : static_cast<int>(it - kSpeedEntriesByUse.begin());
}

QString ParityName(Parity parity) {
    switch (parity) {
    case Parity::None:
        return Text::tr("无校验");
    case Parity::Odd:
        return Text::tr("奇校验");
    case Parity::Even:
        return Text::tr("偶校验");
    }
    return {};
}

} // namespace

std::vector<int> PortsWithDevice() {
    sio_RescanPorts();
    // The ports the system lists: on Windows any COMn has a name, whether or
    // not a device is behind it, so names alone would make a hundred ports.
    std::vector<int> ports;
    for (const int port : sio_PortNumbers()) {
        if (port <= cComm::kMaxPortNumber) {
            ports.push_back(port);
        }
    }
    return ports;
}

std::vector<LineSetting> CandidateOrder(const Options& options) {
    if (options.lineFixed)
        return {options.current.value_or(kFactorySetting)};
    std::vector<std::int32_t> speeds = options.speeds;
    if (speeds.empty()) {
        speeds.assign(protocol::kPortSpeeds.begin(), protocol::kPortSpeeds.end());
    }
    std::sort(speeds.begin(), speeds.end(),
              [](std::int32_t a, std::int32_t b) { return SpeedRank(a) < SpeedRank(b); });
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());

    std::vector<LineSetting> order;
    const auto add = [&order](const LineSetting& line) {
        if (std::find(order.begin(), order.end(), line) == order.end()) {
            order.push_back(line);
        }
    };
    // A window's speed on a fresh install is its list's first, 300 bit/s, where
    // one candidate costs the best part of a second: the factory setting is the
    // likelier guess, and costs a few milliseconds.
    if (std::find(speeds.begin(), speeds.end(), kFactorySetting.baud) != speeds.end()) {
        add(kFactorySetting);
    }
    if (options.current) {
        add(*options.current);
    }
    for (int tier = 0; tier <= kFramings.back().tier; ++tier) {
        for (std::int32_t baud : speeds) {
            for (const Framing& f : kFramings) {
                if (f.tier == tier) {
                    add(LineSetting{baud, f.parity, f.stopBits});
                }
            }
        }
    }
    return order;
}

bool LineFixed(const Options& options, int port) {
    return options.lineFixed ||
           std::find(options.fixedLinePorts.begin(), options.fixedLinePorts.end(), port) !=
               options.fixedLinePorts.end();
}

std::vector<LineSetting> CandidateOrder(const Options& options, int port) {
    Options own = options;
    own.lineFixed = LineFixed(options, port);
    return CandidateOrder(own);
}

double CandidateWaitMs(const LineSetting& line) {
    // Read request 8 bytes, reply 7; the module's silence and the one after the reply.
    constexpr double kRequestBytes = protocol::kRequestSize;
    constexpr double kReplyBytes = protocol::kReadReplyOverhead + protocol::kRegisterSize;
    return master::CharactersMs(line, kRequestBytes + kReplyBytes) + 2 * master::FrameGapMs(line) +
           kTurnaroundAllowanceMs;
}

QString StationText(const Module& module) {
    if (!module.pendingStation) {
        return QString::number(module.station);
    }
    return Text::tr("在站 %1 应答; 重启后为站 %2").arg(module.station).arg(*module.pendingStation);
}

QString PortName(int port) {
    const QString added = master::AddedPortName(port);
    return added.isEmpty() ? QStringLiteral("COM%1").arg(port) : added;
}

QString PortDevice(int port) {
    return master::AddedPortName(port).isEmpty() ? sio_PortPath(port) : QString();
}

QString StatusText(PortResult::Status status, serial::PortStatus why) {
    switch (status) {
    case PortResult::Status::Found:
        return Text::tr("找到模块");
    case PortResult::Status::NothingFound:
        return Text::tr("未找到模块");
    case PortResult::Status::Collision:
        return Text::tr("多个模块在同一站应答");
    case PortResult::Status::PortFailed:
        switch (why) {
        case serial::PortStatus::Busy:
            return Text::tr("%1, 未搜索").arg(serial::PortStatusText(why));
        case serial::PortStatus::NotOpen:
            // Only a port that was open can be found closed.
            return Text::tr("搜索中设备断开");
        default:
            return serial::PortStatusText(why);
        }
    case PortResult::Status::Excluded:
        return Text::tr("本程序正在使用, 未搜索");
    case PortResult::Status::Cancelled:
        return Text::tr("已停止");
    }
    return {};
}

QString StatusText(const PortResult& result) {
    // A port that is no serial port (a network port) had its connection dropped.
    if (result.status == PortResult::Status::PortFailed &&
        result.portStatus == serial::PortStatus::NotOpen &&
        !master::AddedPortName(result.port).isEmpty())
        return Text::tr("搜索中网络连接已断开");
    return StatusText(result.status, result.portStatus);
}

QString ModelText(const Module& module) {
    return ModelText(module.model, module.possibleModels);
}

QString SkippedText(const PortResult& result) {
    // Parity the port cannot carry is one reason for many candidates: say it once.
    std::map<master::PortStatus, std::vector<LineSetting>> byWhy;
    for (const Skipped& s : result.skipped) {
        byWhy[s.why].push_back(s.line);
    }
    QStringList parts;
    for (const auto& [why, lines] : byWhy) {
        // Parities or speeds, each once and in order.
        std::map<std::int32_t, QString> named;
        for (const LineSetting& l : lines) {
            if (why == master::PortStatus::ParityNotHeld) {
                named.emplace(static_cast<std::int32_t>(l.parity), ParityName(l.parity));
            } else {
                named.emplace(l.baud, QString::number(l.baud));
            }
        }
        QStringList names;
        for (const auto& [order, name] : named) {
            names << name;
        }
        const QString what = names.join(QLatin1Char('/'));
        // A refused speed is named by the reason itself.
        if (why == master::PortStatus::SpeedNotInTable) {
            parts << Text::tr("共 %1 项未试 (%2)")
                         .arg(lines.size())
                         .arg(master::PortStatusText(why, what));
        } else {
            parts << Text::tr("%1 共 %2 项未试 (%3)")
                         .arg(what)
                         .arg(lines.size())
                         .arg(master::PortStatusText(why));
        }
    }
    return parts.join(QStringLiteral("; "));
}

QString Progress::Text() const {
    // A network port has no device beside its name.
    const QString where =
        device.isEmpty() ? PortName(port) : QStringLiteral("%1 (%2)").arg(PortName(port), device);
    if (station > 0) {
        return QStringLiteral("%1, %2, %3")
            .arg(where, master::SettingText(line),
                 Text::tr("站 %1 / %2").arg(station).arg(kMaxStation));
    }
    return QStringLiteral("%1, %2, %3 / %4").arg(where, master::SettingText(line)).arg(n).arg(m);
}

double SweepAllowanceMs(const master::LineSetting& line) {
    return kSweepFixedAllowanceMs + master::CharactersMs(line, kSweepAllowanceCharacters);
}

double StationAllowanceMs(const master::LineSetting& line, double turnaroundMs) {
    const double least = SweepAllowanceMs(line);
    return std::max(least, turnaroundMs + std::max(least, turnaroundMs) / 2);
}

double SweepStationMs(const master::LineSetting& line) {
    return master::CharactersMs(line, protocol::kRequestSize) + master::FrameGapMs(line) +
           SweepAllowanceMs(line);
}

Finder::Finder(QObject* parent) : QObject(parent), worker_(new FinderWorker) {
    qRegisterMetaType<Progress>();
    qRegisterMetaType<PortResult>();
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &FinderWorker::progress, this, &Finder::OnProgress);
    connect(worker_, &FinderWorker::portDone, this, &Finder::OnPortDone);
    thread_.setObjectName(QStringLiteral("finder"));
    thread_.start();
}

Finder::~Finder() {
    Cancel();
    thread_.quit();
    thread_.wait();
}

bool Finder::Start(const Options& options) {
    if (running_ || options.ports.empty()) {
        return false;
    }
    results_.clear();
    std::vector<std::vector<LineSetting>> orders;
    totalCount_.clear();
    for (int port : options.ports) {
        PortResult r;
        r.port = port;
        r.device = PortDevice(port);
        r.status = PortResult::Status::Cancelled;
        results_.push_back(r);
        orders.push_back(CandidateOrder(options, port));
        totalCount_.push_back(static_cast<int>(orders.back().size()));
    }
    doneCount_.assign(options.ports.size(), 0);
    remaining_ = options.ports.size();
    running_ = true;
    const int run = ++run_;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, run, options, orders] { worker->Start(run, options, orders); },
        Qt::QueuedConnection);
    qCDebug(lcDetect) << "scan of" << options.ports.size() << "ports," << orders.front().size()
                      << "candidates on the first";
    return true;
}

void Finder::Cancel() {
    if (!running_) {
        return;
    }
    std::vector<PortResult> stopped;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, run = run_, &stopped] { stopped = worker->Stop(run); },
        Qt::BlockingQueuedConnection);
    // A run still waiting to start on the worker has no results yet: its ports
    // stay as cancelled, and it will not start.
    for (std::size_t i = 0; i < stopped.size() && i < results_.size(); ++i) {
        results_[i] = stopped[i];
    }
    ++run_;
    End();
}

void Finder::OnProgress(int run, int index, Progress p) {
    if (run != run_ || !running_) {
        return;
    }
    doneCount_[index] = p.n;
    p.done = 0;
    p.total = 0;
    for (std::size_t i = 0; i < doneCount_.size(); ++i) {
        p.done += doneCount_[i];
        p.total += totalCount_[i];
    }
    emit progress(p);
}

void Finder::OnPortDone(int run, int index, const PortResult& result) {
    if (run != run_ || !running_) {
        return;
    }
    results_[index] = result;
    doneCount_[index] = totalCount_[index];
    emit portDone(result);
    if (running_ && --remaining_ == 0) {
        End();
    }
}

void Finder::End() {
    running_ = false;
    emit finished();
}

} // namespace detect
