// SPDX-License-Identifier: GPL-3.0-or-later
// Every field that a request encodes, typed full of values that cannot be sent,
// for every button that reads the field: each click must give the message that
// names the field, change nothing, and leave the line silent, as read on the far
// end of the pseudo-terminal.
#include "../support/bench.h"
#include "protocol/commands.h"
#include "ui/bindings.h"

#include <QKeyEvent>
#include <QTest>

namespace {

// Not a number in any field.
QStringList NotNumbers() {
    return {
        "",
        " ",
        "   ",
        "abc",
        "x1",
        "1x",
        "1,5",
        "1 2",
        "1.2.3",
        ".",
        "-",
        "+",
        "+-1",
        "--1",
        "0x10",
        "0b11",
        "1e9",
        "1E2",
        "1e-2",
        "10%",
        "NaN",
        "nan",
        "inf",
        "-inf",
        "Infinity",
        "½",
        "\uFF11\uFF12",      // full-width digits
        "\u0661\u0662",      // Arabic-Indic digits
        "\u4E00",            // a Chinese numeral
        "1\u200B",           // a zero-width space
        QString(4000, '9'),  // a number beyond any range
        QString(40000, 'x'), // pasted text beyond the field's length
        QString("1").repeated(2) + QString(3000, ' ') + "1",
    };
}

// Numbers outside what the field can send.
QStringList OutOfRange(const QString& field) {
    const QStringList everywhere = {"-32769", "65536", "1000000", "-99999999999999999999"};
    if (field == "Slaveaddr")
        return everywhere + QStringList{"-1", "256", "255.5", "-0.6", "300"};
    if (field == "fhGPRSaddr" || field == "Update_speed")
        return everywhere + QStringList{"-1", "65535.5", "-0.6"};
    if (field.startsWith("Array_type"))
        return everywhere + QStringList{"32768", "32767.5", "-32768.6", "65535"};
    // Offsets in hundredths of a degree while no model (or N, D, H) is chosen.
    return everywhere + QStringList{"327.68", "-327.69", "1000", "10.01", "-10.01", "15"};
}

// A value each field can send, so that only the field under test is refused.
const char* const GoodValues = "Slaveaddr=1;just1=0.5;just2=-0.5;Array_type_CH1=3950;"
                               "Array_type_CH2=3950;fhGPRSaddr=2;Update_speed=1";

// Buttons that encode `field` into their request, from the command table.
QStringList ButtonsReading(const QString& field) {
    QStringList buttons;
    for (const protocol::Command& command : protocol::CommandTable()) {
        const bool station = field == "Slaveaddr" && command.kind != protocol::Kind::ReadStation0;
        const bool typed =
            command.kind == protocol::Kind::WriteValue || command.kind == protocol::Kind::WriteBoth;
        const bool value =
            typed && (field == QLatin1String(bindings::FieldWidget(command.fields[0])) ||
                      field == QLatin1String(bindings::FieldWidget(command.fields[1])));
        if (station || value)
            buttons << bindings::ButtonOf(command);
    }
    return buttons;
}

// Types text key by key, as a keyboard or an input method would deliver it.
void Type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

int BadInputsTried = 0;
int FramesWronglySent = 0;

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void badValueIsRefused_data();
    void badValueIsRefused();
    void wireCheckHearsARequest();

private:
    std::unique_ptr<PtyBench> bench;
};

void TestBadInput::initTestCase() {
    bench = std::make_unique<PtyBench>();
    QVERIFY(bench->ready());
    // Every list has a selection, so that writes of a list get as far as the address.
    for (const char* list : {"bt", "usart_stop", "usart_PS", "sensor_TYPE"})
        bench->w->findChild<QComboBox*>(list)->setCurrentIndex(1);
}

void TestBadInput::cleanupTestCase() {
    qInfo("bad inputs tried: %d, frames wrongly sent: %d", BadInputsTried, FramesWronglySent);
    bench.reset();
}

