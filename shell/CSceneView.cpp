#include "shell/CSceneView.h"

#include "platform/CImageDC.h"
#include "render/CScene.h"
#include "shell/CFrameWnd.h"
#include "shell/CPathName.h"
#include "shell/CSceneDoc.h"
#include "shell/CSceneRenderJob.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <string>
#include <thread>

#include <sys/stat.h>

VEMBLO_IMPLEMENT_DYNCREATE(CSceneView, CView)

namespace {

// The built-in picture's size, shown until a scene gives its own.
constexpr int kDefaultWidth = 200;
constexpr int kDefaultHeight = 320;
constexpr std::chrono::milliseconds kProgressInterval(100);

// A reason from the document as a sentence; a message located in the file stays as it is.
QString Sentence(const std::string& reason, const QString& path) {
    const QString text = CPathName::Readable(CPathName::FromBytes(reason));
    if (text.startsWith(CPathName::Readable(path) + u':')) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1) + u'.';
}

}  // namespace

CSceneView::CSceneView() {
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &CSceneView::Reload);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressDelayMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CSceneView::ShowProgress);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CSceneView::OnFileChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CSceneView::OnFolderChanged);
}

CSceneView::~CSceneView() {
    StopRender();
    if (CSceneDoc* document = GetSceneDoc(); document != nullptr) {
        document->SetPathObserver({});
    }
    // The status bar may have gone first, with its children.
    delete m_messageLabel;
    delete m_progressBar;
}

CSceneDoc* CSceneView::GetSceneDoc() const {
    return dynamic_cast<CSceneDoc*>(GetDocument());
}

QString CSceneView::FilePath() const {
    CSceneDoc* document = GetSceneDoc();
    return document != nullptr ? CPathName::FromBytes(document->GetPathName()) : QString();
}

void CSceneView::OnDraw(CDC* pDC) {
    if (pDC == nullptr || m_pPicture == nullptr) {
        return;
    }
    for (int y = 0; y < m_pPicture->GetHeight(); ++y) {
        for (int x = 0; x < m_pPicture->GetWidth(); ++x) {
            pDC->SetPixel(x, y, m_pPicture->GetPixel(x, y));
        }
    }
}

void CSceneView::OnInitialUpdate() {
    // Another document, or the same one read from another file: nothing of before stays.
    StopRender();
    m_pPicture.reset();
    ShowMessage(QString());
    if (CSceneDoc* document = GetSceneDoc(); document != nullptr) {
        document->SetPathObserver([this] { WatchFile(); });
    }
    WatchFile();
    StartRender();
    GrowWindowToFit();
    CView::OnInitialUpdate();
}

QSize CSceneView::sizeHint() const {
    if (m_pPicture != nullptr) {
        return {m_pPicture->GetWidth(), m_pPicture->GetHeight()};
    }
    const CSceneDoc* document = GetSceneDoc();
    const std::shared_ptr<const CScene> scene =
        document != nullptr ? document->GetScene() : nullptr;
    if (scene != nullptr) {
        return {static_cast<int>(std::min<unsigned>(scene->GetWidth(), QWIDGETSIZE_MAX)),
                static_cast<int>(std::min<unsigned>(scene->GetHeight(), QWIDGETSIZE_MAX))};
    }
    return {kDefaultWidth, kDefaultHeight};
}

bool CSceneView::HasPicture() const {
    return m_pPicture != nullptr;
}

QImage CSceneView::GetPicture() {
    if (m_pPicture == nullptr) {
        return {};
    }
    return QImage(m_pPicture->GetRgb().data(), m_pPicture->GetWidth(), m_pPicture->GetHeight(),
                  m_pPicture->GetWidth() * 3, QImage::Format_RGB888)
        .copy();
}

void CSceneView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QColor background = palette().color(backgroundRole());
    QRegion rest(rect());
    if (m_pPicture != nullptr) {
        const QImage picture(m_pPicture->GetRgb().data(), m_pPicture->GetWidth(),
                             m_pPicture->GetHeight(), m_pPicture->GetWidth() * 3,
                             QImage::Format_RGB888);
        painter.drawImage(0, 0, picture);
        rest -= QRegion(picture.rect());
    }
    for (const QRect& part : rest) {
        painter.fillRect(part, background);
    }
}

