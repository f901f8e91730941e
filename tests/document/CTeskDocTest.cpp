/*
 * Exercises a scene document from creation to destruction: its default scene, who deletes what,
 * the camera, the busy mark, loading, storing and the title. Documents come from MakeDocument, and
 * a test stops if it gets null. Load and Store run Serialize over a memory file, while a fake file
 * and real temporary files cover piecewise reads, failures and opening by path. Each fresh
 * document already holds five objects and one light listed twice, so expected results are that
 * scene plus whatever a test adds at the head, unless the test clears it first.
 */
#include "document/CTeskDoc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "platform/CMenu.h"
#include "platform/CRuntimeClass.h"
#include "scene/CBox.h"
#include "scene/CLight.h"
#include "scene/CPlane.h"
#include "scene/CSceneObject.h"
#include "scene/CSphere.h"

// The trait asks from outside the class, so a constructor that exists but is not accessible counts
// as missing too. The rule is checked at compile time, before a test runs.
static_assert(!std::is_default_constructible_v<CTeskDoc>,
              "a scene document is made only through its runtime class record");

using namespace std::string_literals;

namespace {

// Looks up the class record by name and lets it create the object. The result is null if the
// record is missing or the object made is not a CTeskDoc, so callers check it before use.
std::unique_ptr<CTeskDoc> MakeDocument() {
    const CRuntimeClass* record = CRuntimeClass::FromName("CTeskDoc");
    if (record == nullptr) {
        return nullptr;
    }
    CObject* object = record->CreateObject();
    auto* document = dynamic_cast<CTeskDoc*>(object);
    // A null here means either no object at all or one of another class. Deleting covers both,
    // since delete on a null pointer does nothing.
    if (document == nullptr) {
        delete object;
    }
    return std::unique_ptr<CTeskDoc>(document);
}

// A snapshot of the pointers, head first. It owns nothing, so its entries dangle once the document
// deletes its objects; compare it only while they live.
std::vector<CSceneObject*> ObjectsOf(const CTeskDoc& document) {
    return {document.GetObjects().begin(), document.GetObjects().end()};
}

// Goes by the string's length, not by a terminator, so zero bytes inside the text are kept.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Each 16-bit unit as two bytes, low byte first.
std::vector<std::uint8_t> Wide(const std::u16string& text) {
    // Splitting by value instead of copying memory gives the same order on any host: u'P' is
    // 0x0050 and becomes 0x50, 0x00.
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Loads `bytes` into the document; the failure, or empty.
std::string Load(CTeskDoc& document, std::vector<std::uint8_t> bytes) {
    // Declared before the archive, which holds a pointer to it, so that it is destroyed after the
    // archive.
    CMemFile file(std::move(bytes));
    CArchive archive(&file, CArchive::Mode::Load);
    document.Serialize(archive);
    return archive.GetFailure();
}

// The bytes are taken while the archive still exists, so whatever Serialize stores must have
// reached the file by the time it returns. A failure is reported but does not stop the calling
// test.
std::vector<std::uint8_t> Store(CTeskDoc& document) {
    CMemFile file;
    CArchive archive(&file, CArchive::Mode::Store);
    document.Serialize(archive);
    EXPECT_FALSE(archive.HasFailed()) << archive.GetFailure();
    return file.GetBytes();
}

// "S" for each sphere, "P" for each plane, "?" for anything else, head to tail.
std::string KindsOf(const std::vector<CSceneObject*>& objects) {
    // The casts look at the dynamic type, and a null entry fails both and becomes '?'. The default
    // scene gives "PSSSS".
    std::string kinds;
    for (CSceneObject* object : objects) {
        kinds += dynamic_cast<CSphere*>(object) != nullptr  ? 'S'
                 : dynamic_cast<CPlane*>(object) != nullptr ? 'P'
                                                            : '?';
    }
    return kinds;
}

// A failure inside this helper is reported at its own lines, not at the caller's. Callers that
// loop therefore set a SCOPED_TRACE to name the case.
void ExpectColour(const CColour& colour, int red, int green, int blue) {
    EXPECT_EQ(colour.GetRed(), red);
    EXPECT_EQ(colour.GetGreen(), green);
    EXPECT_EQ(colour.GetBlue(), blue);
}

// Compares exactly, with no tolerance, so expected values must be the very doubles the object
// holds. A value that was once a float needs the same rounding on the expected side.
void ExpectVector(const CVector& v, double x, double y, double z) {
    EXPECT_EQ(v.GetX(), x);
    EXPECT_EQ(v.GetY(), y);
    EXPECT_EQ(v.GetZ(), z);
}

// Six doubles in a row: the compiler cannot notice two swapped arguments, so keep to the order of
// this list when adding a call.
void ExpectMaterial(CSceneObject& object, double ambient, double diffuse, double diffuseExponent,
                    double specular, double specularExponent, double reflectance) {
    EXPECT_EQ(object.GetAmbient(), ambient);
    EXPECT_EQ(object.GetDiffuse(), diffuse);
    EXPECT_EQ(object.GetDiffuseExponent(), diffuseExponent);
    EXPECT_EQ(object.GetSpecular(), specular);
    EXPECT_EQ(object.GetSpecularExponent(), specularExponent);
    EXPECT_EQ(object.GetReflectance(), reflectance);
}

// Scene objects and lights that count their destructions.
class CCountingObject : public CSceneObject {
public:
    // The counter belongs to the test and is written from the destructor, so it must outlive the
    // document. Tests declare their counters before they make the document.
    explicit CCountingObject(int* deletions) : m_deletions(deletions) {}
    ~CCountingObject() override { ++*m_deletions; }

private:
    int* m_deletions;
};

// Sits in two entries of the light list at once, so a count of 1 shows that deletion went by light
// and not by entry.
class CCountingLight : public CLight {
public:
    explicit CCountingLight(int* deletions) : m_deletions(deletions) {}
    ~CCountingLight() override { ++*m_deletions; }

private:
    int* m_deletions;
};

// Replaces the document's scene with counting objects and one counting light in two entries.
void FillWithCountingScene(CTeskDoc& document, int objects, int* objectDeletions,
                           int* lightDeletions) {
    // The default scene goes first, so the counters see nothing but the objects added here.
    document.ClearScene(1);
    for (int i = 0; i < objects; ++i) {
        // The document owns the object from here on and is expected to delete it; nothing in the
        // test does.
        document.GetObjects().AddHead(new CCountingObject(objectDeletions));
    }
    // One light under two entries is the same sharing that the default scene has.
    CLight* light = new CCountingLight(lightDeletions);
    document.GetLights() = {light, light};
}

// Stands in for the main window's menu and notes each position it is asked to enable, in order, so
// a test can check both the position and the number of calls.
class CFakeMenu : public CMenu {
public:
    void EnableItemByPosition(int position) override { m_enabled.push_back(position); }
    std::vector<int> m_enabled;
};

}  // namespace

TEST(CTeskDoc, RecordIsTheOnlyWayToMakeOne) {
    const CRuntimeClass* record = CRuntimeClass::FromName("CTeskDoc");
    ASSERT_NE(record, nullptr);
    // Compares addresses: the lookup by name must give the class's own static record, not an equal
    // copy.
    EXPECT_EQ(record, &CTeskDoc::s_runtimeClass);
    EXPECT_STREQ(record->GetClassName(), "CTeskDoc");
    EXPECT_EQ(record->GetBaseClass(), &CDocument::s_runtimeClass);
    EXPECT_EQ(record->GetSchema(), 0xFFFFu);
    EXPECT_TRUE(record->IsCreatable());

    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetRuntimeClass(), record);
    EXPECT_TRUE(document->IsKindOf(&CDocument::s_runtimeClass));
}

