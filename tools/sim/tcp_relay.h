// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <thread>

// The simulated line served over TCP, as a serial device server in raw mode
// serves its RS-485 line: the bytes go both ways as they are, with no framing
// and no line settings from the client; the modules' line stays as they set
// it. One client at a time: a new connection takes the line from the one
// before (as ser2net's kickolduser), and what the line brings while no client
// is connected is lost, as on a wire.
namespace sim {

class TcpRelay {
public:
    using Log = std::function<void(const std::string&)>;

    // host and port to listen on; port 0 takes a free one.
    TcpRelay(std::string host, int port);
    ~TcpRelay(); // stops serving
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // Listens and opens the line's device; false with `error` set on failure.
    bool open(const std::string& device, std::string& error);
    // Where it listens, as the tool names it: "tcp://127.0.0.1:36001".
    const std::string& address() const { return address_; }
    void setLog(Log log) { log_ = std::move(log); }
    // Serves on a thread of its own until `stopFd` becomes readable or the relay goes.
    void start(int stopFd);

private:
    void serve(int stopFd);
    void accept();
    void dropClient(const char* why);
    bool sendAll(int fd, const char* data, std::size_t size, bool socket);
    void trace(const std::string& what) const;

    std::string host_;
    int port_;
    std::string address_;
    int listen_ = -1;
    int device_ = -1;
    int client_ = -1;
    int quit_[2] = {-1, -1};
    Log log_;
    std::thread thread_;
};

} // namespace sim
