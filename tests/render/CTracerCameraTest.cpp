/*
 * Checks the rays that a tracer makes for single pixels of the built-in camera, without tracing
 * them. SetSize has to come before MakePrimaryRay, because the picture's size fixes which pixel
 * lies on the view direction. Some tests compare to a tolerance against worked values, while
 * others ask for exact equality and so depend on the order and precision of the arithmetic.
 */
#include <gtest/gtest.h>

#include "tests/support/VectorExpect.h"

#include <cmath>

#include "render/CCamera.h"
#include "render/CTracer.h"
#include "tests/render/TracerTestScene.h"

namespace {

using tracer_test::BuiltInCamera;

// The row is centred on half the width and the column on half the height, so the reference
// ray falls at row 100, column 160 of the 200 × 320 picture.
TEST(CTracer, PrimaryRaysOfTheBuiltInCamera) {
    struct Case {
        int column;
        int row;
        double x;
        double y;
        double z;
    };
    // Before normalising, the direction is ((column − 160) · 0.003125, −0.05 + (row − 100) ·
    // 0.003125, 1). Column 0, row 0 gives (−0.5, −0.3625, 1) of length about 1.1753, hence
    // (−0.425, −0.308, 0.851).
    const Case cases[] = {
        {0, 0, -0.425, -0.308, 0.851},
        {160, 100, 0.0, -0.050, 0.999},
        {199, 319, 0.102, 0.533, 0.840},
    };
    CTracer tracer;
    tracer.SetSize(tracer_test::kWidth, tracer_test::kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << ", row " << c.row);
        CRay ray;
        // The row goes before the column here, the reverse of the order in Case.
        tracer.MakePrimaryRay(c.row, c.column, &ray, BuiltInCamera());
        ExpectSameVector(ray.m_origin, CVector(0.0, -5.0, -110.0));
        EXPECT_NEAR(ray.m_direction.GetX(), c.x, 0.0005);
        EXPECT_NEAR(ray.m_direction.GetY(), c.y, 0.0005);
        EXPECT_NEAR(ray.m_direction.GetZ(), c.z, 0.0005);
    }
}

TEST(CTracer, ReferenceRayIsTheViewDirectionNormalisedBySinglePrecisionLength) {
    CTracer tracer;
    tracer.SetSize(tracer_test::kWidth, tracer_test::kHeight);
    CRay ray;
    tracer.MakePrimaryRay(100, 160, &ray, BuiltInCamera());
    // Both parameters are exactly 0 here, so only the view direction is left.
    EXPECT_EQ(ray.m_direction.GetX(), 0.0);
    // Widening the float keeps its rounding error; the double −0.05 is a different number and
    // would fail the exact comparison below.
    const double y = static_cast<double>(-0.05f);
    // The length is rounded to single precision and then inverted in double. Dividing y by the
    // length instead of multiplying by k could round differently in the last bit.
    const double k = 1.0 / static_cast<double>(static_cast<float>(std::sqrt(1.0 + y * y)));
    EXPECT_EQ(ray.m_direction.GetY(), y * k);
    EXPECT_EQ(ray.m_direction.GetZ(), k);
    // The single-precision length leaves the direction just longer than 1.
    EXPECT_NEAR(ray.m_direction.Length() - 1.0, 2.6e-8, 0.1e-8);
}

TEST(CTracer, MakingARayLeavesTheCameraAlone) {
    CTracer tracer;
    tracer.SetSize(tracer_test::kWidth, tracer_test::kHeight);
    const CCamera camera = BuiltInCamera();
    CRay first;
    CRay second;
    // An off-centre pixel makes both steps non-zero, so a camera changed by the first call would
    // show in the second ray as well as in the fields compared below.
    tracer.MakePrimaryRay(37, 181, &first, camera);
    tracer.MakePrimaryRay(37, 181, &second, camera);
    ExpectSameVector(first.m_origin, second.m_origin);
    ExpectSameVector(first.m_direction, second.m_direction);

    const CCamera fresh = BuiltInCamera();
    ExpectSameVector(camera.m_direction, fresh.m_direction);
    ExpectSameVector(camera.m_eye, fresh.m_eye);
    ExpectSameVector(camera.m_horizontal, fresh.m_horizontal);
    ExpectSameVector(camera.m_vertical, fresh.m_vertical);
}

// One row and one column both move the direction by 0.003125 before normalising.
TEST(CTracer, PixelsAreSquare) {
    CTracer tracer;
    tracer.SetSize(tracer_test::kWidth, tracer_test::kHeight);
    CRay reference;
    CRay down;
    CRay right;
    tracer.MakePrimaryRay(100, 160, &reference, BuiltInCamera());
    tracer.MakePrimaryRay(101, 160, &down, BuiltInCamera());
    tracer.MakePrimaryRay(100, 161, &right, BuiltInCamera());
    // Dividing by z undoes the normalising, since z is 1 before it. The steps between pixels can
    // then be read directly, whatever the length of each ray.
    const auto unproject = [](const CRay& ray) {
        return CVector(ray.m_direction.GetX() / ray.m_direction.GetZ(),
                       ray.m_direction.GetY() / ray.m_direction.GetZ(), 1.0);
    };
    const CVector r = unproject(reference);
    EXPECT_NEAR(unproject(down).GetY() - r.GetY(), 0.003125, 1e-12);
    EXPECT_NEAR(unproject(down).GetX() - r.GetX(), 0.0, 1e-12);
    EXPECT_NEAR(unproject(right).GetX() - r.GetX(), 0.003125, 1e-12);
    EXPECT_NEAR(unproject(right).GetY() - r.GetY(), 0.0, 1e-12);
}

}  // namespace