TEST(CTeskDoc, StartsWithTheDefaultScene) {
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    const std::vector<CSceneObject*> objects = ObjectsOf(*document);
    // Must be fatal. The casts below are dereferenced without a null check and rely on this order
    // of kinds.
    ASSERT_EQ(KindsOf(objects), "PSSSS");

    auto* plane = dynamic_cast<CPlane*>(objects[0]);
    ExpectVector(plane->GetNormal(), 0.0, 1.0, 0.0);
    // The point asked for below lies on this plane: its y of -50 times the normal's 1, plus the
    // offset of 50, gives 0.
    EXPECT_EQ(plane->GetOffset(), 50.0);
    ExpectColour(plane->GetColour(), 150, 175, 150);
    ExpectMaterial(*plane, 0.3, 0.7, 20.0, 0.9, 100.0, 0.65);
    // The tile grid shows: red tiles away from the grid lines.
    ExpectColour(plane->ColourAt(15.0, -50.0, 15.0), 255, 0, 0);

    // The radius is a float here as in the sphere, so the comparison is between floats; the other
    // measures are doubles.
    struct Sphere {
        double x, y, z;
        float radius;
        int red, green, blue;
        double ambient, diffuse, diffuseExponent, specular, specularExponent, reflectance;
    };
    // Head to tail: S4, S3, S2, S1.
    const Sphere spheres[] = {
        {100.5, -4.0, 50.5, 25.0f, 229, 220, 0, 0.3, 0.7, 2.0, 0.9, 50.0, 0.065},
        {5.5, -42.5, 5.0, 17.5f, 229, 220, 0, 0.9, 0.8, 20.0, 0.9, 0.85, 0.0},
        {-37.5, -15.0, -15.5, 15.0f, 120, 200, 220, 0.3, 0.7, 20.0, 0.9, 100.0, 0.75},
        {30.0, 0.0, 0.0, 25.0f, 220, 100, 100, 0.3, 0.7, 2.0, 0.9, 50.0, 0.065},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("sphere " + std::to_string(i + 1) + " from the head");
        const Sphere& s = spheres[i];
        // The plane is objects[0], so sphere i of the table is objects[i + 1], and the table's
        // first row is checked against objects[1].
        auto* sphere = dynamic_cast<CSphere*>(objects[static_cast<std::size_t>(i) + 1]);
        ExpectVector(sphere->GetCentre(), s.x, s.y, s.z);
        EXPECT_EQ(sphere->GetRadius(), s.radius);
        ExpectColour(sphere->GetColour(), s.red, s.green, s.blue);
        ExpectMaterial(*sphere, s.ambient, s.diffuse, s.diffuseExponent, s.specular,
                       s.specularExponent, s.reflectance);
    }
    // Only S4 carries the wood rings: its surface colour is not the plain one everywhere.
    EXPECT_NE(spheres[0].red, objects[1]->ColourAt(100.5, -4.0, 25.5).GetRed());
    // Asked at S3's own centre, where a sphere without rings answers with its plain red of 229.
    EXPECT_EQ(objects[2]->ColourAt(5.5, -42.5, 5.0).GetRed(), 229);

    const std::vector<CLight*>& lights = document->GetLights();
    ASSERT_EQ(lights.size(), 2u);
    ASSERT_NE(lights[0], nullptr);
    // Same pointer, not just equal lights. Code that deletes the lights must therefore allow for a
    // repeated entry.
    EXPECT_EQ(lights[0], lights[1]);
    ExpectVector(lights[0]->GetPosition(), 65.0, -50.0, -100.0);
    ExpectColour(lights[0]->GetColour(), 255, 255, 255);
    // Levels run on a scale where the full component 255 gives exactly 1.0.
    EXPECT_EQ(lights[0]->GetColour().GetRedLevel(), 1.0f);
    // A light gets no material.
    ExpectMaterial(*lights[0], 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);

    ExpectColour(document->GetBackground(), 175, 200, 255);
    ExpectVector(document->GetEye(), 0.0, -5.0, -110.0);
    // The y component passes through a float. The float nearest to -0.05 is about -0.0500000007,
    // so widening it does not give the double -0.05, and the next line makes sure that this
    // difference is kept.
    ExpectVector(document->GetDirection(), 0.0, static_cast<double>(-0.05f), 1.0);
    EXPECT_NE(document->GetDirection().GetY(), -0.05);
    EXPECT_FALSE(document->IsBusy());
    // A new document has no image planes yet.
    EXPECT_EQ(document->GetImage().GetRedPlane(), nullptr);
}

