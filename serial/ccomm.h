// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "codec/bytes.h"
#include "serial/portstatus.h"
#include "timing/clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The one serial port of the window: lists the ports that can be opened, opens one
// with a line speed, parity and stop bits, writes frames and polls the port from
// the window's timer. A burst of received bytes ends after more than FrameGapMs of
// silence and raises OnComm once; GetData then takes the bytes. The silence is
// reckoned and the bytes stamped on the poll timer's clock.
class cComm : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::int32_t DataLen READ DataLen)
    Q_PROPERTY(bool PortOpen READ PortOpen)

public:
    // OpenComm results.
    static constexpr int kOpened = 0;
    static constexpr int kOpenFailed = 1;
    static constexpr int kAlreadyOpen = 2;
    static constexpr int kRateNotInTable = 3;

    static constexpr int kMaxPortNumber = 100;
    static constexpr int kPollIntervalMs = 50;
    static constexpr std::int32_t kFrameGapMs = 100;
    // One poll reads at most this many bytes.
    static constexpr std::size_t kReadBuffSize = 1024;
    // Received bytes kept until GetData; more arriving while it is full are dropped.
    static constexpr std::size_t kDataBuffSize = 20480;

    explicit cComm(QObject* parent = nullptr);
    ~cComm() override;

    // Takes the window's poll timer: stops it, sets 50 ms, and polls on its ticks.
    void InitObject(timing::Timer* oFrmTimer);
    // Ports 1 to 100 that can be opened now, ascending; returns how many.
    std::int32_t GetComPortList(std::vector<int>& outComPortList);
    // StopBit 0 one, 1 two; Parity 0 none, 1 odd, 2 even. Returns kOpened,
    // kOpenFailed, kAlreadyOpen or kRateNotInTable.
    int OpenComm(int ComPort, int Baudrate, int StopBit, int Parity);
    void CloseComm();
    // A byte stream of the caller's in place of a numbered port, opened and set
    // already (a test's scripted line): polled and written as a port is.
    struct Device {
        static constexpr int kLost = -1;
        std::function<int(std::uint8_t* buf, int len)> read; // bytes taken, or kLost
        std::function<bool(const ByteArray& bytes, int timeoutMs)> write;
    };
    void OpenDevice(Device device);
    // Hands the frame to the port; false when the port refused it (device gone,
    // port not open). Raises OnSend either way.
    bool SendData(const ByteArray& arrData);
    // The bytes received since the last call, emptying the buffer. With none the
    // result has one element, which callers take as no data.
    ByteArray GetData();

    // The device behind a port number ("/dev/ttyUSB0", "COM3"); empty when none.
    static QString PortPath(int port);

    std::int32_t DataLen() const { return mDataLen; }
    // When the poll last found bytes: the time the newest received byte arrived.
    QDateTime LastReceived() const { return mLastRecvTime; }
    bool PortOpen() const { return mPortOpen; }

    int Port() const { return mPort; }
    std::int16_t BaudIndex() const { return mBaudIndex; }
    // Data bits, stop bits and parity codes ORed, as handed to sio_ioctl.
    int ModeBits() const { return mParity | mDataBits | mStopBits; }
    // Received bytes dropped because DataBuff was full.
    std::uint64_t DroppedBytes() const { return mDroppedBytes; }
    std::int32_t WriteTimeoutMs() const { return mWriteTimeoutMs; }
    // Why the last OpenComm that did not return kOpened failed.
    serial::PortStatus LastOpenFailure() const { return mLastOpenFailure; }

signals:
    void OnComm();
    void OnSend(const ByteArray& SendBytes);
    // The open port's device went away (an adapter pulled out): the port stays
    // open to the caller, reads nothing and refuses writes, until it is closed.
    // Raised once per open.
    void PortLost();

private:
    bool SetupPort();
    void OnTimerTick();
    // The design's tick count on the system clock; another clock's own count on it.
    std::uint32_t NowTick() const;
    timing::Clock& Clock() const;

    std::array<std::uint8_t, kReadBuffSize> ReadBuff{};
    std::vector<std::uint8_t> DataBuff;
    std::uint32_t LastRecvTick = 0;
    QDateTime mLastRecvTime;
    bool FrameDone = true;
    std::int32_t FrameGapMs = kFrameGapMs;
    std::int32_t mDataLen = 0;
    bool mPortOpen = false;
    int mPort = 1;
    std::int16_t mBaudIndex = 12;
    int mParity = 0;
    int mDataBits = 3;
    int mStopBits = 0;
    int mHardwareFlow = 0;
    int mSoftwareFlow = 0;
    int mDtrState = 1;
    int mRtsState = 1;
    QPointer<timing::Timer> oTimer;
    Device mDevice; // empty: the numbered port

    serial::PortStatus mLastOpenFailure = serial::PortStatus::Ok;
    bool mLostReported = false;
    std::uint64_t mDroppedBytes = 0;
    bool mFullWarned = false;
    std::int32_t mWriteTimeoutMs = 0;
    std::uint32_t mBurstStartTick = 0;
    std::int32_t mBurstBytes = 0;
};
