#include "shell/CAboutDlg.h"

#include "shell/CAppResources.h"
#include "shell/Resource.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vemblo"));
    setWindowIcon(CAppResources::LoadIcon(IDR_MAINFRAME));
    setModal(true);
    // A fixed box: a title and a close button, but nothing to minimise or maximise it with.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    m_iconLabel = new QLabel;
    m_iconLabel->setObjectName(QStringLiteral("aboutIcon"));
    m_iconLabel->setPixmap(QPixmap(CAppResources::AppIconPath(32)));
    m_iconLabel->setAlignment(Qt::AlignTop);
    m_textLabel =
        new QLabel(QStringLiteral("Vemblo Version ") + QString::fromLatin1(VERSION_FILE_VERSION));
    m_textLabel->setObjectName(QStringLiteral("aboutText"));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The handheld box closes from its caption; a desktop one needs a button.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(m_iconLabel);
    row->addSpacing(8);
    row->addWidget(m_textLabel, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CAboutDlg::OnInitDialog() {
    setFixedSize(sizeHint());
    if (QWidget* owner = parentWidget(); owner != nullptr) {
        const QRect over = owner->window()->frameGeometry();
        // Centre on centre, frame and all: the box's frame is not drawn yet, so it is taken to
        // be its owner's.
        const QRect inner = owner->window()->geometry();
        const QSize frame(over.width() - inner.width(), over.height() - inner.height());
        QRect box(QPoint(0, 0), size() + frame);
        box.moveCenter(over.center());
        move(box.topLeft());
    }
    return true;
}