// The inner scope ends the document's life before the counts are read. Five objects must give 5
// and the light in two entries must give 1.
TEST(CTeskDoc, DestructionDeletesEachObjectAndTheLightOnce) {
    int objectDeletions = 0;
    int lightDeletions = 0;
    {
        const std::unique_ptr<CTeskDoc> document = MakeDocument();
        ASSERT_NE(document, nullptr);
        FillWithCountingScene(*document, 5, &objectDeletions, &lightDeletions);
        // Still zero here, so the deletions counted after the scope are the destructor's work.
        EXPECT_EQ(objectDeletions, 0);
        EXPECT_EQ(lightDeletions, 0);
    }
    EXPECT_EQ(objectDeletions, 5);
    EXPECT_EQ(lightDeletions, 1);
}

// The argument works as a flag: 0 leaves the scene alone, while 1 and 7 both clear it. Clearing
// deletes the objects and the shared light and also empties both lists.
TEST(CTeskDoc, ClearSceneDeletesOnlyWhenAsked) {
    int objectDeletions = 0;
    int lightDeletions = 0;
    {
        const std::unique_ptr<CTeskDoc> document = MakeDocument();
        ASSERT_NE(document, nullptr);
        FillWithCountingScene(*document, 3, &objectDeletions, &lightDeletions);
        const std::vector<CSceneObject*> before = ObjectsOf(*document);

        document->ClearScene(0);
        EXPECT_EQ(ObjectsOf(*document), before);
        EXPECT_EQ(document->GetLights().size(), 2u);
        EXPECT_EQ(objectDeletions, 0);

        document->ClearScene(1);
        EXPECT_TRUE(document->GetObjects().IsEmpty());
        EXPECT_TRUE(document->GetLights().empty());
        EXPECT_EQ(objectDeletions, 3);
        EXPECT_EQ(lightDeletions, 1);

        // Clearing again finds nothing to delete.
        document->ClearScene(7);
    }
    // Read after the document is gone. A pointer left behind in either list would have been
    // deleted again and would have raised a count.
    EXPECT_EQ(objectDeletions, 3);
    EXPECT_EQ(lightDeletions, 1);
}

