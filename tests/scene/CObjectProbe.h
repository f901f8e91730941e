#pragma once

#include "scene/CSceneObject.h"

/** \brief A bare scene object that lets tests read and set the pattern parameters. */
class CObjectProbe : public CSceneObject {
public:
    using CSceneObject::m_pattern;

    CObjectProbe() = default;
    CObjectProbe* Clone() const override { return new CObjectProbe(*this); }

    /// The pattern state as the object reads it.
    const CPatternState& State() const { return GetPatternState(); }
    /// The object's own pattern state, to change.
    CPatternState& Own() { return OwnPatternState(); }
    /// Whether the object still reads the shared default block.
    bool SharesDefaults() const { return &GetPatternState() == &CPatternState::GetDefault(); }

private:
    CObjectProbe(const CObjectProbe&) = default;
};
