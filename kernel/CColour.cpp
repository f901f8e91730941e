/*
 * Sets one channel at a time, storing the form the argument's type selects and deriving the other,
 * so SetRed(0.5f) keeps level 0.5 beside byte 127.
 */
#include "kernel/CColour.h"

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
