/*
 * Pins down a box as a holder of corners that takes part in a scene without ever being hit: it
 * stores copies of its corners, reports distance 0 and a zero normal, and inherits colour and
 * material from the scene object.
 */
#include "scene/CBox.h"

#include <gtest/gtest.h>

#include "tests/support/VectorExpect.h"

TEST(CBox, ReportsItsCornersInOrder) {
    CVector corners[CBox::kCorners];
    for (int i = 0; i < CBox::kCorners; ++i) {
        // The bits of i choose the axes and the factor i + 1 makes the non-zero corners distinct:
        // corner 5 is (1, 0, 1) * 6 = (6, 0, 6).
        corners[i] = CVector(i & 1, (i >> 1) & 1, (i >> 2) & 1);
        corners[i] *= static_cast<double>(i + 1);
    }
    CBox box(corners);
    // The box keeps copies.
    corners[3] = CVector(-9, -9, -9);
    for (int i = 0; i < CBox::kCorners; ++i) {
        SCOPED_TRACE(i);
        // Rebuilt from the index, because corners[3] no longer holds what the box was given.
        CVector expected(i & 1, (i >> 1) & 1, (i >> 2) & 1);
        expected *= static_cast<double>(i + 1);
        ExpectSameVector(box.GetCorner(i), expected);
    }
}

TEST(CBox, DefaultCornersAreZero) {
    CBox box;
    for (int i = 0; i < CBox::kCorners; ++i) {
        ExpectSameVector(box.GetCorner(i), CVector(0, 0, 0));
    }
}

TEST(CBox, IsNeverHitAndHasZeroNormal) {
    CVector corners[CBox::kCorners];
    for (int i = 0; i < CBox::kCorners; ++i) {
        corners[i] = CVector(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    }
    CBox box(corners);
    // The cube spans -1 to 1 on each axis. The first ray runs through its middle and the second
    // starts inside it, so a solid cube would be hit by both; the third stays at z = 5 and passes
    // it by.
    const CRay rays[] = {
        CRay(CVector(0, 0, -10), CVector(0, 0, 1)),
        CRay(CVector(0, 0, 0), CVector(1, 0, 0)),
        CRay(CVector(5, 5, 5), CVector(-0.6, -0.8, 0)),
    };
    for (const CRay& ray : rays) {
        EXPECT_EQ(box.Intersect(ray), 0.0);
    }
    ExpectSameVector(box.NormalAt(CVector(1, 0, 0)), CVector(0, 0, 0));
    ExpectSameVector(box.NormalAt(CVector(0, 0, 0)), CVector(0, 0, 0));
}

TEST(CBox, Texts) {
    CBox box;
    // The old content shows that the text is replaced, not appended to.
    CString header = u"old";
    box.GetHeaderText(header);
    EXPECT_EQ(header, u"\n\nbox\n{\n");
    CString body = u"old";
    box.GetBodyText(body);
    EXPECT_EQ(body, u"");
}

TEST(CBox, KeepsTheBaseMaterialAndPatterns) {
    CBox box;
    box.SetColour(CColour(1, 2, 3));
    box.SetMaterial(0.1, 0.2, 0.3, 0.4, 0.5, 0.6);
    // At this point a tiled object would show a tile colour, so getting the set colour back means
    // the box starts without a pattern.
    EXPECT_EQ(box.ColourAt(10.5, 0, 10.5).GetColorRef(), RGB(1, 2, 3));
    EXPECT_EQ(box.GetReflectance(), 0.6);
}
