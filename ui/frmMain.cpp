#include "ui/frmMain.h"

#include "app/maker.h"
#include "ui/fonts.h"
#include "ui_frmMain.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>

namespace {

constexpr int SettleIntervalMs = 300;
constexpr qreal FrameTitlePointSize = 10.5;
constexpr qreal TitlePointSize = 27.75;

// The monitor's text separates lines with CR LF; its document keeps one block
// per line instead. Any CR LF, lone LF or lone CR in an appended text ends a
// line, and MonitorText() writes every line end back as CR LF.
QString ToDocumentLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::frmMain>()) {
    ui->setupUi(this);

    setWindowTitle(QStringLiteral("QTM830 变送器 调试软件 ") +
                   QString::fromUtf8(maker::WebAddress).toUpper());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    ApplyUiFontFamily(this);
    for (QGroupBox* frame : findChildren<QGroupBox*>()) {
        if (frame != ui->Frame1)
            SetPointSize(frame, FrameTitlePointSize);
    }
    SetPointSize(ui->Label5, TitlePointSize);

    // Lines beyond the cap leave from the top; the block after the last line
    // end (where the next text goes) is not a line of its own.
    ui->txtMonitor->setMaximumBlockCount(MonitorMaxLines + 1);
    // The CLR button covers the monitor's top edge.
    ui->Command23->raise();

    timerPCComm.setObjectName(QStringLiteral("timerPCComm"));
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(SettleIntervalMs);
    Timer1.setSingleShot(true);
    // A coarse timer may fire up to 5 % (15 ms) early or late; the settle is
    // the largest part of a reply's way to its fields.
    Timer1.setTimerType(Qt::PreciseTimer);

    connect(ui->Command23, &QPushButton::clicked, this, &frmMain::Command23_Click);

    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

frmMain::~frmMain() = default;

void frmMain::AddMonitorText(const QString& text) {
    QPlainTextEdit* monitor = ui->txtMonitor;
    QTextCursor cursor = monitor->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToDocumentLines(text) + QLatin1Char('\n'));
    monitor->setTextCursor(cursor);
    monitor->ensureCursorVisible();
}

QString frmMain::MonitorText() const {
    return ui->txtMonitor->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void frmMain::Command23_Click() {
    ui->txtMonitor->setPlainText(QStringLiteral(" "));
}
