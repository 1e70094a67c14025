// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/interrupt.h"
#include "ctl/tr.h"

#include "ctl/output.h"

#include <csignal>

namespace ctl {

namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void NoteSignal(int signal) {
    // The first is the one the run reports and exits with.
    if (gSignal == 0)
        gSignal = signal;
}

// Often enough that a technician sees no delay, seldom enough to cost nothing.
constexpr int kLookMs = 20;
// The shell's exit status for a process ended by a signal.
constexpr int kSignalExitBase = 128;

using Handler = void (*)(int);
int gViews = 0;
Handler gOldInt = SIG_DFL;
Handler gOldTerm = SIG_DFL;

} // namespace

Interrupt::Interrupt(QObject* parent) : QObject(parent) {
    if (gViews++ == 0) {
        gSignal = 0;
        gOldInt = std::signal(SIGINT, NoteSignal);
        gOldTerm = std::signal(SIGTERM, NoteSignal);
    }
    connect(&look_, &QTimer::timeout, this, &Interrupt::Look);
    look_.start(kLookMs);
}

Interrupt::~Interrupt() {
    if (--gViews == 0) {
        std::signal(SIGINT, gOldInt == SIG_ERR ? SIG_DFL : gOldInt);
        std::signal(SIGTERM, gOldTerm == SIG_ERR ? SIG_DFL : gOldTerm);
    }
}

int Interrupt::Signal() const {
    return gSignal;
}

bool Interrupt::Stopped() const {
    return Noted();
}

QString Interrupt::Why() const {
    return NotedWhy();
}

bool Interrupt::Signalled() {
    return gSignal != 0;
}

bool Interrupt::Noted() {
    return gSignal != 0 || OutputFailed();
}

QString Interrupt::NotedWhy() {
    if (gSignal != 0)
        return Text::tr("interrupted by signal %1").arg(gSignal);
    return OutputError();
}

QString Interrupt::Said() const {
    if (gSignal == 0)
        return {};
    return Text::tr("qtm830ctl: interrupted by signal %1; every port closed and set back\n")
        .arg(gSignal);
}

int Interrupt::ExitStatus() const {
    return kSignalExitBase + gSignal;
}

void Interrupt::Look() {
    if (told_ || !Stopped())
        return;
    told_ = true;
    look_.stop();
    emit interrupted();
}

} // namespace ctl
