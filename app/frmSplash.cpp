// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmSplash.h"

#include "app/startup.h"
#include "ui/fit.h"
#include "ui/fonts.h"
#include "ui/maker.h"
#include "ui_frmSplash.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

// The light band behind the copyright frame starts this far above it.
constexpr int BandAboveFrame = 14;
// The picture keeps at least this much height above the band: the product
// line's name, its models and the module lie within it.
constexpr int LeastPictureHeight = 430;

} // namespace

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      ui(std::make_unique<Ui::frmSplash>()) {
    ui->setupUi(this);
    setFixedSize(size());
    ApplyUiFontFamily(this);

    ui->Label1->setText(tr("QTM830 温度变送模块调试软件 ") +
                        QCoreApplication::translate("maker", maker::CompanyName) +
                        QLatin1Char(' ') + QString::fromUtf8(maker::VersionText));
    ui->labURL->setText(QString::fromUtf8(maker::WebAddress));
    ui->labURL->adjustSize();
    SetLinkColour(Qt::black);
    ui->labURL->installEventFilter(this);
    ui->Frame1->installEventFilter(this);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(TickMs);
    connect(&Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    ShowMain = [] { ShowMainWindow(); };
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // Activation only counts when it moves between the program's own windows,
    // not when the user comes back from another program. Coming back makes the
    // program active in the same dispatch as the window activation, in either
    // order, so the mark lasts until the event loop runs again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    return;
                returningToProgram_ = true;
                QTimer::singleShot(0, this, [this] { returningToProgram_ = false; });
            });

    FitHeight();
    fit::PlaceFixed(this);
}

// Where the work area is lower than the splash (a 1920 x 1080 laptop at 150 %
// keeps 672 px above its taskbar), the picture gives up height and the strip
// with the maker's name, version and address moves up whole, out from behind
// the taskbar. Elsewhere the design's size stays.
void frmSplash::FitHeight() {
    const QScreen* screen = this->screen();
    if (!screen || fit::IsStandIn(screen))
        return;
    const int excess = height() - screen->availableGeometry().height();
    const int spare = ui->Frame1->y() - BandAboveFrame - LeastPictureHeight;
    const int give = std::min(excess, spare);
    if (give <= 0)
        return;
    ui->Frame1->move(ui->Frame1->x(), ui->Frame1->y() - give);
    setFixedSize(width(), height() - give);
}

frmSplash::~frmSplash() = default;

void frmSplash::Timer1_Timer() {
    ++SplashTicks;
    if (SplashTicks == MainWindowTick) {
        SplashRun = false;
        ShowMain(); // may run a nested event loop in which the splash closes
    } else if (SplashTicks == CloseTick) {
        Timer1.stop();
        SplashTicks = 0;
        close();
    }
}

void frmSplash::Activated() {
    if (!SplashRun)
        Timer1.stop();
    else if (!Timer1.isActive())
        Timer1.start();
}

// A click on the picture closes the splash. Before the main window is open the
// click opens it first, or the program would be left without a window.
void frmSplash::PictureClicked() {
    Timer1.stop();
    if (SplashRun) {
        SplashRun = false;
        QPointer<frmSplash> self(this);
        ShowMain();
        if (!self)
            return;
    }
    close();
}

void frmSplash::SetLinkColour(const QColor& colour) {
    QPalette palette = ui->labURL->palette();
    palette.setColor(QPalette::WindowText, colour);
    ui->labURL->setPalette(palette);
}

