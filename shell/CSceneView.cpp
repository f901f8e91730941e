#include "shell/CSceneView.h"

#include "platform/CImageDC.h"
#include "render/CScene.h"
#include "shell/CElidedLabel.h"
#include "shell/CErrorPanel.h"
#include "shell/CFrameWnd.h"
#include "shell/CPathName.h"
#include "shell/CPictureCanvas.h"
#include "shell/CRenderSummary.h"
#include "shell/CSceneDoc.h"
#include "shell/CSceneRenderJob.h"
#include "shell/CScreenFit.h"
#include "shell/Resource.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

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
// Round the picture: a neutral grey that no sky is mistaken for, darker than the window.
const QColor kSurround(0x3a, 0x3d, 0x41);

// A reason from the document as a sentence; a message located in the file stays as it is.
QString Sentence(const std::string& reason, const QString& path) {
    const QString text = CPathName::Readable(CPathName::FromBytes(reason));
    // A reason such as "/a/b:3:7: bad value" for the path "/a/b" passes unchanged, while "cannot
    // start" becomes "Cannot start."
    if (text.startsWith(CPathName::Readable(path) + u':')) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1) + u'.';
}

QImage Wrap(const CImageDC& picture) {
    return QImage(picture.GetRgb().data(), picture.GetWidth(), picture.GetHeight(),
                  picture.GetWidth() * 3, QImage::Format_RGB888);
}

}  // namespace

CSceneView::CSceneView() {
    m_canvas = new CPictureCanvas;
    m_canvas->setObjectName(QStringLiteral("pictureCanvas"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("pictureArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(m_canvas);
    QPalette surround = m_scroll->palette();
    surround.setColor(QPalette::Window, kSurround);
    m_scroll->setPalette(surround);
    m_scroll->setBackgroundRole(QPalette::Window);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->viewport()->installEventFilter(this);
    m_errorPanel = new CErrorPanel;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_errorPanel);

    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] { Reload(); });
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressDelayMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CSceneView::ShowProgress);
    m_rowsTimer.setSingleShot(true);
    m_rowsTimer.setInterval(kRowsIntervalMs);
    connect(&m_rowsTimer, &QTimer::timeout, this, &CSceneView::ShowRowsDrawn);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CSceneView::OnFileChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CSceneView::OnFolderChanged);
}

CSceneView::~CSceneView() {
    StopRender();
    // Reads under way end on their own (a scene file reader cannot be stopped half-way): wait
    // for them here, while their posts to the view can still be dropped with it.
    m_loads.clear();
    if (CSceneDoc* document = GetSceneDoc(); document != nullptr) {
        document->SetPathObserver({});
    }
    // The status bar may have gone first, with its children.
    delete m_statusLabel;
    delete m_zoomLabel;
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
    // Another document, or the same one read from another file: nothing of before stays, and
    // no read started before is shown.
    StopRender();
    ++m_nLoad;
    m_pPicture.reset();
    m_canvas->SetPicture(QImage());
    m_zoom = CZoom::Fit();
    ShowMessage(QString());
    ShowStatus(QString());
    if (CSceneDoc* document = GetSceneDoc(); document != nullptr) {
        document->SetPathObserver([this] { WatchFile(); });
    }
    WatchFile();
    StartRender();
    CView::OnInitialUpdate();
}

