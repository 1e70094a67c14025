// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "master/master.h"
#include "requests/queue.h"
#include "ui/portsettings.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

// The window's status line: its text, the offer it links to, and the notes
// that stay in front of every text while they hold (the line lists differ
// from the open port's, the session log stopped). It holds no widget: changed
// carries the line as rich text for the label that shows it.
class StatusLine : public QObject {
    Q_OBJECT

public:
    StatusLine(const PortSettings& port, std::function<bool()> sessionLogStopped,
               QObject* parent = nullptr);

    void Set(const QString& text, Offer offer = Offer::None);
    const QString& Html() const { return html_; }
    // What the line says now, as plain text.
    QString Text() const;
    // A click on the offer's link ("station", "reopen", "station-reopen", "find").
    void Link(const QString& link);

    // "ID 读取 (站 1): 无应答": how a request went.
    static QString OutcomeText(const requests::Request& request, const requests::Outcome& outcome,
                               bool portOpen);
    // Why a request came to nothing, in a few words.
    static QString FailureText(const requests::Outcome& outcome, bool portOpen);
    // Why a request was not sent: the port refused it, or it is not open.
    static QString NotSentText(bool portOpen);
    // Why the settings store named name was not read (not a regular file, or far
    // too large: store::SettingsRefusal), in the window's language; empty when
    // it was read.
    static QString SettingsRefusedText(const QString& name);

signals:
    void changed(const QString& html);
    // The offers taken: type this station; reopen the port at this line; look for
    // the module. Both offers at once type the station first.
    void stationChosen(std::uint16_t station);
    void reopenChosen(const master::LineSetting& line);
    void finderChosen();

private:
    // Where the line the module moved to must be set, by whom, when not here.
    QString LineElsewhereText() const;

    const PortSettings& port_;
    std::function<bool()> sessionLogStopped_;
    QString html_;
    QString text_; // as last set, without its offer and notes
};