bool frmSplash::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !returningToProgram_ &&
        QGuiApplication::applicationState() == Qt::ApplicationActive)
        Activated();
    return QWidget::event(e);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ui->labURL) {
        switch (e->type()) {
        case QEvent::MouseMove:
            SetLinkColour(Qt::blue);
            return true; // the frame beneath must not turn it black again
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() == Qt::LeftButton &&
                ui->labURL->rect().contains(mouse->position().toPoint()))
                OpenUrl(QUrl(ui->labURL->text()));
            return true;
        }
        default:
            break;
        }
    } else if (watched == ui->Frame1) {
        switch (e->type()) {
        case QEvent::MouseMove:
            SetLinkColour(Qt::black);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true; // a click on the frame is no click on the picture
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void frmSplash::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
}

void frmSplash::mouseReleaseEvent(QMouseEvent* e) {
    const bool click =
        pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    e->accept();
    if (click)
        PictureClicked();
}

// Showing the splash is its first activation, whether or not the window
// system gives it the focus.
void frmSplash::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    Activated();
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString family = UiFontFamily();
    auto font = [&family](int pixelSize, int weight = QFont::Normal) {
        QFont f(family);
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Weight(weight));
        return f;
    };

    const int bandTop = ui->Frame1->y() - BandAboveFrame; // light band behind the copyright frame
    const QRectF picture(0, 0, width(), bandTop);

    QLinearGradient sky(picture.topLeft(), picture.bottomRight());
    sky.setColorAt(0.0, QColor(0x0b, 0x2e, 0x59));
    sky.setColorAt(1.0, QColor(0x0f, 0x6b, 0x78));
    p.fillRect(picture, sky);

    // Fine measuring grid.
    p.setPen(QPen(QColor(255, 255, 255, 16), 1));
    for (int x = 40; x < width(); x += 40)
        p.drawLine(x, 0, x, bandTop);
    for (int y = 40; y < bandTop; y += 40)
        p.drawLine(0, y, width(), y);

    // Two temperature traces, one per channel.
    auto trace = [&](qreal base, qreal amp, qreal phase, const QColor& colour) {
        QPainterPath path;
        for (int x = 0; x <= width(); x += 4) {
            const qreal y = base - amp * std::sin((x + phase) / 95.0) -
                            0.35 * amp * std::sin((x + phase) / 37.0);
            if (x == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        p.setPen(QPen(colour, 2.5));
        p.drawPath(path);
    };
    // Above the band, wherever it is (see FitHeight).
    trace(bandTop - 108, 28, 0, QColor(0x7f, 0xe0, 0xd4, 170));
    trace(bandTop - 68, 20, 140, QColor(0xff, 0xb3, 0x47, 150));

    // Product line.
    p.setPen(Qt::white);
    p.setFont(font(104, QFont::Bold));
    p.drawText(QPointF(58, 210), QStringLiteral("QTM830"));
    p.setFont(font(32));
    p.setPen(QColor(255, 255, 255, 225));
    p.drawText(QPointF(62, 268), tr("两通道温度变送模块"));
    p.setFont(font(20));
    p.setPen(QColor(0xbf, 0xe9, 0xf0));
    p.drawText(QPointF(64, 312), tr("NTC · 铂电阻 · 热电偶 · 数字温度传感器"));
    p.drawText(QPointF(64, 344), tr("Modbus RTU · 串行通信"));
    p.setFont(font(17, QFont::DemiBold));
    p.setPen(QColor(255, 255, 255, 200));
    const QStringList models = {QStringLiteral("QTM830N"), QStringLiteral("QTM830D"),
                                QStringLiteral("QTM830H"), QStringLiteral("QTM830P"),
                                QStringLiteral("QTM830K")};
    qreal x = 64;
    for (const QString& model : models) {
        const QRectF chip(x, 386, 92, 30);
        p.setBrush(QColor(255, 255, 255, 28));
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        p.drawRoundedRect(chip, 6, 6);
        p.setPen(Qt::white);
        p.drawText(chip, Qt::AlignCenter, model);
        x += 102;
    }

    // The module: a rail-mounted housing with terminal blocks and status lights.
    const QRectF body(588, 118, 150, 300);
    QLinearGradient shell(body.topLeft(), body.topRight());
    shell.setColorAt(0.0, QColor(0xf4, 0xf6, 0xf8));
    shell.setColorAt(1.0, QColor(0xc9, 0xd1, 0xd9));
    p.setPen(QPen(QColor(0x5a, 0x6b, 0x7b), 1.5));
    p.setBrush(shell);
    p.drawRoundedRect(body, 10, 10);
    for (const qreal top : {body.top() + 10, body.bottom() - 50}) {
        const QRectF block(body.left() + 12, top, body.width() - 24, 40);
        p.setBrush(QColor(0x2f, 0x8f, 0x4e));
        p.setPen(QPen(QColor(0x1d, 0x5e, 0x33), 1));
        p.drawRoundedRect(block, 4, 4);
        p.setBrush(QColor(0xd8, 0xdd, 0xe2));
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(block.left() + 16 + i * 28.5, block.center().y()), 9, 9);
    }
    const QRectF plate(body.left() + 16, body.top() + 80, body.width() - 32, 120);
    p.setBrush(QColor(0x14, 0x3d, 0x66));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(plate, 6, 6);
    p.setPen(Qt::white);
    p.setFont(font(22, QFont::Bold));
    p.drawText(plate.adjusted(0, 14, 0, -60), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("QTM830"));
    // The plate is narrow: its name shrinks until it fits, in either language.
    const QString name = tr("温度变送器");
    int nameSize = 13;
    while (nameSize > 8 && QFontMetrics(font(nameSize)).horizontalAdvance(name) > plate.width() - 8)
        --nameSize;
    p.setFont(font(nameSize));
    p.drawText(plate.adjusted(0, 50, 0, -30), Qt::AlignHCenter | Qt::AlignTop, name);
    p.setFont(font(11));
    p.drawText(plate.adjusted(0, 80, 0, -8), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("CH1 · CH2"));
    const QStringList lights = {QStringLiteral("RUN"), QStringLiteral("COM")};
    const QColor lightColours[] = {QColor(0x3c, 0xd0, 0x70), QColor(0xff, 0xa0, 0x2e)};
    for (int i = 0; i < 2; ++i) {
        const QPointF centre(body.left() + 40 + i * 70, body.top() + 222);
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
        p.setBrush(lightColours[i]);
        p.drawEllipse(centre, 6, 6);
        p.setPen(QColor(0x33, 0x44, 0x55));
        p.setFont(font(11, QFont::DemiBold));
        p.drawText(QPointF(centre.x() + 10, centre.y() + 4), lights[i]);
    }

    // Light band with an accent line; the copyright frame sits on it.
    p.fillRect(QRectF(0, bandTop, width(), height() - bandTop), QColor(0xf2, 0xf3, 0xf5));
    p.fillRect(QRectF(0, bandTop, width(), 3), QColor(0xff, 0xa0, 0x2e));
}
