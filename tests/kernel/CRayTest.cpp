/*
 * Checks that a ray starts with a zero origin and a zero direction, and that passing, copying or
 * assigning it yields separate vectors, so that changes to one ray never show in another.
 */
#include "kernel/CRay.h"

#include <gtest/gtest.h>

namespace {

// Stands in for an intersection test: it receives its own copy and may change it.
double Consume(CRay ray) {
    ray.m_origin += CVector(1.0, 1.0, 1.0);
    ray.m_direction = CVector(0.0, 0.0, -1.0);
    return ray.m_origin.GetX();
}

}  // namespace

TEST(CRay, DefaultHasZeroOriginAndDirection) {
    const CRay ray;
    EXPECT_EQ(ray.m_origin.GetX(), 0.0);
    EXPECT_EQ(ray.m_origin.GetY(), 0.0);
    EXPECT_EQ(ray.m_origin.GetZ(), 0.0);
    EXPECT_EQ(ray.m_direction.GetX(), 0.0);
    EXPECT_EQ(ray.m_direction.GetY(), 0.0);
    EXPECT_EQ(ray.m_direction.GetZ(), 0.0);
}

TEST(CRay, CopiesAreIndependent) {
    CRay ray;
    ray.m_origin = CVector(1.0, 2.0, 3.0);
    ray.m_direction = CVector(0.0, 1.0, 0.0);

    // The copy's origin x becomes 1 + 1 = 2, while the caller's ray keeps 1.
    EXPECT_EQ(Consume(ray), 2.0);
    EXPECT_EQ(ray.m_origin.GetX(), 1.0);
    EXPECT_EQ(ray.m_origin.GetZ(), 3.0);
    EXPECT_EQ(ray.m_direction.GetY(), 1.0);
    EXPECT_EQ(ray.m_direction.GetZ(), 0.0);

    CRay copy(ray);
    copy.m_direction.Normalise();
    copy.m_origin -= CVector(1.0, 2.0, 3.0);
    EXPECT_EQ(ray.m_origin.GetY(), 2.0);

    CRay assigned;
    assigned = ray;
    -assigned.m_direction;
    // Unary minus negates its operand in place, so the discarded expression changed assigned, and
    // ray still holds 1.
    EXPECT_EQ(assigned.m_direction.GetY(), -1.0);
    EXPECT_EQ(ray.m_direction.GetY(), 1.0);
    EXPECT_EQ(assigned.m_origin.GetZ(), 3.0);
}