// An empty entry in the list does not hide the objects behind it from deletion.
TEST(CTeskDoc, DeleteScenePassesOverEmptyEntries) {
    int objectDeletions = 0;
    int lightDeletions = 0;
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    FillWithCountingScene(*document, 2, &objectDeletions, &lightDeletions);
    // From the head the list becomes object, null, object, object. A loop that stopped at the null
    // would delete 1 object instead of 3.
    document->GetObjects().AddHead(nullptr);
    document->GetObjects().AddHead(new CCountingObject(&objectDeletions));
    document->DeleteScene();
    EXPECT_TRUE(document->GetObjects().IsEmpty());
    EXPECT_EQ(objectDeletions, 3);
    EXPECT_EQ(lightDeletions, 1);
}

// Compares pointers before and after, so a scene that was deleted and rebuilt with equal values
// would not pass.
TEST(CTeskDoc, NewDocumentAndDeleteContentsKeepTheScene) {
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    const std::vector<CSceneObject*> objects = ObjectsOf(*document);
    const std::vector<CLight*> lights = document->GetLights();
    // Path and modified flag are set so that their reset by OnNewDocument can be seen; on a fresh
    // document those checks would prove nothing.
    document->SetPathName("/tmp/scene.txt");
    document->SetModifiedFlag();

    document->DeleteContents();
    EXPECT_EQ(ObjectsOf(*document), objects);
    EXPECT_EQ(document->GetLights(), lights);

    EXPECT_EQ(document->OnNewDocument(), TRUE);
    EXPECT_EQ(ObjectsOf(*document), objects);
    EXPECT_EQ(document->GetLights(), lights);
    // The framework's part of a new document still happens.
    EXPECT_TRUE(document->GetPathName().empty());
    EXPECT_FALSE(document->IsModified());
}

TEST(CTeskDoc, CameraAccessorsCopyTheVectors) {
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    CVector eye(1.0, 2.0, 3.0);
    document->SetEye(eye);
    document->SetDirection(CVector(0.0, 0.0, -1.0));
    // Changes the caller's vector after the call. The document must still answer 1, 2, 3, which it
    // could not do if it had kept a reference.
    eye = CVector(9.0, 9.0, 9.0);
    ExpectVector(document->GetEye(), 1.0, 2.0, 3.0);
    ExpectVector(document->GetDirection(), 0.0, 0.0, -1.0);
}

// The main window menu is state shared by the whole process, and the tests point it at a local
// object. Resetting it after each test keeps a dangling pointer from reaching the next one.
class CTeskDocBusy : public testing::Test {
protected:
    void TearDown() override { SetMainWindowMenu(nullptr); }
};

TEST_F(CTeskDocBusy, EndBusyEnablesMenuItemFour) {
    CFakeMenu menu;
    SetMainWindowMenu(&menu);
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);

    document->BeginBusy();
    EXPECT_TRUE(document->IsBusy());
    // Starting the busy state must not enable anything; that belongs to EndBusy.
    EXPECT_TRUE(menu.m_enabled.empty());

    document->EndBusy();
    EXPECT_FALSE(document->IsBusy());
    // Compares the whole list, so a second call or another position would fail as well.
    EXPECT_EQ(menu.m_enabled, std::vector<int>{4});
}

// With no menu set, both calls must pass over the menu step and still switch the mark.
TEST_F(CTeskDocBusy, WithoutAMenuOnlyTheMarkChanges) {
    SetMainWindowMenu(nullptr);
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    document->BeginBusy();
    EXPECT_TRUE(document->IsBusy());
    document->EndBusy();
    EXPECT_FALSE(document->IsBusy());
}

