#include "document/CTeskDoc.h"

#include "document/CSceneTextReader.h"
#include "platform/CFile.h"
#include "platform/CMenu.h"
#include "platform/CString.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

VEMBLO_IMPLEMENT_DYNCREATE(CTeskDoc, CDocument)

namespace {

// The menu item that EndBusy enables, counted by position.
constexpr int kBusyMenuItem = 4;

// How a load failure names its file: by path where it has one.
std::string NameOf(const CFile& file) {
    return file.GetFilePath().empty() ? std::string("the scene description") : file.GetFilePath();
}

}  // namespace

CTeskDoc::CTeskDoc() {
    BuildDefaultScene();
}

CTeskDoc::~CTeskDoc() {
    DeleteScene();
}

void CTeskDoc::Serialize(CArchive& archive) {
    if (archive.IsLoading()) {
        LoadSceneText(archive);
    } else {
        StoreSceneText(archive);
    }
}

void CTeskDoc::DeleteContents() {
    CDocument::DeleteContents();
}

BOOL CTeskDoc::OnNewDocument() {
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}

void CTeskDoc::DeleteScene() {
    while (!m_objects.IsEmpty()) {
        // An empty entry is passed over, so the objects behind it are still deleted.
        delete m_objects.RemoveHead();
    }
    // The last entry repeats entry 0 (the table's convention), so it is not deleted again.
    for (std::size_t i = 0; i + 1 < m_lights.size(); ++i) {
        delete m_lights[i];
    }
    m_lights.clear();
}

void CTeskDoc::ClearScene(int clear) {
    if (clear != 0) {
        DeleteScene();
    }
}

void CTeskDoc::BeginBusy() {
    // Nothing disables the menu item that EndBusy enables: only the mark changes.
    m_busy = true;
}

void CTeskDoc::EndBusy() {
    if (CMenu* menu = GetMainWindowMenu()) {
        menu->EnableItemByPosition(kBusyMenuItem);
    }
    m_busy = false;
}

void CTeskDoc::ParseSceneText(char* text) {
    CSceneTextReader reader(text);
    for (CSceneTextReader::Kind kind = reader.NextBlock(); kind != CSceneTextReader::Kind::None;
         kind = reader.NextBlock()) {
        // No values are read: every sphere is at the origin with radius 0, every plane has a
        // zero normal, and both keep their constructors' material.
        std::unique_ptr<CSceneObject> object;
        if (kind == CSceneTextReader::Kind::Sphere) {
            object.reset(new (std::nothrow) CSphere(0.0f, 0.0f, 0.0f, 0.0f));
        } else {
            object.reset(new (std::nothrow) CPlane(0.0f, 0.0f, 0.0f, 0.0f));
        }
        // Without memory the keywords stay pending and the next block tries again.
        if (object != nullptr) {
            m_objects.AddHead(object.get());
            object.release();
            reader.ObjectMade();
        }
    }
}

void CTeskDoc::BuildDefaultScene() {
    m_background = CColour(175, 200, 255);

    // Held until all are built, so that a failed allocation leaves nothing behind.
    auto s1 = std::make_unique<CSphere>(30.0f, 0.0f, 0.0f, 25.0f);
    s1->SetColour(CColour(220, 100, 100));
    s1->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);
    auto s2 = std::make_unique<CSphere>(-37.5f, -15.0f, -15.5f, 15.0f);
    s2->SetColour(CColour(120, 200, 220));
    s2->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.75);
    auto s3 = std::make_unique<CSphere>(5.5f, -42.5f, 5.0f, 17.5f);
    s3->SetColour(CColour(229, 220, 0));
    s3->SetMaterial(0.9, 0.8, 20.0, 0.9, 0.85, 0.0);
    auto s4 = std::make_unique<CSphere>(100.5, -4.0, 50.5, 25.0, CSceneObject::PATTERN_WOOD);
    s4->SetColour(CColour(229, 220, 0));
    s4->SetMaterial(0.3, 0.7, 2.0, 0.9, 50.0, 0.065);
    auto plane = std::make_unique<CPlane>(0.0f, 1.0f, 0.0f, -50.0f, CSceneObject::PATTERN_TILES);
    plane->SetColour(CColour(150, 175, 150));
    plane->SetMaterial(0.3, 0.7, 20.0, 0.9, 100.0, 0.65);

    // Not the renderer's light: this one stands at (65, -50, -100).
    auto light = std::make_unique<CLight>(CVector(65.0, -50.0, -100.0));
    light->SetColour(CColour(1.0f, 1.0f, 1.0f));

    // Head to tail the list runs P, S4, S3, S2, S1.
    m_objects.AddHead(s1.release());
    m_objects.AddHead(s2.release());
    m_objects.AddHead(s3.release());
    m_objects.AddHead(s4.release());
    m_objects.AddHead(plane.release());

    // One light, in two entries.
    m_lights.resize(1);
    m_lights[0] = light.release();
    m_lights.push_back(m_lights[0]);

    // -0.05 is taken in single precision.
    m_direction = CVector(0.0, static_cast<double>(-0.05f), 1.0);
    m_eye = CVector(0.0, -5.0, -110.0);
}

void CTeskDoc::LoadSceneText(CArchive& archive) {
    CFile* file = archive.GetFile();
    const std::string name = NameOf(*file);

    const std::optional<std::uint64_t> length = file->GetLength();
    if (!length) {
        archive.Fail(file->GetError().empty() ? "cannot tell the length of " + name
                                              : file->GetError());
        return;
    }
    // The text is the whole file and a zero byte, in one block.
    if (*length >= static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        archive.Fail("cannot load " + name + ": its " + std::to_string(*length) +
                     " bytes are too many to hold in memory");
        return;
    }
    const auto size = static_cast<std::size_t>(*length);
    const std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (text == nullptr) {
        archive.Fail("cannot load " + name + ": not enough memory for its " + std::to_string(size) +
                     " bytes");
        return;
    }

    // The whole file from its start, past the archive's own buffering.
    if (!file->SeekToBegin()) {
        archive.Fail(file->GetError().empty() ? "cannot seek in " + name : file->GetError());
        return;
    }
    const std::string errorBefore = file->GetError();
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = file->Read(text.get() + done, size - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    // A part of a description could add objects that the whole would not: read all or nothing.
    if (done < size) {
        const std::string& error = file->GetError();
        archive.Fail(!error.empty() && error != errorBefore
                         ? error
                         : "cannot load " + name + ": it ended after " + std::to_string(done) +
                               " of its " + std::to_string(size) + " bytes");
        return;
    }
    text[size] = '\0';
    ParseSceneText(text.get());
}

void CTeskDoc::StoreSceneText(CArchive& archive) {
    for (CSceneObject* object : m_objects) {
        if (object == nullptr) {
            continue;
        }
        CString header;
        object->GetHeaderText(header);
        archive.WriteString(header);
        CString body;
        object->GetBodyText(body);
        archive.WriteString(body);
    }
}
