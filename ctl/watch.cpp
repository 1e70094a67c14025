// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/watch.h"
#include "ctl/tr.h"

#include "ctl/interrupt.h"
#include "ctl/main.h"
#include "ctl/output.h"
#include "protocol/encoding.h"
#include "trend/csv.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace ctl {

namespace {

// A request never waits less than this for its reply, however short the interval.
constexpr int kShortestResponseMs = 20;

QString StatText(double value) {
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 2);
}

} // namespace

Watcher::Watcher(const Target& target, const WatchPlan& plan, QObject* parent)
    : QObject(parent), target_(target), plan_(plan),
      requests_(trend::ReadingRequests(plan.model, plan.reach.station, plan.reach.fine)),
      line_(master_, target.name) {
    tick_.setSingleShot(true);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &Watcher::Due);
    connect(&line_, &MasterLine::frame, this, &Watcher::frame);
    connect(&line_.Queue(), &requests::Queue::finished, this, &Watcher::OnFinished);
}

bool Watcher::Start() {
    if (target_.port <= 0) {
        error_ = Text::tr("no serial port %1").arg(target_.name);
        return false;
    }
    const master::PortStatus status = master_.Open(target_.port, plan_.reach.line);
    if (status != master::PortStatus::Ok) {
        error_ = Text::tr("%1 at %2: %3")
                     .arg(target_.device.isEmpty() ? target_.name : target_.device,
                          master::SettingText(plan_.reach.line), master::PortStatusText(status));
        return false;
    }
    master_.SetResponseTimeoutMs(plan_.reach.timeoutMs);
    originMs_ = QDateTime::currentMSecsSinceEpoch();
    clock_.start();
    lastOpenAttempt_ = 0;
    Due();
    return true;
}

void Watcher::Stop() {
    if (done_)
        return;
    stopping_ = true;
    tick_.stop();
    line_.Abandon();
    inFlight_ = false;
    owed_.clear();
    done_ = true;
    master_.Close();
    emit finished();
}

bool Watcher::MoreDue() const {
    if (plan_.count > 0 && next_ >= plan_.count)
        return false;
    if (plan_.durationMs > 0 && next_ * plan_.intervalMs >= plan_.durationMs)
        return false;
    return true;
}

void Watcher::Schedule() {
    if (!MoreDue())
        return;
    const qint64 wait = next_ * plan_.intervalMs - clock_.elapsed();
    tick_.start(static_cast<int>(std::max<qint64>(0, wait)));
}

void Watcher::Due() {
    if (done_)
        return;
    if (!MoreDue()) {
        Complete();
        return;
    }
    const qint64 slot = next_++;
    if (inFlight_) {
        // The reading before is still out: this one is taken once it is in.
        owed_.push_back(slot);
    } else {
        Take();
    }
    Schedule();
}

void Watcher::Take() {
    current_ =
        trend::EmptyReading(plan_.model, plan_.reach.fine, QDateTime::currentMSecsSinceEpoch());
    if (EnsureOpen()) {
        inFlight_ = true;
        request_ = 0;
        SendNext();
    } else {
        Record(current_);
    }
}

bool Watcher::EnsureOpen() {
    if (master_.IsOpen())
        return true;
    const qint64 now = clock_.elapsed();
    if (lastOpenAttempt_ >= 0 && now - lastOpenAttempt_ < plan_.reopenMs)
        return false;
    lastOpenAttempt_ = now;
    if (master_.Open(target_.port, plan_.reach.line) != master::PortStatus::Ok)
        return false;
    master_.SetResponseTimeoutMs(plan_.reach.timeoutMs);
    ++reopens_;
    return true;
}

