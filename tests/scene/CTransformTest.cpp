// Transforms: the matrices they make, composed in the order written, and how they map normals.

#include "scene/CTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<double> Matrix(const CTransform& transform) {
    return std::vector<double>(transform.GetMatrix(), transform.GetMatrix() + 12);
}

}  // namespace

TEST(CTransform, MakesTheMatricesTheirNamesSay) {
    struct Case {
        const char* name;
        CTransform transform;
        std::vector<double> expected;
    };
    const double c30 = std::cos(30.0 * (std::numbers::pi / 180.0));
    const double s30 = std::sin(30.0 * (std::numbers::pi / 180.0));
    const Case cases[] = {
        {"identity", CTransform(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"scale", CTransform::Scale(2, 3, 4), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0}},
        {"translate", CTransform::Translate(5, 6, 7), {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7}},
        // A positive quarter turn takes y to z about x, z to x about y, x to y about z.
        {"rotate x 90", CTransform::Rotate(0, 90), {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0}},
        {"rotate y 90", CTransform::Rotate(1, 90), {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0}},
        {"rotate z 90", CTransform::Rotate(2, 90), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"rotate z -90 is 270", CTransform::Rotate(2, -90), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0}},
        {"rotate z 180", CTransform::Rotate(2, 180), {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0}},
        {"rotate z 720 exactly", CTransform::Rotate(2, 720), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"rotate z 30", CTransform::Rotate(2, 30), {c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1, 0}},
        // First written, first applied: scale, then move.
        {"scale then translate",
         CTransform::Scale(2, 2, 2).Then(CTransform::Translate(1, 2, 3)),
         {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3}},
        {"translate then scale",
         CTransform::Translate(1, 2, 3).Then(CTransform::Scale(2, 2, 2)),
         {2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6}},
        {"scale, rotate y 90, translate",
         CTransform::Scale(2, 2, 2)
             .Then(CTransform::Rotate(1, 90))
             .Then(CTransform::Translate(1, 2, 3)),
         {0, 0, 2, 1, 0, 2, 0, 2, -2, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Matrix(c.transform), c.expected);
    }
}

TEST(CTransform, MapsPointsAndNormalsInDouble) {
    const CTransform transform = CTransform::Scale(2, 3, 4)
                                     .Then(CTransform::Rotate(2, 90))
                                     .Then(CTransform::Translate(1, 0, 0));
    const double point[3] = {1, 1, 1};
    double out[3];
    transform.ApplyToPoint(point, out);
    // (2, 3, 4) turned x to y: (−3, 2, 4), then moved.
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{-2, 2, 4}));

    // The cofactors of diag(2, 3, 4) are diag(12, 8, 6): the normal of the plane x + y + z = 1
    // stays perpendicular to the scaled plane x/2 + y/3 + z/4 = 1.
    const double normal[3] = {1, 1, 1};
    CTransform::Scale(2, 3, 4).ApplyToNormal(normal, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{12, 8, 6}));
    // A mirror's cofactors carry its negative determinant: the normal turns with the winding.
    CTransform::Scale(-1, 1, 1).ApplyToNormal(normal, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{1, -1, -1}));
}
