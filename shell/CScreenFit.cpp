#include "shell/CScreenFit.h"

#include <algorithm>

namespace {

// How much of the title bar must show for a window to be grabbed and moved.
constexpr int kGrabWidth = 64;
constexpr int kGrabHeight = 8;

}  // namespace

QRect CScreenFit::Clamp(const QRect& window, const QMargins& frame, const QRect& available) {
    if (available.isEmpty()) {
        return window;
    }
    const QSize room = available.marginsRemoved(frame).size().expandedTo(QSize(1, 1));
    const QSize size = window.size().boundedTo(room);
    const QRect inner = available.marginsRemoved(frame);
    // The top-left first, so that a window too large for the screen keeps its title bar on it.
    const int left =
        std::max(inner.left(), std::min(window.left(), inner.right() + 1 - size.width()));
    const int top =
        std::max(inner.top(), std::min(window.top(), inner.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

QRect CScreenFit::Grow(const QRect& window, const QSize& wanted, const QMargins& frame,
                       const QRect& available) {
    return Clamp(QRect(window.topLeft(), window.size().expandedTo(wanted)), frame, available);
}

bool CScreenFit::IsReachable(const QRect& window, const QMargins& frame,
                             const QList<QRect>& screens) {
    const QRect titleBar(window.left() - frame.left(), window.top() - frame.top(),
                         window.width() + frame.left() + frame.right(),
                         std::max(frame.top(), kGrabHeight));
    return std::any_of(screens.begin(), screens.end(), [&titleBar](const QRect& screen) {
        const QRect seen = titleBar.intersected(screen);
        return seen.width() >= std::min(kGrabWidth, titleBar.width()) &&
               seen.height() >= std::min(kGrabHeight, titleBar.height());
    });
}
