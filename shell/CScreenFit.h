#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

/** \brief Keeps a window within the screen: where it may be placed and how large it may grow.
 *
 * Geometries are the window's own (its client area), with the frame the window manager puts
 * round it given as margins; the area is a screen's available geometry (the screen less its
 * panels). Everything is plain arithmetic, so any screen size can be tried.
 */
class CScreenFit {
public:
    /// `window` moved, and shrunk where it must be, so that it and its frame lie within
    /// `available`; a window that already does is returned as it is.
    static QRect Clamp(const QRect& window, const QMargins& frame, const QRect& available);
    /// `window` grown to `wanted` (never shrunk), as far as `available` allows, then moved
    /// back within it.
    static QRect Grow(const QRect& window, const QSize& wanted, const QMargins& frame,
                      const QRect& available);
    /// Whether enough of `window`'s title bar lies on one of `screens` for the user to grab it:
    /// a window that would open off-screen is not worth keeping.
    static bool IsReachable(const QRect& window, const QMargins& frame,
                            const QList<QRect>& screens);
};
