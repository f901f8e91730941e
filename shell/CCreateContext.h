#pragma once

class CDocument;
class CRuntimeClass;
class CDocTemplate;

/** \brief What a new frame needs to build its view: the document, the view's class record and
 * the template that made them. */
struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};
