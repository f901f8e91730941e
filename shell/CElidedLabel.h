#pragma once

#include <QLabel>

/** \brief A status bar label whose text, when it is wider than the label, is shown with its
 * middle left out ("/home/u…/scene.vsc:3:12: …"), never cut at the end; the whole text is its
 * tooltip, and text() gives it whole.
 */
class CElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit CElidedLabel(QWidget* parent = nullptr);
    ~CElidedLabel() override;

    /// Sets the text and its tooltip.
    void SetText(const QString& text);
    /// What shows at the label's width now.
    QString ShownText() const;
    /// Room for a few characters: the label never widens the window.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
