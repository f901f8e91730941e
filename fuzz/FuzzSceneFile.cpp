// Reads arbitrary bytes as a scene file. A failure must be one located message; a scene must
// survive writing and reading again value for value, with the written text a fixed point, and
// the document's own reader must find the same spheres and planes in the same order. The
// lexer reading the same bytes from a source, a few at a time, must give the same tokens. Meshes
// name model files relative to the current folder, as from standard input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/CTeskDoc.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "platform/CRuntimeClass.h"
#include "scene/CLight.h"
#include "scene/CMesh.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scene/CTriangle.h"
#include "scenefile/CSceneLexer.h"
#include "scenefile/CSceneReader.h"
#include "scenefile/CSceneWriter.h"

namespace {

// An input passes several comparisons in turn, and the first that disagrees ends in Broken, which
// prints and aborts. StreamsAlike sets two lexers side by side, then CSceneReader reads the text
// whole and in pieces. If the text is rejected, the run ends once IsLocated has accepted the
// message. Otherwise the scene goes through CSceneWriter and back, judged by SameScene, and
// DocumentKinds loads the original bytes into a CTeskDoc to compare the order of its objects.
[[noreturn]] void Broken(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "scene file fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

template <typename T>
bool Same(T a, T b) {
    // Compares bits rather than values: 0.0 and -0.0 differ, while two NaNs of the same bits
    // match. With == both answers would be reversed.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameVector(const CVector& a, const CVector& b) {
    return Same(a.GetX(), b.GetX()) && Same(a.GetY(), b.GetY()) && Same(a.GetZ(), b.GetZ());
}

bool SameColour(const CColour& a, const CColour& b) {
    return a.GetRed() == b.GetRed() && a.GetGreen() == b.GetGreen() && a.GetBlue() == b.GetBlue() &&
           Same(a.GetRedLevel(), b.GetRedLevel()) && Same(a.GetGreenLevel(), b.GetGreenLevel()) &&
           Same(a.GetBlueLevel(), b.GetBlueLevel());
}

// Compares the surface properties common to every object first, then the shape. Both objects must
// cast to the same type for a branch to be taken, so a sphere against a plane falls through to the
// final false.
bool SameObject(CSceneObject* a, CSceneObject* b) {
    if (!SameColour(a->GetColour(), b->GetColour()) || a->GetPattern() != b->GetPattern() ||
        !Same(a->GetAmbient(), b->GetAmbient()) || !Same(a->GetDiffuse(), b->GetDiffuse()) ||
        !Same(a->GetDiffuseExponent(), b->GetDiffuseExponent()) ||
        !Same(a->GetSpecular(), b->GetSpecular()) ||
        !Same(a->GetSpecularExponent(), b->GetSpecularExponent()) ||
        !Same(a->GetReflectance(), b->GetReflectance())) {
        return false;
    }
    auto* sphereA = dynamic_cast<CSphere*>(a);
    auto* sphereB = dynamic_cast<CSphere*>(b);
    auto* planeA = dynamic_cast<CPlane*>(a);
    auto* planeB = dynamic_cast<CPlane*>(b);
    if (sphereA != nullptr && sphereB != nullptr) {
        return SameVector(sphereA->GetCentre(), sphereB->GetCentre()) &&
               Same(sphereA->GetRadius(), sphereB->GetRadius());
    }
    if (planeA != nullptr && planeB != nullptr) {
        return SameVector(planeA->GetNormal(), planeB->GetNormal()) &&
               Same(planeA->GetOffset(), planeB->GetOffset());
    }
    auto* triangleA = dynamic_cast<CTriangle*>(a);
    auto* triangleB = dynamic_cast<CTriangle*>(b);
    if (triangleA != nullptr && triangleB != nullptr) {
        return SameVector(triangleA->GetCorner(0), triangleB->GetCorner(0)) &&
               SameVector(triangleA->GetCorner(1), triangleB->GetCorner(1)) &&
               SameVector(triangleA->GetCorner(2), triangleB->GetCorner(2));
    }
    auto* meshA = dynamic_cast<CMesh*>(a);
    auto* meshB = dynamic_cast<CMesh*>(b);
    if (meshA != nullptr && meshB != nullptr) {
        // A mesh is compared by its file name, transform and smoothness; its vertices and
        // triangles are not looked at here.
        if (meshA->GetFile() != meshB->GetFile() ||
            meshA->HasTransform() != meshB->HasTransform() ||
            meshA->GetGeometry().IsSmooth() != meshB->GetGeometry().IsSmooth()) {
            return false;
        }
        for (int i = 0; i < 12; ++i) {
            if (!Same(meshA->GetTransform().GetMatrix()[i], meshB->GetTransform().GetMatrix()[i])) {
                return false;
            }
        }
        return true;
    }
    return false;
}

bool SameScene(const CScene& a, const CScene& b) {
    const CCamera& ca = a.GetCamera();
    const CCamera& cb = b.GetCamera();
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
        !SameColour(a.GetBackground(), b.GetBackground()) ||
        !SameVector(ca.m_direction, cb.m_direction) || !SameVector(ca.m_eye, cb.m_eye) ||
        !SameVector(ca.m_horizontal, cb.m_horizontal) ||
        !SameVector(ca.m_vertical, cb.m_vertical)) {
        return false;
    }
    // The vectors hold just the pointers, to give the lists a size and an index; the objects stay
    // with their scenes.
    const std::vector<CSceneObject*> objectsA(a.GetObjects().begin(), a.GetObjects().end());
    const std::vector<CSceneObject*> objectsB(b.GetObjects().begin(), b.GetObjects().end());
    if (objectsA.size() != objectsB.size()) {
        return false;
    }
    // Objects are paired by position, so the same objects in another order count as a different
    // scene.
    for (std::size_t i = 0; i < objectsA.size(); ++i) {
        if (!SameObject(objectsA[i], objectsB[i])) {
            return false;
        }
    }
    const std::vector<CLight*>& lightsA = a.GetLights();
    const std::vector<CLight*>& lightsB = b.GetLights();
    if (lightsA.size() != lightsB.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lightsA.size(); ++i) {
        if (!SameVector(lightsA[i]->GetPosition(), lightsB[i]->GetPosition()) ||
            !SameColour(lightsA[i]->GetColour(), lightsB[i]->GetColour())) {
            return false;
        }
    }
    return true;
}

// "S" for each sphere and "P" for each plane, head to tail: what the document's reader knows.
// Triangles and meshes are left out.
std::string Kinds(const CObjectList& objects) {
    // A sphere, a triangle and a plane give "SP". An object of none of the four types leaves a
    // '?', so that it is not passed over silently.
    std::string kinds;
    for (CSceneObject* object : objects) {
        if (dynamic_cast<CSphere*>(object) != nullptr) {
            kinds += 'S';
        } else if (dynamic_cast<CPlane*>(object) != nullptr) {
            kinds += 'P';
        } else if (dynamic_cast<CTriangle*>(object) == nullptr &&
                   dynamic_cast<CMesh*>(object) == nullptr) {
            kinds += '?';
        }
    }
    return kinds;
}

// The objects the document's own reader adds for `bytes`, ahead of its default scene's.
std::string DocumentKinds(const std::uint8_t* data, std::size_t size) {
    const CRuntimeClass* record = CRuntimeClass::FromName("CTeskDoc");
    if (record == nullptr) {
        Broken("the document's runtime class record is missing");
    }
    std::unique_ptr<CObject> object(record->CreateObject());
    auto* document = dynamic_cast<CTeskDoc*>(object.get());
    if (document == nullptr) {
        Broken("the record did not create a document");
    }
    // Taken before loading, because the constructor has already built the default scene. New
    // objects go in at the head, so this string must still be the tail of the one taken
    // afterwards.
    const std::string before = Kinds(document->GetObjects());
    CMemFile input(std::vector<std::uint8_t>(data, data + size));
    CArchive load(&input, CArchive::Mode::Load);
    document->Serialize(load);
    const std::string after = Kinds(document->GetObjects());
    // The size test has to come before the comparison, whose start would wrap round if the list
    // had shrunk.
    if (load.HasFailed() || after.size() < before.size() ||
        after.compare(after.size() - before.size(), before.size(), before) != 0) {
        Broken("the document lost its default scene while loading");
    }
    // With "SP" before and "PSSP" after, the load added "PS".
    return after.substr(0, after.size() - before.size());
}

// "NAME:LINE:COLUMN: message", with both numbers from 1.
bool IsLocated(const std::string& error, std::string_view name) {
    if (error.compare(0, name.size(), name) != 0 || error.size() <= name.size() ||
        error[name.size()] != ':') {
        return false;
    }
    std::size_t at = name.size() + 1;
    // One round for the line and one for the column. Each needs at least one digit, no leading
    // zero (which also rules out 0 itself) and a colon behind it. In "fuzz.vsc:3:14: text" the
    // rounds start at offsets 9 and 11 and leave `at` on the space at 14.
    for (int field = 0; field < 2; ++field) {
        const std::size_t start = at;
        while (at < error.size() && error[at] >= '0' && error[at] <= '9') {
            ++at;
        }
        if (at == start || error[start] == '0' || at >= error.size() || error[at] != ':') {
            return false;
        }
        ++at;
    }
    // The loop has stepped past a colon inside the string, so `at` is at most its size, as compare
    // requires. At least one character must follow the space.
    return error.compare(at, 1, " ") == 0 && error.size() > at + 1;
}

// Whether the lexer gives the same tokens, lines and columns from a source handing it `text`
// in pieces of 1 to `most` bytes as from the whole text, releasing now and then.
bool StreamsAlike(std::string_view text, std::size_t most) {
    std::size_t at = 0;
    CSceneLexer whole(text);
    CSceneLexer streamed([&](char* buffer, std::size_t size) {
        // The piece length follows from the position, so a run can be repeated exactly. With
        // `most` 3 and a roomy buffer the pieces are 1, 2, 1, 2 bytes and so on; at the end of the
        // text the result is 0.
        const std::size_t n = std::min({size, text.size() - at, 1 + at % most});
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
    });
    for (int i = 0;; ++i) {
        // Both lexers release at the same tokens (0, 3, 6 and so on), before the next pair is
        // taken. Each pair is compared within its own round, so no token's text is used after a
        // later release.
        if (i % 3 == 0) {
            whole.Release();
            streamed.Release();
        }
        const CSceneLexer::SToken a = whole.Next();
        const CSceneLexer::SToken b = streamed.Next();
        if (a.m_kind != b.m_kind || a.m_text != b.m_text || a.m_nLine != b.m_nLine ||
            a.m_nColumn != b.m_nColumn) {
            return false;
        }
        // The tokens are known to agree here, so looking at one is enough. End and BadByte are the
        // kinds that stop the loop.
        if (a.m_kind == CSceneLexer::Kind::End || a.m_kind == CSceneLexer::Kind::BadByte) {
            return true;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The largest piece is 1 to 13 bytes, chosen by the input's size so that the same input
    // repeats the same run.
    if (!StreamsAlike(text, 1 + size % 13)) {
        Broken("the lexer reads a source otherwise than the whole text");
    }
    std::string error;
    const std::unique_ptr<CScene> scene = CSceneReader::Read(text, "fuzz.vsc", &error);
    // Read in small pieces, as a large file is: the same scene, or the same first error.
    std::string piecesError;
    // The two numbers range over 1 to 3 and 1 to 29; an input of 30 bytes gives 1 and 2.
    const std::unique_ptr<CScene> pieces =
        CSceneReader::ReadInPieces(text, "fuzz.vsc", 1 + size % 3, 1 + size % 29, &piecesError);
    // The first test settles that both reads succeeded or both failed, so `pieces` can be
    // dereferenced wherever `scene` is not null. Comparing the written texts as well catches a
    // difference that SameScene does not look at but the writer puts out.
    if ((pieces == nullptr) != (scene == nullptr) || (scene == nullptr && piecesError != error) ||
        (scene != nullptr && (!SameScene(*pieces, *scene) ||
                              CSceneWriter::Write(*pieces) != CSceneWriter::Write(*scene)))) {
        Broken("the pieces read otherwise than the whole text", error + "\n" + piecesError);
    }
    if (scene == nullptr) {
        if (!IsLocated(error, "fuzz.vsc")) {
            Broken("a failure without a located message", error);
        }
        return 0;
    }
    // A message left behind by a successful read is an error too.
    if (!error.empty()) {
        Broken("a scene with a message", error);
    }
    const std::vector<CLight*>& lights = scene->GetLights();
    // The size is tested first because front and back need a non-empty table. The pointers are
    // compared, so the last entry must be the very same light: a scene with one light has a table
    // of two entries.
    if (lights.size() < 2 || lights.back() != lights.front()) {
        Broken("the light table does not repeat its first light at the end");
    }

    const std::string written = CSceneWriter::Write(*scene);
    // The other file name shows in a message which of the two texts was being read.
    const std::unique_ptr<CScene> again = CSceneReader::Read(written, "written.vsc", &error);
    if (again == nullptr) {
        Broken("the written scene does not read back", error + "\n" + written);
    }
    if (!SameScene(*again, *scene)) {
        Broken("the written scene reads back different", written);
    }
    // SameScene compares the values; this requires the text itself to settle after one round, so
    // that saving a scene again does not change its file.
    if (CSceneWriter::Write(*again) != written) {
        Broken("writing the scene read back gives different text", written);
    }

    // The document gets the original bytes, not the written text. Just the kinds and their order
    // are compared, not positions or colours.
    if (DocumentKinds(data, size) != Kinds(scene->GetObjects())) {
        Broken("the document's reader finds other spheres and planes");
    }
    return 0;
}