// Reading: bytes in, the kinds of the objects added (head first) out.
TEST(CTeskDoc, LoadingAddsAnObjectForEachClosedBlock) {
    struct Case {
        const char* what;
        // A std::string and not a plain pointer, because some texts contain zero bytes. Those are
        // built with the s suffix or an explicit length; otherwise they would be cut at the first
        // zero.
        std::string text;
        std::string added;
    };
    // An object is made when a closing brace brings the depth to 0 while a keyword is pending.
    // "plane } {{ }" runs through -1, 0, 1, 0 and makes a plane at the last brace. "} sphere { }"
    // runs through -1, 0, -1: it reaches 0 on an opening brace, so nothing is made. If both
    // keywords are pending the sphere is made and both are cleared.
    const Case cases[] = {
        {"empty text", "", ""},
        {"a sphere block", "sphere { }", "S"},
        {"a plane block", "plane { }", "P"},
        {"numbers are not read", "sphere { 10, 20, 30, 5 }", "S"},
        {"numbers without commas", "sphere {10 20 30 5}", "S"},
        {"capitals", "SPHERE { }", "S"},
        {"capital first letter", "Sphere { }", "S"},
        {"mixed case plane", "pLaNe{}", "P"},
        {"plane then sphere", "plane { } sphere { }", "SP"},
        {"two spheres", "sphere{}sphere{}", "SS"},
        {"sphere and plane before one block", "sphere plane { }", "S"},
        {"sphere wins in either order", "plane sphere { }", "S"},
        {"both flags clear after the object", "sphere plane { } { }", "S"},
        {"nested braces", "sphere { { } }", "S"},
        {"deeper nesting", "sphere {{{ }}}", "S"},
        {"keyword inside the block", "{ plane }", "P"},
        {"keyword inside a nested block", "{ { sphere } }", "S"},
        {"no keyword", "{ }", ""},
        {"only colour", "colour { }", ""},
        {"colour inside", "sphere { colour 1 2 3 }", "S"},
        {"keyword carried to the next block", "{ } plane { }", "P"},
        {"keyword after a block waits for the next", "sphere { } plane", "S"},
        {"a keyword before a stray brace still waits", "plane } {{ }", "P"},
        {"prefix of a longer word", "spheres { }", "S"},
        {"keyword after other letters", "hemisphere{}", "S"},
        {"keyword glued to letters on both sides", "xplanex{}", "P"},
        {"a broken keyword", "sphe re { }", ""},
        {"stray brace before a block", "} sphere { }", ""},
        {"the depth runs further negative", "}} sphere {}{}", ""},
        {"an opening brace restores the balance", "}{ sphere { }", "S"},
        {"comment hides a block", "// sphere { }", ""},
        {"comment hides a keyword", "// sphere\n{ }", ""},
        {"comment ends at the newline", "// sphere\nplane { }", "P"},
        {"comment hides the closing brace", "sphere { // }\n }", "S"},
        {"comment hides the opening brace", "sphere // {\n } { }", ""},
        {"comment at the end without newline", "sphere { } // plane { }", "S"},
        {"comment as the last two bytes", "sphere {}//", "S"},
        {"a lone slash at the end", "sphere {}/", "S"},
        {"one slash is no comment", "/ sphere { }", "S"},
        {"comment inside a block", "sphere {\n// }\n}", "S"},
        {"tabs, returns and form feeds", "\tsphere\r\n{\f\v}", "S"},
        {"zero byte inside a block", "sphere {\0}"s, ""},
        {"zero byte after a block", "sphere { }\0plane { }"s, "S"},
        {"zero byte first", "\0sphere { }"s, ""},
        {"bytes above 127 are passed over", "\xC3\x89sphere\xFF{\x80}", "S"},
        {"bytes above 127 are not folded", "SPH\xC9RE { }", ""},
        {"the writer's sphere text as 16-bit units",
         std::string("S\0p\0h\0e\0r\0e\0 \0\n\0{\0\n\0", 20), ""},
        {"the writer's texts read as 8-bit", "Plane\n{\nSphere \n{\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<CTeskDoc> document = MakeDocument();
        ASSERT_NE(document, nullptr);
        const std::vector<CSceneObject*> before = ObjectsOf(*document);
        const std::vector<CLight*> lights = document->GetLights();

        // Text that yields no object is not an error: stray braces, broken words and empty input
        // all load without a failure.
        EXPECT_EQ(Load(*document, Bytes(c.text)), "");

        const std::vector<CSceneObject*> after = ObjectsOf(*document);
        // Must be fatal, because the slices below step added.size() entries into the list and
        // would run past its end if it were shorter.
        ASSERT_EQ(after.size(), before.size() + c.added.size());
        const std::vector<CSceneObject*> added(after.begin(),
                                               after.begin() + static_cast<long>(c.added.size()));
        EXPECT_EQ(KindsOf(added), c.added);
        // The objects that were there stay, in their order, behind the new ones.
        EXPECT_EQ(std::vector<CSceneObject*>(after.begin() + static_cast<long>(c.added.size()),
                                             after.end()),
                  before);
        // The load must leave the light list as it was, down to the same pointers.
        EXPECT_EQ(document->GetLights(), lights);
        // Nothing is taken from the text: origin, radius 0, zero normal, default material.
        for (CSceneObject* object : added) {
            if (auto* sphere = dynamic_cast<CSphere*>(object)) {
                ExpectVector(sphere->GetCentre(), 0.0, 0.0, 0.0);
                EXPECT_EQ(sphere->GetRadius(), 0.0f);
            } else if (auto* plane = dynamic_cast<CPlane*>(object)) {
                ExpectVector(plane->GetNormal(), 0.0, 0.0, 0.0);
                EXPECT_EQ(plane->GetOffset(), 0.0);
            }
            // Black with every material factor at 1 is what an object has before anything sets it,
            // even for the blocks above that contain numbers.
            ExpectColour(object->GetColour(), 0, 0, 0);
            ExpectMaterial(*object, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);
        }
    }
}

// The writer stores 16-bit units and the reader takes single bytes up to the first zero. The
// output starts with 'P', 0, so reading ends after one letter and the reader keeps its own five
// objects.
TEST(CTeskDoc, WritersOutputReadsBackAsNothing) {
    const std::unique_ptr<CTeskDoc> writer = MakeDocument();
    const std::unique_ptr<CTeskDoc> reader = MakeDocument();
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    const std::vector<std::uint8_t> written = Store(*writer);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(Load(*reader, written), "");
    EXPECT_EQ(reader->GetObjects().GetCount(), 5u);
}

TEST(CTeskDoc, LoadingKeepsAddingToWhatIsThere) {
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Load(*document, Bytes("sphere {}")), "");
    EXPECT_EQ(Load(*document, Bytes("plane {}")), "");
    // The latest load comes first: its plane, then the sphere of the load before, then the default
    // "PSSSS".
    EXPECT_EQ(KindsOf(ObjectsOf(*document)), "PSPSSSS");
}

