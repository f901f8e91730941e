#pragma once

class CDocument;
class CRuntimeClass;
class CSingleDocTemplate;

/** \brief What a new frame needs to build its view: the document, the view's class record and
 * the template that made them. */
struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CSingleDocTemplate* m_pNewDocTemplate = nullptr;
};
