#include "platform/CImageDC.h"

#include <cstddef>

namespace {

constexpr COLORREF kDropped = 0xFFFFFFFFu;

int NonNegative(int value) {
    return value < 0 ? 0 : value;
}

}  // namespace

CImageDC::CImageDC(int width, int height)
    : m_nWidth(NonNegative(width)),
      m_nHeight(NonNegative(height)),
      m_rgb(static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight) * 3, 0) {}

COLORREF CImageDC::SetPixel(int x, int y, COLORREF colour) {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
        return kDropped;
    }
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) +
                            static_cast<std::size_t>(x)) *
                           3;
    m_rgb[at] = GetRValue(colour);
    m_rgb[at + 1] = GetGValue(colour);
    m_rgb[at + 2] = GetBValue(colour);
    return colour;
}

COLORREF CImageDC::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
        return RGB(0, 0, 0);
    }
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) +
                            static_cast<std::size_t>(x)) *
                           3;
    return RGB(m_rgb[at], m_rgb[at + 1], m_rgb[at + 2]);
}
