/*
 * Checks what CSceneObject gives its derived shapes: default values, base answers for rays and
 * texts, material storage, and the sharing of pattern state blocks between objects. CObjectProbe
 * opens that state to the tests: State() reads the block in use, Own() yields a block that may be
 * written, and SharesDefaults() compares addresses with the default block. Sharing is therefore
 * tested by comparing block addresses, and isolation by changing one object and reading another.
 * The last test does the same work from several threads.
 */
#include "scene/CSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scene/CBox.h"
#include "scene/CPlane.h"
#include "scene/CRandom.h"
#include "scene/CSphere.h"
#include "tests/scene/CObjectProbe.h"

namespace {

// Owns one object under test; the name labels failures through SCOPED_TRACE.
struct Kind {
    std::string name;
    std::unique_ptr<CSceneObject> object;
};

// Builds new objects on each call, through the constructors of three shapes as well as the probe,
// so a default that a derived constructor overwrites shows up under that shape's name.
std::vector<Kind> FreshObjects() {
    std::vector<Kind> kinds;
    kinds.push_back({"bare", std::make_unique<CObjectProbe>()});
    kinds.push_back({"sphere", std::make_unique<CSphere>(1.0f, 2.0f, 3.0f, 4.0f)});
    kinds.push_back({"plane", std::make_unique<CPlane>(0.0f, 1.0f, 0.0f, 0.0f)});
    kinds.push_back({"box", std::make_unique<CBox>()});
    return kinds;
}

}  // namespace

TEST(CSceneObject, FreshObjectHasBlackColourUnitCoefficientsAndNoPattern) {
    for (const Kind& kind : FreshObjects()) {
        SCOPED_TRACE(kind.name);
        // The const on kind does not reach through the unique_ptr, so a mutable reference can be
        // taken here.
        CSceneObject& object = *kind.object;
        const CColour& colour = object.GetColour();
        EXPECT_EQ(colour.GetColorRef(), RGB(0, 0, 0));
        EXPECT_EQ(colour.GetRedLevel(), 0.0f);
        EXPECT_EQ(colour.GetGreenLevel(), 0.0f);
        EXPECT_EQ(colour.GetBlueLevel(), 0.0f);
        EXPECT_EQ(object.GetAmbient(), 1.0);
        EXPECT_EQ(object.GetDiffuse(), 1.0);
        EXPECT_EQ(object.GetDiffuseExponent(), 1.0);
        EXPECT_EQ(object.GetSpecular(), 1.0);
        EXPECT_EQ(object.GetSpecularExponent(), 1.0);
        EXPECT_EQ(object.GetReflectance(), 1.0);
        EXPECT_TRUE(object.GetName().empty());
        // With no pattern even a tile-face point shows the material colour.
        for (const CVector& p : {CVector(10.5, 0, 10.5), CVector(0, 0, 0), CVector(-40, 7, 0)}) {
            EXPECT_EQ(object.ColourAt(p.GetX(), p.GetY(), p.GetZ()).GetColorRef(), RGB(0, 0, 0));
        }
    }
}

TEST(CSceneObject, PatternParametersHaveTheirDefaults) {
    const CObjectProbe probe;
    // The pattern bits sit in the object itself, not in the state block, so choosing a pattern is
    // separate from owning a block.
    EXPECT_EQ(probe.m_pattern, 0);
    EXPECT_EQ(probe.State().m_ringThreshold, 30);
    EXPECT_EQ(probe.State().m_ringPeriod, 100);
    // 0.01 rounded to single precision, below the double 0.01.
    EXPECT_EQ(probe.State().m_axisEpsilon, 0.009999999776482582);
    EXPECT_LT(probe.State().m_axisEpsilon, 0.01);
    EXPECT_TRUE(probe.State().m_tilesEnabled);
    EXPECT_EQ(probe.State().m_tileSpacing, 30);

    EXPECT_EQ(probe.State().m_tileColour.GetColorRef(), RGB(255, 0, 0));
    EXPECT_EQ(probe.State().m_tileColour.GetRedLevel(), 1.0f);
    EXPECT_EQ(probe.State().m_tileColour.GetGreenLevel(), 0.0f);
    EXPECT_EQ(probe.State().m_tileColour.GetBlueLevel(), 0.0f);
    EXPECT_EQ(probe.State().m_lineColour.GetColorRef(), RGB(255, 255, 255));
    EXPECT_EQ(probe.State().m_lineColour.GetRedLevel(), 1.0f);
    EXPECT_EQ(probe.State().m_lineColour.GetGreenLevel(), 1.0f);
    EXPECT_EQ(probe.State().m_lineColour.GetBlueLevel(), 1.0f);
    // The ring colours start black because WoodColour works them out from the material colour and
    // stores them in the state when it runs.
    EXPECT_EQ(probe.State().m_darkColour.GetColorRef(), RGB(0, 0, 0));
    EXPECT_EQ(probe.State().m_brightColour.GetColorRef(), RGB(0, 0, 0));
}

