// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/watch.h"
#include "ctl/tr.h"

#include "ctl/interrupt.h"
#include "ctl/main.h"
#include "ctl/output.h"
#include "ctl/verbose.h"
#include "master/transport.h"
#include "protocol/encoding.h"
#include "trend/csv.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace ctl {

namespace {

// A request never waits less than this for its reply, however short the interval.
constexpr int kShortestResponseMs = 20;
// Marks watch's requests: the queue is its alone.
constexpr int kOwner = 1;

QString StatText(double value) {
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 2);
}

// Why a reading is a gap, for people; a network port that closed (its
// connection dropped, and until it is made again) in the network's words.
QString GapWords(const trend::Reading& reading, bool network) {
    // Starts true only for a missed reading on a network port, and one channel without a reply for
    // some other cause makes it false. With CH1 lost to a closed port and CH2 to something else,
    // the reading gets the ordinary gap text. Channels in a state other than NoReply have no say.
    bool closed = network && reading.Missed();
    for (int c = 0; c < trend::kChannels && closed; ++c)
        closed = reading.state[c] != trend::State::NoReply ||
                 reading.why[c].cause == trend::Cause::PortClosed;
    return closed ? master::PortStatusText(master::PortStatus::ConnectionLost)
                  : trend::GapText(reading);
}

} // namespace

// Ties the sampler to the link: the sampler learns what to read from ReadTarget, sends through
// Submit and reports to Record and Complete. Members are built in order of declaration, so link_
// must be declared before sampler_, which is given its queue here. The port stays closed until
// Start.
Watcher::Watcher(const Target& target, const WatchPlan& plan, QObject* parent)
    : QObject(parent), target_(target), plan_(plan),
      sampler_(
          link_.Queue(), [this] { return ReadTarget(); },
          [this](requests::Request request, const trend::Budget& budget) {
              return Submit(std::move(request), budget);
          },
          kOwner) {
    sampler_.SetInterval(plan_.intervalMs);
    sampler_.SetLimits(plan_.count, plan_.durationMs);
    link_.SetName(target.name);
    connect(&link_, &links::Link::traffic, this, [this](const links::Traffic& entry) {
        // The line is built only while something is connected to frame, which RunWatch does for -v
        // alone.
        if (isSignalConnected(QMetaMethod::fromSignal(&Watcher::frame)))
            if (const QString text = VerboseLine(link_, entry); !text.isEmpty())
                emit frame(text);
    });
    connect(&sampler_, &trend::Sampler::reading, this, &Watcher::Record);
    connect(&sampler_, &trend::Sampler::finished, this, &Watcher::Complete);
    // Noting the time when a request finishes on a closed link makes the pause count from the
    // loss, not from the last opening, which may be hours back.
    connect(&link_.Queue(), &requests::Queue::finished, this, [this] {
        // The master has closed a port that went away; it is opened again after a pause.
        if (!link_.IsOpen())
            lastOpenAttempt_ = clock_.elapsed();
    });
}

// On failure the reason is left in error_. RunWatch prints it, and later takes an empty Error as
// the mark of a watcher that ran and deserves a summary.
bool Watcher::Start() {
    if (target_.port <= 0) {
        error_ = Text::tr("no serial port %1").arg(target_.name);
        return false;
    }
    const master::PortStatus status = link_.Open(target_.port, plan_.reach.line);
    if (status != master::PortStatus::Ok) {
        // A connect an interrupt cut short is said so, not as the network's fault.
        error_ = Interrupt::Noted()
                     ? Interrupt::NotedWhy()
                     : Text::tr("%1 at %2: %3")
                           .arg(target_.device.isEmpty() ? target_.name : target_.device,
                                master::SettingText(plan_.reach.line),
                                master::PortStatusText(status, plan_.reach.line));
        return false;
    }
    link_.Master().SetResponseTimeoutMs(plan_.reach.timeoutMs);
    // Has to run before the sampler starts, because EnsureOpen and the handler of finished
    // requests both read the time from it.
    clock_.start();
    lastOpenAttempt_ = 0;
    sampler_.Start();
    return true;
}

void Watcher::Stop() {
    // Complete may have ended the watch already, and a second finished would make RunWatch count
    // this watcher down twice.
    if (done_)
        return;
    sampler_.Stop();
    done_ = true;
    link_.Close();
    emit finished();
}

