// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/ccomm.h"

#include "serial/global.h"
#include "serial/pcomm/pcomm.h"
#include "serial/seriallog.h"
#include "serial/tickcount.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Bytes a write may take at the line speed, doubled, bound how long it may wait.
constexpr double kWriteTimeoutBytes = 256;
constexpr double kWriteTimeoutFactor = 2;
// The port's standing write timeout: three byte times, at least this.
constexpr std::int32_t kMinPortWriteTimeoutMs = 100;

// What the serial library holds between polls must not be what drops a burst
// that DataBuff could keep.
static_assert(Sio::kInputQueueSize > static_cast<qint64>(cComm::kDataBuffSize));

// Milliseconds per bit of the port's current speed, at least 1. A port that reports
// no speed counts as a fast one.
double MsPerBit(int port) {
    const std::int32_t baud = sio_getbaud(port);
    const double ms = baud > 0 ? 1000.0 / baud : 1.0;
    // At 9600 bit/s a bit takes about 0.104 ms and is raised to 1; only speeds below 1000 bit/s
    // give more, such as 3.33 ms at 300.
    return std::max(ms, 1.0);
}

// A mode word as a technician names it: "8 data bits, 1 stop bit, no parity".
QString LineText(int mode) {
    const char* parity = "no parity";
    if ((mode & Sio::kParityMask) == Sio::kParityOdd) {
        parity = "odd parity";
    } else if ((mode & Sio::kParityMask) == Sio::kParityEven) {
        parity = "even parity";
    }
    return QStringLiteral("%1 data bits, %2, %3")
        .arg(5 + (mode & Sio::kDataMask))
        .arg(QLatin1String((mode & Sio::kStopMask) == Sio::kStop2 ? "2 stop bits" : "1 stop bit"))
        .arg(QLatin1String(parity));
}

