#pragma once

#include "platform/CDocument.h"

/** \brief The application's document: it holds nothing, so it reads nothing and writes nothing,
 * except under a scene file's name, where it writes the built-in scene it shows.
 *
 * Created only through its class record.
 */
class CVembloDoc : public CDocument {
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    ~CVembloDoc() override;

    /// Nothing to read; storing under a name ending in ".vsc", the built-in scene in the
    /// canonical form (as vemblo-render --print-scene writes it), else nothing.
    void Serialize(CArchive& archive) override;
    /// The framework's new document; nothing else to set up.
    BOOL OnNewDocument() override;

protected:
    CVembloDoc();
};
