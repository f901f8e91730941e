#pragma once

#include "shell/CView.h"

/** \brief The application's view: every paint traces the built-in scene afresh.
 *
 * Created only through its class record. It never reads its document.
 */
class CVembloView : public CView {
    Q_OBJECT
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    /// The picture's width and height in pixels; they do not follow the window.
    static constexpr int kPictureWidth = 200;
    static constexpr int kPictureHeight = 320;

    ~CVembloView() override;

    /// Traces the built-in scene into `pDC`, the picture's top-left at its origin.
    void OnDraw(CDC* pDC) override;
    /// The picture's size: the rest of the view is background.
    QSize GetDrawingSize() const override;
    /// Room for the whole picture.
    QSize sizeHint() const override;

protected:
    CVembloView();
};
