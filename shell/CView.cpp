#include "shell/CView.h"

#include "platform/CImageDC.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <span>

VEMBLO_IMPLEMENT_RUNTIME_CLASS(CView, CObject)

namespace {

// Paints the whole of `dc` in `colour`, so pixels the drawing leaves alone show the background.
void FillBackground(CImageDC& dc, const QColor& colour) {
    const std::span<std::uint8_t> rgb = dc.GetRgb();
    const auto red = static_cast<std::uint8_t>(colour.red());
    const auto green = static_cast<std::uint8_t>(colour.green());
    const auto blue = static_cast<std::uint8_t>(colour.blue());
    for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
        rgb[at] = red;
        rgb[at + 1] = green;
        rgb[at + 2] = blue;
    }
}

}  // namespace

CView::CView() {
    // Every paint covers all it exposes, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CView::~CView() = default;

void CView::OnInitialUpdate() {
    update();
}

QSize CView::GetDrawingSize() const {
    return size();
}

bool CView::OnCmdMsg(unsigned /*id*/, bool /*execute*/) {
    return false;
}

bool CView::HasPicture() const {
    return true;
}

QImage CView::GetPicture() {
    const QSize size = sizeHint();
    if (size.isEmpty()) {
        return {};
    }
    CImageDC dc(size.width(), size.height());
    FillBackground(dc, palette().color(backgroundRole()));
    OnDraw(&dc);
    const std::span<std::uint8_t> rgb = dc.GetRgb();
    return QImage(rgb.data(), dc.GetWidth(), dc.GetHeight(), dc.GetWidth() * 3,
                  QImage::Format_RGB888)
        .copy();
}

void CView::paintEvent(QPaintEvent* event) {
    const QColor background = palette().color(backgroundRole());
    const QRect drawing = QRect(QPoint(0, 0), GetDrawingSize()).intersected(rect());
    const QRegion& exposed = event->region();
    QPainter painter(this);
    // Only the background around the drawing: converting and drawing a whole view-sized image
    // on every paint costs far more than the picture itself at large window sizes.
    for (const QRect& part : exposed.subtracted(QRegion(drawing))) {
        painter.fillRect(part, background);
    }
    if (!exposed.intersects(drawing)) {
        return;
    }

    CImageDC dc(drawing.width(), drawing.height());
    FillBackground(dc, background);

    OnDraw(&dc);

    const std::span<std::uint8_t> rgb = dc.GetRgb();
    const QImage image(rgb.data(), dc.GetWidth(), dc.GetHeight(), dc.GetWidth() * 3,
                       QImage::Format_RGB888);
    // The painter is clipped to the exposed region already: only that part reaches the view.
    painter.drawImage(0, 0, image);
}