void Watcher::SendNext() {
    if (!inFlight_)
        return;
    if (request_ < requests_.size()) {
        // A request may wait for its reply until the next reading is due, less
        // the shortest wait of each request after it, and never beyond --timeout.
        const double after =
            static_cast<double>(requests_.size() - request_ - 1) * kShortestResponseMs;
        const double left =
            static_cast<double>(next_ * plan_.intervalMs - clock_.elapsed()) - after -
            master::CharactersMs(plan_.reach.line,
                                 static_cast<double>(requests_[request_].frame.size()));
        master_.SetResponseTimeoutMs(
            std::clamp<double>(left, kShortestResponseMs, plan_.reach.timeoutMs));
        const trend::Request& next = requests_[request_];
        // Once: a reading missed is a gap, and the next is due.
        requests::Request request = MasterLine::Asked(next.frame, 0);
        request.command = next.row;
        request.model = plan_.model;
        request.tempHigh = plan_.reach.fine;
        line_.Queue().Submit(std::move(request));
        return;
    }
    // Every request done, or the port took no more.
    inFlight_ = false;
    Record(current_);
    if (!owed_.empty()) {
        // Readings that fell due meanwhile: all but the last were never
        // taken; the last is taken now, late.
        for (std::size_t i = 0; i + 1 < owed_.size(); ++i)
            Record(trend::EmptyReading(plan_.model, plan_.reach.fine,
                                       originMs_ + owed_[i] * plan_.intervalMs));
        owed_.clear();
        Take();
        return;
    }
    if (!MoreDue() && !tick_.isActive())
        Complete();
}

void Watcher::OnFinished(const requests::Request& request, const requests::Outcome& outcome) {
    if (!inFlight_)
        return;
    if (outcome.Answered())
        trend::TakeReply(current_, *request.command, outcome.reply, request.model,
                         request.tempHigh);
    if (!master_.IsOpen()) {
        // The master has closed the port; it is opened again after a pause.
        lastOpenAttempt_ = clock_.elapsed();
        request_ = requests_.size();
    } else if (outcome.kind == requests::Outcome::Kind::NotSent) {
        request_ = requests_.size(); // the port took no more
    } else {
        ++request_;
    }
    // From the event loop: the queue is still inside its own signal.
    QMetaObject::invokeMethod(this, &Watcher::SendNext, Qt::QueuedConnection);
}

void Watcher::Record(const trend::Reading& reading) {
    ++readings_;
    if (reading.IsGap())
        ++gaps_;
    for (int c = 0; c < trend::kChannels; ++c) {
        if (reading.state[c] == trend::State::Value)
            stats_[c].Add(reading.value[c]);
        else if (reading.state[c] != trend::State::NotRead)
            stats_[c].AddGap();
    }
    emit this->reading(reading);
}

void Watcher::Complete() {
    if (done_ || inFlight_)
        return;
    done_ = true;
    tick_.stop();
    master_.Close();
    emit finished();
}

QString WatchCsvHead() {
    return trend::CsvRow({"time", "port", "ch1", "ch2", "module", "gap"});
}

QString WatchRecord(Format format, const QString& port, const trend::Reading& reading) {
    const QString time = trend::IsoTime(reading.timeMs);
    switch (format) {
    case Format::Csv: {
        QStringList row{time, port};
        for (int c = 0; c < trend::kChannels; ++c)
            row << trend::ValueText(reading, static_cast<trend::Channel>(c));
        row << trend::GapText(reading);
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
            case trend::State::NotRead:
                break;
            default:
                object[trend::ChannelKey(channel)] = QJsonValue::Null;
                break;
            }
        }
        object["gap"] = reading.IsGap() ? QJsonValue(trend::GapText(reading)) : QJsonValue();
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
        line += QStringLiteral("  ") + Text::tr("gap: %1").arg(trend::GapText(reading));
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
    Interrupt interrupt;
    QEventLoop loop;
    std::vector<std::unique_ptr<Watcher>> watchers;
    int failed = 0;
    if (options.format == Format::Csv)
        Put(out, WatchCsvHead());
    std::size_t running = 0;
    for (const Target& target : targets) {
        auto watcher = std::make_unique<Watcher>(target, plan);
        const QString port = target.name;
        const Format format = options.format;
        QObject::connect(watcher.get(), &Watcher::reading, watcher.get(),
                         [out, port, format](const trend::Reading& reading) {
                             Put(out, WatchRecord(format, port, reading));
                         });
        if (options.verbose)
            QObject::connect(watcher.get(), &Watcher::frame, watcher.get(),
                             [err](const QString& line) { Put(err, line + QLatin1Char('\n')); });
        QObject::connect(watcher.get(), &Watcher::finished, &loop, [&running, &loop] {
            if (--running == 0)
                loop.quit();
        });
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
    if (running > 0)
        loop.exec();
    for (const auto& watcher : watchers) {
        if (watcher->Error().isEmpty())
            Put(err, QStringLiteral("qtm830ctl: ") + WatchSummary(*watcher));
    }
    return failed == 0 ? kExitOk : kExitFailed;
}

} // namespace ctl
