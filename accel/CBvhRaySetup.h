#pragma once

#include "accel/CBvh.h"
#include "kernel/CRay.h"

// What a box test needs of a ray, worked out once per search, with the bounds of the proof in
// accel/CBvhRaySetup.cpp.
struct CBvh::SRaySetup {
    // Per axis, in single precision: the origin as the faces met first and last along the
    // cone's axis see it (moved by the slack), the reciprocal coefficients that go with them,
    // and those faces (offsets into m_bounds).
    float m_originNear[3];
    float m_originFar[3];
    float m_invNear[3];
    float m_invFar[3];
    int m_near[3];
    int m_far[3];
    // On an axis where the cone opens to both sides, both faces give entry bounds only.
    bool m_bOpen[3];
    bool m_bAnyOpen;

    // False when the ray lies outside what the bounds were worked out for, with `extent` the
    // hierarchy's greatest face magnitude on each axis.
    bool Prepare(const CRay& ray, const float* extent);
};
