/*
 * Shows a reader's message and, when it carries a position, the source line it points at with a
 * caret below. ShowError drives everything: Locate takes line and column from the message, Excerpt
 * cuts that line out of the file's bytes, and the two labels get the results. The panel starts
 * hidden, and an empty message clears and hides it again.
 */
#include "shell/CErrorPanel.h"

#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The longest line shown: a minified file would otherwise make a panel as wide as the file.
constexpr int kMaxExcerptBytes = 4096;

// Where a long path or message may wrap: after each slash, which a file name alone lacks.
QString Breakable(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        out += c;
        if (c == u'/') {
            // A zero-width space: invisible, but a word-wrapping label may break the line there.
            // GetMessage is unaffected, as ShowError stores the message without these.
            out += QChar(0x200B);
        }
    }
    return out;
}

}  // namespace

CErrorPanel::CErrorPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("errorPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xfd, 0xec, 0xea));
    colours.setColor(QPalette::WindowText, QColor(0x5c, 0x10, 0x10));
    setPalette(colours);

    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(QStringLiteral("errorMessage"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLabel->setTextFormat(Qt::PlainText);

    m_excerptLabel = new QLabel;
    m_excerptLabel->setObjectName(QStringLiteral("errorExcerpt"));
    m_excerptLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_excerptLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_excerptLabel->setTextFormat(Qt::PlainText);
    // A long line scrolls rather than widening the window.
    m_excerptArea = new QScrollArea;
    m_excerptArea->setObjectName(QStringLiteral("errorExcerptArea"));
    m_excerptArea->setWidget(m_excerptLabel);
    m_excerptArea->setWidgetResizable(true);
    m_excerptArea->setFrameShape(QFrame::NoFrame);
    m_excerptArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_excerptArea->setBackgroundRole(QPalette::Window);
    m_excerptArea->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which switches background filling on for the widget it is given; with
    // it off, the panel's colour shows through.
    m_excerptLabel->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_excerptArea);
    hide();
}

CErrorPanel::~CErrorPanel() = default;

void CErrorPanel::ShowError(const QString& message, const QString& path, const QByteArray& text) {
    m_strMessage = message;
    if (message.isEmpty()) {
        m_messageLabel->clear();
        m_excerptLabel->clear();
        hide();
        return;
    }
    m_messageLabel->setText(Breakable(message));
    int line = 0;
    int column = 0;
    // Locate must run first, since it fills the line and column that Excerpt reads; a message
    // without a position leaves the excerpt empty and its area hidden.
    const QString excerpt =
        Locate(message, path, &line, &column) ? Excerpt(text, line, column) : QString();
    m_excerptLabel->setText(excerpt);
    m_excerptArea->setVisible(!excerpt.isEmpty());
    // Two lines of the fixed font, and the scroll bar when the line is wider than the panel.
    const int lines = m_excerptLabel->fontMetrics().lineSpacing() * 2 + 4;
    m_excerptArea->setFixedHeight(lines +
                                  m_excerptArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    show();
}

QString CErrorPanel::GetExcerpt() const {
    return m_excerptLabel->text();
}

bool CErrorPanel::Locate(const QString& message, const QString& path, int* line, int* column) {
    const QString prefix = path + u':';
    if (path.isEmpty() || !message.startsWith(prefix)) {
        return false;
    }
    const QStringList parts = message.mid(prefix.size()).split(u':');
    if (parts.size() < 3) {
        return false;
    }
    bool lineOk = false;
    bool columnOk = false;
    *line = parts[0].toInt(&lineOk);
    *column = parts[1].toInt(&columnOk);
    // Both outputs may have been written even when the result is false.
    return lineOk && columnOk && *line >= 1 && *column >= 1;
}

QString CErrorPanel::Excerpt(const QByteArray& text, int line, int column) {
    qsizetype start = 0;
    // Moves `start` just past the next newline, line - 1 times; running out of newlines means the
    // text has no such line.
    for (int n = 1; n < line; ++n) {
        start = text.indexOf('\n', start);
        if (start < 0) {
            return {};
        }
        ++start;
    }
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) {
        end = text.size();
    }
    QByteArray bytes = text.mid(start, std::min<qsizetype>(end - start, kMaxExcerptBytes));
    // With CRLF line ends the carriage return is still there, as the cut was made at the newline.
    if (bytes.endsWith('\r')) {
        bytes.chop(1);
    }
    // The caret goes under the character that holds the column's byte.
    const int before = std::clamp(column - 1, 0, static_cast<int>(bytes.size()));
    // `before` never exceeds the bytes kept, so a column past the end of the line puts the caret
    // just after the text.
    const QString lead = QString::fromUtf8(bytes.left(before));
    QString caret;
    for (const QChar c : lead) {
        caret += c == u'\t' ? u'\t' : u' ';
    }
    return QString::fromUtf8(bytes) + u'\n' + caret + u'^';
}
