#pragma once

#include <memory>
#include <vector>

#include "kernel/CColour.h"
#include "render/CCamera.h"
#include "scene/CLight.h"
#include "scene/CObjectArena.h"
#include "scene/CObjectList.h"
#include "scene/CRandom.h"
#include "scene/CSceneObject.h"

/** \brief A whole scene as a value: objects, light table, camera, background, picture size.
 *
 * A builder (the built-in scene, the scene reader, a test) fills it, and a render context
 * traces it. It owns the objects of its list and the lights of its table and deletes each
 * once, however often the table holds it; objects of its list may also come from its arena,
 * which destroys them. A worker's scene (see MakeWorkerScene) owns only
 * the copies it made.
 */
class CScene {
public:
    CScene() = default;
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;
    ~CScene();

    CObjectList& GetObjects() { return m_objects; }
    /// Takes over what `piece` holds: its objects go at the head of this list in the order it
    /// added them, its lights after this table's, its arena into this one. `piece` is left
    /// empty; nothing is taken when memory runs out (std::bad_alloc). For scenes read in pieces.
    void Adopt(CScene& piece);
    /// Where a builder of many objects may make them side by side; what it makes is destroyed
    /// with the scene, in its list or not.
    CObjectArena& GetArena() { return m_arena; }
    const CObjectList& GetObjects() const { return m_objects; }
    std::vector<CLight*>& GetLights() { return m_lights; }
    const std::vector<CLight*>& GetLights() const { return m_lights; }

    const CCamera& GetCamera() const { return m_camera; }
    void SetCamera(const CCamera& camera) { m_camera = camera; }
    const CColour& GetBackground() const { return m_background; }
    void SetBackground(const CColour& background) { m_background = background; }
    /// The picture size the camera is laid out for.
    unsigned GetWidth() const { return m_nWidth; }
    unsigned GetHeight() const { return m_nHeight; }
    void SetSize(unsigned width, unsigned height) {
        m_nWidth = width;
        m_nHeight = height;
    }

    /// A scene for one render worker. Objects whose surface patterns change them as they are
    /// evaluated (wood) or draw random numbers (noise) are copied, and the copies draw noise
    /// from the worker's own generator; everything else is borrowed from this scene, which
    /// must outlive the worker's. Workers then share only what none of them changes.
    std::unique_ptr<CScene> MakeWorkerScene() const;
    /// Restarts the noise sequence of a worker's scene from `seed`.
    void SeedNoise(unsigned seed) { m_random.Seed(seed); }

private:
    CObjectArena m_arena;
    CObjectList m_objects;
    std::vector<CLight*> m_lights;
    CCamera m_camera;
    CColour m_background;
    unsigned m_nWidth = 0;
    unsigned m_nHeight = 0;

    // A worker's scene borrows its lights and unchanging objects and owns only its copies.
    bool m_bBorrowed = false;
    std::vector<std::unique_ptr<CSceneObject>> m_copies;
    CRandom m_random;
};
