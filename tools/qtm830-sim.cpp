// SPDX-License-Identifier: GPL-3.0-or-later
// qtm830-sim: simulated QTM830 modules on a pseudo-terminal, one or a bus of them,
// or served over TCP, as Modbus TCP or as raw RTU bytes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QStringList>

#include "tools/sim/modbustcp_server.h"
#include "tools/sim/module_model.h"
#include "tools/sim/options.h"
#include "tools/sim/pty_server.h"
#include "tools/sim/tcp_relay.h"

namespace {

// Runs simulated modules on one bus until a stop signal arrives. Options become one model for each
// configured module, a single PtyServer answers for them all, and a Modbus TCP server or a raw TCP
// relay may stand in front of it. The signal handler and the serving loops share only this pipe:
// the handler writes to one end, and the loops are given the other to wait on. Signals are caught
// before anything is opened, and the address goes to stdout only once everything is open. The exit
// status is 0 after a stop, 1 on a failure and 2 for bad options.
int stopPipe[2] = {-1, -1};

// Runs in signal context, so it does no more than one write, which is async-signal-safe. errno is
// put back because the interrupted code may be about to read it.
void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

bool installStopSignals() {
    // Non-blocking, so that a burst of signals on a full pipe cannot hang the handler; one unread
    // byte is enough to stop.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The flags stay zero, without SA_RESTART.
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(s, &sa, nullptr) != 0)
            return false;
    }
    // A write to a peer that has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// A symbolic link left by an earlier run is replaced; anything else is kept.
bool makeLink(const std::string& link, const std::string& target, std::string& error) {
    // lstat looks at the link itself: a link whose terminal has vanished is still found, where
    // stat would fail and symlink would then stop on the existing name.
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symbolic link";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot make the link " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Removes the link only while it still points to this run's device, since a later run may have
// taken the name over.
void removeLink(const std::string& link, const std::string& target) {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the length returned.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, n) == target)
        ::unlink(link.c_str());
}

void traceLine(const std::string& line) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    // Nanoseconds are cut to milliseconds: 45678901 prints as .045. Traces go to stderr, which
    // leaves stdout to the address alone.
    std::fprintf(stderr, "%s.%03ld %s\n", stamp, ts.tv_nsec / 1000000, line.c_str());
}

// The names must keep the order of sim::Model, whose value is the index.
const char* modelName(sim::Model m) {
    static const char* names[] = {"QTM830N", "QTM830D", "QTM830H", "QTM830P", "QTM830K"};
    return names[static_cast<int>(m)];
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const sim::ParsedOptions parsed = sim::parseOptions(arguments);
    if (parsed.status == sim::ParsedOptions::Status::Help) {
        std::fputs(sim::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parsed.status == sim::ParsedOptions::Status::Error) {
        std::fprintf(stderr, "qtm830-sim: %s\nTry 'qtm830-sim --help' for the options.\n",
                     parsed.error.toLocal8Bit().constData());
        return 2;
    }
    const sim::SimOptions& options = parsed.options;

    // models owns the modules and bus lends them to the server. Each module has its own
    // allocation, so the pointers hold while the vector grows.
    std::vector<std::unique_ptr<sim::ModuleModel>> models;
    std::vector<sim::ModuleModel*> bus;
    for (const auto& config : options.modules) {
        models.push_back(std::make_unique<sim::ModuleModel>(config));
        bus.push_back(models.back().get());
    }
    sim::PtyServer server(bus, options.faults);
    if (options.verbose)
        server.setLog(traceLine);
    std::string error;
    if (!installStopSignals()) {
        std::fprintf(stderr, "qtm830-sim: cannot catch signals: %s\n", std::strerror(errno));
        return 1;
    }
    // Declared after server, to which it keeps a reference, and so destroyed before it.
    std::unique_ptr<sim::ModbusTcpServer> tcp;
    if (options.modbusTcp) {
        const auto role = options.modbusTcp->gateway ? sim::ModbusTcpServer::Role::Gateway
                                                     : sim::ModbusTcpServer::Role::Device;
        tcp = std::make_unique<sim::ModbusTcpServer>(server, options.faults, role);
        if (options.verbose)
            tcp->setLog(traceLine);
        if (!server.openBus(error) ||
            !tcp->open(options.modbusTcp->host, options.modbusTcp->port, error)) {
            std::fprintf(stderr, "qtm830-sim: %s\n", error.c_str());
            return 1;
        }
    } else if (!server.open(error) ||
               (!options.link.empty() && !makeLink(options.link, server.devicePath(), error))) {
        std::fprintf(stderr, "qtm830-sim: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<sim::TcpRelay> relay;
    if (options.tcp) {
        relay = std::make_unique<sim::TcpRelay>(options.tcp->host, options.tcp->port);
        if (options.verbose)
            relay->setLog(traceLine);
        if (!relay->open(server.devicePath(), error)) {
            std::fprintf(stderr, "qtm830-sim: %s\n", error.c_str());
            return 1;
        }
        // The relay is started on the same stop pipe before the serving loop below takes over this
        // thread.
        relay->start(stopPipe[0]);
    }
    // Where the tool connects: the device, or the address listened on.
    const std::string& where = tcp     ? tcp->address()
                               : relay ? relay->address()
                                       : server.devicePath();

    std::printf("%s\n", where.c_str());
    // Into a pipe stdout is fully buffered; without the flush a script waiting for the address
    // would see nothing until exit.
    std::fflush(stdout);
    static const char* parity[] = {"none", "odd", "even"};
    static const char* stop[] = {"1", "1.5", "2"};
    for (const auto& model : models) {
        std::fprintf(stderr,
                     "qtm830-sim: %s at station %d, ID %u, %d baud, parity %s, stop bits %s\n",
                     modelName(model->model()), model->address(), unsigned(model->hardwareId()),
                     model->baud(), parity[model->parityIndex()], stop[model->stopIndex()]);
    }
    if (tcp)
        std::fprintf(stderr, "qtm830-sim: Modbus TCP %s on %s. Ctrl-C stops.\n",
                     options.modbusTcp->gateway ? "gateway" : "device", where.c_str());
    else if (relay)
        std::fprintf(stderr, "qtm830-sim: on %s, served as raw RTU over TCP on %s. Ctrl-C stops.\n",
                     server.devicePath().c_str(), where.c_str());
    else
        std::fprintf(stderr, "qtm830-sim: on %s%s%s. Ctrl-C stops.\n", where.c_str(),
                     options.link.empty() ? "" : " and ", options.link.c_str());

    // Blocks until the stop pipe is readable or serving fails. With a relay it is still the
    // terminal server that answers here.
    const bool served = tcp ? tcp->serve(stopPipe[0], error) : server.serve(stopPipe[0], error);
    if (!options.link.empty())
        removeLink(options.link, server.devicePath());
    if (!served) {
        std::fprintf(stderr, "qtm830-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
