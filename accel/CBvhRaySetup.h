#pragma once

#include <cstdint>

#include "accel/CBvh.h"
#include "kernel/CRay.h"

// What a box test needs of a ray, worked out once per search, with the bounds of the proof in
// accel/CBvhRaySetup.cpp.
struct CBvh::SRaySetup {
    // Per axis, in single precision: the origin as the faces met first and last along the
    // cone's axis see it (moved by the slack), the reciprocal coefficients that go with them,
    // and those faces (offsets into m_bounds). A fourth place, unused, takes the fourth lane
    // of a vector store.
    float m_originNear[4];
    float m_originFar[4];
    float m_invNear[4];
    float m_invFar[4];
    int m_near[4];
    int m_far[4];
    // Bit i for an axis i where the cone opens to both sides: both faces give entry bounds
    // only there.
    unsigned m_openAxes;
    bool m_bAnyOpen;

    // The setup compiled for `target`, one of the targets the search is compiled for (see
    // CBvh::PrepareFunction); null for another.
    static PrepareFunction ForTarget(std::int64_t target);
};
