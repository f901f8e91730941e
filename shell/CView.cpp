#include "shell/CView.h"

#include "platform/CImageDC.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <vector>

VEMBLO_IMPLEMENT_RUNTIME_CLASS(CView, CObject)

CView::CView() {
    // Every paint covers the whole view, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CView::~CView() = default;

void CView::OnInitialUpdate() {
    update();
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
    const QColor background = palette().color(backgroundRole());
    std::vector<std::uint8_t>& rgb = dc.GetRgb();
    for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
        rgb[at] = static_cast<std::uint8_t>(background.red());
        rgb[at + 1] = static_cast<std::uint8_t>(background.green());
        rgb[at + 2] = static_cast<std::uint8_t>(background.blue());
    }
    OnDraw(&dc);
    return QImage(rgb.data(), dc.GetWidth(), dc.GetHeight(), dc.GetWidth() * 3,
                  QImage::Format_RGB888)
        .copy();
}

void CView::paintEvent(QPaintEvent* /*event*/) {
    CImageDC dc(width(), height());
    const QColor background = palette().color(backgroundRole());
    std::vector<std::uint8_t>& rgb = dc.GetRgb();
    for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
        rgb[at] = static_cast<std::uint8_t>(background.red());
        rgb[at + 1] = static_cast<std::uint8_t>(background.green());
        rgb[at + 2] = static_cast<std::uint8_t>(background.blue());
    }

    OnDraw(&dc);

    const QImage image(rgb.data(), dc.GetWidth(), dc.GetHeight(), dc.GetWidth() * 3,
                       QImage::Format_RGB888);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}
