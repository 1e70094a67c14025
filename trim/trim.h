// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trim of a module's channels against a reference thermometer, on a link
// and a clock, without widgets: the window and qtm830ctl start it, show its
// progress and print its record. For each channel asked:
//  1. the module's hardware ID and the offsets as found are read;
//  2. N readings as found, one every interval, at the finest resolution the
//     model has; their mean, standard deviation and drift. A reading that
//     drifts or scatters more than the limits stops the trim before anything
//     is written, and says which channel and by how much;
//  3. the new offset, old + reference - mean, rounded to the field's step and
//     refused, with the field's own refusal text, outside its range;
//  4. each new offset written and read back, one after the other;
//  5. N readings again, as left.
// Cancel or a module that stops answering ends it where it is: the record
// then tells of each channel whether its offset was written, verified or not.

#include "link/link.h"
#include "timing/clock.h"
#include "trend/reading.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace links {
class Batch;
}

namespace trim {

constexpr int kChannels = 2; // CH1 and CH2: the module temperature is not trimmed
constexpr int kDefaultSamples = 10;
constexpr int kMinSamples = 2; // a drift needs two readings at least
constexpr int kMaxSamples = 1000;
constexpr int kDefaultIntervalMs = 1000;
constexpr double kDefaultMaxDrift = 0.05;  // °C across the samples
constexpr double kDefaultMaxStdDev = 0.05; // °C

struct Options {
    int model = protocol::ModelNone;
    int station = 1;
    // The reference reading of each channel; a channel without one is not trimmed.
    std::array<std::optional<double>, kChannels> reference;
    int samples = kDefaultSamples;
    int intervalMs = kDefaultIntervalMs;
    double maxDrift = kDefaultMaxDrift;
    double maxStdDev = kDefaultMaxStdDev;
    int owner = 0; // marks the trim's requests in the link's queue
    int retries = 0;
};

// One set of N readings of a channel.
struct Samples {
    std::vector<double> values;      // °C, in the order taken
    std::vector<std::int64_t> times; // ms since the epoch, each value's
    double mean = 0;
    double stdDev = 0; // population standard deviation
    double min = 0;
    double max = 0;
    // The change across the samples on the line that fits them best: the
    // fit's slope times the span from the first to the last. Noise alone
    // moves it far less than the difference of two readings would.
    double drift = 0;

    bool Empty() const { return values.empty(); }
    void Compute();
};

// What became of a channel's new offset.
enum class Written {
    No,         // nothing sent
    Verified,   // written and read back the same
    Differs,    // written, read back another value
    Unverified, // written (answered), the read back failed
    Failed,     // refused, or sent and not answered: it may or may not hold
};

struct ChannelRecord {
    bool trimmed = false; // asked for
    double reference = 0;
    std::optional<std::int32_t> oldRaw; // the offset register as found
    QString oldOffset;                  // as the window shows it: "0.25"
    std::optional<std::int32_t> newRaw; // computed, within range
    QString newOffset;
    Samples asFound;
    Samples asLeft;
    Written written = Written::No;
    QString writeWhy; // Failed, Unverified, Differs: why

    double AsFoundError() const { return reference - asFound.mean; }
    double AsLeftError() const { return reference - asLeft.mean; }
};

enum class Phase {
    Idle,
    ReadingOffsets,
    AsFound,
    Writing,
    AsLeft,
    Done,
};

struct Record {
    enum class End {
        None,       // not over
        Done,       // trimmed, as-left taken
        Unstable,   // the as-found readings drifted or scattered: nothing written
        OutOfRange, // a new offset falls outside the field's range: nothing written
        Failed,     // the module did not answer, or refused: see why and each channel
        Cancelled,  // stopped by the user: see each channel
    };
    int model = protocol::ModelNone;
    int station = 0;
    bool fine = false;
    double step = 0; // the offset's step, °C: the as-left error a trim may leave
    std::optional<std::uint16_t> hardwareId; // which module, once read
    int samples = 0;
    int intervalMs = 0;
    QDateTime started;
    QDateTime finished;
    std::array<ChannelRecord, kChannels> channel{};
    End end = End::None;
    Phase endedIn = Phase::Idle; // the phase it ended in
    QString why;                 // empty for Done

    // Whether any offset was sent: the module may no longer be as it was.
    bool AnyWritten() const;
    // Done, and every channel trimmed lies within one step of its reference.
    bool WithinStep() const;
};

// Stable keywords for machine-read records, never translated.
QString EndKey(Record::End end);
QString WrittenKey(Written written);
QString PhaseKey(Phase phase);
// For people, in the window's language.
QString WrittenText(Written written);

class Trim : public QObject {
    Q_OBJECT

public:
    Trim(links::Link& link, timing::Clock& clock, QObject* parent = nullptr);
    ~Trim() override;

    // Checks the options: empty when they will do, else why not (a trim
    // starts only with them right).
    static QString Check(const Options& options);
    // Begins; finished comes when it ends, however it ends.
    bool Start(const Options& options);
    // Stops where it is; what was written is said in the record.
    void Cancel(const QString& why);

    bool Running() const { return phase_ != Phase::Idle && phase_ != Phase::Done; }
    Phase CurrentPhase() const { return phase_; }
    const Record& Result() const { return record_; }

signals:
    void phaseChanged(trim::Phase phase);
    // A reading of the current set: index from 0, of count.
    void sampled(trim::Phase phase, int index, int count, const trend::Reading& reading);
    void finished(const trim::Record& record);

private:
    void Enter(Phase phase);
    void Ask(const ByteArray& frame, const protocol::Command* row);
    void OnFinished(const requests::Request& request, const requests::Outcome& outcome);
    void ReadNextOffset();
    void TookOffset(const requests::Outcome& outcome);
    void Sample();
    void NextReadingRequest();
    void TookReading(const requests::Request& request, const requests::Outcome& outcome);
    void SetDone();
    void Judge();
    void Write();
    void Written(const links::Batch& batch);
    void End(Record::End end, const QString& why = {});
    bool Trimmed(int c) const {
        return options_.reference[static_cast<std::size_t>(c)].has_value();
    }
    Samples& Set(int c);

    links::Link& link_;
    timing::Clock& clock_;
    timing::Timer timer_;
    Options options_;
    Record record_;
    Phase phase_ = Phase::Idle;
    // ReadingOffsets: the channel whose offset is read; kIdRead for the hardware ID.
    static constexpr int kIdRead = -1;
    int offsetChannel_ = kIdRead;
    int taken_ = 0; // readings of the current set
    std::vector<trend::Request> readingRequests_;
    std::size_t nextRequest_ = 0;
    trend::Reading reading_;
    double readingAskedMs_ = 0;              // on the clock's steady count: the next is due from it
    bool awaiting_ = false;                  // a request of the trim is on the line or waiting
    std::optional<requests::Outcome> early_; // finished inside Submit
    bool submitting_ = false;
    std::unique_ptr<links::Batch> batch_;
};

} // namespace trim

Q_DECLARE_METATYPE(trim::Record)
Q_DECLARE_METATYPE(trim::Phase)
