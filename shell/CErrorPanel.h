#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QScrollArea;

/** \brief Why the scene file no longer reads, whole, under the picture: the reader's
 * "FILE:LINE:COLUMN: message", the line of the file it points at, and a caret under its column.
 *
 * Hidden while there is nothing to say.
 */
class CErrorPanel : public QFrame {
    Q_OBJECT

public:
    explicit CErrorPanel(QWidget* parent = nullptr);
    ~CErrorPanel() override;

    /// Shows `message`; when it is located in `path` ("PATH:LINE:COLUMN: ..."), also that line
    /// of `text` (the file's contents as read) with a caret under the column. Empty hides the
    /// panel.
    void ShowError(const QString& message, const QString& path, const QByteArray& text);
    /// Hides the panel.
    void Clear() { ShowError(QString(), QString(), QByteArray()); }

    /// The message shown, as given.
    const QString& GetMessage() const { return m_strMessage; }
    /// The line of the file shown and the caret line under it, or empty.
    QString GetExcerpt() const;

    /// The line and column (from 1, the column in bytes) that `message` gives after `path`;
    /// false when it gives none.
    static bool Locate(const QString& message, const QString& path, int* line, int* column);
    /// Line `line` of `text` and a caret line under byte column `column`: the caret line
    /// repeats the line's tabs so that it lines up however tabs are shown.
    static QString Excerpt(const QByteArray& text, int line, int column);

private:
    QString m_strMessage;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_excerptLabel = nullptr;
    QScrollArea* m_excerptArea = nullptr;
};
