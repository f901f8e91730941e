#pragma once

#include "scene/CSceneObject.h"

/** \brief A bare scene object that lets tests read and set the pattern parameters. */
class CObjectProbe : public CSceneObject {
public:
    using CSceneObject::m_axisEpsilon;
    using CSceneObject::m_brightColour;
    using CSceneObject::m_darkColour;
    using CSceneObject::m_lineColour;
    using CSceneObject::m_name;
    using CSceneObject::m_pattern;
    using CSceneObject::m_ringPeriod;
    using CSceneObject::m_ringThreshold;
    using CSceneObject::m_tileColour;
    using CSceneObject::m_tilesEnabled;
    using CSceneObject::m_tileSpacing;
};