TEST(CSceneObject, BaseNeverHitsAndHasZeroNormal) {
    CObjectProbe probe;
    // An ordinary ray, one with no direction at all, and one starting far away: the base must
    // answer 0.0, the value for no hit, without depending on the ray.
    const CRay rays[] = {
        CRay(CVector(0, 0, -10), CVector(0, 0, 1)),
        CRay(CVector(0, 0, 0), CVector(0, 0, 0)),
        CRay(CVector(1e9, -1e9, 3), CVector(0.6, 0.8, 0)),
    };
    for (const CRay& ray : rays) {
        EXPECT_EQ(probe.Intersect(ray), 0.0);
    }
    for (const CVector& p : {CVector(0, 0, 0), CVector(1, 2, 3), CVector(-1e30, 0, 1e30)}) {
        const CVector n = probe.NormalAt(p);
        EXPECT_EQ(n.GetX(), 0.0);
        EXPECT_EQ(n.GetY(), 0.0);
        EXPECT_EQ(n.GetZ(), 0.0);
    }
}

TEST(CSceneObject, BaseTextsReplaceTheString) {
    CObjectProbe probe;
    // The starting strings tell replacing from appending: appending to the third would give
    // "UnknownUnknown".
    for (const CString& before : {CString(), CString(u"already here"), CString(u"Unknown")}) {
        CString header = before;
        probe.GetHeaderText(header);
        EXPECT_EQ(header, u"Unknown");
        CString body = before;
        probe.GetBodyText(body);
        EXPECT_EQ(body, u"Error\n\n");
    }
}

TEST(CSceneObject, SetMaterialStoresTheCoefficientsInGetterOrder) {
    CObjectProbe probe;
    // Six different values, so two coefficients swapped between setter and getter cannot go
    // unnoticed.
    probe.SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);
    EXPECT_EQ(probe.GetAmbient(), 0.3);
    EXPECT_EQ(probe.GetDiffuse(), 0.7);
    EXPECT_EQ(probe.GetDiffuseExponent(), 2.0);
    EXPECT_EQ(probe.GetSpecular(), 0.9);
    EXPECT_EQ(probe.GetSpecularExponent(), 50.0);
    EXPECT_EQ(probe.GetReflectance(), 0.065);
    // The colour is not part of the coefficients.
    EXPECT_EQ(probe.GetColour().GetColorRef(), RGB(0, 0, 0));
}

TEST(CSceneObject, SetColourCopiesAndGetColourIsTheMaterialColourItself) {
    CObjectProbe probe;
    CColour colour(10, 20, 30);
    probe.SetColour(colour);
    // Changes the caller's colour after the call; the object must still hold red 10, not 99.
    colour.SetRed(static_cast<std::uint8_t>(99));
    EXPECT_EQ(probe.GetColour().GetColorRef(), RGB(10, 20, 30));
    EXPECT_EQ(probe.ColourAt(1, 2, 3).GetColorRef(), RGB(10, 20, 30));

    // Writes through the returned reference, so the object's own blue becomes 77. ColourAt follows
    // because no pattern is selected.
    probe.GetColour().SetBlue(static_cast<std::uint8_t>(77));
    EXPECT_EQ(probe.GetColour().GetBlue(), 77);
    EXPECT_EQ(probe.ColourAt(1, 2, 3).GetColorRef(), RGB(10, 20, 77));
}