// Storing: the exact bytes written.
TEST(CTeskDoc, StoringWritesEachObjectsHeaderAndBody) {
    struct Case {
        const char* what;
        // A function and not a ready list, because the document takes ownership and deletes the
        // objects. Each call makes new ones.
        std::vector<CSceneObject*> (*objects)();  // tail first, as added
        std::u16string text;
    };
    const Case cases[] = {
        {"an empty scene", [] { return std::vector<CSceneObject*>{}; }, u""},
        {"one sphere", [] { return std::vector<CSceneObject*>{new CSphere}; }, u"Sphere \n{\n"},
        {"one plane", [] { return std::vector<CSceneObject*>{new CPlane}; }, u"Plane\n{\n"},
        {"the base object", [] { return std::vector<CSceneObject*>{new CSceneObject}; },
         u"Unknown"
         u"Error\n\n"},
        {"a light", [] { return std::vector<CSceneObject*>{new CLight}; }, u"light {"},
        {"a box", [] { return std::vector<CSceneObject*>{new CBox}; }, u"\n\nbox\n{\n"},
        {"head first",
         [] {
             return std::vector<CSceneObject*>{new CSphere, new CBox, new CPlane};
         },
         u"Plane\n{\n"
         u"\n\nbox\n{\n"
         u"Sphere \n{\n"},
        {"empty entries are skipped",
         [] {
             return std::vector<CSceneObject*>{new CPlane, nullptr, new CSphere, nullptr};
         },
         u"Sphere \n{\n"
         u"Plane\n{\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<CTeskDoc> document = MakeDocument();
        ASSERT_NE(document, nullptr);
        // Without this the default scene's 96 bytes would follow the text of each case.
        document->ClearScene(1);
        for (CSceneObject* object : c.objects()) {
            // Each object goes in front of the one before, so the last one listed is written
            // first. Null entries are added as they are, to show that storing passes over them.
            document->GetObjects().AddHead(object);
        }
        EXPECT_EQ(Store(*document), Wide(c.text));
        // Storing changes nothing.
        EXPECT_EQ(Store(*document), Wide(c.text));
    }
}

// "Plane\n{\n" is 8 units and "Sphere \n{\n" is 10, so the scene takes 8 + 4 * 10 = 48 units of
// two bytes each.
TEST(CTeskDoc, StoringTheDefaultSceneWritesNinetySixBytes) {
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Store(*document);
    EXPECT_EQ(bytes.size(), 96u);
    EXPECT_EQ(bytes, Wide(u"Plane\n{\n"
                          u"Sphere \n{\n"
                          u"Sphere \n{\n"
                          u"Sphere \n{\n"
                          u"Sphere \n{\n"));
    // The text starts at once, low byte first, with no byte order mark ahead of it.
    EXPECT_EQ(bytes[0], 'P');
    EXPECT_EQ(bytes[1], 0);
    // Neither the lights, the background nor the camera are written.
    EXPECT_EQ(document->GetObjects().GetCount(), 5u);
}

namespace {

// A file whose length, seek and reads are whatever the test says.
class CFakeFile : public CFile {
public:
    // Length and content are separate on purpose, so that the file can promise more bytes than it
    // delivers.
    CFakeFile(std::string path, std::optional<std::uint64_t> length, std::string content)
        : m_length(length), m_content(std::move(content)) {
        SetFilePath(std::move(path));
    }

    // An empty result means failure, and the reason is left through SetError, as in the seek and
    // read below.
    std::optional<std::uint64_t> GetLength() override {
        if (!m_length) {
            SetError("cannot tell the length of " + GetFilePath() + ": Input/output error");
        }
        return m_length;
    }
    bool SeekToBegin() override {
        if (m_failSeek) {
            SetError("cannot seek in " + GetFilePath() + ": Illegal seek");
            return false;
        }
        m_position = 0;
        return true;
    }
    // Returns 0 both at the end and on failure; only the error text tells them apart. Ten bytes of
    // content come as 3, 3, 3, 1 and then 0.
    std::size_t Read(void* buffer, std::size_t count) override {
        if (m_failRead) {
            SetError("cannot read " + GetFilePath() + ": Input/output error");
            return 0;
        }
        // A few bytes at a time, as a pipe or a slow device would give them.
        const std::size_t n = std::min({count, m_content.size() - m_position, std::size_t{3}});
        // Writes no terminating zero, so the buffer gets exactly n bytes. The position never
        // passes the content's size, which keeps the subtraction above from wrapping.
        m_content.copy(static_cast<char*>(buffer), n, m_position);
        m_position += n;
        return n;
    }
    bool Write(const void* /*data*/, std::size_t /*count*/) override { return false; }

    // Public, so that a test can switch a failure on after the file is made and before the load.
    bool m_failSeek = false;
    bool m_failRead = false;

private:
    std::optional<std::uint64_t> m_length;
    std::string m_content;
    std::size_t m_position = 0;
};

}  // namespace

TEST(CTeskDoc, ReadsInPiecesUntilTheWholeFileIsIn) {
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    const std::string text = "plane { } sphere { }";
    // The text has 20 bytes and a read gives at most 3, so at least seven reads are needed. The
    // first ends inside the word "plane", which must still be recognised.
    CFakeFile file("pieces.txt", text.size(), text);
    CArchive archive(&file, CArchive::Mode::Load);
    document->Serialize(archive);
    EXPECT_FALSE(archive.HasFailed()) << archive.GetFailure();
    EXPECT_EQ(KindsOf(ObjectsOf(*document)), "SPPSSSS");
}

// A load that cannot hold or read the whole file fails, names the file, and adds nothing.
TEST(CTeskDoc, FailedLoadLeavesTheDocumentAsItWas) {
    struct Case {
        const char* what;
        std::string path;
        std::optional<std::uint64_t> length;
        bool failSeek;
        bool failRead;
        // The complete message. A failure of the file itself is passed on in the file's own words;
        // the others are worded by the load and fall back to "the scene description" when there is
        // no path.
        std::string failure;
    };
    // The content is 10 bytes, so a stated length of 100 or 11 is a short read, while 10 leaves
    // the read or seek as the one fault. The last two rows separate a size that cannot be held at
    // all from 2^60 bytes, which is refused only when memory is asked for.
    const Case cases[] = {
        {"a short read", "/data/short.txt", 100, false, false,
         "cannot load /data/short.txt: it ended after 10 of its 100 bytes"},
        {"a short read without a path", "", 11, false, false,
         "cannot load the scene description: it ended after 10 of its 11 bytes"},
        {"a failing read", "/data/bad.txt", 10, false, true,
         "cannot read /data/bad.txt: Input/output error"},
        {"a failing seek", "/data/pipe", 10, true, false,
         "cannot seek in /data/pipe: Illegal seek"},
        {"an unknown length", "/data/odd", std::nullopt, false, false,
         "cannot tell the length of /data/odd: Input/output error"},
        {"a length beyond the address space", "/data/huge.txt", UINT64_MAX, false, false,
         "cannot load /data/huge.txt: its 18446744073709551615 bytes are too many to hold in "
         "memory"},
        {"a length no allocation serves", "/data/vast.txt", std::uint64_t{1} << 60, false, false,
         "cannot load /data/vast.txt: not enough memory for its 1152921504606846976 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<CTeskDoc> document = MakeDocument();
        ASSERT_NE(document, nullptr);
        const std::vector<CSceneObject*> before = ObjectsOf(*document);
        const std::vector<CLight*> lights = document->GetLights();

        // The content is a complete sphere block, so a load that parsed what it had before failing
        // would add an object and be caught below.
        CFakeFile file(c.path, c.length, "sphere { }");
        file.m_failSeek = c.failSeek;
        file.m_failRead = c.failRead;
        CArchive archive(&file, CArchive::Mode::Load);
        document->Serialize(archive);

        EXPECT_TRUE(archive.HasFailed());
        EXPECT_EQ(archive.GetFailure(), c.failure);
        EXPECT_EQ(ObjectsOf(*document), before);
        EXPECT_EQ(document->GetLights(), lights);
    }
}

namespace {

// Gives each test a temporary directory of its own, so files of the same name in different tests
// or runs do not collide.
class CTeskDocFiles : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vemblo-document-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer and the
        // name is valid only afterwards. If it fails, the test body is not run.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
    }
    void TearDown() override {
        // The files go first, since rmdir removes only an empty directory. A file made without
        // Write would keep the directory from being removed.
        for (const std::string& path : m_files) {
            std::remove(path.c_str());
        }
        ::rmdir(m_directory.c_str());
    }

    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = m_directory + "/" + name;
        // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end
        // of this statement, so the content is in the file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        m_files.push_back(path);
        return path;
    }

    std::string m_directory;
    std::vector<std::string> m_files;
};

}  // namespace

