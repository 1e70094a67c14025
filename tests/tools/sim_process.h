// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A running qtm830-sim and an independent Modbus master for it: libmodbus's
// client side on the device the simulator prints.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdint>
#include <modbus/modbus.h>
#include <vector>

class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments) {
        process.setProgram(QStringLiteral(QTM830_SIM_PATH));
        process.setArguments(arguments);
        launched.start();
        process.start();
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        if (out.contains('\n'))
            device = QString::fromLocal8Bit(out.left(out.indexOf('\n')));
        ready.start();
    }
    ~SimProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(1000);
        }
    }

    QProcess process;
    QString device;         // empty when the simulator did not come up
    QElapsedTimer launched; // started just before the process, so never short of its age
    QElapsedTimer ready;    // started once it had printed its device, so never beyond its age
};

// Outcome of one request: the values read, or the errno libmodbus reported
// (EMBXILADD for exception 02, ETIMEDOUT for no answer, EMBBADCRC, ...).
struct Reply {
    int error = 0;
    std::vector<std::uint16_t> values;
};

class Master {
public:
    explicit Master(const QString& device, int baud = 9600, int stopBits = 1, char parity = 'N',
                    int timeoutMs = 1000) {
        ctx = modbus_new_rtu(device.toLocal8Bit().constData(), baud, parity, 8, stopBits);
        if (ctx && modbus_connect(ctx) != 0) {
            modbus_free(ctx);
            ctx = nullptr;
        }
        if (ctx)
            setTimeout(timeoutMs);
    }
    ~Master() {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    Reply read(int station, int address, int count = 1) {
        Reply r;
        r.values.resize(count);
        modbus_set_slave(ctx, station);
        modbus_flush(ctx);
        if (modbus_read_registers(ctx, address, count, r.values.data()) != count) {
            r.error = errno;
            r.values.clear();
        }
        return r;
    }
    // True when a read gets no answer within `ms`.
    bool unanswered(int station, int address, int ms = 300) {
        std::uint32_t sec = 0, usec = 0;
        modbus_get_response_timeout(ctx, &sec, &usec);
        setTimeout(ms);
        const int error = read(station, address).error;
        modbus_set_response_timeout(ctx, sec, usec);
        return error == ETIMEDOUT;
    }
    int write(int station, int address, std::uint16_t value) {
        modbus_set_slave(ctx, station);
        modbus_flush(ctx);
        return modbus_write_register(ctx, address, value) == 1 ? 0 : errno;
    }
    int write(int station, int address, const std::vector<std::uint16_t>& values) {
        modbus_set_slave(ctx, station);
        modbus_flush(ctx);
        const int n = static_cast<int>(values.size());
        return modbus_write_registers(ctx, address, n, values.data()) == n ? 0 : errno;
    }
    int fd() const { return modbus_get_socket(ctx); }
    void setTimeout(int ms) { modbus_set_response_timeout(ctx, ms / 1000, (ms % 1000) * 1000); }

    modbus_t* ctx = nullptr;
};

inline const char* errorText(int error) {
    return error ? modbus_strerror(error) : "answered";
}
