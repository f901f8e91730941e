#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/CColour.h"
#include "platform/CDC.h"
#include "platform/CObject.h"
#include "platform/Types.h"

/** \brief An image of three byte planes (red, green, blue), filled pixel by pixel and drawn
 * to a device context.
 *
 * Each plane holds width × (height + 1) bytes, rows top first, pixel (x, y) at byte
 * y × width + x: one spare row beyond the pixels. The buffer owns its planes. It is empty (no
 * planes, size 0 by 0) until Create succeeds; coordinates are not checked.
 */
class CImageBuffer : public CObject {
public:
    /// An empty buffer: no planes.
    CImageBuffer() = default;
    /// Releases the planes.
    ~CImageBuffer() override;

    /// Releases any planes, then sizes the buffer to `width` × `height` pixels, all white.
    /// When a plane cannot be allocated (or the size is negative or too large) returns FALSE
    /// and leaves the buffer empty.
    BOOL Create(int width, int height);
    /// Stores the colour's bytes at column x, row y.
    void PutPixel(int x, int y, CColour colour);
    /// The pixel at column x, row y: red | green << 8 | blue << 16.
    COLORREF GetPixelRGB(int x, int y) const;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

    /// Sets every pixel of the image to white.
    void Clear();
    /// Sets each pixel on `dc`, row by row from the top, each row from the left.
    void Draw(CDC* dc) const;

    /// The planes, for inspection; null while the buffer is empty.
    const std::uint8_t* GetRedPlane() const { return m_redPlane; }
    const std::uint8_t* GetGreenPlane() const { return m_greenPlane; }
    const std::uint8_t* GetBluePlane() const { return m_bluePlane; }

private:
    void Release();
    std::size_t IndexOf(int x, int y) const;

    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::uint8_t* m_redPlane = nullptr;
    std::uint8_t* m_greenPlane = nullptr;
    std::uint8_t* m_bluePlane = nullptr;
};
