// Loads arbitrary bytes as a scene description into a document made from its runtime class
// record, stores the result and destroys the document, so that overruns, leaks and double
// deletes all show.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/CTeskDoc.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "platform/CRuntimeClass.h"
#include "scene/CPlane.h"
#include "scene/CSceneObject.h"
#include "scene/CSphere.h"

namespace {

// Objects in the default scene, and bytes each object's texts take when stored.
constexpr std::size_t kDefaultObjects = 5;
constexpr std::size_t kSphereBytes = 20;
constexpr std::size_t kPlaneBytes = 16;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "scene load fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CRuntimeClass* record = CRuntimeClass::FromName("CTeskDoc");
    if (record == nullptr || record != &CTeskDoc::s_runtimeClass) {
        Broken("the document's runtime class record is missing");
    }
    CObject* object = record->CreateObject();
    auto* document = dynamic_cast<CTeskDoc*>(object);
    if (document == nullptr) {
        Broken("the record did not create a document");
    }

    CMemFile input(std::vector<std::uint8_t>(data, data + size));
    CArchive load(&input, CArchive::Mode::Load);
    document->Serialize(load);
    if (load.HasFailed()) {
        Broken("loading from memory failed");
    }

    // Loading only adds spheres and planes at the head; the default scene stays behind them.
    const std::size_t count = document->GetObjects().GetCount();
    if (count < kDefaultObjects) {
        Broken("loading removed objects");
    }
    std::size_t expectedBytes = kPlaneBytes + 4 * kSphereBytes;
    std::size_t index = 0;
    for (CSceneObject* added : document->GetObjects()) {
        if (index++ == count - kDefaultObjects) {
            break;
        }
        if (dynamic_cast<CSphere*>(added) != nullptr) {
            expectedBytes += kSphereBytes;
        } else if (dynamic_cast<CPlane*>(added) != nullptr) {
            expectedBytes += kPlaneBytes;
        } else {
            Broken("loading added something other than a sphere or a plane");
        }
    }

    CMemFile output;
    CArchive store(&output, CArchive::Mode::Store);
    document->Serialize(store);
    if (store.HasFailed() || output.GetBytes().size() != expectedBytes) {
        Broken("storing did not write one header per object");
    }

    delete object;
    return 0;
}
