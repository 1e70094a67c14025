// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/interrupt.h"

#include <csignal>

namespace ctl {

namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void NoteSignal(int signal) {
    gSignal = signal;
}

// Often enough that a technician sees no delay, seldom enough to cost nothing.
constexpr int kLookMs = 20;
// The shell's exit status for a process ended by a signal.
constexpr int kSignalExitBase = 128;

using Handler = void (*)(int);
Handler gOldInt = SIG_DFL;
Handler gOldTerm = SIG_DFL;

} // namespace

Interrupt::Interrupt(QObject* parent) : QObject(parent) {
    gSignal = 0;
    gOldInt = std::signal(SIGINT, NoteSignal);
    gOldTerm = std::signal(SIGTERM, NoteSignal);
    connect(&look_, &QTimer::timeout, this, &Interrupt::Look);
    look_.start(kLookMs);
}

Interrupt::~Interrupt() {
    std::signal(SIGINT, gOldInt == SIG_ERR ? SIG_DFL : gOldInt);
    std::signal(SIGTERM, gOldTerm == SIG_ERR ? SIG_DFL : gOldTerm);
}

int Interrupt::ExitStatus() const {
    return kSignalExitBase + signal_;
}

void Interrupt::Look() {
    if (gSignal == 0 || signal_ != 0) {
        return;
    }
    signal_ = gSignal;
    emit interrupted(signal_);
}

} // namespace ctl
