/*
 * Shows a picture at a zoom factor, holding the original as RGB888 and, when the factor is not 1,
 * a scaled copy if it is small enough to keep. A new picture or factor drops that copy and resizes
 * the widget, and the next paint builds it again. Rows that arrive one band at a time are instead
 * patched into both images, so a band costs no full rescale.
 */
#include "shell/CPictureCanvas.h"

#include "shell/CZoom.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

CPictureCanvas::CPictureCanvas(QWidget* parent) : QWidget(parent) {
    // Every paint covers what it exposes.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CPictureCanvas::~CPictureCanvas() = default;

void CPictureCanvas::SetPicture(const QImage& picture) {
    m_picture = picture.convertToFormat(QImage::Format_RGB888);
    m_bScaledValid = false;
    m_scaled = QImage();
    // Comes after the assignment above, since sizeHint reads the new picture's size.
    resize(sizeHint());
    updateGeometry();
    update();
}

// Old pixels stay at the top left: a larger size shows `background` around them, a smaller one
// crops them.
void CPictureCanvas::Resize(const QSize& size, const QColor& background) {
    if (size == m_picture.size()) {
        return;
    }
    QImage next(size, QImage::Format_RGB888);
    next.fill(background);
    if (!m_picture.isNull()) {
        QPainter painter(&next);
        painter.drawImage(0, 0, m_picture);
    }
    SetPicture(next);
}

// `rgb` is the start of a whole packed picture of this width, not of the band, and `bottom` is
// exclusive. Rows are copied singly because QImage pads its lines to 4 bytes: at width 5 a row has
// 15 bytes but a line takes 16.
void CPictureCanvas::CopyRows(const std::uint8_t* rgb, int top, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, m_picture.height());
    if (rgb == nullptr || top >= bottom) {
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(m_picture.width()) * 3;
    for (int y = top; y < bottom; ++y) {
        std::memcpy(m_picture.scanLine(y), rgb + rowBytes * static_cast<std::size_t>(y), rowBytes);
    }
    // Only the rows' part of the kept scaled picture, drawn from the rows; the whole is scaled
    // again when the picture is set once it is done.
    const QRect target = ScaledRows(top, bottom);
    if (m_bScaledValid && !m_scaled.isNull()) {
        QPainter painter(&m_scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, CZoom::IsSmooth(m_factor));
        // Mapped back from the rounded target to keep the scale exact: at factor 0.5, rows 10 to
        // 12 give target rows 5 and 6, which draw from source rows 10 to 13.
        const QRectF source(0.0, target.top() / m_factor, m_picture.width(),
                            target.height() / m_factor);
        painter.drawImage(QRectF(target), m_picture, source);
    }
    update(target);
}

void CPictureCanvas::SetFactor(double factor) {
    if (factor == m_factor) {
        return;
    }
    m_factor = factor;
    m_bScaledValid = false;
    m_scaled = QImage();
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize CPictureCanvas::sizeHint() const {
    return CZoom::ScaledSize(m_picture.size(), m_factor);
}

QRect CPictureCanvas::ScaledRows(int top, int bottom) const {
    const int first = static_cast<int>(std::floor(top * m_factor));
    const int last = static_cast<int>(std::ceil(bottom * m_factor));
    return QRect(0, first, width(), std::max(last - first, 1)).intersected(rect());
}

void CPictureCanvas::Rescale() {
    // Set even when no copy is kept, so that later paints don't try again until the picture or
    // factor changes.
    m_bScaledValid = true;
    m_scaled = QImage();
    const QSize size = sizeHint();
    if (m_factor == 1.0 || m_picture.isNull() ||
        static_cast<std::int64_t>(size.width()) * size.height() > kMaxCachedPixels) {
        return;
    }
    const Qt::TransformationMode mode =
        CZoom::IsSmooth(m_factor) ? Qt::SmoothTransformation : Qt::FastTransformation;
    m_scaled =
        m_picture.scaled(size, Qt::IgnoreAspectRatio, mode).convertToFormat(QImage::Format_RGB32);
}

void CPictureCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_picture.isNull()) {
        // Qt clears nothing under an opaque-paint widget, so the empty state must fill its own
        // background.
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        return;
    }
    if (!m_bScaledValid) {
        Rescale();
    }
    for (const QRect& part : event->region()) {
        if (m_factor == 1.0) {
            painter.drawImage(part, m_picture, part);
        } else if (!m_scaled.isNull()) {
            painter.drawImage(part, m_scaled, part);
        } else {
            // Too large to keep: the exposed part alone.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, CZoom::IsSmooth(m_factor));
            // At factor 4, a part 20 wide at x 100 reads 5 source pixels from x 25; fractions are
            // kept so that neighbouring parts line up.
            const QRectF source(part.left() / m_factor, part.top() / m_factor,
                                part.width() / m_factor, part.height() / m_factor);
            painter.drawImage(QRectF(part), m_picture, source);
        }
    }
}
