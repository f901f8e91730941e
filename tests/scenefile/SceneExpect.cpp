/*
 * Compares two scenes field by field with gtest checks, and boils an object list down to a string
 * for tests that only care about kinds and order. ExpectSameScene checks size, background and
 * camera, then walks objects and lights in step, handing each pair to helpers with a label that
 * names the value in a failure. List lengths and object kinds are checked with ASSERT before
 * anything is indexed or dereferenced. A failed ASSERT leaves only the function it stands in, so
 * after a mismatch in one object the next ones are still compared.
 */
#include "tests/scenefile/SceneExpect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/CLight.h"
#include "scene/CMesh.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scene/CTriangle.h"

namespace {

// Compares the bytes instead of using ==, under which 0.0 equals -0.0 and a NaN differs from
// itself; here the two zeros differ and a NaN equals a NaN with the same bits. T has to be a plain
// number type, since padding bytes or pointers inside a class would make the result meaningless.
template <typename T>
bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameNumber(double actual, double expected, const std::string& what) {
    EXPECT_TRUE(SameBits(actual, expected)) << what << ": " << actual << " vs " << expected;
}

void ExpectSameVector(const CVector& actual, const CVector& expected, const std::string& what) {
    ExpectSameNumber(actual.GetX(), expected.GetX(), what + ".x");
    ExpectSameNumber(actual.GetY(), expected.GetY(), what + ".y");
    ExpectSameNumber(actual.GetZ(), expected.GetZ(), what + ".z");
}

// The levels are compared by bits on top of the components, so two colours that agree in GetRed
// but differ slightly in GetRedLevel are still reported.
void ExpectSameColour(const CColour& actual, const CColour& expected, const std::string& what) {
    EXPECT_EQ(actual.GetRed(), expected.GetRed()) << what;
    EXPECT_EQ(actual.GetGreen(), expected.GetGreen()) << what;
    EXPECT_EQ(actual.GetBlue(), expected.GetBlue()) << what;
    EXPECT_TRUE(SameBits(actual.GetRedLevel(), expected.GetRedLevel())) << what;
    EXPECT_TRUE(SameBits(actual.GetGreenLevel(), expected.GetGreenLevel())) << what;
    EXPECT_TRUE(SameBits(actual.GetBlueLevel(), expected.GetBlueLevel())) << what;
}

// Checks the properties common to all objects first, then finds the kind by casting both sides to
// each known type. An object that is none of the four types is compared by the common properties
// alone, so a new kind of object needs its own branch here.
void ExpectSameObject(CSceneObject* actual, CSceneObject* expected, const std::string& what) {
    ExpectSameColour(actual->GetColour(), expected->GetColour(), what + " colour");
    ExpectSameNumber(actual->GetAmbient(), expected->GetAmbient(), what + " ambient");
    ExpectSameNumber(actual->GetDiffuse(), expected->GetDiffuse(), what + " diffuse");
    ExpectSameNumber(actual->GetDiffuseExponent(), expected->GetDiffuseExponent(),
                     what + " diffuse exponent");
    ExpectSameNumber(actual->GetSpecular(), expected->GetSpecular(), what + " specular");
    ExpectSameNumber(actual->GetSpecularExponent(), expected->GetSpecularExponent(),
                     what + " specular exponent");
    ExpectSameNumber(actual->GetReflectance(), expected->GetReflectance(), what + " reflectance");
    EXPECT_EQ(actual->GetPattern(), expected->GetPattern()) << what;

    auto* actualSphere = dynamic_cast<CSphere*>(actual);
    auto* expectedSphere = dynamic_cast<CSphere*>(expected);
    auto* actualPlane = dynamic_cast<CPlane*>(actual);
    auto* expectedPlane = dynamic_cast<CPlane*>(expected);
    // Both casts must succeed or both must fail. For a sphere against a plane this compares true
    // with false and returns; once it passes, a non-null actual pointer means that the expected
    // one can be dereferenced too.
    ASSERT_EQ(actualSphere != nullptr, expectedSphere != nullptr) << what << " kind";
    ASSERT_EQ(actualPlane != nullptr, expectedPlane != nullptr) << what << " kind";
    if (actualSphere != nullptr) {
        ExpectSameVector(actualSphere->GetCentre(), expectedSphere->GetCentre(), what + " centre");
        EXPECT_TRUE(SameBits(actualSphere->GetRadius(), expectedSphere->GetRadius()))
            << what << " radius " << actualSphere->GetRadius() << " vs "
            << expectedSphere->GetRadius();
    }
    if (actualPlane != nullptr) {
        ExpectSameVector(actualPlane->GetNormal(), expectedPlane->GetNormal(), what + " normal");
        ExpectSameNumber(actualPlane->GetOffset(), expectedPlane->GetOffset(), what + " offset");
    }
    auto* actualTriangle = dynamic_cast<CTriangle*>(actual);
    auto* expectedTriangle = dynamic_cast<CTriangle*>(expected);
    ASSERT_EQ(actualTriangle != nullptr, expectedTriangle != nullptr) << what << " kind";
    if (actualTriangle != nullptr) {
        for (int corner = 0; corner < 3; ++corner) {
            ExpectSameVector(actualTriangle->GetCorner(corner), expectedTriangle->GetCorner(corner),
                             what + " corner " + std::to_string(corner));
        }
    }
    auto* actualMesh = dynamic_cast<CMesh*>(actual);
    auto* expectedMesh = dynamic_cast<CMesh*>(expected);
    ASSERT_EQ(actualMesh != nullptr, expectedMesh != nullptr) << what << " kind";
    if (actualMesh != nullptr) {
        EXPECT_EQ(actualMesh->GetFile(), expectedMesh->GetFile()) << what;
        EXPECT_EQ(actualMesh->HasTransform(), expectedMesh->HasTransform()) << what;
        // The matrix is compared even when neither mesh has a transform, so its twelve entries
        // must agree in that case as well.
        for (int i = 0; i < 12; ++i) {
            ExpectSameNumber(actualMesh->GetTransform().GetMatrix()[i],
                             expectedMesh->GetTransform().GetMatrix()[i],
                             what + " matrix " + std::to_string(i));
        }
        const CMeshGeometry& a = actualMesh->GetGeometry();
        const CMeshGeometry& e = expectedMesh->GetGeometry();
        EXPECT_EQ(a.IsSmooth(), e.IsSmooth()) << what;
        // Has to stop the function on a mismatch, because the loop below uses the face count of
        // one mesh to index both.
        ASSERT_EQ(a.GetFaceCount(), e.GetFaceCount()) << what;
        for (std::size_t f = 0; f < a.GetFaceCount(); ++f) {
            for (int corner = 0; corner < 3; ++corner) {
                for (int k = 0; k < 3; ++k) {
                    // ASSERT ends the comparison at the first differing coordinate. A mesh of
                    // 871,306 faces has 7,841,754 coordinates, and EXPECT could print a failure
                    // for each one. The message is built only on failure, which keeps the loop
                    // cheap.
                    ASSERT_TRUE(SameBits(a.GetCorner(f, corner)[k], e.GetCorner(f, corner)[k]))
                        << what << " face " << f;
                }
            }
        }
    }
}

}  // namespace

