#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/CDC.h"

/** \brief A device context backed by an image of 8-bit RGB pixels, rows top first.
 *
 * It keeps the pixels it is given and drops those outside its size, as a clipping device
 * context does. New images are black: their memory comes zeroed from the system, so that a
 * large picture is first touched by whoever draws it, not filled first.
 */
class CImageDC : public CDC {
public:
    CImageDC(int width, int height);

    COLORREF SetPixel(int x, int y, COLORREF colour) override;
    void SetPixelRun(int x, int y, const COLORREF* colours, int count) override;

    /// The pixel at (x, y); black outside the image.
    COLORREF GetPixel(int x, int y) const;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

    /// Three bytes (red, green, blue) per pixel, GetWidth() pixels a row, top row first.
    std::span<const std::uint8_t> GetRgb() const { return {m_rgb.get(), m_nBytes}; }
    std::span<std::uint8_t> GetRgb() { return {m_rgb.get(), m_nBytes}; }

private:
    int m_nWidth;
    int m_nHeight;
    struct SFree {
        void operator()(std::uint8_t* bytes) const;
    };
    std::size_t m_nBytes;
    std::unique_ptr<std::uint8_t, SFree> m_rgb;
};