void CSceneView::StartRender() {
    StopRender();
    CSceneDoc* document = GetSceneDoc();
    std::shared_ptr<const CScene> scene = document != nullptr ? document->GetScene() : nullptr;
    if (scene == nullptr) {
        return;
    }
    m_nRevision = document->GetRevision();
    auto job = std::make_unique<CSceneRenderJob>(std::move(scene),
                                                 std::max(1u, std::thread::hardware_concurrency()));
    const std::uint64_t number = ++m_nJob;
    // The job's thread posts to this view; posts still queued when the view goes are dropped
    // with it, and the view waits for the job's threads before it goes.
    const bool started = job->Start(
        [this, number](unsigned nRowsDone) {
            QMetaObject::invokeMethod(
                this, [this, number, nRowsDone] { OnRenderProgress(number, nRowsDone); },
                Qt::QueuedConnection);
        },
        [this, number] {
            QMetaObject::invokeMethod(
                this, [this, number] { OnRenderFinished(number); }, Qt::QueuedConnection);
        },
        kProgressInterval);
    if (!started) {
        ShowMessage(Sentence(job->GetError(), FilePath()));
        return;
    }
    m_nRows = job->GetRows();
    m_nRowsDone = 0;
    m_pJob = std::move(job);
    m_progressTimer.start();
}

void CSceneView::StopRender() {
    m_progressTimer.stop();
    if (m_progressBar != nullptr) {
        m_progressBar->hide();
    }
    if (m_pJob != nullptr) {
        m_pJob->Stop();
        m_pJob.reset();
    }
}

void CSceneView::OnRenderProgress(std::uint64_t job, unsigned nRowsDone) {
    if (job != m_nJob || m_pJob == nullptr) {
        return;
    }
    m_nRowsDone = nRowsDone;
    if (m_progressBar != nullptr && m_progressBar->isVisible()) {
        m_progressBar->setValue(static_cast<int>(std::min(nRowsDone, m_nRows)));
    }
}

void CSceneView::ShowProgress() {
    QStatusBar* bar = StatusBar();
    if (m_pJob == nullptr || bar == nullptr) {
        return;
    }
    if (m_progressBar == nullptr) {
        m_progressBar = new QProgressBar;
        m_progressBar->setObjectName(QStringLiteral("renderProgress"));
        m_progressBar->setFormat(QStringLiteral("Rendering %p%"));
        m_progressBar->setMaximumWidth(160);
        bar->addPermanentWidget(m_progressBar);
    }
    m_progressBar->setRange(0, static_cast<int>(std::max(m_nRows, 1u)));
    m_progressBar->setValue(static_cast<int>(std::min(m_nRowsDone, m_nRows)));
    m_progressBar->show();
}

void CSceneView::OnRenderFinished(std::uint64_t job) {
    if (job != m_nJob || m_pJob == nullptr) {
        return;
    }
    std::unique_ptr<CSceneRenderJob> finished = std::move(m_pJob);
    m_progressTimer.stop();
    if (m_progressBar != nullptr) {
        m_progressBar->hide();
    }
    std::unique_ptr<CImageDC> picture = finished->TakePicture();
    if (picture == nullptr) {
        if (const std::string error = finished->GetError(); !error.empty()) {
            ShowMessage(Sentence(error, FilePath()));
        }
        return;
    }
    const bool resized = m_pPicture == nullptr || picture->GetWidth() != m_pPicture->GetWidth() ||
                         picture->GetHeight() != m_pPicture->GetHeight();
    m_pPicture = std::move(picture);
    if (resized) {
        updateGeometry();
    }
    update();
    // Export Picture has something to write now.
    if (auto* frame = dynamic_cast<CFrameWnd*>(window()); frame != nullptr) {
        frame->UpdateCommandUI();
    }
}

