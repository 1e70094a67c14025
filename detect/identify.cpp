// SPDX-License-Identifier: GPL-3.0-or-later
#include "detect/identify.h"
#include "detect/tr.h"

#include "master/master.h"
#include "protocol/frame.h"
#include "protocol/parameters.h"
#include "protocol/registers.h"

#include <QStringList>

#include <algorithm>

namespace detect {

namespace {

// A module known to be there: a read left unanswered or damaged is asked again.
constexpr int kRetries = 2;

} // namespace

// Depends only on step_, so repeated calls give the same address until Take moves the step. The
// caller alternates the two: read what this names, pass the outcome to Take, stop at nullopt.
std::optional<std::uint16_t> Identification::Next() const {
    switch (step_) {
    case Step::SensorType:
        return protocol::reg::SensorType;
    case Step::UpdateSpeed:
        return protocol::reg::UpdateSpeed;
    case Step::Done:
        break;
    }
    return std::nullopt;
}

// Leaves through the last line, which ends the identification, except when the sensor type
// register is lacking: only then is a second read needed. Two answers at most are used.
void Identification::Take(const requests::Outcome& outcome) {
    const std::optional<std::uint16_t> value = outcome.Register(0);
    const bool lacks = LacksRegister(outcome);
    switch (step_) {
    case Step::SensorType:
        if (value) {
            sensorType_ = value;
            possible_ = {ModelOfSensorType(*value)};
        } else if (lacks) {
            // Only P and K have a sensor type to choose.
            possible_ = {protocol::ModelN, protocol::ModelD, protocol::ModelH};
            // Returns here because falling through would set Done and skip the read that splits N
            // from D and H.
            step_ = Step::UpdateSpeed;
            return;
        }
        break;
    case Step::UpdateSpeed:
        if (value) {
            possible_ = {protocol::ModelD, protocol::ModelH};
        } else if (lacks) {
            possible_ = {protocol::ModelN};
        }
        // With neither a value nor a lacking register, possible_ still holds N, D and H from the
        // first step.
        break;
    case Step::Done:
        return;
    }
    step_ = Step::Done;
}

int ModelOfSensorType(std::uint16_t raw) {
    return protocol::ListEntry(raw) >= protocol::kThermocoupleTypeBase ? protocol::ModelK
                                                                       : protocol::ModelP;
}

// All three conditions must hold: a timeout, a failed check or another exception code must not
// rule a model out.
bool LacksRegister(const requests::Outcome& outcome) {
    return outcome.kind == requests::Outcome::Kind::Refused &&
           outcome.check.verdict == protocol::Verdict::Exception &&
           outcome.check.exceptionCode == protocol::kIllegalDataAddress;
}

QString ModelText(int model, const std::vector<int>& possible) {
    if (model != protocol::ModelNone) {
        return protocol::ModelName(model);
    }
    // Every model, or none left: the module said nothing of its model.
    if (possible.size() < 2 || possible.size() >= protocol::kModelCount) {
        return QStringLiteral("?");
    }
    // The names are taken to differ only in their last character: QTM830N gives the prefix QTM830,
    // and D and H add just their letters.
    const QString prefix = protocol::ModelName(protocol::ModelN).chopped(1);
    QStringList letters;
    for (const int m : possible) {
        letters << protocol::ModelName(m).mid(prefix.size());
    }
    // Never empty here, since fewer than two models returned above. N, D and H read "QTM830N/D 或
    // H".
    const QString last = letters.takeLast();
    return Text::tr("%1%2 或 %3").arg(prefix, letters.join(QLatin1Char('/')), last);
}

// With D and H possible, a chosen D gives an empty text and a chosen N gives the mismatch.
QString MismatchText(int chosen, const Identification& read) {
    const std::vector<int>& possible = read.Possible();
    if (chosen == protocol::ModelNone || possible.size() == protocol::kModelCount ||
        std::find(possible.begin(), possible.end(), chosen) != possible.end()) {
        return {};
    }
    return Text::tr("模块应答像 %1, 而不是 %2")
        .arg(ModelText(read.Model(), possible), protocol::ModelName(chosen));
}

ModelReader::ModelReader(links::Link& link, std::uint8_t station, int owner, QObject* parent)
    : QObject(parent), link_(link), station_(station), owner_(owner) {
    connect(&link_.Queue(), &requests::Queue::finished, this, &ModelReader::OnFinished);
}

void ModelReader::Start() {
    Submit();
}

bool ModelReader::Reading() const {
    return asked_ != 0 && link_.Queue().Holds(asked_);
}

// Forms a loop with OnFinished: each answer leads back here, until no register is left and
// finished is emitted.
void ModelReader::Submit() {
    const std::optional<std::uint16_t> address = read_.Next();
    if (!address) {
        emit finished(read_);
        return;
    }
    requests::Request request =
        links::Link::Asked(master::ReadRequest(station_, *address), kRetries);
    request.owner = owner_;
    asked_ = link_.Submit(std::move(request));
}

// The link's queue reports other requests too, so both owner and id must match.
void ModelReader::OnFinished(const requests::Request& request, const requests::Outcome& outcome) {
    if (request.owner != owner_ || request.id != asked_) {
        return;
    }
    // Cleared before finished can be emitted, so a slot that calls Reading() gets false.
    asked_ = 0;
    // No answer to learn from: what earlier reads told is reported as it stands.
    if (outcome.kind == requests::Outcome::Kind::NotSent) {
        emit finished(read_);
        return;
    }
    read_.Take(outcome);
    Submit();
}

} // namespace detect
