#pragma once

#include <cstdint>

#include "platform/Types.h"

/** \brief A colour kept twice: bytes for display and single-precision levels for shading.
 *
 * From a byte, level = byte × (float)(1/255) in single precision; from a level,
 * byte = level × 255 in single precision, truncated. Every constructor and setter keeps the
 * two in step.
 */
class CColour {
public:
    /// Black.
    CColour() = default;
    /// From bytes; a value above 255 is stored as 255 (and one below 0 as 0).
    CColour(int red, int green, int blue)
        : m_red(SaturatedByte(red)),
          m_green(SaturatedByte(green)),
          m_blue(SaturatedByte(blue)),
          m_redLevel(LevelOf(m_red)),
          m_greenLevel(LevelOf(m_green)),
          m_blueLevel(LevelOf(m_blue)) {}
    /// From levels, each clamped to [0, 1].
    CColour(float red, float green, float blue)
        : m_redLevel(ClampedLevel(red)),
          m_greenLevel(ClampedLevel(green)),
          m_blueLevel(ClampedLevel(blue)) {
        m_red = ByteOf(m_redLevel);
        m_green = ByteOf(m_greenLevel);
        m_blue = ByteOf(m_blueLevel);
    }
    CColour(const CColour& colour) = default;
    CColour& operator=(const CColour& colour) = default;
    virtual ~CColour() = default;

    std::uint8_t GetRed() const { return m_red; }
    std::uint8_t GetGreen() const { return m_green; }
    std::uint8_t GetBlue() const { return m_blue; }

    float GetRedLevel() const { return m_redLevel; }
    float GetGreenLevel() const { return m_greenLevel; }
    float GetBlueLevel() const { return m_blueLevel; }

    /// The colour as a device context takes it.
    COLORREF GetColorRef() const { return RGB(m_red, m_green, m_blue); }

    void SetRed(std::uint8_t red);
    void SetGreen(std::uint8_t green);
    void SetBlue(std::uint8_t blue);
    /// Stores the level as given, unclamped; the byte follows from it.
    void SetRed(float red);
    void SetGreen(float green);
    void SetBlue(float blue);

    /// The level of a byte: byte × (float)(1/255), in single precision.
    static float LevelOf(std::uint8_t byte) { return static_cast<float>(byte) * kByteToLevel; }
    /// The byte of a level: level × 255 in single precision, truncated; NaN and values below
    /// the range give 0, values above it give 255.
    static std::uint8_t ByteOf(float level) {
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

private:
    // The constructors are inline: shading builds one colour per shaded point.
    static std::uint8_t SaturatedByte(int value) {
        if (value > 255) {
            return 255;
        }
        if (value < 0) {
            return 0;
        }
        return static_cast<std::uint8_t>(value);
    }

    static float ClampedLevel(float level) {
        if (static_cast<double>(level) > 1.0) {
            level = 1.0f;
        }
        if (level < 0.0f) {
            level = 0.0f;
        }
        return level;
    }

    static constexpr float kByteToLevel = 1.0f / 255.0f;

    std::uint8_t m_red = 0;
    std::uint8_t m_green = 0;
    std::uint8_t m_blue = 0;
    float m_redLevel = 0.0f;
    float m_greenLevel = 0.0f;
    float m_blueLevel = 0.0f;
};
