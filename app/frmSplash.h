// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class frmSplash;
}

// The start-up window: a borderless picture of the product line with the
// maker's name, version and web address. Its timer opens the main window at
// the 15th tick and closes the splash at the 20th.
class frmSplash : public QWidget {
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    static constexpr int TickMs = 100;
    static constexpr int MainWindowTick = 15;
    static constexpr int CloseTick = 20;

    // One tick of Timer1.
    void Timer1_Timer();

    QTimer Timer1{this}; // 100 ms; runs while the splash is active and SplashRun is set
    int SplashTicks = 0; // ticks counted so far

    // Opens the main window; ShowMainWindow() unless replaced (tests do).
    std::function<void()> ShowMain;
    // Opens a web address in the default browser; QDesktopServices::openUrl
    // unless replaced (tests do, so that no browser starts).
    std::function<void(const QUrl&)> OpenUrl;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The picture gives up height where the work area is lower than the splash.
    void FitHeight();
    void Activated();
    void PictureClicked();
    void SetLinkColour(const QColor& colour);

    std::unique_ptr<Ui::frmSplash> ui;
    bool pressed_ = false;            // a left press on the picture, awaiting its release
    bool returningToProgram_ = false; // the program has just become the active one
};
