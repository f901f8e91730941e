#include "scene/CPatternState.h"

CPatternState::CPatternState() : m_tileColour(1.0f, 0.0f, 0.0f), m_lineColour(1.0f, 1.0f, 1.0f) {}

const CPatternState& CPatternState::GetDefault() {
    static const CPatternState defaults;
    return defaults;
}