void ExpectSameScene(const CScene& actual, const CScene& expected) {
    EXPECT_EQ(actual.GetWidth(), expected.GetWidth());
    EXPECT_EQ(actual.GetHeight(), expected.GetHeight());
    ExpectSameColour(actual.GetBackground(), expected.GetBackground(), "background");
    const CCamera& a = actual.GetCamera();
    const CCamera& e = expected.GetCamera();
    ExpectSameVector(a.m_direction, e.m_direction, "camera direction");
    ExpectSameVector(a.m_eye, e.m_eye, "camera eye");
    ExpectSameVector(a.m_horizontal, e.m_horizontal, "camera horizontal");
    ExpectSameVector(a.m_vertical, e.m_vertical, "camera vertical");

    // The lists are copied into vectors so that both can be walked by one index. Only the pointers
    // are copied; the objects stay with their scenes.
    const std::vector<CSceneObject*> actualObjects(actual.GetObjects().begin(),
                                                   actual.GetObjects().end());
    const std::vector<CSceneObject*> expectedObjects(expected.GetObjects().begin(),
                                                     expected.GetObjects().end());
    // Fatal, since the loop indexes both vectors up to the size of the first.
    ASSERT_EQ(actualObjects.size(), expectedObjects.size());
    for (std::size_t i = 0; i < actualObjects.size(); ++i) {
        ExpectSameObject(actualObjects[i], expectedObjects[i], "object " + std::to_string(i));
    }

    const std::vector<CLight*>& actualLights = actual.GetLights();
    const std::vector<CLight*>& expectedLights = expected.GetLights();
    ASSERT_EQ(actualLights.size(), expectedLights.size());
    for (std::size_t i = 0; i < actualLights.size(); ++i) {
        const std::string what = "light " + std::to_string(i);
        ExpectSameVector(actualLights[i]->GetPosition(), expectedLights[i]->GetPosition(), what);
        ExpectSameColour(actualLights[i]->GetColour(), expectedLights[i]->GetColour(), what);
        // Checks that the same light object recurs at the same places, which equal values alone
        // don't show. If the actual table is A, B, A and the expected one is A, B, C, with C equal
        // to A in value, then i = 2 and j = 0 compare true with false and fail. Taking j below i
        // visits each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_EQ(actualLights[i] == actualLights[j], expectedLights[i] == expectedLights[j])
                << what << " repeats entry " << j;
        }
    }
}

// Gives one letter per object in list order, so a sphere, a triangle and a plane give "STP" and an
// empty list gives an empty string. Meshes give 'M', and '?' is left for an object that matches
// none of the four casts.
std::string ObjectKinds(const CObjectList& objects) {
    std::string kinds;
    for (CSceneObject* object : objects) {
        if (dynamic_cast<CSphere*>(object) != nullptr) {
            kinds += 'S';
        } else if (dynamic_cast<CPlane*>(object) != nullptr) {
            kinds += 'P';
        } else if (dynamic_cast<CTriangle*>(object) != nullptr) {
            kinds += 'T';
        } else if (dynamic_cast<CMesh*>(object) != nullptr) {
            kinds += 'M';
        } else {
            kinds += '?';
        }
    }
    return kinds;
}
