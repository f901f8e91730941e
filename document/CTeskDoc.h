#pragma once

#include <vector>

#include "kernel/CColour.h"
#include "kernel/CVector.h"
#include "platform/CArchive.h"
#include "platform/CDocument.h"
#include "platform/Types.h"
#include "render/CImageBuffer.h"
#include "scene/CLight.h"
#include "scene/CObjectList.h"
#include "scene/CSceneObject.h"

/** \brief The scene document: objects, light table, background, camera, and an image buffer.
 *
 * It fills itself with the default scene when created, and can be created only through its
 * runtime class record. Loading a scene description adds the objects it describes at the head
 * of the list; storing writes each object's header and body text. It owns the objects of its
 * list and the lights of its table; the table's last entry repeats entry 0, so it is not
 * deleted again.
 */
class CTeskDoc : public CDocument {
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    /// Deletes the scene.
    ~CTeskDoc() override;

    /// Loading adds the described objects; storing writes the object list as text.
    /// Failures are recorded on the archive, and a failed load adds nothing.
    void Serialize(CArchive& archive) override;
    /// The framework's own: the scene stays.
    void DeleteContents() override;
    /// The framework's own; the scene is neither cleared nor rebuilt.
    BOOL OnNewDocument() override;

    /// Deletes every object of the list and the lights of the table, leaving both empty.
    void DeleteScene();
    /// Deletes the scene when `clear` is non-zero.
    void ClearScene(int clear);

    bool IsBusy() const { return m_busy; }
    /// Marks the document busy.
    void BeginBusy();
    /// Enables item 4 of the main window's menu, when there is one, and clears the busy mark.
    void EndBusy();

    CVector GetEye() const { return m_eye; }
    CVector GetDirection() const { return m_direction; }
    void SetEye(const CVector& eye) { m_eye = eye; }
    void SetDirection(const CVector& direction) { m_direction = direction; }

    /// Lower-cases the zero-terminated `text` in place and adds an object, at the head of the
    /// list, for each sphere or plane block it closes.
    void ParseSceneText(char* text);

    // Scene access. What is put in the list or the table belongs to the document.
    CObjectList& GetObjects() { return m_objects; }
    const CObjectList& GetObjects() const { return m_objects; }
    std::vector<CLight*>& GetLights() { return m_lights; }
    const std::vector<CLight*>& GetLights() const { return m_lights; }
    const CColour& GetBackground() const { return m_background; }
    const CImageBuffer& GetImage() const { return m_image; }

protected:
    /// Builds the default scene; reached only through the runtime class record.
    CTeskDoc();

private:
    void BuildDefaultScene();
    void LoadSceneText(CArchive& archive);
    void StoreSceneText(CArchive& archive);

    CImageBuffer m_image;
    CObjectList m_objects;
    std::vector<CLight*> m_lights;
    CColour m_background;
    bool m_busy = false;
    CVector m_eye;
    CVector m_direction;
};
