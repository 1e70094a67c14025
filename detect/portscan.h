// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One port's share of a scan: opens the port on a link of its own, steps
// through the candidates, and closes the port when done or stopped. Every
// request goes through the link's queue, which also asks again when a module
// known to be there leaves one unanswered or damaged; what is the scan's own is
// which candidate or station to ask next, and what late bytes tell of whom.

#include "detect/finder.h"
#include "detect/identify.h"
#include "link/link.h"

#include <deque>
#include <set>

namespace detect {

class PortScan : public QObject {
    Q_OBJECT

public:
    PortScan(int port, std::vector<master::LineSetting> order, const Options& options,
             QObject* parent = nullptr);

    // Opens the port and begins with the first candidate, from the event loop.
    void Start();
    // Closes the port at once; the result says Cancelled unless it was complete.
    void Stop();
    bool Done() const { return done_; }
    const PortResult& Result() const { return result_; }

signals:
    void progress(const detect::Progress& progress);
    void done();

private:
    enum class Step {
        Probe,       // station 00's station register: is anybody there
        Confirm,     // the hardware ID at the station learnt
        ConfirmZero, // the hardware ID through station 00: a station not yet taken
        Locate,      // the hardware ID at one station after the other
        Model,       // the registers the models differ in, one after the other
        Sweep,       // the hardware ID at every station of a bus in turn
        Pending,     // the station register of a module a sweep found
    };

    void Open();
    void NextCandidate();
    // Submits the step's request to the link's queue, with Retries(step).
    void Send(Step step);
    void OnFinished(const requests::Request& request, const requests::Outcome& outcome);
    void OnProbe(const requests::Outcome& outcome);
    void OnConfirm(const requests::Outcome& outcome);
    void OnModel(const requests::Outcome& outcome);
    void OnConfirmZero(const requests::Outcome& outcome);
    void OnLocate(const requests::Outcome& outcome);
    void OnPending(const requests::Outcome& outcome);
    // A step whose silence is an answer (a probe, a station of a locate or a
    // sweep) is asked without retries; after a damaged answer, once more after
    // a frame gap with the queue's retries. False when it was asked so already.
    bool AgainAfterDamage(Step step);
    // The queue's retries for step's request as it is sent now.
    int Retries(Step step) const;
    // The retries a damaged answer earns at step, the second ask included.
    int DamageRetries(Step step) const;
    // Whether a candidate whose reply came late (heard only as bytes thrown away
    // before a later probe) may go back into the order, with more patience;
    // counts it. Not a retry: the queue cannot tell it was late.
    bool AskAgain(const master::LineSetting& line);
    // Sends step after a frame's silence, or after waitMs.
    void Next(Step step);
    void NextAfter(Step step, double waitMs);
    // Puts line first in the order again; with a note of the late bytes heard.
    void Requeue(const master::LineSetting& line);
    void RequeueLate(const master::LineSetting& line, std::size_t bytes);
    // The station the locate step tries after station (0: none left).
    int NextStation(int station) const;
    // What a candidate's request waits for its reply, and one station of a sweep.
    double CandidateTimeoutMs() const;
    double StationAllowanceMs() const;
    int LastSweepStation() const;
    void StartSweep();
    // On to the next station (one to ask again first, if any) after waitMs:
    // a reply's silence, nothing after none, or all a late reply may take.
    void AdvanceSweep(double waitMs);
    void OnSweep(const requests::Outcome& outcome);
    // Whether exchange holds bytes that came late for a station asked before it:
    // those stations are then asked again, and this one after them.
    bool LateForEarlier(const master::Exchange& exchange, double writtenAtMs);
    // Counts a damaged answer of the station swept; true when it proves a
    // collision, which it then records.
    bool NoteDamaged(const master::Exchange& exchange);
    // The station's tries are over with damaged bytes and no good reply.
    void EndDamagedStation();
    void EndSweep();
    // Tells where the scan is (station: of a sweep); false when the progress
    // signal's receiver stopped it.
    bool Report(int station);
    double NowMs() const;
    PortResult::Status Outcome() const;
    void Hear(const QString& what);
    void Promote(std::int32_t baud);
    void IdentifyModel();
    void FoundModule();
    void Complete(PortResult::Status status);
    // The port did not open, or went away (NotOpen).
    void Fail(serial::PortStatus why);

    Options options_;
    std::deque<master::LineSetting> queue_;
    links::Link link_{links::Framing::Length};
    // The writes of the request on the line, one exchange each (the queue's
    // retries after the first), and when each was written (on clock_).
    struct Try {
        master::Exchange exchange;
        double writtenAtMs = 0;
    };
    std::vector<Try> tries_;
    PortResult result_;
    master::LineSetting line_;
    double lastGapMs_ = 0;
    Step step_ = Step::Probe;
    Step next_ = Step::Probe; // sent when the gap timer ends
    Module module_;
    Identification identification_; // of module_
    std::set<std::int32_t> promoted_;
    bool again_ = false; // the request is asked again after a damaged answer
    // The last candidate whose probe went unanswered, and how often each was asked again.
    std::optional<master::LineSetting> unanswered_;
    double unansweredWaitMs_ = 0;
    // The unanswered candidate before the one whose probe was answered, until that
    // one is confirmed.
    std::optional<master::LineSetting> suspect_;
    double suspectWaitMs_ = 0;
    std::vector<std::pair<master::LineSetting, int>> asked_;
    // How much later than a candidate allows a module on this port was heard to answer.
    double lateMs_ = 0;
    int locating_ = 0;     // the station the locate step asks
    int sweepStation_ = 0; // the station a bus sweep is at; 0 when none runs
    std::size_t modulesBeforeSweep_ = 0;
    std::size_t collisionsBeforeSweep_ = 0;
    // What the modules on this line were measured to take beyond their silence.
    std::optional<double> turnaroundMs_;
    // The stations of the sweep unanswered since the last bytes heard, and when
    // their requests were written (on clock_): a late reply is one of theirs.
    struct Unanswered {
        int station = 0;
        double writtenAtMs = 0;
    };
    std::vector<Unanswered> unansweredRun_;
    // Stations asked again, with a candidate's patience, after late bytes; the
    // station the sweep then goes on at; each station is asked again once only.
    std::deque<int> recheck_;
    int resumeAt_ = 0;
    bool rechecking_ = false;
    bool recheckHeard_ = false;
    std::set<int> rechecked_;
    int fruitlessRechecks_ = 0;
    // The station asked: what its last damaged answer was (empty: none), how
    // many began as its reply, and the bytes of the last of those with what
    // followed it before the station was asked again.
    QString damagedText_;
    int damagedHere_ = 0;
    std::size_t damagedBytes_ = 0;
    QTimer gap_;
    QElapsedTimer clock_;
    bool done_ = false;
};

// The finder's side on its own thread: the scans of one run, one per port.
class FinderWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts run's scans, unless run was stopped before it could start; its
    // signals carry run, so that the finder can tell late signals of an earlier run.
    // orders: each port's candidates.
    void Start(int run, const Options& options,
               const std::vector<std::vector<master::LineSetting>>& orders);
    // Stops run's scans at once, closing their ports, and gives every port's
    // result; none when run has not started.
    std::vector<PortResult> Stop(int run);

signals:
    void progress(int run, int index, const detect::Progress& progress);
    void portDone(int run, int index, const detect::PortResult& result);

private:
    std::vector<PortScan*> scans_; // children, of run_
    int run_ = 0;
    int stopped_ = 0; // runs up to this one are over
};

} // namespace detect
