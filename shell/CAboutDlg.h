#pragma once

#include "shell/Resource.h"

#include <QDialog>

class QLabel;

/** \brief The about box: the application icon and "Vemblo Version 1.0", centred over its
 * parent and shown modally.
 */
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    /// The dialog resource the box is built after.
    static constexpr unsigned IDD = IDD_ABOUTBOX;

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    /// Shows the box until the user closes it; the dialog's result code.
    int DoModal();

    QLabel* GetIconLabel() const { return m_iconLabel; }
    QLabel* GetTextLabel() const { return m_textLabel; }

protected:
    /// Lays the box out and centres it over its parent; true lets Qt set the focus.
    virtual bool OnInitDialog();

private:
    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
};
