// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/portsettings.h"

#include "codec/codec.h"
#include "protocol/frame.h"
#include "protocol/registers.h"

#include <QCoreApplication>

#include <utility>

namespace {

bool IsSingleWrite(const ByteArray& frame) {
    return frame.size() == protocol::kRequestSize &&
           frame[protocol::kFunctionAt] == protocol::kWriteSingle;
}

} // namespace

PortSettings::PortSettings(std::function<bool()> portOpen,
                           std::function<std::array<int, 3>()> lists, QObject* parent)
    : QObject(parent), portOpen_(std::move(portOpen)), lists_(std::move(lists)) {}

void PortSettings::Opened(const LineChoice& choice, const QString& note, LineOwner owner) {
    open_ = choice;
    note_ = note;
    owner_ = owner;
}

master::LineSetting PortSettings::OpenLine() const {
    return {open_.baud, master::ParityOfPortEntry(open_.entries[2]),
            master::StopBitsOfPortEntry(open_.entries[1])};
}

QString PortSettings::OpenedText() const {
    // The window's texts: translated in its context.
    const QString text =
        QCoreApplication::translate("frmMain", "%1 已打开: %2 bit/s, 停止位 %3, 校验 %4")
            .arg(open_.port, open_.texts[0], open_.texts[1], open_.texts[2]);
    return note_.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, note_);
}

bool PortSettings::ListsDiffer() const {
    return portOpen_() && lists_() != open_.entries;
}

void PortSettings::ListsChosen() {
    // Chosen back to the open port's settings, the note goes.
    if (portOpen_())
        emit statusDue(ListsDiffer() ? QString() : OpenedText());
}

bool PortSettings::IsRestart(const requests::Request& request) {
    return IsSingleWrite(request.frame) &&
           GetWord(request.frame, protocol::kAddressAt) == protocol::reg::Restart;
}

Offer PortSettings::NoteWrites(const requests::Request& request) {
    if (IsRestart(request)) {
        // The module answers only at both once it restarted: one offer takes both,
        // or the next request would go to the new station at the old line.
        // A line the device server holds cannot be followed by a reopen here:
        // only the station is offered, beside where the line must go.
        const bool follows = owner_ == LineOwner::Window;
        Offer offer = Offer::None;
        if (writtenStation_ && writtenLine_.written && follows)
            offer = Offer::StationReopen;
        else if (writtenStation_)
            offer = Offer::Station;
        else if (writtenLine_.written)
            offer = follows ? Offer::Reopen : Offer::LineElsewhere;
        if (writtenStation_)
            offeredStation_ = *writtenStation_;
        offeredLine_ = writtenLine_;
        writtenStation_.reset();
        writtenLine_ = {};
        if (offer != Offer::None)
            emit offered(offer);
        return offer;
    }
    if (!IsSingleWrite(request.frame))
        return Offer::None;
    const std::uint16_t value = GetWord(request.frame, protocol::kValueAt);
    switch (GetWord(request.frame, protocol::kAddressAt)) {
    case protocol::reg::Station:
        writtenStation_ = value;
        break;
    case protocol::reg::Speed:
        writtenLine_.written = true;
        writtenLine_.speed = value;
        break;
    case protocol::reg::StopBits:
        writtenLine_.written = true;
        writtenLine_.stopBits = value;
        break;
    case protocol::reg::Parity:
        writtenLine_.written = true;
        writtenLine_.parity = value;
        break;
    default:
        break;
    }
    return Offer::None;
}

master::LineSetting PortSettings::OfferedSetting() const {
    // What was not written stays as the port is open now.
    return master::LineAfterWrites(OpenLine(), offeredLine_.speed, offeredLine_.stopBits,
                                   offeredLine_.parity);
}

bool PortSettings::OfferedLineElsewhere() const {
    return offeredLine_.written && owner_ != LineOwner::Window;
}

bool PortSettings::OfferedStopBitsStandIn() const {
    return offeredLine_.stopBits && master::StopBitsStandIn(*offeredLine_.stopBits);
}
