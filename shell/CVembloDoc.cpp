/*
 * A document without state: serialising does nothing, and a new document is only the base class's.
 */
#include "shell/CVembloDoc.h"

VEMBLO_IMPLEMENT_DYNCREATE(CVembloDoc, CDocument)

CVembloDoc::CVembloDoc() = default;

CVembloDoc::~CVembloDoc() = default;

void CVembloDoc::Serialize(CArchive& /*archive*/) {}

BOOL CVembloDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) {
        return FALSE;
    }
    return TRUE;
}
