/*
 * Asks the same ray questions of a tracer with no hierarchy set and of one using m_bvh, taking the
 * plain answers as the expected ones. Mismatches are reported through EXPECT macros, so a failed
 * comparison doesn't stop the later ones. The scene must outlive the pair, which keeps a reference
 * to its object list.
 */
#include "tests/accel/CSearchPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

CSearchPair::CSearchPair(CScene& scene, unsigned nThreads)
    : m_bvh(scene.GetObjects(), nThreads),
      m_plain(scene),
      m_fast(scene),
      m_objects(scene.GetObjects()) {
    m_fast.SetBvh(&m_bvh);
    // ExpectSameBlocked reads zero red as blocked, so the light needs some red of its own.
    m_light.SetColour(CColour(1.0f, 1.0f, 1.0f));
}

bool CSearchPair::ExpectSame(const CRay& ray, double shadowDistance) {
    double expectedDistance = 0.0;
    double distance = 0.0;
    CSceneObject* expected = m_plain.FindNearest(ray, &expectedDistance);
    CSceneObject* actual = m_fast.FindNearest(ray, &distance);
    EXPECT_EQ(actual, expected) << Describe(ray);
    if (expected != nullptr) {
        // Distances are compared exactly, with no tolerance.
        EXPECT_EQ(distance, expectedDistance) << Describe(ray);
        ExpectSameBlocked(ray, expectedDistance);
        // One representable double nearer than the hit, then one farther, to catch a boundary
        // handled differently.
        ExpectSameBlocked(ray, std::nextafter(expectedDistance, 0.0));
        ExpectSameBlocked(ray, std::nextafter(expectedDistance, 2e6));
    }
    ExpectSameBlocked(ray, shadowDistance);
    ++m_nRays;
    // Hits are counted by the plain answer, even when the two disagree.
    m_nHits += expected != nullptr ? 1 : 0;
    return expected != nullptr;
}

void CSearchPair::ExpectSameBlocked(const CRay& ray, double distance) {
    const bool expected =
        m_light.ShadowTest(nullptr, ray, distance, m_objects).GetRedLevel() == 0.0f;
    EXPECT_EQ(m_bvh.IsBlocked(ray, m_objects, distance), expected)
        << Describe(ray) << " up to " << distance;
}

std::string CSearchPair::Describe(const CRay& ray) {
    char text[200];
    // Seventeen significant digits let a failing ray be rebuilt exactly. Six numbers of at most 24
    // characters plus 28 of fixed text make 172, within the 200.
    std::snprintf(text, sizeof text, "ray from (%.17g, %.17g, %.17g) along (%.17g, %.17g, %.17g)",
                  ray.m_origin.GetX(), ray.m_origin.GetY(), ray.m_origin.GetZ(),
                  ray.m_direction.GetX(), ray.m_direction.GetY(), ray.m_direction.GetZ());
    return text;
}