TEST(CSceneObject, NameRoundTrips) {
    CObjectProbe probe;
    probe.SetName(u"floor");
    EXPECT_EQ(probe.GetName(), u"floor");
    CString name = probe.GetName();
    // Appends to a local copy; the stored name must stay as it was.
    name += u"!";
    EXPECT_EQ(probe.GetName(), u"floor");
}

TEST(CSceneObject, ChangedPatternStateIsTheObjectsOwnAndClonesCopyIt) {
    // Objects share one block of pattern defaults; whatever changes it gives the changed
    // object a block of its own, which a clone copies: neither the defaults, other objects,
    // nor the clone's original see the change.
    CRandom random(7);
    // One way of changing the state: apply makes the change and changed tells whether an object
    // shows it. The lambdas capture nothing, which lets them convert to plain function pointers,
    // so the generator has to come in as an argument.
    struct Case {
        const char* change;
        void (*apply)(CObjectProbe& probe, CRandom* random);
        bool (*changed)(const CObjectProbe& probe, CRandom* random);
    };
    const Case cases[] = {
        {"name", [](CObjectProbe& p, CRandom*) { p.SetName(u"floor"); },
         [](const CObjectProbe& p, CRandom*) { return p.State().m_name == u"floor"; }},
        {"generator", [](CObjectProbe& p, CRandom* r) { p.SetRandom(r); },
         [](const CObjectProbe& p, CRandom* r) { return p.State().m_random == r; }},
        {"spacing", [](CObjectProbe& p, CRandom*) { p.Own().m_tileSpacing = 7; },
         [](const CObjectProbe& p, CRandom*) { return p.State().m_tileSpacing == 7; }},
        {"wood rings",
         [](CObjectProbe& p, CRandom*) {
             // WoodColour halves the material for the dark ring, so (200, 100, 40) gives (100, 50,
             // 20). It writes that into the state, which means that merely asking for a wood
             // colour must also give the object its own block.
             p.SetColour(CColour(200, 100, 40));
             p.WoodColour(150.0, 0.0, 0.0);
         },
         [](const CObjectProbe& p, CRandom*) {
             return p.State().m_darkColour.GetColorRef() == RGB(100, 50, 20);
         }},
    };
    for (const Case& c : cases) {
        CObjectProbe changed;
        const CObjectProbe untouched;
        EXPECT_TRUE(changed.SharesDefaults()) << c.change;
        c.apply(changed, &random);
        EXPECT_FALSE(changed.SharesDefaults()) << c.change;
        EXPECT_TRUE(c.changed(changed, &random)) << c.change;
        EXPECT_TRUE(untouched.SharesDefaults()) << c.change;
        // The predicate has to fail on an unchanged object, or its success on the changed one
        // would prove nothing.
        EXPECT_FALSE(c.changed(untouched, &random)) << c.change;

        // Clone returns a raw pointer that the caller owns. The cast below is valid because
        // CObjectProbe overrides Clone to make another CObjectProbe.
        const std::unique_ptr<CSceneObject> clone(changed.Clone());
        const auto& copy = static_cast<const CObjectProbe&>(*clone);
        EXPECT_NE(&copy.State(), &changed.State()) << c.change;
        EXPECT_TRUE(c.changed(copy, &random)) << c.change;
        // Overwrites the contents of the original's block with the defaults. The clone must still
        // show the change, which proves that it holds a copy and not a second pointer to the same
        // block.
        changed.Own() = CPatternState::GetDefault();
        EXPECT_TRUE(c.changed(copy, &random)) << c.change;
        // A new object reads the default block, so this would catch a change that had been written
        // into the defaults themselves.
        EXPECT_FALSE(c.changed(CObjectProbe(), &random)) << c.change;
    }
    // Setting what is already there makes nothing.
    CObjectProbe probe;
    // An empty name and a null generator are the default values, so neither setter may allocate a
    // block.
    probe.SetName(u"");
    probe.SetRandom(nullptr);
    EXPECT_TRUE(probe.SharesDefaults());
}