void TestBadInput::badValueIsRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("values");
    const QStringList fields = {"Slaveaddr",      "just1",      "just2",       "Array_type_CH1",
                                "Array_type_CH2", "fhGPRSaddr", "Update_speed"};
    const QStringList expectedCounts = {"32", "2", "2", "2", "2", "1", "1"};
    for (int i = 0; i < fields.size(); ++i) {
        const QStringList buttons = ButtonsReading(fields[i]);
        // The table's readers of each field, as the window's buttons are laid out.
        QCOMPARE(QString::number(buttons.size()), expectedCounts[i]);
        QTest::newRow(qPrintable(fields[i]))
            << fields[i] << buttons << NotNumbers() + OutOfRange(fields[i]);
    }
}

void TestBadInput::badValueIsRefused() {
    QFETCH(QString, field);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, values);
    frmMain& w = *bench->w;
    auto* edit = w.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    const QString label = protocol::FieldLabel(bindings::FieldOfWidget(field));
    QVERIFY(label != field);
    // A read of the module's temperature, which reads no typed field but the
    // station, leaves a reply awaited that every refusal below must keep.
    Control<QLineEdit>(w, "Slaveaddr")->setText("1");
    bench->click("Command25");
    // Sent at once, or once an earlier unanswered request has had its timeout.
    ByteArray asked;
    const auto heard = [&] {
        const ByteArray more = bench->pty.ReadNow();
        asked.insert(asked.end(), more.begin(), more.end());
        return !asked.empty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(heard(), ReplyWaitMs);
    const int awaited = w.AwaitedReply();
    QCOMPARE(awaited, 8);
    const qsizetype sent = w.MonitorText().count("发送");

    for (const QString& value : values) {
        for (const QString& button : buttons) {
            // Every other field holds a good value, and the read fields a mark.
            for (const QString& item : QString(GoodValues).split(';'))
                w.findChild<QLineEdit*>(item.section('=', 0, 0))->setText(item.section('=', 1));
            Control<QLineEdit>(w, "CH1")->setText("mark");
            edit->clear();
            edit->setFocus();
            if (value.size() <= 64) {
                Type(edit, value);
                QCOMPARE(edit->text(), value);
            } else {
                edit->setText(value); // pasted
            }
            const qsizetype boxes = bench->boxes.seen.size();
            bench->click(button.toLatin1());
            ++BadInputsTried;

            const QString what = QString("%1 in %2 by %3").arg(value.left(20), field, button);
            QVERIFY2(bench->boxes.seen.size() == boxes + 1, qPrintable("no message: " + what));
            const ModalAnswerer::Box& box = bench->boxes.seen.last();
            QVERIFY2(box.text.startsWith(label + " 的值"), qPrintable(box.text + ": " + what));
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.title, QStringLiteral("QTM830 调试软件"));
            // Refused before anything happened: no reply awaited, nothing blanked.
            QCOMPARE(w.AwaitedReply(), awaited);
            QCOMPARE(Control<QLineEdit>(w, "CH1")->text(), QString("mark"));
            const ByteArray line = bench->pty.ReadNow();
            if (!line.empty())
                ++FramesWronglySent;
            QVERIFY2(line.empty(), qPrintable("sent: " + what));
        }
    }
    QCOMPARE(bench->pty.Drain(200), ByteArray());
    QCOMPARE(w.MonitorText().count("发送"), sent);
}

void TestBadInput::wireCheckHearsARequest() {
    // The far end of the line does hear what the window sends: the silence above
    // is the window's, not a deaf check. (An unanswered request is given up first.)
    QTRY_VERIFY_WITH_TIMEOUT(!bench->w->Busy(), ReplyWaitMs);
    Control<QLineEdit>(bench->w, "Slaveaddr")->setText("1");
    bench->click("Command58");
    QCOMPARE(bench->pty.Burst(200), ByteArray({0x01, 0x03, 0x00, 0x21, 0x00, 0x01, 0xD4, 0x00}));
    // The two read-alls of station 0 read no address, whatever it holds.
    Control<QLineEdit>(bench->w, "Slaveaddr")->setText("NaN");
    bench->click("Command54");
    // It goes once the first, unanswered, has had its response timeout.
    QCOMPARE(bench->pty.Drain(frmMain::MaxResponseTimeoutMs + 1000),
             ByteArray({0x00, 0x03, 0x02, 0x58, 0x00, 0x02, 0x45, 0xB1}));
}

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
