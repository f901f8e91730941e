#pragma once

#include <cstdint>

/// The handheld platform's plain types, as the core uses them.
using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

/// A colour as the device context takes it: red in the lowest byte, then green, then blue.
using COLORREF = std::uint32_t;

inline constexpr COLORREF RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}

inline constexpr std::uint8_t GetRValue(COLORREF colour) {
    return colour & 0xFF;
}
inline constexpr std::uint8_t GetGValue(COLORREF colour) {
    return (colour >> 8) & 0xFF;
}
inline constexpr std::uint8_t GetBValue(COLORREF colour) {
    return (colour >> 16) & 0xFF;
}