trend::Target Watcher::ReadTarget() {
    trend::Target target;
    target.model = plan_.model;
    target.station = plan_.reach.station;
    target.fine = plan_.reach.fine;
    target.line = plan_.reach.line;
    // Asking for the target is also what opens a lost port again; there is no separate timer for
    // it.
    target.open = EnsureOpen();
    return target;
}

bool Watcher::EnsureOpen() {
    if (link_.IsOpen())
        return true;
    const qint64 now = clock_.elapsed();
    // With reopenMs at 2000 and a loss noted at 5000, a call at 6000 is turned down and one at
    // 7000 tries the port.
    if (lastOpenAttempt_ >= 0 && now - lastOpenAttempt_ < plan_.reopenMs)
        return false;
    // Set before the attempt, so that a failed one starts a new pause as well.
    lastOpenAttempt_ = now;
    if (link_.Open(target_.port, plan_.reach.line) != master::PortStatus::Ok)
        return false;
    link_.Master().SetResponseTimeoutMs(plan_.reach.timeoutMs);
    ++reopens_;
    return true;
}

std::uint64_t Watcher::Submit(requests::Request request, const trend::Budget& budget) {
    // A request may wait for its reply until the next reading is due, less
    // the shortest wait of each request after it, and never beyond --timeout.
    const double left =
        static_cast<double>(budget.untilDueMs) -
        static_cast<double>(budget.after) * kShortestResponseMs -
        master::CharactersMs(plan_.reach.line, static_cast<double>(request.frame.size()));
    // With 1000 ms until due, one request to follow and 8 ms to send, 1000 - 20 - 8 leaves 972,
    // which a timeout of 500 cuts to 500. With 30 ms until due only 2 is left, and the wait is
    // raised to 20. std::clamp needs its bounds in order, so timeoutMs must not be below
    // kShortestResponseMs.
    link_.Master().SetResponseTimeoutMs(
        std::clamp<double>(left, kShortestResponseMs, plan_.reach.timeoutMs));
    // Timed by the master, and once: a reading missed is a gap, and the next is due.
    request.retries = 0;
    return link_.Submit(std::move(request));
}

void Watcher::Record(const trend::Reading& reading) {
    ++readings_;
    if (reading.IsGap())
        ++gaps_;
    // Each channel is counted by itself, so one reading can add a value to CH1 and a gap to CH2. A
    // channel that was not read adds to neither, and WatchSummary then leaves its line out.
    for (int c = 0; c < trend::kChannels; ++c) {
        if (reading.state[c] == trend::State::Value)
            stats_[c].Add(reading.value[c]);
        else if (reading.state[c] != trend::State::NotRead)
            stats_[c].AddGap();
    }
    // The parameter hides the signal of the same name, hence this.
    emit this->reading(reading);
}

void Watcher::Complete() {
    if (done_)
        return;
    done_ = true;
    link_.Close();
    emit finished();
}

QString WatchCsvHead() {
    return trend::CsvRow({"time", "port", "ch1", "ch2", "module", "gap"});
}

QString WatchRecord(Format format, const QString& port, const trend::Reading& reading,
                    bool network) {
    const QString time = trend::IsoTime(reading.timeMs);
    switch (format) {
    case Format::Csv: {
        QStringList row{time, port};
        // The head in WatchCsvHead names ch1, ch2 and module by hand, so this loop fits it only
        // while trend::kChannels covers those three in that order.
        for (int c = 0; c < trend::kChannels; ++c)
            row << trend::ValueText(reading, static_cast<trend::Channel>(c));
        row << trend::GapKey(reading);
        return trend::CsvRow(row);
    }
    case Format::Json: {
        QJsonObject object{{"time", time}, {"port", port}};
        for (int c = 0; c < trend::kChannels; ++c) {
            const auto channel = static_cast<trend::Channel>(c);
            switch (reading.state[c]) {
            case trend::State::Value:
                object[trend::ChannelKey(channel)] =
                    protocol::NumberText(reading.value[c]).toDouble();
                break;
            // A channel that was not read gets no key, while one that was asked and gave no value
            // gets null, so a reader can tell them apart.
            case trend::State::NotRead:
                break;
            default:
                object[trend::ChannelKey(channel)] = QJsonValue::Null;
                break;
            }
        }
        // The key is there in each object, with null when the reading is whole.
        object["gap"] = reading.IsGap() ? QJsonValue(trend::GapKey(reading)) : QJsonValue();
        // Compact form and the newline put one object on each line, so the output can be read
        // while the watch is still running.
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
               QLatin1Char('\n');
    }
    case Format::Text:
        break;
    }
    QString line = time + QLatin1Char(' ') + port;
    for (int c = 0; c < trend::kChannels; ++c) {
        const auto channel = static_cast<trend::Channel>(c);
        if (reading.state[c] == trend::State::NotRead)
            continue;
        const QString value = trend::ValueText(reading, channel);
        line += QStringLiteral(" %1=%2").arg(trend::ChannelKey(channel),
                                             value.isEmpty() ? QStringLiteral("-") : value);
    }
    if (reading.IsGap())
        line += QStringLiteral("  ") + Text::tr("gap: %1").arg(GapWords(reading, network));
    return line + QLatin1Char('\n');
}

