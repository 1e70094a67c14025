// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "master/master.h"
#include "requests/queue.h"

#include <QObject>
#include <QString>

#include <cstdio>

// The request queue on a master's port, as qtm830ctl talks to a module: the
// master frames each reply by the length its request calls for and times it
// out; the queue judges it, writes it again while retries are left, and
// decodes it in its request's own context, as it does for the window.
namespace ctl {

class MasterLine : public QObject, private requests::Line {
    Q_OBJECT

public:
    // name: the port as the log names it.
    MasterLine(master::Master& master, const QString& name, QObject* parent = nullptr);

    requests::Queue& Queue() { return queue_; }
    // A request of frame, timed by the master, written again up to retries
    // times after no reply or a damaged one.
    static requests::Request Asked(ByteArray frame, int retries);
    // A request's outcome as one line: no reply, the line's fault, an
    // exception or a damaged reply.
    static QString Why(const requests::Outcome& outcome);
    // One request on master's open port, waited for in an event loop of its
    // own, for a command that asks once and goes on; log, if given, gets the
    // request and what came back, as -v shows them. An interrupt (see
    // Interrupt) gives the request up: NotSent, and Interrupt::Why says why.
    static requests::Outcome Ask(master::Master& master, const QString& name,
                                 requests::Request request, std::FILE* log = nullptr);
    // Drops every request, also the one on the line: nothing finishes.
    void Abandon();

signals:
    // Every request and what came back, as the window's monitor dumps them; for -v.
    void frame(const QString& line);

private:
    bool Write(const ByteArray& frame) override;
    bool Receiving() const override;
    void OnExchange(const master::Exchange& exchange);
    void Log(const QString& text);
    bool Logging() const;

    master::Master& master_;
    QString name_;
    requests::Queue queue_;
    int epoch_ = 0; // abandoned requests so far
};

} // namespace ctl