TEST_F(CTeskDocFiles, OpeningADescriptionAddsItsObjects) {
    // Covers a comment line, capitals and unread numbers in one text. The sphere is closed last
    // and so ends up at the head, ahead of the plane.
    const std::string path = Write("scene.txt", "// two objects\nPlane { 0 1 0 }\nSphere { }\n");
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    std::string error;
    ASSERT_EQ(document->OnOpenDocument(path, &error), TRUE) << error;
    EXPECT_EQ(KindsOf(ObjectsOf(*document)), "SPPSSSS");
    EXPECT_EQ(document->GetTitle(), u"scene.txt");
}

// A length of zero is a valid description without objects, not a failed load.
TEST_F(CTeskDocFiles, OpeningAnEmptyFileAddsNothing) {
    const std::string path = Write("empty.txt", "");
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    std::string error;
    ASSERT_EQ(document->OnOpenDocument(path, &error), TRUE) << error;
    EXPECT_EQ(document->GetObjects().GetCount(), 5u);
}

TEST_F(CTeskDocFiles, OpeningAMissingFileFailsNamingIt) {
    const std::string path = m_directory + "/missing.txt";
    const std::unique_ptr<CTeskDoc> document = MakeDocument();
    ASSERT_NE(document, nullptr);
    std::string error;
    EXPECT_EQ(document->OnOpenDocument(path, &error), FALSE);
    // Looks only for the path, since the rest of the message may depend on the system.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(document->GetObjects().GetCount(), 5u);
    // A failed open must not leave its path on the document.
    EXPECT_TRUE(document->GetPathName().empty());
}