QSize CSceneView::sizeHint() const {
    if (!m_canvas->GetPicture().isNull()) {
        return m_canvas->GetPicture().size();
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
    return m_pPicture == nullptr ? QImage() : Wrap(*m_pPicture).copy();
}

double CSceneView::GetZoomFactor() const {
    return m_canvas->GetFactor();
}

bool CSceneView::OnCmdMsg(unsigned id, bool execute) {
    const bool shown = !m_canvas->GetPicture().isNull();
    bool enabled = false;
    std::function<void()> command;
    switch (id) {
        case ID_VIEW_STOP_RENDER:
            enabled = IsRendering();
            command = [this] { OnStopCommand(); };
            break;
        case ID_VIEW_RELOAD:
            enabled = !FilePath().isEmpty();
            command = [this] { Reload(true); };
            break;
        case ID_VIEW_ZOOM_IN:
            enabled = shown && GetZoomFactor() < CZoom::kMaxFactor;
            command = [this] { SetZoom(CZoom::In(GetZoomFactor())); };
            break;
        case ID_VIEW_ZOOM_OUT:
            enabled = shown && GetZoomFactor() > CZoom::kMinFactor;
            command = [this] { SetZoom(CZoom::Out(GetZoomFactor())); };
            break;
        case ID_VIEW_ZOOM_ACTUAL:
            enabled = shown;
            command = [this] { SetZoom(CZoom::Factor(1.0)); };
            break;
        case ID_VIEW_ZOOM_FIT:
            enabled = shown;
            command = [this] { SetZoom(CZoom::Fit()); };
            break;
        case ID_EDIT_COPY:
            enabled = HasPicture();
            command = [this] { OnCopy(); };
            break;
        default:
            return false;
    }
    if (!enabled) {
        return false;
    }
    if (execute) {
        command();
    }
    return true;
}

void CSceneView::paintEvent(QPaintEvent* /*event*/) {
    // The scroll area and the panel cover the view; what shows between them is the surround.
    QPainter(this).fillRect(rect(), kSurround);
}

bool CSceneView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Resize && m_zoom.IsFit()) {
            ApplyZoom();
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
                const int delta = wheel->angleDelta().y();
                if (delta != 0 && !m_canvas->GetPicture().isNull()) {
                    SetZoom(delta > 0 ? CZoom::In(GetZoomFactor()) : CZoom::Out(GetZoomFactor()));
                }
                return true;
            }
        }
    }
    return CView::eventFilter(watched, event);
}

void CSceneView::SetZoom(const CZoom& zoom) {
    // The point at the middle of the view stays there.
    const auto middle = [](const QScrollBar* bar) {
        const int span = bar->maximum() - bar->minimum() + bar->pageStep();
        return span > 0 ? (bar->value() + bar->pageStep() / 2.0) / span : 0.5;
    };
    const double across = middle(m_scroll->horizontalScrollBar());
    const double down = middle(m_scroll->verticalScrollBar());
    m_zoom = zoom;
    ApplyZoom();
    const auto place = [](QScrollBar* bar, double at) {
        const int span = bar->maximum() - bar->minimum() + bar->pageStep();
        bar->setValue(static_cast<int>(at * span - bar->pageStep() / 2.0));
    };
    place(m_scroll->horizontalScrollBar(), across);
    place(m_scroll->verticalScrollBar(), down);
}

void CSceneView::ApplyZoom() {
    const QImage& picture = m_canvas->GetPicture();
    // Fitted, the picture needs no scroll bars: the room is the view's without them.
    const double factor = m_zoom.FactorFor(picture.size(), m_scroll->maximumViewportSize());
    m_canvas->SetFactor(factor);
    if (QStatusBar* bar = StatusBar(); bar != nullptr && m_zoomLabel == nullptr) {
        // Short, and never elided: it sits at its own width at the right.
        m_zoomLabel = new QLabel;
        m_zoomLabel->setObjectName(QStringLiteral("zoomFactor"));
        bar->addPermanentWidget(m_zoomLabel);
    }
    if (m_zoomLabel != nullptr) {
        m_zoomLabel->setText(picture.isNull() ? QString() : m_zoom.Describe(factor));
        m_zoomLabel->setVisible(!picture.isNull());
    }
    UpdateCommands();
}

