/*
 * Leaves the whole text in the label and shortens it only while painting, to the width of that
 * moment, so a resize needs no new text. The ignored horizontal size policy lets a layout set the
 * width regardless of the text's length.
 */
#include "shell/CElidedLabel.h"

#include <QPainter>
#include <QStyle>

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

CElidedLabel::~CElidedLabel() = default;

void CElidedLabel::SetText(const QString& text) {
    setText(text);
    setToolTip(text);
}

QString CElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize CElidedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    // Only the width is replaced; the height stays QLabel's own.
    return {fontMetrics().horizontalAdvance(QStringLiteral("M…M")), hint.height()};
}

void CElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), ShownText(), foregroundRole());
}
