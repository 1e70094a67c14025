// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames.h"

#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair: the port opens the slave by its path, the test plays the
// device on the master.
class Pty {
public:
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
            m_master = -1;
            return;
        }
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = QString::fromLocal8Bit(name);
    }
    ~Pty() { Close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return m_master >= 0; }
    const QString& Path() const { return m_path; }
    // The device's side, for watching it with a socket notifier.
    int MasterFd() const { return m_master; }
    void Close() {
        if (m_master >= 0) {
            ::close(m_master);
        }
        m_master = -1;
    }

    // Sends bytes to the port, letting the event loop run while the line is full.
    bool Write(const ByteArray& bytes) {
        std::size_t done = 0;
        QElapsedTimer waited;
        waited.start();
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN) {
                return false;
            } else if (waited.hasExpired(10000)) {
                return false;
            } else {
                QTest::qWait(2);
            }
        }
        return true;
    }

    // As many of the bytes as the line takes now, without waiting: 0 while it is full.
    std::size_t WriteSome(const ByteArray& bytes) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // What the port has sent so far, without waiting.
    ByteArray ReadNow() {
        ByteArray got;
        std::uint8_t buf[4096];
        ssize_t n = 0;
        while ((n = ::read(m_master, buf, sizeof buf)) > 0) {
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // The bytes of one burst the other side is expected to send: waits up to
    // withinMs for its first byte (a loaded machine may be slow to send it),
    // then until the line has been quiet for quietMs.
    ByteArray Burst(int quietMs = 100, int withinMs = 5000) {
        QElapsedTimer waited;
        waited.start();
        ByteArray got = ReadNow();
        while (got.empty() && !waited.hasExpired(withinMs)) {
            QTest::qWait(5);
            got = ReadNow();
        }
        if (got.empty())
            return got;
        const ByteArray rest = Drain(quietMs);
        got.insert(got.end(), rest.begin(), rest.end());
        return got;
    }

    // What the port sent, read until the line has been quiet for quietMs.
    ByteArray Drain(int quietMs = 300) {
        ByteArray got;
        std::uint8_t buf[4096];
        QElapsedTimer quiet;
        quiet.start();
        while (!quiet.hasExpired(quietMs)) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                got.insert(got.end(), buf, buf + n);
                quiet.restart();
            } else {
                QTest::qWait(5);
            }
        }
        return got;
    }

    termios Attr() const {
        termios t{};
        ::tcgetattr(m_master, &t);
        return t;
    }

private:
    int m_master = -1;
    QString m_path;
};