void CSceneView::OnCopy() {
    if (HasPicture()) {
        QApplication::clipboard()->setImage(GetPicture());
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
    // The job's threads post to this view; posts still queued when the view goes are dropped
    // with it, and the view waits for the job's threads before it goes.
    job->SetOnRowsDrawn([this, number](unsigned top, unsigned bottom) {
        QMetaObject::invokeMethod(
            this, [this, number, top, bottom] { OnRowsDrawn(number, top, bottom); },
            Qt::QueuedConnection);
    });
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
    // The picture before stays under the new one until the bands cover it.
    const QSize size(job->GetCanvas()->GetWidth(), job->GetCanvas()->GetHeight());
    const bool resized = size != m_canvas->GetPicture().size();
    m_canvas->Resize(size, kSurround);
    m_pJob = std::move(job);
    m_progressTimer.start();
    ShowStatus(QStringLiteral("Rendering..."));
    if (resized) {
        updateGeometry();
        GrowWindowToFit();
    }
    ApplyZoom();
}

void CSceneView::StopRender() {
    m_progressTimer.stop();
    if (m_progressBar != nullptr) {
        m_progressBar->hide();
    }
    if (m_pJob != nullptr) {
        m_pJob->Stop();
        // What was drawn before the stop stays on view.
        ShowRowsDrawn();
        m_pJob.reset();
    }
    m_rowsTimer.stop();
    m_pendingRows.clear();
}

void CSceneView::OnStopCommand() {
    if (!IsRendering()) {
        return;
    }
    const unsigned done = std::min(m_nRowsDone, m_nRows);
    StopRender();
    ShowStatus(QStringLiteral("Render stopped at %1 %")
                   .arg(m_nRows == 0 ? 0 : static_cast<int>(100.0 * done / m_nRows)));
    UpdateCommands();
}

void CSceneView::OnRenderProgress(std::uint64_t job, unsigned nRowsDone) {
    // The number rejects word from an earlier job; the null test rejects word from the latest one
    // after it was stopped with no successor.
    if (job != m_nJob || m_pJob == nullptr) {
        return;
    }
    // Kept even while no bar is visible, so that ShowProgress can open it at the right place.
    m_nRowsDone = nRowsDone;
    if (m_progressBar != nullptr && m_progressBar->isVisible()) {
        m_progressBar->setValue(static_cast<int>(std::min(nRowsDone, m_nRows)));
    }
}

void CSceneView::OnRowsDrawn(std::uint64_t job, unsigned top, unsigned bottom) {
    if (job != m_nJob || m_pJob == nullptr || m_pJob->GetCanvas() == nullptr) {
        return;
    }
    m_pendingRows.emplace_back(top, bottom);
    if (!m_rowsTimer.isActive()) {
        m_rowsTimer.start();
    }
}

void CSceneView::ShowRowsDrawn() {
    if (m_pJob == nullptr || m_pJob->GetCanvas() == nullptr || m_pendingRows.empty()) {
        m_pendingRows.clear();
        return;
    }
    // Neighbouring rows in one copy each: the threads take rows in order, so few runs remain.
    std::sort(m_pendingRows.begin(), m_pendingRows.end());
    const std::uint8_t* rgb = m_pJob->GetCanvas()->GetRgb().data();
    std::pair<unsigned, unsigned> run = m_pendingRows.front();
    const auto show = [this, rgb](const std::pair<unsigned, unsigned>& rows) {
        // Only rows named drawn: no thread writes them again, and the post that brought word
        // of them orders their pixels before this read. Rows between them may still be drawn.
        m_canvas->CopyRows(rgb, static_cast<int>(rows.first), static_cast<int>(rows.second));
    };
    for (const auto& rows : m_pendingRows) {
        if (rows.first <= run.second) {
            run.second = std::max(run.second, rows.second);
        } else {
            show(run);
            run = rows;
        }
    }
    show(run);
    m_pendingRows.clear();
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
    // A range of 0 to 0 would make Qt show a busy indicator, so a picture without rows gets a
    // range of one.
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
    // The whole picture replaces the rows still waiting to be shown.
    m_rowsTimer.stop();
    m_pendingRows.clear();
    if (m_progressBar != nullptr) {
        m_progressBar->hide();
    }
    std::unique_ptr<CImageDC> picture = finished->TakePicture();
    if (picture == nullptr) {
        ShowStatus(QString());
        if (const std::string error = finished->GetError(); !error.empty()) {
            ShowMessage(Sentence(error, FilePath()));
        }
        UpdateCommands();
        return;
    }
    m_pPicture = std::move(picture);
    m_canvas->SetPicture(Wrap(*m_pPicture));
    ShowStatus(CRenderSummary::Describe(finished->GetRayCounts(), finished->GetThreadsUsed(),
                                        finished->GetWallTime()));
    // Export Picture and Copy have something to give now.
    UpdateCommands();
}

// A file that cannot be examined gives the default stamp, so a removed file differs from its last
// stamp and two looks at a missing one are equal.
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

void CSceneView::Reload(bool force) {
    CSceneDoc* document = GetSceneDoc();
    if (document == nullptr || document->GetPathName().empty()) {
        return;
    }
    const bool models = m_bModelsChanged;
    m_bModelsChanged = false;
    // Without a scene there is nothing the text could be the same as.
    const bool hasScene = document->GetScene() != nullptr;
    auto job = std::make_unique<CSceneLoadJob>(document->GetPathName(),
                                               hasScene ? document->GetText() : std::string(),
                                               models || !hasScene, m_reader);
    const std::uint64_t number = ++m_nLoad;
    // The job's thread posts to this view; posts still queued when the view goes are dropped
    // with it, and the view waits for the job's thread before it goes.
    const bool started = job->Start([this, number] {
        QMetaObject::invokeMethod(
            this, [this, number] { OnLoadFinished(number); }, Qt::QueuedConnection);
    });
    if (!started) {
        ShowMessage(Sentence(job->TakeResult().m_error, FilePath()));
        return;
    }
    // A Reload the user asked for still renders when a change overtakes its read.
    const bool forced = force || std::any_of(m_loads.begin(), m_loads.end(),
                                             [](const SLoad& entry) { return entry.m_bForced; });
    m_loads.push_back(SLoad{number, forced, std::move(job)});
}

void CSceneView::OnLoadFinished(std::uint64_t load) {
    const auto found = std::find_if(m_loads.begin(), m_loads.end(),
                                    [load](const SLoad& entry) { return entry.m_nNumber == load; });
    if (found == m_loads.end()) {
        return;
    }
    const bool forced = found->m_bForced;
    const std::string path = found->m_pJob->GetPath();
    CSceneLoadJob::SResult result = found->m_pJob->TakeResult();
    m_loads.erase(found);
    CSceneDoc* document = GetSceneDoc();
    // A read that a newer one, or another document, has overtaken is not shown.
    if (load != m_nLoad || document == nullptr || document->GetPathName() != path) {
        return;
    }
    std::string error;
    const BOOL read = document->AdoptRead(std::move(result), &error);
    // The file as it is now is watched, the models the scene names too.
    WatchFile();
    if (!read) {
        ShowMessage(Sentence(error, FilePath()));
        UpdateCommands();
        return;
    }
    ShowMessage(QString());
    // Reload renders again even an unchanged scene: the user asked for it.
    if (forced || document->GetRevision() != m_nRevision) {
        StartRender();
    }
    UpdateCommands();
}

void CSceneView::ShowMessage(const QString& message) {
    m_strMessage = message;
    // Whether the picture shows whole at 100 % before the panel takes room from it.
    const bool wholeAtOneToOne = GetZoomFactor() == 1.0 && m_zoom.IsFit();
    CSceneDoc* document = GetSceneDoc();
    m_errorPanel->ShowError(
        message, CPathName::Readable(FilePath()),
        document != nullptr ? QByteArray::fromStdString(document->GetFailedText()) : QByteArray());
    // The panel takes room from a picture shown whole at 100 %: the window grows to give it
    // back. A window the user has made smaller than the picture stays as it is.
    if (!message.isEmpty() && wholeAtOneToOne) {
        GrowWindowToFit();
    }
}

void CSceneView::ShowStatus(const QString& text) {
    if (CElidedLabel* label = text.isEmpty() && m_statusLabel == nullptr
                                  ? nullptr
                                  : StatusLabel(m_statusLabel, "renderStatus");
        label != nullptr) {
        label->SetText(text);
        label->setVisible(!text.isEmpty());
    }
}

CElidedLabel* CSceneView::StatusLabel(QPointer<CElidedLabel>& label, const char* name) {
    if (label == nullptr) {
        QStatusBar* bar = StatusBar();
        if (bar == nullptr) {
            return nullptr;
        }
        label = new CElidedLabel;
        label->setObjectName(QString::fromLatin1(name));
        bar->addPermanentWidget(label, 1);
    }
    return label;
}

QStatusBar* CSceneView::StatusBar() {
    auto* frame = qobject_cast<QMainWindow*>(window());
    return frame != nullptr ? frame->statusBar() : nullptr;
}

void CSceneView::UpdateCommands() {
    if (auto* frame = dynamic_cast<CFrameWnd*>(window()); frame != nullptr) {
        frame->UpdateCommandUI();
    }
}

void CSceneView::GrowWindowToFit() {
    QWidget* frame = window();
    if (frame == this) {
        return;
    }
    // The window's layout places the view, the view's own the picture's area.
    for (QWidget* widget : {frame, static_cast<QWidget*>(this)}) {
        if (QLayout* layout = widget->layout(); layout != nullptr) {
            layout->invalidate();
            layout->activate();
        }
    }
    const QSize missing = (sizeHint() - m_scroll->size()).expandedTo(QSize(0, 0));
    if (missing.width() == 0 && missing.height() == 0) {
        return;
    }
    QScreen* screen = frame->screen();
    if (screen == nullptr) {
        frame->resize(frame->size() + missing);
        return;
    }
    const QRect inside = frame->geometry();
    const QRect outside = frame->frameGeometry();
    const QMargins margins(inside.left() - outside.left(), inside.top() - outside.top(),
                           outside.right() - inside.right(), outside.bottom() - inside.bottom());
    frame->setGeometry(
        CScreenFit::Grow(inside, frame->size() + missing, margins, screen->availableGeometry()));
}
