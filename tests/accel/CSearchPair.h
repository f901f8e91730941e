#pragma once

#include <string>

#include "accel/CBvh.h"
#include "kernel/CRay.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scene/CLight.h"

/** \brief The plain scan and the hierarchy side by side over one scene. */
class CSearchPair {
public:
    explicit CSearchPair(CScene& scene, unsigned nThreads = 1);

    const CBvh& GetBvh() const { return m_bvh; }

    /// Expects the same object at the same distance, and the same blocked answer up to the
    /// nearest hit, just before and just after it, and up to `shadowDistance`. True on a hit.
    bool ExpectSame(const CRay& ray, double shadowDistance = 1e3);
    /// Expects the same blocked answer up to `distance`.
    void ExpectSameBlocked(const CRay& ray, double distance);

    long GetRays() const { return m_nRays; }
    long GetHits() const { return m_nHits; }

    static std::string Describe(const CRay& ray);

private:
    CBvh m_bvh;
    CTracer m_plain;
    CTracer m_fast;
    const CObjectList& m_objects;
    CLight m_light;
    long m_nRays = 0;
    long m_nHits = 0;
};
