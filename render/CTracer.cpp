#include "render/CTracer.h"

// Placeholder definitions so that everything links until the renderer lands.
CTracer::~CTracer() = default;

void CTracer::Render(unsigned /*width*/, unsigned /*height*/, CRect /*region*/, CDC* /*dc*/) {}

void CTracer::MakePrimaryRay(int /*row*/, int /*column*/, CRay* /*ray*/, CCamera /*camera*/) {}

bool CTracer::Trace(CRay /*ray*/, CColour* /*colour*/) { return false; }

void CTracer::Shade(CSceneObject* /*object*/, CRay /*ray*/, CVector /*normal*/, CVector /*point*/,
                    CColour* /*colour*/) {}

void CTracer::WritePixel(int /*x*/, int /*y*/, CColour /*colour*/, CDC* /*dc*/) {}

void CTracer::SetSize(unsigned width, unsigned height) {
    m_nWidth = width;
    m_nHeight = height;
}