// "COM1 (/dev/pts/3), COM3 (/dev/ttyUSB0)", or "none".
QString PortNames(const std::vector<int>& ports) {
    QStringList names;
    for (const int n : ports) {
        names << QStringLiteral("COM%1 (%2)").arg(n).arg(sio_PortPath(n));
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

} // namespace

// DataBuff gets its full size here and is filled in place; mDataLen, not its size, tells how many
// bytes are waiting.
cComm::cComm(QObject* parent) : QObject(parent), DataBuff(kDataBuffSize, 0) {
    Global::InitTables();
}

// The timer is stopped so that it polls no more, but it is not deleted here. The port is closed
// only if this object opened it.
cComm::~cComm() {
    if (oTimer) {
        oTimer->stop();
    }
    CloseComm();
}

// Takes the timer that drives the polling, or null to go without one. An earlier timer is
// disconnected first, otherwise both would poll. The new one is left stopped until OpenComm or
// OpenDevice starts it, so it has to be set before the port is opened.
void cComm::InitObject(timing::Timer* oFrmTimer) {
    if (oTimer) {
        disconnect(oTimer, nullptr, this, nullptr);
    }
    oTimer = oFrmTimer;
    if (!oTimer) {
        return;
    }
    oTimer->stop();
    oTimer->setInterval(kPollIntervalMs);
    connect(oTimer, &timing::Timer::timeout, this, &cComm::OnTimerTick);
}

timing::Clock& cComm::Clock() const {
    return oTimer ? oTimer->clock() : timing::SystemClock();
}

std::uint32_t cComm::NowTick() const {
    // Tests and the fuzzer set the tick count to try its wrap; a fake clock counts on its own.
    if (&Clock() == &timing::SystemClock())
        return Tick::GetTickCount();
    // The cast keeps the low 32 bits, so this count wraps as the system tick count does, and the
    // unsigned differences in OnTimerTick hold for both.
    return static_cast<std::uint32_t>(std::llround(Clock().NowMs()));
}

// Puts a pair of functions in the place of a serial port: OnTimerTick then reads through the
// device and SendData writes through it. Unlike OpenComm it closes whatever is open rather than
// refusing.
void cComm::OpenDevice(Device device) {
    CloseComm();
    mDevice = std::move(device);
    mPort = 0;
    mPortOpen = true;
    mLostReported = false;
    if (oTimer) {
        oTimer->start();
    }
}

std::int32_t cComm::GetComPortList(std::vector<int>& outComPortList) {
    outComPortList.clear();
    outComPortList.reserve(kMaxPortNumber);
    sio_RescanPorts();
    for (const int n : sio_PortNumbers()) {
        // Leaving the loop instead of skipping the number counts on the ports being listed in
        // ascending order.
        if (n > kMaxPortNumber) {
            break;
        }
        // Only a port this call opened is closed again: a failed open may mean that
        // another owner holds the port.
        if (sio_open(n) == Sio::Ok) {
            outComPortList.push_back(n);
            sio_close(n);
        }
    }
    qCDebug(lcSerial).noquote() << "ports that can be opened:" << PortNames(outComPortList);
    return static_cast<std::int32_t>(outComPortList.size());
}

QString cComm::PortPath(int port) {
    return sio_PortPath(port);
}

int cComm::OpenComm(int ComPort, int Baudrate, int StopBit, int Parity) {
    // Refused before any member but the failure status changes: mPort must keep the number of the
    // open port, which CloseComm needs.
    if (mPortOpen) {
        qCDebug(lcSerial).nospace()
            << "COM" << ComPort << " not opened: COM" << mPort << " is open already";
        mLastOpenFailure = serial::PortStatus::AlreadyOpen;
        return kAlreadyOpen;
    }
    mPort = ComPort;
    mBaudIndex = Global::GetBaudIndex(Baudrate);
    mDataBits = Sio::kData8;
    // Codes outside the lists keep the setting as it was.
    if (StopBit >= 0 && static_cast<std::size_t>(StopBit) < Sio::kStopCodes.size()) {
        mStopBits = Sio::kStopCodes[static_cast<std::size_t>(StopBit)];
    }
    if (Parity >= 0 && static_cast<std::size_t>(Parity) < Sio::kParityCodes.size()) {
        mParity = Sio::kParityCodes[static_cast<std::size_t>(Parity)];
    }

    int code = kOpened;
    mLastOpenFailure = serial::PortStatus::Ok;
    // A rate without a table index is refused before the port is touched. The port number and the
    // line settings taken over above stay as set, also when the open fails.
    if (mBaudIndex == -1) {
        code = kRateNotInTable;
        mLastOpenFailure = serial::PortStatus::SpeedNotInTable;
    } else {
        if (oTimer) {
            oTimer->stop();
        }
        if (const int opened = sio_open(mPort); opened != Sio::Ok) {
            mLastOpenFailure = serial::StatusOfSio(opened);
            code = kOpenFailed;
        } else if (!SetupPort()) {
            // mPortOpen is still false here, so CloseComm would not close this port; it has to be
            // done on the spot.
            sio_close(mPort);
            code = kOpenFailed;
        } else {
            mPortOpen = true;
            mLostReported = false;
            if (oTimer) {
                oTimer->start();
            }
        }
    }
    qCDebug(lcSerial).nospace().noquote()
        << "COM" << ComPort << " (" << sio_PortPath(ComPort) << ") at " << Baudrate << " bit/s, "
        << LineText(ModeBits()) << ": "
        << (mLastOpenFailure == serial::PortStatus::Ok ? "" : "not opened: ")
        << serial::PortStatusLogText(mLastOpenFailure);
    return code;
}

// Applies speed and mode, flow control, DTR and RTS in turn and stops at the first refusal,
// leaving the status for OpenComm to report. The speed comes first because MsPerBit asks the port
// for it further down.
bool cComm::SetupPort() {
    // Every step that fails here is a setting the port would not take.
    mLastOpenFailure = serial::PortStatus::SettingRefused;
    if (sio_ioctl(mPort, mBaudIndex, ModeBits()) != Sio::Ok) {
        return false;
    }
    const int flow = (mHardwareFlow == 1 ? Sio::kFlowHardware : 0) |
                     (mSoftwareFlow == 1 ? Sio::kFlowSoftware : 0);
    if (sio_flowctrl(mPort, flow) != Sio::Ok) {
        return false;
    }
    if (sio_DTR(mPort, mDtrState) != Sio::Ok) {
        return false;
    }
    // With hardware flow control on, RTS belongs to the handshake and is not set by hand.
    if (mHardwareFlow == 0 && sio_RTS(mPort, mRtsState) != Sio::Ok) {
        return false;
    }
    const auto byteTimes = static_cast<std::int32_t>(std::nearbyint(MsPerBit(mPort))) * 3;
    sio_SetWriteTimeouts(mPort, std::max(byteTimes, kMinPortWriteTimeoutMs));
    mLastOpenFailure = serial::PortStatus::Ok;
    return true;
}

// May be called again, or with nothing open. The timer keeps running: a later tick reads nothing
// from the closed port, but still ends a burst already begun and announces it. Received bytes stay
// in DataBuff.
void cComm::CloseComm() {
    // Closing only what this object opened: the same number may belong to another owner.
    if (mPortOpen && !mDevice.read) {
        sio_close(mPort);
        qCDebug(lcSerial).nospace() << "closed COM" << mPort;
    }
    mDevice = {};
    mPortOpen = false;
}

// Lends the port a longer write timeout for this one write and puts the former one back
// afterwards, if it could be read. The result tells whether the bytes were accepted, not whether
// they have left the line.
bool cComm::SendData(const ByteArray& arrData) {
    std::int32_t saved = 0;
    const bool haveSaved = sio_GetWriteTimeouts(mPort, saved) == Sio::Ok;
    // At 9600 bit/s this is 1 * 256 * 2 = 512 ms; at 300 bit/s, 3.33 ms per bit give 1707 ms.
    mWriteTimeoutMs = static_cast<std::int32_t>(
        std::nearbyint(MsPerBit(mPort) * kWriteTimeoutBytes * kWriteTimeoutFactor));
    sio_SetWriteTimeouts(mPort, mWriteTimeoutMs);
    // Stays an error unless a write below replaces it, so data too large for an int length counts
    // as refused.
    int written = Sio::BadParameter;
    if (mDevice.write) {
        // The device answers only yes or no; 0 stands for yes, so that the test for a result of at
        // least 0 serves both paths.
        written = mPortOpen && mDevice.write(arrData, mWriteTimeoutMs) ? 0 : Sio::BadParameter;
    } else if (arrData.size() <= static_cast<std::size_t>(INT32_MAX)) {
        written = sio_write(mPort, arrData.data(), static_cast<int>(arrData.size()));
    }
    if (haveSaved) {
        sio_SetWriteTimeouts(mPort, saved);
    }
    if (written >= 0) {
        qCDebug(lcSerial).nospace()
            << "COM" << mPort << ": " << arrData.size() << " bytes handed over at tick "
            << NowTick() << ", dropped unless sent within " << mWriteTimeoutMs << " ms";
    } else {
        qCDebug(lcSerial).nospace()
            << "COM" << mPort << ": " << arrData.size() << " bytes not sent, the port refused them";
    }
    // Emitted for refused data too; only the return value tells the two apart.
    emit OnSend(arrData);
    return written >= 0;
}

ByteArray cComm::GetData() {
    // With nothing waiting the result is not empty but holds the one byte at the front of
    // DataBuff, so its size alone does not show that data arrived.
    if (mDataLen == 0) {
        return ByteArray(DataBuff.begin(), DataBuff.begin() + 1);
    }
    ByteArray data(DataBuff.begin(), DataBuff.begin() + mDataLen);
    // Taking the data frees the whole buffer and lets a later overflow be warned of again.
    mDataLen = 0;
    mFullWarned = false;
    return data;
}

void cComm::OnTimerTick() {
    // A closed port has nothing to read; its number may already serve another owner.
    const int len = static_cast<int>(ReadBuff.size());
    int n = 0;
    if (mPortOpen && mDevice.read) {
        n = mDevice.read(ReadBuff.data(), len);
        // The device's own code for a loss becomes the serial library's, so one test below covers
        // both.
        n = n == Device::kLost ? Sio::DeviceLost : n;
    } else if (mPortOpen) {
        n = sio_read(mPort, ReadBuff.data(), len);
    }
    const std::uint32_t now = NowTick();
    // Reported once per opening, though every later poll may fail alike; OpenComm and OpenDevice
    // clear the flag.
    if (n == Sio::DeviceLost && !mLostReported) {
        mLostReported = true;
        qCWarning(lcSerial).nospace().noquote()
            << "COM" << mPort << " (" << sio_PortPath(mPort) << ") went away while open";
        emit PortLost();
    }
    if (n > 0) {
        const auto room = static_cast<int>(DataBuff.size()) - mDataLen;
        // With 10 bytes free and 16 read, the first 10 are kept and 6 are counted as dropped.
        // Bytes already waiting are not overwritten.
        const int kept = std::min(n, room);
        std::copy_n(ReadBuff.begin(), kept, DataBuff.begin() + mDataLen);
        mDataLen += kept;
        if (kept < n) {
            if (!mFullWarned) {
                qCWarning(lcSerial).nospace() << "COM" << mPort
                                              << ": receive buffer full, bytes dropped until "
                                                 "the received ones are taken";
                mFullWarned = true;
            }
            mDroppedBytes += static_cast<std::uint64_t>(n - kept);
        }
        // The first bytes after a finished burst begin a new one, so its start and count are reset
        // before they are added.
        if (FrameDone) {
            mBurstStartTick = now;
            mBurstBytes = 0;
        }
        // Counts all bytes read, also those dropped, and these renew the silence below as well: a
        // full buffer does not end a burst early.
        mBurstBytes += n;
        FrameDone = false;
        LastRecvTick = now;
        mLastRecvTime = Clock().Wall();
    }
    if (FrameDone) {
        return;
    }
    // Unsigned subtraction stays right across the wrap of the count: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    const std::uint32_t silence = now - LastRecvTick;
    if (silence > static_cast<std::uint32_t>(FrameGapMs)) {
        // Set before OnComm is emitted, so that a tick arriving while a slot runs an event loop
        // does not announce the same burst twice.
        FrameDone = true;
        qCDebug(lcSerial).nospace()
            << "COM" << mPort << ": received " << mBurstBytes << " bytes over "
            << LastRecvTick - mBurstStartTick << " ms, ended by " << silence
            << " ms of silence at tick " << now;
        // The bytes stay in DataBuff until GetData takes them; if no one does, the next burst is
        // appended to them.
        emit OnComm();
    }
}
