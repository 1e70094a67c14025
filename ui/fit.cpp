// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace fit {

namespace {

// Before a window is shown its frame is not known, on Windows as elsewhere.
// Windows 10 and 11 draw a title bar of 30 to 32 px at 100 % (45 px at 150 %),
// which scales with the window; the frame's other edges are thin or outside.
constexpr int TitleBarAllowance = 32;
constexpr int EdgeAllowance = 1;
// The monitor keeps this many lines at the least: enough to read a request
// and its reply.
constexpr int MonitorLeastLines = 3;
// Between the scrolled part and the status line, as between the monitor and
// the status line in the design.
constexpr int StatusGap = 6;

QMargins FrameAllowance(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {std::max(inner.left() - frame.left(), EdgeAllowance),
            std::max(inner.top() - frame.top(), TitleBarAllowance),
            std::max(frame.right() - inner.right(), EdgeAllowance),
            std::max(frame.bottom() - inner.bottom(), EdgeAllowance)};
}

// The height the window itself may take on the work area.
QSize Room(const QRect& area, const QMargins& frame) {
    return {area.width() - frame.left() - frame.right(),
            area.height() - frame.top() - frame.bottom()};
}

// The window's frame in the middle of the work area, never above or left of
// it. Placed by the window's own area, which is the same before and after the
// window system adds its frame.
void Centre(QWidget* window, const QRect& area, const QMargins& frame) {
    const QSize outer = window->size().grownBy(frame);
    const int x = area.left() + std::max(0, (area.width() - outer.width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - outer.height()) / 2);
    window->setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), window->size()));
}

int LeastMonitorHeight(const QWidget* monitor) {
    int height = monitor->fontMetrics().lineSpacing() * MonitorLeastLines;
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(monitor))
        height += 2 * (text->frameWidth() + int(text->document()->documentMargin()));
    return std::min(height, monitor->height());
}

// Takes up to `give` pixels from the monitor's height; what lies below it
// moves up as much.
void ShrinkMonitor(QWidget* window, QWidget* monitor, int give) {
    give = std::min(give, monitor->height() - LeastMonitorHeight(monitor));
    if (give <= 0)
        return;
    const int bottom = monitor->geometry().bottom();
    monitor->resize(monitor->width(), monitor->height() - give);
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->y() > bottom)
            child->move(child->x(), child->y() - give);
    }
    window->setFixedSize(window->width(), window->height() - give);
}

// All of the window above the status line goes into a scroll area as high as
// there is room for; the controls keep their places within it.
void Scroll(QWidget* window, QWidget* statusLine, const QSize& room) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("fitContent"));
    content->setFixedSize(window->width(), statusLine->y());
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == statusLine)
            continue;
        const bool hidden = child->isHidden();
        child->setParent(content);
        child->setVisible(!hidden);
    }
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("fitScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    const int width = std::min(window->width() + bar, room.width());
    const int height = room.height();
    const int scrolled = height - statusLine->height() - 2 * StatusGap;
    scroll->setGeometry(0, 0, width, scrolled);
    statusLine->move(statusLine->x(), scrolled + StatusGap);
    window->setFixedSize(width, height);
}

} // namespace

// Qt's offscreen platform, unless told of a screen, puts up an 800 x 600
// stand-in with no name that nobody looks at: the windows keep the design's
// geometry there. A screen given to it by a configuration has a name.
bool IsStandIn(const QScreen* screen) {
    return QGuiApplication::platformName() == QLatin1String("offscreen") &&
           screen->name().isEmpty();
}

void FitFixedWindow(QWidget* window, QWidget* monitor, QWidget* statusLine) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (IsStandIn(screen)) {
        window->move(area.center() - window->rect().center());
        return;
    }
    const QMargins frame = FrameAllowance(window);
    const QSize room = Room(area, frame);
    if (window->height() > room.height())
        ShrinkMonitor(window, monitor, window->height() - room.height());
    if (window->height() > room.height())
        Scroll(window, statusLine, room);
    Centre(window, area, frame);
}

void FitResizable(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen || IsStandIn(screen))
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameAllowance(window);
    const QSize room = Room(area, frame);
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(window->size().boundedTo(room));
    if (!qobject_cast<QDialog*>(window))
        Centre(window, area, frame);
}

void PlaceFixed(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (IsStandIn(screen))
        window->move(area.center() - window->rect().center());
    else
        Centre(window, area, FrameAllowance(window));
}

} // namespace fit
