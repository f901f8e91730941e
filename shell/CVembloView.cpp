#include "shell/CVembloView.h"

#include "platform/CRect.h"
#include "render/CTracer.h"

VEMBLO_IMPLEMENT_DYNCREATE(CVembloView, CView)

CVembloView::CVembloView() = default;

CVembloView::~CVembloView() = default;

void CVembloView::OnDraw(CDC* pDC) {
    // A fresh render context per paint: the scene is rebuilt and every pixel traced again.
    CTracer tracer;
    tracer.Render(kPictureWidth, kPictureHeight, CRect{0, 0, kPictureWidth, kPictureHeight}, pDC);
}

QSize CVembloView::GetDrawingSize() const {
    return {kPictureWidth, kPictureHeight};
}

QSize CVembloView::sizeHint() const {
    return {kPictureWidth, kPictureHeight};
}