QString WatchSummary(const Watcher& watcher) {
    QString text = Text::tr("%1: %2 readings, %3 gaps")
                       .arg(watcher.target().name)
                       .arg(watcher.Readings())
                       .arg(watcher.Gaps());
    if (watcher.Reopens() > 0)
        text += Text::tr(", port opened again %n time(s)", nullptr, watcher.Reopens());
    for (int c = 0; c < trend::kChannels; ++c) {
        const trend::ChannelStats& s = watcher.Stats()[c];
        // A channel with gaps but no values still gets its line, which shows that it was asked and
        // never answered.
        if (s.count == 0 && s.gaps == 0)
            continue;
        text += QStringLiteral("\n  %1: ").arg(trend::ChannelKey(static_cast<trend::Channel>(c)));
        text += Text::tr("min %1, max %2, mean %3 (%4 values)")
                    .arg(StatText(s.min), StatText(s.max), StatText(s.mean))
                    .arg(s.count);
    }
    return text + QLatin1Char('\n');
}

int RunWatch(const Options& options, const std::vector<Target>& targets, std::FILE* out,
             std::FILE* err) {
    WatchPlan plan;
    plan.reach = ReachOf(options);
    plan.model = options.model;
    plan.intervalMs = options.intervalMs;
    plan.count = options.count;
    plan.durationMs = options.durationMs;

    // A watch ends when stopped: SIGINT and SIGTERM end it as a count would.
    // An output that cannot be written ends it the same way (the run then
    // fails): the port is closed, and the summary still goes to standard error.
    Interrupt interrupt;
    QEventLoop loop;
    std::vector<std::unique_ptr<Watcher>> watchers;
    int failed = 0;
    if (options.format == Format::Csv)
        Put(out, WatchCsvHead());
    // Counts the watchers that are started and not yet finished; the last one to finish ends the
    // loop.
    std::size_t running = 0;
    for (const Target& target : targets) {
        if (interrupt.Stopped())
            break; // before a port is opened
        auto watcher = std::make_unique<Watcher>(target, plan);
        const QString port = target.name;
        const Format format = options.format;
        const bool network = !master::AddedPortName(target.port).isEmpty();
        QObject::connect(watcher.get(), &Watcher::reading, watcher.get(),
                         [out, port, format, network](const trend::Reading& reading) {
                             Put(out, WatchRecord(format, port, reading, network));
                         });
        if (options.verbose)
            QObject::connect(watcher.get(), &Watcher::frame, watcher.get(),
                             [err](const QString& line) { Put(err, line + QLatin1Char('\n')); });
        QObject::connect(watcher.get(), &Watcher::finished, &loop, [&running, &loop] {
            if (--running == 0)
                loop.quit();
        });
        // Counted before Start, so that a watcher finishing inside it cannot take the unsigned
        // count below zero. A failed start gives its place back.
        ++running;
        if (!watcher->Start()) {
            --running;
            ++failed;
            Put(err, QStringLiteral("qtm830ctl: ") + watcher->Error() + QLatin1Char('\n'));
        }
        watchers.push_back(std::move(watcher));
    }
    QObject::connect(&interrupt, &Interrupt::interrupted, &loop, [&watchers] {
        for (const auto& watcher : watchers)
            watcher->Stop();
    });
    // With no watcher running nothing would be left to end the loop, and exec would not return.
    if (running > 0)
        loop.exec();
    for (const auto& watcher : watchers) {
        if (watcher->Error().isEmpty())
            Put(err, QStringLiteral("qtm830ctl: ") + WatchSummary(*watcher));
    }
    // Only ports that could not be started count here; gaps in the readings do not change the
    // status.
    return failed == 0 ? kExitOk : kExitFailed;
}

} // namespace ctl
