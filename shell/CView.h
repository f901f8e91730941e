#pragma once

#include "platform/CObject.h"

#include <QImage>
#include <QSize>
#include <QWidget>

class CDC;
class CDocument;

/** \brief The framework view: a widget that paints through OnDraw into a device context.
 *
 * The view's drawing covers its top-left corner, GetDrawingSize() pixels of it; the rest of the
 * view is its background. Each paint fills what it exposes outside the drawing with the
 * background and, when it exposes any of the drawing, gives OnDraw a fresh device context the
 * size of the drawing's visible part, cleared to the background, and shows the part exposed.
 * Nothing is kept from one paint to the next.
 */
class CView : public QWidget, public CObject {
    Q_OBJECT
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    ~CView() override;

    /// Draws the view's contents into `pDC`, whose origin is the view's top-left corner.
    virtual void OnDraw(CDC* pDC) = 0;
    /// The size of what OnDraw draws, from the view's top-left corner: by default the whole
    /// view.
    virtual QSize GetDrawingSize() const;
    /// The document the view shows, or null.
    CDocument* GetDocument() const { return m_pDocument; }
    /// Called once the view has its document (new or opened): here a repaint.
    virtual void OnInitialUpdate();

    /// Runs the view's own command `id` when `execute`; tells whether the view handles it now
    /// (here none).
    virtual bool OnCmdMsg(unsigned id, bool execute);

    /// True when the view has a picture to give (see GetPicture); here always.
    virtual bool HasPicture() const;
    /// The picture the view shows, at its own size (sizeHint()): here what OnDraw draws over
    /// the view's background. A null image when there is none.
    virtual QImage GetPicture();

protected:
    CView();
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CFrameWnd;

    CDocument* m_pDocument = nullptr;
};
