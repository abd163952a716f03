// SPDX-License-Identifier: MIT
// Where windows appear: centred, frame included, on the main window or on
// the screen. Qt's own placement of dialogs guesses the frame (40 pixels of
// title bar when the window manager's borders look unusual) and centres the
// client area only, so dialogs sat above the centre of the main window.
#pragma once

class QSize;
class QWidget;

namespace glossmith {

// Centres window, its frame included, on the frame of over's window, or on
// the available area of the screen when over is null. Call it before the
// window is shown (or from its showEvent): until the window manager has
// framed it, its frame is taken to be like over's; once the window is
// exposed and its real frame is known, it is centred again if that differs.
void CentreWindow(QWidget* window, const QWidget* over);

// The largest size of window's client area whose frame fits the available
// area of its screen (the frame guessed where the window has none yet).
QSize AvailableClientSize(const QWidget* window);
// Shrinks window, as far as its minimum size allows, so that it fits the
// screen with its frame; a window that fits is left as it is.
void FitOnScreen(QWidget* window);

// The placement of a resizable window or dialog as it is shown: it fits the
// screen and is centred on its parent's window (on the screen when it has
// none). Called from the window's showEvent, after its base class's, which
// places dialogs by Qt's own rule.
void FitAndCentre(QWidget* window);

}  // namespace glossmith