TEST(CSceneObject, SharesTheRootRuntimeClass) {
    CSphere sphere(0.0f, 0.0f, 0.0f, 1.0f);
    CObject& object = sphere;
    // CSphere reports the class record of CObject itself, so the runtime class cannot be used to
    // tell shapes apart.
    EXPECT_EQ(object.GetRuntimeClass(), &CObject::s_runtimeClass);
    EXPECT_TRUE(object.IsKindOf(&CObject::s_runtimeClass));
}

namespace {

// The six coefficients as the getters return them.
std::vector<double> Coefficients(CSceneObject& object) {
    // Same order as SetMaterial's arguments, so the result can be compared position by position
    // with a material row.
    return {object.GetAmbient(),  object.GetDiffuse(),          object.GetDiffuseExponent(),
            object.GetSpecular(), object.GetSpecularExponent(), object.GetReflectance()};
}

// Compares bit patterns because == would call 0.0 and -0.0 equal and a NaN different from itself.
// The sizes are checked first, since this form of std::equal reads as many elements from b as a
// has.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
           });
}

}  // namespace

TEST(CSceneObject, ObjectsGivenTheSameCoefficientsShareOneBlockAndEachReadsBackItsOwn) {
    // A field of objects alternates a few materials, more of them than the blocks kept ready
    // for sharing; each object reads back exactly what it was given, signed zeros and NaNs
    // included, and objects with the same bits share a block.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first two rows differ only in the sign of a zero, and the fifth and sixth only in a NaN,
    // so matching blocks by == would mix up the first pair.
    const std::vector<std::vector<double>> materials = {
        {0.3, 0.7, 2.0, 0.9, 50.0, 0.0}, {0.3, 0.7, 2.0, 0.9, 50.0, -0.0},
        {0.3, 0.7, 2.0, 0.9, 50.0, 0.1}, {0.3, 0.7, 2.0, 0.9, 50.0, 0.25},
        {0.3, 0.7, 2.0, 0.9, 50.0, 0.5}, {nan, 0.7, 2.0, 0.9, 50.0, 0.5},
        {0.2, 0.7, 1.0, 0.6, 40.0, 0.3}};
    std::vector<std::unique_ptr<CObjectProbe>> objects;
    for (int i = 0; i < 200; ++i) {
        // Seven materials in turn: objects 0, 7 and 14 get the first row, so equal materials are
        // always six others apart.
        const std::vector<double>& m = materials[static_cast<std::size_t>(i) % materials.size()];
        objects.push_back(std::make_unique<CObjectProbe>());
        // A different colour for each object, such as (199, 56, 7) for the last, shows that
        // objects with equal coefficients still keep their own colours.
        objects.back()->SetColour(CColour(i, 255 - i, 7));
        objects.back()->SetMaterial(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        CObjectProbe& object = *objects[i];
        EXPECT_TRUE(SameBits(Coefficients(object), materials[i % materials.size()])) << i;
        EXPECT_EQ(object.GetColour().GetColorRef(), RGB(i, 255 - i, 7)) << i;
        // No row is all ones, so none of these objects may still read the default block.
        EXPECT_FALSE(object.SharesDefaults()) << i;
    }
    // Two in a row with one material share its block; with the other materials in between
    // they may not, but never a block with other coefficients.
    CObjectProbe first;
    CObjectProbe second;
    first.SetMaterial(0.2, 0.7, 1.0, 0.6, 40.0, 0.3);
    second.SetMaterial(0.2, 0.7, 1.0, 0.6, 40.0, 0.3);
    // Equal addresses, not just equal values: the second call must find the block that the first
    // one made.
    EXPECT_EQ(&first.State(), &second.State());
    CObjectProbe other;
    other.SetMaterial(0.2, 0.7, 1.0, 0.6, 40.0, -0.0);
    EXPECT_NE(&first.State(), &other.State());
    // The default coefficients need no block.
    CObjectProbe plain;
    // All ones equal the defaults, so the object stays on the default block.
    plain.SetMaterial(1.0, 1.0, 1.0, 1.0, 1.0, 1.0);
    EXPECT_TRUE(plain.SharesDefaults());
}

TEST(CSceneObject, AnObjectThatChangesASharedBlockChangesOnlyItself) {
    struct Case {
        const char* change;
        void (*apply)(CObjectProbe& probe);
    };
    const Case cases[] = {
        {"name", [](CObjectProbe& p) { p.SetName(u"ball"); }},
        {"material", [](CObjectProbe& p) { p.SetMaterial(0.5, 0.5, 0.5, 0.5, 0.5, 0.5); }},
        {"spacing", [](CObjectProbe& p) { p.Own().m_tileSpacing = 7; }},
        {"wood rings",
         [](CObjectProbe& p) {
             p.SetColour(CColour(200, 100, 40));
             p.WoodColour(150.0, 0.0, 0.0);
         }},
    };
    for (const Case& c : cases) {
        // Held by pointer so that one object can be destroyed early, while the other is still in
        // use.
        auto changed = std::make_unique<CObjectProbe>();
        auto kept = std::make_unique<CObjectProbe>();
        changed->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.4);
        kept->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.4);
        // Stops here if the two do not start on one block, as the checks below would then pass
        // without testing anything.
        ASSERT_EQ(&changed->State(), &kept->State()) << c.change;
        c.apply(*changed);
        EXPECT_NE(&changed->State(), &kept->State()) << c.change;
        // Together these four checks cover the cases: each change, had it leaked through the
        // shared block, would alter one of the values read from the kept object.
        EXPECT_TRUE(SameBits(Coefficients(*kept), {0.3, 0.7, 2.0, 0.9, 50.0, 0.4})) << c.change;
        EXPECT_EQ(kept->GetName(), u"") << c.change;
        EXPECT_EQ(kept->State().m_tileSpacing, 30) << c.change;
        EXPECT_EQ(kept->State().m_darkColour.GetColorRef(), RGB(0, 0, 0)) << c.change;
        // Either may go first; the other still reads its block (the sanitizers watch).
        kept.reset();
        // Building a std::string makes this compare text; two char pointers would compare
        // addresses. Only the material case moves the specular value from 0.9 to 0.5.
        EXPECT_EQ(changed->GetSpecular(), c.change == std::string("material") ? 0.5 : 0.9);
    }
}

