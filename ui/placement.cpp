// SPDX-License-Identifier: MIT
#include "ui/placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace glossmith {

namespace {

// The frame around a window's client area; zero while it has none (no
// window manager, or not yet framed).
QMargins FrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void Place(QWidget* window, const QWidget* over, const QMargins& margins)
{
    const QSize frameSize = window->size().grownBy(margins);
    const QScreen* screen = over ? over->screen() : window->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const QRect area = over ? over->window()->frameGeometry() : available;
    QPoint frameTopLeft(area.x() + (area.width() - frameSize.width()) / 2,
                        area.y() + (area.height() - frameSize.height()) / 2);
    // Never with the title bar off the screen.
    frameTopLeft.setX(std::clamp(frameTopLeft.x(), available.left(),
                                 std::max(available.left(), available.x() + available.width() - frameSize.width())));
    frameTopLeft.setY(std::clamp(frameTopLeft.y(), available.top(),
                                 std::max(available.top(), available.y() + available.height() - frameSize.height())));
    // The client area's place: the window manager puts the frame around it.
    window->setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), window->size()));
}

// Centres the window again once its real frame is known, at its first
// exposure, then removes itself. A window manager may frame a window only
// after it is first exposed (seen on a busy machine): where the window was
// placed for a frame and is exposed without one yet, the frame is awaited
// for a second rather than taken to be none, which would place the window
// as if unframed and leave its title bar off the top of a small screen.
class TRecentre : public QObject {
public:
    TRecentre(QWidget* window, const QWidget* over, const QMargins& assumed)
        : QObject(window), FWidget(window), FOver(over), FOnScreen(over == nullptr), FAssumed(assumed)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && FWidget && FWidget->windowHandle() == watched &&
            FWidget->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            if (!FAssumed.isNull() && !FWidget->windowFlags().testFlag(Qt::FramelessWindowHint))
                AwaitFrame();  // finishes at once where the frame is there
            else
                Finish();
        }
        return false;
    }

private:
    static constexpr int kFrameChecks = 100;  // 10 ms apart: a second in all
    static constexpr int kFrameCheckMs = 10;

    void AwaitFrame()
    {
        if (FWidget && FrameMargins(FWidget).isNull() && ++FChecks < kFrameChecks)
            QTimer::singleShot(kFrameCheckMs, this, [this] { AwaitFrame(); });
        else
            Finish();
    }

    void Finish()
    {
        if (FWidget) {
            const QMargins real = FrameMargins(FWidget);
            if (real != FAssumed && (FOnScreen || FOver))
                Place(FWidget, FOver.data(), real);
        }
        deleteLater();
    }

    QPointer<QWidget> FWidget;
    QPointer<const QWidget> FOver;
    bool FOnScreen;  // centred on the screen rather than on a window
    QMargins FAssumed;
    int FChecks = 0;
};

// A frame for a window that has none yet: the one of the application's
// main window where it has one, else a title bar and thin borders.
QMargins GuessedFrame(const QWidget* window)
{
    QMargins margins = FrameMargins(window);
    if (!margins.isNull())
        return margins;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && !FrameMargins(top).isNull())
            return FrameMargins(top);
    return QGuiApplication::platformName() == QStringLiteral("offscreen") ? QMargins() : QMargins(4, 28, 4, 4);
}

}  // namespace

QSize AvailableClientSize(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Pixels to spare: a scaled screen's sizes are rounded, and a dialog's frame may differ a little from the guess.
    return screen->availableGeometry().size().shrunkBy(GuessedFrame(window) + QMargins(2, 2, 2, 2));
}

void FitOnScreen(QWidget* window)
{
    const QSize available = AvailableClientSize(window);
    const QSize fitted = window->size().boundedTo(available).expandedTo(window->minimumSize());
    if (fitted != window->size())
        window->resize(fitted);
}

void CentreWindow(QWidget* window, const QWidget* over)
{
    QMargins margins = FrameMargins(window);
    if (margins.isNull() && over != nullptr)
        margins = FrameMargins(over->window());
    Place(window, over, margins);
    if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()) {
        window->winId();  // the native window, to watch for its first exposure
        window->windowHandle()->installEventFilter(new TRecentre(window, over, margins));
    }
}

void FitAndCentre(QWidget* window)
{
    FitOnScreen(window);
    CentreWindow(window, window->parentWidget());
}

}  // namespace glossmith
