#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

/** \brief The picture at a zoom factor: the widget a scroll area holds, exactly the size of the
 * scaled picture.
 *
 * The scaled picture is kept between paints and made again only when the picture or the factor
 * changes, so an expose costs a copy of what it shows. Below 100 % it is scaled smoothly, at
 * 100 % and above by repeating pixels. Rows can be replaced while a render goes on: only their
 * part of the scaled picture is drawn again.
 */
class CPictureCanvas : public QWidget {
    Q_OBJECT

public:
    /// Scaled pictures larger than this many pixels are not kept: past it, a paint scales the
    /// part it shows, which for repeated pixels costs no more than the copy would.
    static constexpr std::int64_t kMaxCachedPixels = 32LL * 1024 * 1024;

    explicit CPictureCanvas(QWidget* parent = nullptr);
    ~CPictureCanvas() override;

    /// Shows `picture` (8-bit RGB), at the current factor.
    void SetPicture(const QImage& picture);
    /// A picture of `size` whose top-left shows what was shown before, the rest `background`,
    /// for a render's rows to cover; the picture as it is when the size is the same.
    void Resize(const QSize& size, const QColor& background);
    /// Copies rows [top, bottom) of an RGB picture of the canvas's size, `rgb` its first byte.
    void CopyRows(const std::uint8_t* rgb, int top, int bottom);
    /// Shows the picture at `factor`.
    void SetFactor(double factor);

    const QImage& GetPicture() const { return m_picture; }
    double GetFactor() const { return m_factor; }
    /// The picture's size at the current factor.
    QSize sizeHint() const override;
    /// Whether the scaled picture is kept (for tests: the cache is what keeps paints cheap).
    bool HasScaledCopy() const { return !m_scaled.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Rescale();
    // The part of the scaled picture that shows rows [top, bottom).
    QRect ScaledRows(int top, int bottom) const;

    QImage m_picture;
    QImage m_scaled;
    double m_factor = 1.0;
    bool m_bScaledValid = false;
};