TEST(CSceneObject, ObjectsMadeOnManyThreadsShareTheirBlocksSafely) {
    // As a scene read in pieces: each thread makes objects with the same coefficients, and
    // another thread destroys them all; the thread sanitizer checks the sharing.
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // Sized before the threads start, so the vector never reallocates under them. Each thread
    // fills its own range, thread 1 for example slots 2000 to 3999, so the slots need no lock.
    std::vector<std::unique_ptr<CSphere>> spheres(kThreads * kEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&spheres, t] {
            for (int i = 0; i < kEach; ++i) {
                auto sphere = std::make_unique<CSphere>(double(i), 0.0, 0.0, 1.0, 0);
                // Alternates two materials, so the threads keep asking for the same two sets of
                // coefficients at the same time.
                sphere->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, i % 2 == 0 ? 0.5 : 0.25);
                spheres[static_cast<std::size_t>(t * kEach + i)] = std::move(sphere);
            }
        });
    }
    // Joining makes the threads' writes visible here, so the objects may be read only after this
    // loop.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        // Parity of the overall index matches parity of i within a thread because kEach is even:
        // slot 2001 is i = 1 of thread 1, hence 0.25. An odd kEach would break this check.
        EXPECT_EQ(spheres[i]->GetReflectance(), i % 2 == 0 ? 0.5 : 0.25) << i;
        EXPECT_EQ(spheres[i]->GetAmbient(), 0.3) << i;
    }
    // Releases the blocks on a thread that made none of them. The join has to be in the same
    // statement, since destroying a joinable std::thread ends the program.
    std::thread([&spheres] { spheres.clear(); }).join();
}
