#include "render/CImageBuffer.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint8_t kWhite = 255;

}  // namespace

CImageBuffer::~CImageBuffer() {
    Release();
}

BOOL CImageBuffer::Create(int width, int height) {
    Release();
    if (width < 0 || height < 0) {
        return FALSE;
    }
    // One row more than the pixels address. Counted in size_t, where int × (int + 1) cannot
    // overflow; a size the allocator cannot serve fails below like any other.
    const std::size_t columns = static_cast<std::size_t>(width);
    const std::size_t rows = static_cast<std::size_t>(height) + 1;
    if (columns > std::numeric_limits<std::size_t>::max() / rows) {
        return FALSE;
    }
    const std::size_t bytes = columns * rows;
    // A zero-width image still gets planes, so that "sized" never means "null".
    const std::size_t request = bytes == 0 ? 1 : bytes;
    m_redPlane = static_cast<std::uint8_t*>(std::malloc(request));
    m_greenPlane = static_cast<std::uint8_t*>(std::malloc(request));
    m_bluePlane = static_cast<std::uint8_t*>(std::malloc(request));
    if (m_redPlane == nullptr || m_greenPlane == nullptr || m_bluePlane == nullptr) {
        Release();
        return FALSE;
    }
    m_nWidth = width;
    m_nHeight = height;
    // The spare row is left as the allocator gave it.
    const std::size_t pixels = columns * static_cast<std::size_t>(height);
    std::memset(m_redPlane, kWhite, pixels);
    std::memset(m_greenPlane, kWhite, pixels);
    std::memset(m_bluePlane, kWhite, pixels);
    return TRUE;
}

void CImageBuffer::PutPixel(int x, int y, CColour colour) {
    const std::size_t at = IndexOf(x, y);
    m_redPlane[at] = colour.GetRed();
    m_greenPlane[at] = colour.GetGreen();
    m_bluePlane[at] = colour.GetBlue();
}

COLORREF CImageBuffer::GetPixelRGB(int x, int y) const {
    const std::size_t at = IndexOf(x, y);
    return RGB(m_redPlane[at], m_greenPlane[at], m_bluePlane[at]);
}

void CImageBuffer::Clear() {
    if (m_redPlane == nullptr) {
        return;
    }
    const std::size_t pixels =
        static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight);
    std::memset(m_redPlane, kWhite, pixels);
    std::memset(m_greenPlane, kWhite, pixels);
    std::memset(m_bluePlane, kWhite, pixels);
}

void CImageBuffer::Draw(CDC* dc) const {
    assert(dc != nullptr);
    for (int y = 0; y < m_nHeight; ++y) {
        for (int x = 0; x < m_nWidth; ++x) {
            dc->SetPixel(x, y, GetPixelRGB(x, y));
        }
    }
}

void CImageBuffer::Release() {
    std::free(m_redPlane);
    std::free(m_greenPlane);
    std::free(m_bluePlane);
    m_redPlane = nullptr;
    m_greenPlane = nullptr;
    m_bluePlane = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
}

std::size_t CImageBuffer::IndexOf(int x, int y) const {
    assert(m_redPlane != nullptr);
    assert(x >= 0 && x < m_nWidth && y >= 0 && y < m_nHeight);
    // Computed in size_t so that large images index without int overflow.
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) +
           static_cast<std::size_t>(x);
}
