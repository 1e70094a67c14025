// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/transport.h"

#include "master/master.h"

#include "serial/global.h"
#include "serial/pcomm/pcomm.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace master {

namespace {

// Replies still due on devices their masters let go at once, by the devices'
// names, until when they may come.
std::mutex dueMutex;
std::map<QString, double> dueOn;

// Each setting becomes an index into the PC's own lists, which picks the code, so both code tables
// must keep the order of those lists. SetLine turns away stop bits other than 1 and 2 before it
// calls this.
int ModeWord(const LineSetting& line) {
    return Sio::kData8 |
           Sio::kStopCodes[static_cast<std::size_t>(PortEntryOfStopBits(line.stopBits))] |
           Sio::kParityCodes[static_cast<std::size_t>(PortEntryOfParity(line.parity))];
}

// In the order of Transport::Flush.
constexpr int kFlushCodes[] = {Sio::kFlushInput, Sio::kFlushOutput, Sio::kFlushBoth};

// A numbered port of the serial layer.
class SerialTransport : public Transport {
public:
    explicit SerialTransport(int port) : port_(port) {}
    ~SerialTransport() override { Close(); }

    PortStatus Open() override {
        const int opened = sio_open(port_);
        if (opened != Sio::Ok)
            return serial::StatusOfSio(opened);
        open_ = true;
        // Like the window: no handshake, the modem lines raised (a pseudo-terminal has none).
        if (sio_flowctrl(port_, Sio::kFlowNone) != Sio::Ok || sio_DTR(port_, 1) != Sio::Ok ||
            sio_RTS(port_, 1) != Sio::Ok) {
            // Close acts only because open_ is already set; otherwise a port refused here would
            // stay open.
            Close();
            return PortStatus::SettingRefused;
        }
        return PortStatus::Ok;
    }
    void Close() override {
        if (!open_)
            return;
        // Cleared first, so that a second Close, such as the destructor's, does not close a port
        // number that may have been opened again since.
        open_ = false;
        sio_SetReadNotify(port_, {});
        sio_close(port_);
    }
    PortStatus SetLine(const LineSetting& line, bool exactParity) override {
        const std::int16_t speedIndex = Global::GetBaudIndex(line.baud);
        if (speedIndex < 0)
            return PortStatus::SpeedNotInTable;
        if (line.stopBits != 1 && line.stopBits != 2)
            return PortStatus::SettingRefused;
        const int set = sio_ioctl(port_, speedIndex, ModeWord(line));
        if (set != Sio::Ok)
            return serial::StatusOfSio(set);
        // Asked once the setting is in place, so a refusal here leaves the port on the new line.
        // Only an answer of 0 refuses.
        if (exactParity && sio_ParityHeld(port_) == 0)
            return PortStatus::ParityNotHeld;
        return PortStatus::Ok;
    }
    bool Write(const ByteArray& bytes, int timeoutMs) override {
        sio_SetWriteTimeouts(port_, timeoutMs);
        const int count = static_cast<int>(bytes.size());
        // A short count and a negative error code both differ from count, so either gives false.
        return sio_write(port_, bytes.data(), count) == count;
    }
    int Read(std::uint8_t* buf, int len) override {
        const int n = sio_read(port_, buf, len);
        // Only the loss of the device is passed on; other negative results read as no bytes
        // waiting.
        return n == Sio::DeviceLost ? kLost : std::max(n, 0);
    }
    void SetNotify(std::function<void()> notify) override {
        sio_SetReadNotify(port_, std::move(notify));
    }
    void Drop(Flush what) override {
        sio_flush(port_, kFlushCodes[static_cast<std::size_t>(what)]);
    }
    QString Name() const override {
        // Also the key under which LeaveDue and TakeDue find a reply still due, so two transports
        // on one port must give the same text.
        return QStringLiteral("port %1 %2").arg(port_).arg(sio_PortPath(port_));
    }
    int Port() const override { return port_; }

private:
    int port_;
    bool open_ = false;
};

struct AddedPort {
    QString name;
    TransportMaker make;
};
std::mutex addedMutex;
std::vector<AddedPort> addedPorts;

// The caller must hold addedMutex for as long as it uses the pointer, as a push_back may move the
// entries. With the first number at 100001, port 100002 gives index 1 and is found once two ports
// are added. A smaller port would wrap to a huge index, but the first comparison already rules it
// out.
const AddedPort* Added(int port) {
    const auto index = static_cast<std::size_t>(port - kFirstAddedPort);
    return port >= kFirstAddedPort && index < addedPorts.size() ? &addedPorts[index] : nullptr;
}

} // namespace

void Transport::LeaveDue(std::optional<double> untilMs) {
    const std::lock_guard lock(dueMutex);
    if (untilMs)
        dueOn[Name()] = *untilMs;
    else
        dueOn.erase(Name());
}

std::optional<double> Transport::TakeDue() {
    const std::lock_guard lock(dueMutex);
    const auto it = dueOn.find(Name());
    if (it == dueOn.end())
        return std::nullopt;
    const double until = it->second;
    // Erased under the same lock as the lookup, so one due time delays one master only.
    dueOn.erase(it);
    return until;
}

int AddPort(const QString& name, TransportMaker make) {
    const std::lock_guard lock(addedMutex);
    addedPorts.push_back({name, std::move(make)});
    // The size is taken after the push, so the first port added gets kFirstAddedPort itself.
    return kFirstAddedPort + static_cast<int>(addedPorts.size()) - 1;
}

std::unique_ptr<Transport> MakeTransport(int port) {
    const std::lock_guard lock(addedMutex);
    if (const AddedPort* added = Added(port))
        return added->make();
    return std::make_unique<SerialTransport>(port);
}

QString AddedPortName(int port) {
    const std::lock_guard lock(addedMutex);
    const AddedPort* added = Added(port);
    return added ? added->name : QString();
}

} // namespace master
