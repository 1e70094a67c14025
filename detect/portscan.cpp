// SPDX-License-Identifier: GPL-3.0-or-later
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

// A flooding line's bytes are kept to a frame's worth; a note needs fewer.
constexpr std::size_t kHeardBytes = 32;

QString Hex(const ByteArray& bytes) {
    QStringList tokens;
    for (std::size_t i = 0; i < bytes.size() && i < kHeardBytes; ++i) {
        tokens << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    if (bytes.size() > kHeardBytes) {
        tokens << QStringLiteral("...");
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
    sweepStation_ = 0;
    // The candidate before this one may have answered late, what this one heard.
    if (suspect_ && !done_) {
        if (AskAgain(*suspect_)) {
            lateMs_ = std::max(lateMs_, 2 * suspectWaitMs_);
            result_.heard.push_back(
                {*suspect_, Text::tr("探测: %1 字节迟到 %2 ms, 再试")
                                .arg(protocol::kReadReplyOverhead + protocol::kRegisterSize)
                                .arg(lateMs_, 0, 'f', 0)});
            queue_.push_front(*suspect_);
            ++result_.total;
        }
        suspect_.reset();
    }
    while (!done_) {
        if (queue_.empty()) {
            Complete(result_.modules.empty() ? PortResult::Status::NothingFound
                                             : PortResult::Status::Found);
            return;
        }
        line_ = queue_.front();
        queue_.pop_front();
        const int n = std::min(result_.total, result_.total - static_cast<int>(queue_.size()));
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
            retriesLeft_ = options_.retries;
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

void PortScan::Next(Step step) {
    next_ = step;
    retriesLeft_ = options_.retries;
    gap_.start(static_cast<int>(std::ceil(master::FrameGapMs(line_))));
}

bool PortScan::Again(Step step) {
    if (retriesLeft_ <= 0) {
        return false;
    }
    --retriesLeft_;
    next_ = step;
    gap_.start(static_cast<int>(std::ceil(master::FrameGapMs(line_))));
    return true;
}

bool PortScan::AskAgain(const master::LineSetting& line) {
    auto asked = std::find_if(asked_.begin(), asked_.end(),
                              [&line](const auto& a) { return a.first == line; });
    if (asked == asked_.end()) {
        asked = asked_.insert(asked_.end(), {line, 0});
    }
    if (asked->second >= options_.retries) {
        return false;
    }
    ++asked->second;
    return true;
}

int PortScan::NextStation(int station) const {
    for (int s = station + 1; s <= kMaxStation; ++s) {
        if (s != module_.pendingStation) {
            return s;
        }
    }
    return 0;
}

void PortScan::Send(Step step) {
    step_ = step;
    const double gapMs = master::FrameGapMs(line_);
    lastGapMs_ = gapMs;
    // The module knows the request has ended after its own 3.5 characters of silence,
    // takes its turnaround, and sends its reply; each wait allows all of that, and
    // what a module on this port was heard to take, and what the user asked for.
    double timeoutMs =
        gapMs + kTurnaroundAllowanceMs + master::CharactersMs(line_, kOneRegisterReplySize);
    timeoutMs = std::max(timeoutMs, lateMs_ + kTurnaroundAllowanceMs);
    if (options_.responseTimeoutMs) {
        timeoutMs = std::max(timeoutMs, static_cast<double>(*options_.responseTimeoutMs));
    }
    std::optional<double> quietMs;
    if (sweepStation_ > 0) {
        // A sweep gives each station only its own short allowance: 247 of them add up.
        timeoutMs =
            std::max(gapMs + options_.sweepAllowanceMs.value_or(SweepAllowanceMs(line_)), lateMs_);
        // Nor is the line left to go quiet after one that is silent: a late reply
        // names its own station, which the next request's check refuses.
        quietMs = 0;
    }
    master_.SetQuietSpanMs(quietMs);
    master_.SetResponseTimeoutMs(timeoutMs);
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
    case Step::ConfirmZero:
        request = master::ReadRequest(kProbeStation, protocol::reg::HardwareId);
        break;
    case Step::Locate:
        request =
            master::ReadRequest(static_cast<std::uint8_t>(locating_), protocol::reg::HardwareId);
        break;
    case Step::Model:
        request = master::ReadRequest(static_cast<std::uint8_t>(module_.station),
                                      protocol::reg::SensorType);
        break;
    case Step::Sweep:
        request = master::ReadRequest(static_cast<std::uint8_t>(sweepStation_),
                                      protocol::reg::HardwareId);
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
    // Bytes right after an unanswered probe may be that probe's reply, late. A
    // whole frame in answer to this one (a pseudo-terminal passes a reply at any
    // speed) stands if the module confirms at this setting; if not, the late
    // candidate is asked again. Bytes before this request was written are late
    // for certain: both are asked again, the late one first.
    if (unanswered_ && step_ == Step::Probe && !exchange.Busy()) {
        if (exchange.discarded > 0 && AskAgain(*unanswered_)) {
            lateMs_ = std::max(lateMs_, exchange.discardedFromMs >= 0 ? exchange.discardedFromMs
                                                                      : 2 * unansweredWaitMs_);
            result_.heard.push_back({*unanswered_, Text::tr("探测: %1 字节迟到 %2 ms, 再试")
                                                       .arg(exchange.discarded)
                                                       .arg(lateMs_, 0, 'f', 0)});
            if (AskAgain(line_)) {
                queue_.push_front(line_);
                ++result_.total;
            }
            queue_.push_front(*unanswered_);
            ++result_.total;
            unanswered_.reset();
            NextCandidate();
            return;
        }
        if (exchange.Answered()) {
            suspect_ = unanswered_;
            suspectWaitMs_ = unansweredWaitMs_;
        }
    }
    unanswered_.reset();
    if (exchange.Busy()) {
        // Nothing on this line makes a frame now: asking again would be no use.
        Hear(master::LineBusyText(exchange));
        NextCandidate();
        return;
    }
    switch (step_) {
    case Step::Probe:
        OnProbe(exchange);
        break;
    case Step::Confirm:
        OnConfirm(exchange);
        break;
    case Step::ConfirmZero:
        OnConfirmZero(exchange);
        break;
    case Step::Locate:
        OnLocate(exchange);
        break;
    case Step::Model:
        OnModel(exchange);
        break;
    case Step::Sweep:
        OnSweep(exchange);
        break;
    }
}

void PortScan::OnProbe(const master::Exchange& exchange) {
    if (exchange.outcome == master::Exchange::Outcome::NoReply) {
        unanswered_ = line_;
        unansweredWaitMs_ = master_.ResponseTimeoutMs();
        NextCandidate();
        return;
    }
    std::optional<std::uint16_t> station = exchange.Register(0);
    std::optional<int> answersAt;
    const protocol::ReplyCheck& check = exchange.check;
    if (!station && check.verdict == protocol::Verdict::Mismatch &&
        check.differs == protocol::Differs::Station) {
        // A module that puts its own address in its reply to station 00: that
        // is where it answers, whatever its station register holds (a station
        // written and not yet taken).
        const std::uint8_t own = exchange.received[protocol::kStationAt];
        master::Exchange asOwn = exchange;
        asOwn.check = protocol::CheckReply(exchange.request, exchange.received, own);
        station = asOwn.Register(0);
        if (station && *station != own && own >= kMinStation && own <= kMaxStation) {
            answersAt = own;
        }
    }
    if (!station) {
        Hear(Text::tr("探测: %1 (%2)").arg(protocol::ReplyText(check), Hex(exchange.received)));
        if (FailedCheck(exchange)) {
            if (Again(Step::Probe)) {
                return;
            }
            // Several modules answering at once, or one at this speed with other
            // framing: the sweep tells, and the other framings come next.
            Promote(line_.baud);
            result_.collisions.push_back(line_);
            StartSweep();
            return;
        }
        NextCandidate();
        return;
    }
    if (*station < kMinStation || *station > kMaxStation) {
        Hear(Text::tr("探测: 站地址 %1 无效").arg(*station));
        NextCandidate();
        return;
    }
    if (options_.sweepBus) {
        StartSweep();
        return;
    }
    module_ = Module{};
    module_.line = line_;
    module_.station = answersAt ? *answersAt : *station;
    if (answersAt) {
        module_.pendingStation = *station;
    }
    Next(Step::Confirm);
}

void PortScan::OnConfirm(const master::Exchange& exchange) {
    const std::optional<std::uint16_t> id = exchange.Register(0);
    if (!id) {
        if (exchange.outcome == master::Exchange::Outcome::NoReply || FailedCheck(exchange)) {
            if (Again(Step::Confirm)) {
                return;
            }
        }
        Hear(Text::tr("站 %1 确认: %2")
                 .arg(module_.station)
                 .arg(exchange.outcome == master::Exchange::Outcome::NoReply
                          ? protocol::NoReplyText()
                          : protocol::ReplyText(exchange.check)));
        if (!module_.pendingStation && exchange.outcome == master::Exchange::Outcome::NoReply) {
            // The station register may hold an address the module takes only when it
            // restarts: station 00 still reaches it.
            Next(Step::ConfirmZero);
            return;
        }
        NextCandidate();
        return;
    }
    module_.hardwareId = *id;
    IdentifyModel();
}

void PortScan::OnConfirmZero(const master::Exchange& exchange) {
    const std::optional<std::uint16_t> id = exchange.Register(0);
    if (!id) {
        if ((exchange.outcome == master::Exchange::Outcome::NoReply || FailedCheck(exchange)) &&
            Again(Step::ConfirmZero)) {
            return;
        }
        NextCandidate();
        return;
    }
    // A module, but not at the station it holds: that one is pending; look for it
    // at the factory's station first, then at every other.
    module_.hardwareId = *id;
    module_.pendingStation = module_.station;
    locating_ = module_.station == kMinStation ? NextStation(kMinStation) : kMinStation;
    Hear(Text::tr("站 %1 未生效, 查找模块应答的站").arg(module_.station));
    Next(Step::Locate);
}

void PortScan::OnLocate(const master::Exchange& exchange) {
    const std::optional<std::uint16_t> id = exchange.Register(0);
    if (!id && FailedCheck(exchange) && Again(Step::Locate)) {
        return;
    }
    if (id && *id == module_.hardwareId) {
        module_.station = locating_;
        IdentifyModel();
        return;
    }
    locating_ = NextStation(locating_);
    if (locating_ == 0) {
        Hear(Text::tr("模块只在站 00 应答"));
        NextCandidate();
        return;
    }
    Next(Step::Locate);
}

void PortScan::OnModel(const master::Exchange& exchange) {
    const std::optional<std::uint16_t> type = exchange.Register(0);
    if (!type &&
        (exchange.outcome == master::Exchange::Outcome::NoReply || FailedCheck(exchange)) &&
        Again(Step::Model)) {
        return;
    }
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
    suspect_.reset();
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << result_.device << ": station "
                                << module_.station << " at " << master::SettingText(line_)
                                << " after " << clock_.elapsed() << " ms";
    result_.modules.push_back(module_);
    if (sweepStation_ > 0) {
        AdvanceSweep(true);
        return;
    }
    if (!options_.sweepAll) {
        Complete(PortResult::Status::Found);
        return;
    }
    NextCandidate();
}

void PortScan::StartSweep() {
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << master::SettingText(line_)
                                << ": sweeping stations " << options_.sweepFirst << " to "
                                << options_.sweepLast;
    result_.swept.push_back(line_);
    modulesBeforeSweep_ = result_.modules.size();
    sweepStation_ = std::max(kMinStation, options_.sweepFirst) - 1;
    // The probe's reply, or what is left of it, must have ended first.
    AdvanceSweep(true);
}

void PortScan::AdvanceSweep(bool afterReply) {
    if (++sweepStation_ > std::min(kMaxStation, options_.sweepLast)) {
        EndSweep();
        return;
    }
    Progress p{result_.port, result_.device, line_, result_.total - static_cast<int>(queue_.size()),
               result_.total};
    p.station = sweepStation_;
    emit progress(p);
    if (done_) {
        return; // stopped from the progress signal
    }
    if (afterReply) {
        Next(Step::Sweep);
    } else {
        // After silence the line has been quiet for longer than any gap: no wait.
        retriesLeft_ = options_.retries;
        Send(Step::Sweep);
    }
}

void PortScan::OnSweep(const master::Exchange& exchange) {
    // A silent station costs its wait and no more: it is not asked again.
    if (exchange.outcome == master::Exchange::Outcome::NoReply) {
        AdvanceSweep(false);
        return;
    }
    const std::optional<std::uint16_t> id = exchange.Register(0);
    if (!id) {
        if (FailedCheck(exchange) && Again(Step::Sweep)) {
            return;
        }
        // Two modules at one station, or a damaged reply: named, and the sweep goes on.
        Hear(Text::tr("站 %1: %2 (%3)")
                 .arg(sweepStation_)
                 .arg(protocol::ReplyText(exchange.check), Hex(exchange.received)));
        AdvanceSweep(true);
        return;
    }
    module_ = Module{};
    module_.line = line_;
    module_.station = sweepStation_;
    module_.hardwareId = *id;
    IdentifyModel();
}

// The ID answered: the sensor type register tells the model, when asked for.
void PortScan::IdentifyModel() {
    if (!options_.readModel) {
        module_.possibleModels = {protocol::ModelN, protocol::ModelD, protocol::ModelH,
                                  protocol::ModelP, protocol::ModelK};
        FoundModule();
        return;
    }
    Next(Step::Model);
}

void PortScan::EndSweep() {
    sweepStation_ = 0;
    const std::size_t found = result_.modules.size() - modulesBeforeSweep_;
    qCDebug(lcDetect).nospace() << PortName(result_.port) << " " << master::SettingText(line_)
                                << ": sweep found " << found << " after " << clock_.elapsed()
                                << " ms";
    if (found > 0 && !options_.sweepAll) {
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