CSceneView::SFileStamp CSceneView::StampOf(const QString& path) {
    struct stat status {};
    SFileStamp stamp;
    if (::stat(CPathName::ToBytes(path).constData(), &status) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return stamp;
}

void CSceneView::WatchFile() {
    const QString path = FilePath();
    if (!m_watcher.files().isEmpty()) {
        m_watcher.removePaths(m_watcher.files());
    }
    if (path.isEmpty()) {
        if (!m_watcher.directories().isEmpty()) {
            m_watcher.removePaths(m_watcher.directories());
        }
        return;
    }
    // The file as it is now: a file renamed over it is another file, with a watch of its own.
    if (QFileInfo::exists(path)) {
        m_watcher.addPath(path);
    }
    // The folder too, which sees the file replaced, removed or made again; and the model
    // files the scene names, with their folders, alike.
    QStringList folders{QFileInfo(path).absolutePath()};
    m_modelStamps.clear();
    if (CSceneDoc* document = GetSceneDoc(); document != nullptr) {
        for (const std::string& model : document->GetModelPaths()) {
            const QString modelPath = CPathName::FromBytes(model);
            m_modelStamps.emplace_back(modelPath, StampOf(modelPath));
            if (QFileInfo::exists(modelPath) && !m_watcher.files().contains(modelPath)) {
                m_watcher.addPath(modelPath);
            }
            const QString modelFolder = QFileInfo(modelPath).absolutePath();
            if (!folders.contains(modelFolder)) {
                folders.append(modelFolder);
            }
        }
    }
    if (m_watcher.directories() != folders) {
        if (!m_watcher.directories().isEmpty()) {
            m_watcher.removePaths(m_watcher.directories());
        }
        m_watcher.addPaths(folders);
    }
    m_stamp = StampOf(path);
}

bool CSceneView::ModelsChanged() const {
    for (const auto& [path, stamp] : m_modelStamps) {
        if (StampOf(path) != stamp) {
            return true;
        }
    }
    return false;
}

void CSceneView::OnFileChanged(const QString& path) {
    if (path != FilePath()) {
        m_bModelsChanged = true;
    }
    m_settleTimer.start();
}

void CSceneView::OnFolderChanged() {
    if (ModelsChanged()) {
        m_bModelsChanged = true;
        m_settleTimer.start();
    } else if (StampOf(FilePath()) != m_stamp) {
        m_settleTimer.start();
    }
}

void CSceneView::Reload() {
    CSceneDoc* document = GetSceneDoc();
    if (document == nullptr || document->GetPathName().empty()) {
        return;
    }
    std::string error;
    const bool models = m_bModelsChanged;
    m_bModelsChanged = false;
    const BOOL read = document->Reload(&error, models);
    // Reading set the path again, which watches the file as it is now; after a failure the
    // path stays, so watch here.
    if (!read) {
        WatchFile();
        ShowMessage(Sentence(error, FilePath()));
        return;
    }
    ShowMessage(QString());
    if (document->GetRevision() != m_nRevision) {
        StartRender();
    }
}

void CSceneView::ShowMessage(const QString& message) {
    m_strMessage = message;
    QStatusBar* bar = StatusBar();
    if (bar == nullptr) {
        return;
    }
    if (m_messageLabel == nullptr) {
        if (message.isEmpty()) {
            return;
        }
        m_messageLabel = new QLabel;
        m_messageLabel->setObjectName(QStringLiteral("sceneMessage"));
        bar->addPermanentWidget(m_messageLabel);
    }
    m_messageLabel->setText(message);
    m_messageLabel->setToolTip(message);
    m_messageLabel->setVisible(!message.isEmpty());
}

QStatusBar* CSceneView::StatusBar() {
    auto* frame = qobject_cast<QMainWindow*>(window());
    return frame != nullptr ? frame->statusBar() : nullptr;
}

void CSceneView::GrowWindowToFit() {
    QWidget* frame = window();
    if (frame == this) {
        return;
    }
    updateGeometry();
    if (QLayout* layout = frame->layout(); layout != nullptr) {
        layout->invalidate();
        layout->activate();
    }
    const QSize missing = (sizeHint() - size()).expandedTo(QSize(0, 0));
    if (missing.width() == 0 && missing.height() == 0) {
        return;
    }
    QSize target = frame->size() + missing;
    if (QScreen* screen = frame->screen(); screen != nullptr) {
        target = target.boundedTo(screen->availableGeometry().size());
    }
    frame->resize(target.expandedTo(frame->size()));
}