TEST(CTeskDocTitle, IsTheFileNameWithBytesThatAreNotUtf8Replaced) {
    struct Case {
        const char* path;
        std::u16string title;
    };
    // Each byte that is not part of valid UTF-8 becomes one U+FFFD. The overlong C0 AF gives two
    // and the encoded surrogate ED A0 80 gives three, five in all. A sequence cut short, such as
    // EF BF before '-', gives one for each of its bytes, and the characters after it are kept.
    // Valid characters beyond 16 bits become a surrogate pair.
    const Case cases[] = {
        {"/tmp/scene.txt", u"scene.txt"},
        {"scene.txt", u"scene.txt"},
        {"/tmp/caf\xc3\xa9 \xf0\x9f\x8e\xa8.txt", u"caf\u00e9 \U0001F3A8.txt"},
        {"/tmp/caf\xe9.txt", u"caf\uFFFD.txt"},
        {"/tmp/\xef\xbf-x", u"\uFFFD\uFFFD-x"},
        {"/tmp/\xc0\xaf\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"/tmp/end\xf0\x9f", u"end\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CTeskDoc> document = MakeDocument();
        ASSERT_NE(document, nullptr);
        document->SetPathName(c.path);
        EXPECT_EQ(document->GetTitle(), c.title) << c.path;
    }
}
