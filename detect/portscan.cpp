#include "detect/portscan.h"
#include "detect/tr.h"

#include "detect/detectlog.h"
#include "protocol/replytext.h"
#include "serial/pcomm/pcomm.h"

#include <algorithm>
#include <cmath>

namespace detect {

namespace {

// The port opens at a setting every serial device takes; candidates follow.
constexpr master::LineSetting kOpeningLine{9600, master::Parity::None, 1};
// A read of one register: station, function, byte count, the register, CRC.
constexpr std::size_t kOneRegisterReplySize =
    protocol::kReadReplyOverhead + protocol::kRegisterSize;
// Sensor types of the thermocouple model start here.
constexpr int kThermocoupleFrom = protocol::kThermocoupleTypeBase;

PortResult::Status StatusOf(master::PortStatus status) {
    switch (status) {
    case master::PortStatus::Busy:
        return PortResult::Status::Busy;
    case master::PortStatus::AccessDenied:
        return PortResult::Status::AccessDenied;
    case master::PortStatus::NoDevice:
        return PortResult::Status::Missing;
    default:
        return PortResult::Status::OpenFailed;
    }
}

// The bytes hold something that is no good frame: at this speed a module may be
// listening with other framing.
bool FailedCheck(const master::Exchange& exchange) {
    return exchange.outcome == master::Exchange::Outcome::Reply &&
           (exchange.check.verdict == protocol::Verdict::BadCheck ||
            exchange.check.verdict == protocol::Verdict::Incomplete);
}

QString Hex(const ByteArray& bytes) {
    QStringList tokens;
    for (std::uint8_t b : bytes) {
        tokens << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return tokens.join(QLatin1Char(' '));
}

} // namespace

PortScan::PortScan(int port, std::vector<master::LineSetting> order, const Options& options,
                   QObject* parent)
    : QObject(parent), options_(options), queue_(order.begin(), order.end()) {
    result_.port = port;
    result_.device = sio_PortPath(port);
    result_.total = static_cast<int>(order.size());
    master_.SetExactParity(!options.sendUnheldParity);
    gap_.setSingleShot(true);
    gap_.setTimerType(Qt::PreciseTimer);
    connect(&gap_, &QTimer::timeout, this, [this] { Send(next_); });
    connect(&master_, &master::Master::finished, this, &PortScan::OnExchange);
}

void PortScan::Start() {
    clock_.start();
    QMetaObject::invokeMethod(this, &PortScan::Open, Qt::QueuedConnection);
}

void PortScan::Stop() {
    gap_.stop();
    master_.Close();
    if (!done_) {
        done_ = true;
        result_.status = PortResult::Status::Cancelled;
        result_.elapsedMs = static_cast<double>(clock_.elapsed());
    }
}

void PortScan::Open() {
    if (done_) {
        return;
    }
    if (result_.port == options_.excludedPort) {
        Complete(PortResult::Status::Excluded);
        return;
    }
    const master::PortStatus opened = master_.Open(result_.port, kOpeningLine);
    if (opened != master::PortStatus::Ok) {
        qCDebug(lcDetect) << PortName(result_.port) << result_.device
                          << master::PortStatusText(opened);
        Complete(StatusOf(opened));
        return;
    }
    NextCandidate();
}

void PortScan::NextCandidate() {
    while (!done_) {
        if (queue_.empty()) {
            Complete(result_.modules.empty() ? PortResult::Status::NothingFound
                                             : PortResult::Status::Found);
            return;
        }
        line_ = queue_.front();
        queue_.pop_front();
        const int n = result_.total - static_cast<int>(queue_.size());
        emit progress(Progress{result_.port, result_.device, line_, n, result_.total});
        if (done_) {
            return; // stopped from the progress signal
        }
        const master::PortStatus set = master_.SetLine(line_);
        if (set == master::PortStatus::Ok) {
            ++result_.tried;
            // The silence before the probe: long enough for a module at the
            // last setting to take what it heard as ended, and one at this one.
            // Before the first nothing was sent that needs ending.
            const double gapMs =
                result_.tried == 1 ? 0 : std::max(lastGapMs_, master::FrameGapMs(line_));
            next_ = Step::Probe;
            gap_.start(static_cast<int>(std::ceil(gapMs)));
            return;
        }
        if (set == master::PortStatus::NotOpen) {
            Complete(PortResult::Status::Lost);
            return;
        }
        result_.skipped.push_back({line_, set});
    }
}

void PortScan::Send(Step step) {
    step_ = step;
    const double gapMs = master::FrameGapMs(line_);
    lastGapMs_ = gapMs;
    // The module knows the request has ended after its own 3.5 characters of silence,
    // takes its turnaround, and sends its reply; each wait allows all of that.
    master_.SetResponseTimeoutMs(gapMs + kTurnaroundAllowanceMs +
                                 master::CharactersMs(line_, kOneRegisterReplySize));
    master_.SetInterCharTimeoutMs(std::nullopt);
    ByteArray request;
    switch (step) {
    case Step::Probe:
        request = master::ReadRequest(kProbeStation, protocol::reg::Station);
        break;
    case Step::Confirm:
        request = master::ReadRequest(static_cast<std::uint8_t>(module_.station),
                                      protocol::reg::HardwareId);
        break;
    case Step::Model:
        request = master::ReadRequest(static_cast<std::uint8_t>(module_.station),
                                      protocol::reg::SensorType);
        break;
    }
    if (!master_.Send(request)) {
        Complete(PortResult::Status::Lost);
    }
}

void PortScan::OnExchange(const master::Exchange& exchange) {
    if (done_) {
        return;
    }
    if (exchange.outcome == master::Exchange::Outcome::Lost) {
        Complete(PortResult::Status::Lost);
        return;
    }
    switch (step_) {
    case Step::Probe:
        OnProbe(exchange);
        break;
    case Step::Confirm:
        OnConfirm(exchange);
        break;
    case Step::Model:
        OnModel(exchange);
        break;
    }
}

void PortScan::OnProbe(const master::Exchange& exchange) {
    if (exchange.outcome == master::Exchange::Outcome::NoReply) {
        NextCandidate();
        return;
    }
    std::optional<std::uint16_t> station = exchange.Register(0);
    const protocol::ReplyCheck& check = exchange.check;
    if (!station && check.verdict == protocol::Verdict::Mismatch &&
        check.differs == protocol::Differs::Station) {
        // A module that puts its own address in its reply to station 00: the
        // reply must then be its station register's.
        const std::uint8_t own = exchange.received[protocol::kStationAt];
        master::Exchange asOwn = exchange;
        asOwn.check = protocol::CheckReply(exchange.request, exchange.received, own);
        if (asOwn.Register(0) == std::uint16_t{own}) {
            station = own;
        }
    }
    if (!station) {
        Hear(Text::tr("探测: %1 (%2)").arg(protocol::ReplyText(check), Hex(exchange.received)));
        if (FailedCheck(exchange)) {
            Promote(line_.baud);
        }
        NextCandidate();
        return;
    }
    if (*station < kMinStation || *station > kMaxStation) {
        Hear(Text::tr("探测: 站地址 %1 无效").arg(*station));
        NextCandidate();
        return;
    }
    module_ = Module{};
    module_.line = line_;
    module_.station = *station;
    next_ = Step::Confirm;
    gap_.start(static_cast<int>(std::ceil(master::FrameGapMs(line_))));
}

void PortScan::OnConfirm(const master::Exchange& exchange) {
    const std::optional<std::uint16_t> id = exchange.Register(0);
    if (!id) {
        Hear(Text::tr("站 %1 确认: %2")
                 .arg(module_.station)
                 .arg(exchange.outcome == master::Exchange::Outcome::NoReply
                          ? protocol::NoReplyText()
                          : protocol::ReplyText(exchange.check)));
        NextCandidate();
        return;
    }
    module_.hardwareId = *id;
    if (!options_.readModel) {
        module_.possibleModels = {protocol::ModelN, protocol::ModelD, protocol::ModelH,
                                  protocol::ModelP, protocol::ModelK};
        FoundModule();
        return;
    }
    next_ = Step::Model;
    gap_.start(static_cast<int>(std::ceil(master::FrameGapMs(line_))));
}

void PortScan::OnModel(const master::Exchange& exchange) {
    const std::optional<std::uint16_t> type = exchange.Register(0);
    if (type) {
        module_.sensorType = type;
        if (*type >= kThermocoupleFrom) {
            module_.model = protocol::ModelK;
            module_.possibleModels = {protocol::ModelK};
        } else {
            // A platinum sensor's type, or a thermocouple module whose type was never set.
            module_.possibleModels = {protocol::ModelP, protocol::ModelK};
        }
    } else if (exchange.outcome == master::Exchange::Outcome::Reply &&
               exchange.check.verdict == protocol::Verdict::Exception) {
        // Only P and K have a sensor type to choose.
        module_.possibleModels = {protocol::ModelN, protocol::ModelD, protocol::ModelH};
    } else {
        module_.possibleModels = {protocol::ModelN, protocol::ModelD, protocol::ModelH,
                                  protocol::ModelP, protocol::ModelK};
    }
    FoundModule();
}

void PortScan::FoundModule() {
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << result_.device << ": station "
                                << module_.station << " at " << master::SettingText(line_)
                                << " after " << clock_.elapsed() << " ms";
    result_.modules.push_back(module_);
    if (!options_.sweepAll) {
        Complete(PortResult::Status::Found);
        return;
    }
    NextCandidate();
}

void PortScan::Hear(const QString& what) {
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << master::SettingText(line_)
                                << ": " << what;
    result_.heard.push_back({line_, what});
}

void PortScan::Promote(std::int32_t baud) {
    if (!promoted_.insert(baud).second) {
        return;
    }
    std::stable_partition(queue_.begin(), queue_.end(),
                          [baud](const master::LineSetting& line) { return line.baud == baud; });
}

void PortScan::Complete(PortResult::Status status) {
    if (done_) {
        return;
    }
    gap_.stop();
    master_.Close();
    done_ = true;
    result_.status = status;
    result_.elapsedMs = static_cast<double>(clock_.elapsed());
    emit done();
}

void FinderWorker::Start(int run, const Options& options,
                         const std::vector<master::LineSetting>& order) {
    if (run <= stopped_) {
        return;
    }
    run_ = run;
    // Scans of an earlier run may still be unwinding from their last signal.
    for (PortScan* scan : scans_) {
        scan->deleteLater();
    }
    scans_.clear();
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
        auto* scan = new PortScan(options.ports[i], order, options, this);
        const int index = static_cast<int>(i);
        connect(scan, &PortScan::progress, this,
                [this, run, index](const Progress& p) { emit progress(run, index, p); });
        connect(scan, &PortScan::done, this,
                [this, run, index, scan] { emit portDone(run, index, scan->Result()); });
        scans_.push_back(scan);
    }
    for (PortScan* scan : scans_) {
        scan->Start();
    }
}

std::vector<PortResult> FinderWorker::Stop(int run) {
    stopped_ = std::max(stopped_, run);
    std::vector<PortResult> results;
    if (run != run_) {
        return results;
    }
    for (PortScan* scan : scans_) {
        scan->Stop();
        results.push_back(scan->Result());
    }
    return results;
}

} // namespace detect
