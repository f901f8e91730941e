#include "kernel/CColour.h"

namespace {

std::uint8_t SaturatedByte(int value) {
    if (value > 255) {
        return 255;
    }
    if (value < 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(value);
}

float ClampedLevel(float level) {
    if (static_cast<double>(level) > 1.0) {
        level = 1.0f;
    }
    if (level < 0.0f) {
        level = 0.0f;
    }
    return level;
}

}  // namespace

CColour::CColour(int red, int green, int blue)
    : m_red(SaturatedByte(red)),
      m_green(SaturatedByte(green)),
      m_blue(SaturatedByte(blue)),
      m_redLevel(LevelOf(m_red)),
      m_greenLevel(LevelOf(m_green)),
      m_blueLevel(LevelOf(m_blue)) {}

CColour::CColour(float red, float green, float blue)
    : m_redLevel(ClampedLevel(red)),
      m_greenLevel(ClampedLevel(green)),
      m_blueLevel(ClampedLevel(blue)) {
    m_red = ByteOf(m_redLevel);
    m_green = ByteOf(m_greenLevel);
    m_blue = ByteOf(m_blueLevel);
}

std::uint8_t CColour::ByteOf(float level) {
    const float scaled = level * 255.0f;
    // The plain truncation is undefined for NaN and outside the byte range: saturate there.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return static_cast<std::uint8_t>(scaled);
}

void CColour::SetRed(std::uint8_t red) {
    m_red = red;
    m_redLevel = LevelOf(red);
}

void CColour::SetGreen(std::uint8_t green) {
    m_green = green;
    m_greenLevel = LevelOf(green);
}

void CColour::SetBlue(std::uint8_t blue) {
    m_blue = blue;
    m_blueLevel = LevelOf(blue);
}

void CColour::SetRed(float red) {
    m_redLevel = red;
    m_red = ByteOf(red);
}

void CColour::SetGreen(float green) {
    m_greenLevel = green;
    m_green = ByteOf(green);
}

void CColour::SetBlue(float blue) {
    m_blueLevel = blue;
    m_blue = ByteOf(blue);
}
