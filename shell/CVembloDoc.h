#pragma once

#include "platform/CDocument.h"

/** \brief The application's document: it holds nothing, so it reads and writes nothing.
 *
 * Created only through its class record.
 */
class CVembloDoc : public CDocument {
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    ~CVembloDoc() override;

    /// Nothing to read or to write.
    void Serialize(CArchive& archive) override;
    /// The framework's new document; nothing else to set up.
    BOOL OnNewDocument() override;

protected:
    CVembloDoc();
};
