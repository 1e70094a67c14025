#pragma once

#include <QObject>

// SIGINT and SIGTERM as a Qt signal on the event loop: the handler only writes
// a byte to a pipe, which a socket notifier reads. While one of these exists
// the two signals no longer end the program at once.
namespace ctl {

class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stop(int signal);
};

} // namespace ctl
