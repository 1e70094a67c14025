// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fieldbinder.h"

#include "protocol/dataunit.h"
#include "protocol/encoding.h"
#include "ui/bindings.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>

namespace {

// Text of the alarm colour of a temperature outside the calibration band.
const QColor AlarmColour(255, 0, 0);

// Searches the form's whole tree for a child with both the bound name and the asked type. A field
// bound to a combo box therefore gives null when asked for as a QLineEdit, and the callers use
// that to tell the kinds apart.
template <typename Widget> Widget* Bound(const QWidget& form, protocol::Field field) {
    return form.findChild<Widget*>(QLatin1String(bindings::FieldWidget(field)));
}

} // namespace

void FieldBinder::Apply(const protocol::ReplyEffects& effects) const {
    for (const protocol::TextUpdate& update : effects.texts) {
        auto* field = Bound<QLineEdit>(form_, update.field);
        // A field the form lacks would lose the value without a word.
        Q_ASSERT(field);
        field->setText(update.text);
        if (update.colour != protocol::Colour::Keep) {
            // A widget's palette can't be changed in place, so a copy is altered and set back. Any
            // colour but Alarm takes the field's own button text colour, which ends an earlier
            // alarm; Keep leaves the colour as it stands.
            QPalette palette = field->palette();
            palette.setColor(QPalette::Text, update.colour == protocol::Colour::Alarm
                                                 ? AlarmColour
                                                 : palette.color(QPalette::ButtonText));
            field->setPalette(palette);
        }
    }
    for (const protocol::SelectionUpdate& update : effects.selections) {
        auto* list = Bound<QComboBox>(form_, update.list);
        Q_ASSERT(list);
        // The new index depends on the present one and on the number of entries, so both are read
        // afresh for each update.
        list->setCurrentIndex(
            protocol::SelectionAfter(list->currentIndex(), update.entry, list->count()));
    }
}

// The two functions read the form when they are called, not now, and they hold this binder, so
// they must not outlive it. The model and the resolution, by contrast, are fixed at this moment.
protocol::Inputs FieldBinder::Inputs(int model) const {
    protocol::Inputs inputs;
    inputs.text = [this](protocol::Field field) {
        const auto* edit = Bound<QLineEdit>(form_, field);
        return edit ? edit->text() : QString();
    };
    inputs.selection = [this](protocol::Field field) {
        const auto* list = Bound<QComboBox>(form_, field);
        // -1 is also what a combo box gives with nothing selected, so a missing list looks like an
        // unset one.
        return list ? list->currentIndex() : -1;
    };
    inputs.model = model;
    inputs.tempHigh = Fine();
    return inputs;
}

// A form without the box counts as normal resolution.
bool FieldBinder::Fine() const {
    const auto* box = Bound<QAbstractButton>(form_, protocol::Field::FineResolution);
    return box && box->isChecked();
}

// Only reads clear their fields, since a reply will fill them again. For a write the fields hold
// the technician's input and must stay.
void FieldBinder::Blank(const protocol::Command& command) const {
    if (command.kind != protocol::Kind::Read && command.kind != protocol::Kind::ReadStation0)
        return;
    for (const protocol::Field field : command.fields) {
        if (field == protocol::Field::None)
            continue;
        // Index -1 leaves the list with no entry selected.
        if (command.blank == protocol::Blank::Selection)
            Bound<QComboBox>(form_, field)->setCurrentIndex(-1);
        else
            Bound<QLineEdit>(form_, field)
                ->setText(command.blank == protocol::Blank::Space ? QStringLiteral(" ")
                                                                  : QString());
    }
}

// Replaces typed numbers that were rounded on the way to the register and returns a line for each.
// With a scale of 10, "2.34" goes out as 23, so the field is set to 2.3 and the change is
// reported.
QStringList FieldBinder::ShowWritten(const protocol::Command& command, const ByteArray& frame,
                                     int model, bool fine) const {
    QStringList rounded;
    if (command.kind != protocol::Kind::WriteValue && command.kind != protocol::Kind::WriteBoth)
        return rounded;
    const std::optional<protocol::DataUnit> written = protocol::WrittenRegisters(frame);
    if (!written)
        return rounded;
    // Field i belongs to register i of the frame. Empty slots, lists, other kinds of value and
    // fields beyond the last register are passed over.
    for (qsizetype i = 0; i < qsizetype(std::size(command.fields)); ++i) {
        const protocol::Field field = command.fields[i];
        const protocol::ValueType type = protocol::TypeOf(field, model, fine);
        auto* edit = Bound<QLineEdit>(form_, field);
        if (field == protocol::Field::None || type.kind != protocol::ValueType::Kind::Number ||
            !edit || i >= written->values.size())
            continue;
        const QString typed = edit->text();
        const std::uint16_t raw = written->values[i];
        const protocol::Encoded now =
            protocol::EncodeNumber(type, typed, protocol::Exactness::Round);
        // Leaves the field alone if its text is no longer a number, if it now encodes to another
        // register because it was edited after the frame was made, or if nothing was rounded.
        if (!now.raw || *now.raw != raw || protocol::IsWholeMultiple(typed, type.scale))
            continue;
        // As typed, signed where the field takes negative numbers, not as a
        // read shows the register (a B value of -1 reads back as 65535).
        const std::int32_t number =
            type.low < 0 ? std::int32_t(static_cast<std::int16_t>(raw)) : std::int32_t(raw);
        // In a signed field with a scale of 10, register 65411 became -125 above and is divided
        // here to -12.5. A scale of 1 is printed as an integer, without going through a float.
        const QString shown =
            type.scale == 1
                ? QString::number(number)
                : protocol::NumberText(static_cast<float>(number) / static_cast<float>(type.scale));
        edit->setText(shown);
        rounded << QStringLiteral("%1 %2 → %3")
                       .arg(protocol::FieldLabel(field), typed.trimmed(), shown);
    }
    return rounded;
}
