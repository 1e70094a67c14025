// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The model, read from the module: a register a model lacks answers exception
// 02 (illegal data address), and the sensor type of a K is a thermocouple's,
// 16 or more. So the sensor type tells P and K from the rest, and the update
// speed, which only D and H have, tells N from those two. D and H have the
// same registers: no read tells them apart.

#include "link/link.h"
#include "protocol/fields.h"
#include "requests/queue.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace detect {

// The reads that tell the models apart, one after the other, and what their
// answers made of the model.
class Identification {
public:
    // The register to read next; nullopt once the answers told all they can.
    std::optional<std::uint16_t> Next() const;
    // The answer to the read of Next(). Silence, a damaged reply or another
    // exception tell nothing: the models still possible stay so, and it ends.
    void Take(const requests::Outcome& outcome);

    // The model when the answers name one, otherwise ModelNone.
    int Model() const { return possible_.size() == 1 ? possible_.front() : protocol::ModelNone; }
    // The models still possible (every one before the first answer).
    const std::vector<int>& Possible() const { return possible_; }
    std::optional<std::uint16_t> SensorType() const { return sensorType_; }

private:
    enum class Step { SensorType, UpdateSpeed, Done };
    Step step_ = Step::SensorType;
    std::vector<int> possible_{protocol::ModelN, protocol::ModelD, protocol::ModelH,
                               protocol::ModelP, protocol::ModelK};
    std::optional<std::uint16_t> sensorType_;
};

// The model a sensor type register names: K from the thermocouples' base, P below.
int ModelOfSensorType(std::uint16_t raw);

// Whether an outcome is the module saying it has no such register.
bool LacksRegister(const requests::Outcome& outcome);

// "QTM830K"; "QTM830D 或 H" where the answers leave several; "?" when they tell nothing.
QString ModelText(int model, const std::vector<int>& possible);

// "模块应答像 QTM830K, 而不是 QTM830N", or empty when the answers fit chosen
// (or tell nothing against it).
QString MismatchText(int chosen, const Identification& read);

// The reads of an Identification on a link, to one station, as requests of
// owner's: for a window that finds the module does not answer like the model
// chosen and wants to say which one it answers like.
class ModelReader : public QObject {
    Q_OBJECT

public:
    ModelReader(links::Link& link, std::uint8_t station, int owner, QObject* parent = nullptr);
    // Submits the first read; finished follows once the answers are in.
    void Start();
    // Whether a read is still on the line or waiting: false once the reads are
    // over, or dropped with the queue's waiting requests (no finished then).
    bool Reading() const;

signals:
    void finished(const detect::Identification& read);

private:
    void Submit();
    void OnFinished(const requests::Request& request, const requests::Outcome& outcome);

    links::Link& link_;
    std::uint8_t station_;
    int owner_;
    std::uint64_t asked_ = 0;
    Identification read_;
};

} // namespace detect
