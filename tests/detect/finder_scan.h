// SPDX-License-Identifier: GPL-3.0-or-later
// What the finder's tests share: the ports a scan may try, and a scan run to
// its end.
#pragma once

#include "detect/finder.h"
#include "serial/pcomm/pcomm.h"

#include <QSignalSpy>
#include <QStringList>

#include <algorithm>
#include <vector>

using detect::Finder;
using detect::Options;
using detect::PortResult;
using master::LineSetting;
using master::Parity;

// Long enough for a sweep of every station at a slow line on a busy machine.
inline constexpr int kScanTimeoutMs = 60000;

// The ports COM1, COM2, ... stand for, in this order.
inline void SetPorts(const QStringList& paths) {
    qputenv("QTM830_PORTS", paths.join(u':').toLocal8Bit());
    sio_ResetPortTable();
}

// A scan of COM1 alone at these speeds.
inline Options OnePort(std::vector<std::int32_t> speeds) {
    Options options;
    options.ports = {1};
    options.speeds = std::move(speeds);
    return options;
}

// Whether the scan of a port heard something that says what.
inline bool Heard(const PortResult& r, const QString& what) {
    return std::any_of(r.heard.begin(), r.heard.end(),
                       [&what](const detect::Heard& h) { return h.what.contains(what); });
}

// The results of a scan with these options, or none if it did not start or end;
// with progress, what it reported on the way.
inline std::vector<PortResult> Scan(Finder& finder, const Options& options,
                                    std::vector<detect::Progress>* progress = nullptr) {
    QSignalSpy finished(&finder, &Finder::finished);
    QMetaObject::Connection c;
    if (progress) {
        c = QObject::connect(&finder, &Finder::progress,
                             [progress](const detect::Progress& p) { progress->push_back(p); });
    }
    if (!finder.Start(options) || !finished.wait(kScanTimeoutMs)) {
        return {};
    }
    QObject::disconnect(c);
    return finder.Results();
}
