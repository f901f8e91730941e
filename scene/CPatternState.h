#pragma once

#include "kernel/CColour.h"
#include "platform/CString.h"

class CRandom;

/** \brief What a scene object keeps beside its material and rarely changes: the patterns'
 * parameters, the colours the wood rings leave behind, the noise generator and the name.
 *
 * Almost every object keeps the defaults, so objects share one block of them (GetDefault) and
 * make one of their own only when they change something in it.
 */
class CPatternState {
public:
    CPatternState();
    CPatternState(const CPatternState& state) = default;
    CPatternState& operator=(const CPatternState& state) = default;

    /// The block every object starts with; it never changes.
    static const CPatternState& GetDefault();

    CColour m_darkColour;
    CColour m_brightColour;
    int m_ringThreshold = 30;
    double m_axisEpsilon = static_cast<double>(0.01f);
    int m_ringPeriod = 100;
    bool m_tilesEnabled = true;
    int m_tileSpacing = 30;
    CColour m_tileColour;
    CColour m_lineColour;
    CRandom* m_random = nullptr;
    CString m_name;
};
