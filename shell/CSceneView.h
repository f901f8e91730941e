#pragma once

#include "shell/CSceneLoadJob.h"
#include "shell/CView.h"
#include "shell/CZoom.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <sys/types.h>

class CElidedLabel;
class CErrorPanel;
class CImageDC;
class CPictureCanvas;
class CSceneDoc;
class CSceneRenderJob;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStatusBar;

/** \brief The view of a scene file: the scene's picture, rendered away from the user-interface
 * thread, kept, and rendered again whenever the file changes.
 *
 * Created only through its class record. The picture sits in a scroll area, centred on a
 * background of its own, fitted to the view or at a zoom factor; a paint never traces. The
 * render runs on worker threads with the headless renderer's bands, so the picture has its
 * bytes, and each band shows as soon as it is done, over the picture before it. The view
 * watches its document's file and the folder that holds it, so that an editor's save, in
 * place or by writing another file and renaming it over this one, reads the scene again; so does a
 * change to a model file its meshes name, watched the same way. A file that no longer reads keeps
 * the last good picture and shows the reason, with the line it points at, in a panel under the
 * picture.
 */
class CSceneView : public CView {
    Q_OBJECT
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    /// How long a change must rest before the file is read: editors write in several steps.
    static constexpr int kSettleMs = 100;
    /// How long a render runs before the status bar shows its progress.
    static constexpr int kProgressDelayMs = 500;
    /// How often the rows drawn are shown while a render goes on: every row is a band, and
    /// one update per row would keep the window busy.
    static constexpr int kRowsIntervalMs = 40;

    ~CSceneView() override;

    /// Copies the kept picture into `pDC` at its origin (nothing when null or when there is no
    /// picture yet).
    void OnDraw(CDC* pDC) override;
    /// A new document: watches its file and renders its scene.
    void OnInitialUpdate() override;
    /// The picture's size at 100 %: the one on view, else the document's scene's.
    QSize sizeHint() const override;
    /// True once a picture of the document's scene is on view.
    bool HasPicture() const override;
    /// The last finished picture, or a null image before the first render has ended.
    QImage GetPicture() override;
    /// The view's commands: Stop Render, Reload, the zoom, and Copy.
    bool OnCmdMsg(unsigned id, bool execute) override;

    /// True while a render is under way.
    bool IsRendering() const { return m_pJob != nullptr; }
    /// How many renders have been started, done or not.
    std::uint64_t GetRendersStarted() const { return m_nJob; }
    /// True while a read of the scene file, started by a change to it or Reload, is under way.
    bool IsLoading() const { return !m_loads.empty(); }
    /// Makes the reads from now on turn text into a scene with `reader` (empty: the scene file
    /// reader), as a test's slow or counting reader.
    void SetSceneReader(CSceneLoadJob::Reader reader) { m_reader = std::move(reader); }
    /// Why the scene file no longer reads, or empty.
    QString GetMessage() const { return m_strMessage; }
    /// The zoom as chosen (fitted, or a factor).
    const CZoom& GetZoom() const { return m_zoom; }
    /// The factor the picture is shown at.
    double GetZoomFactor() const;
    /// The widget that shows the picture, and the area that holds it.
    CPictureCanvas* GetCanvas() const { return m_canvas; }
    QScrollArea* GetScrollArea() const { return m_scroll; }
    CErrorPanel* GetErrorPanel() const { return m_errorPanel; }

protected:
    CSceneView();
    void paintEvent(QPaintEvent* event) override;
    /// The scroll area's viewport: its size (the fit follows it) and the wheel with Ctrl.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The identity and state of the file on disk, to tell a change in its folder that concerns
    // it from one that does not.
    struct SFileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const SFileStamp&) const = default;
    };

    CSceneDoc* GetSceneDoc() const;
    QString FilePath() const;
    static SFileStamp StampOf(const QString& path);

    void StartRender();
    void StopRender();
    void OnStopCommand();
    void OnRenderProgress(std::uint64_t job, unsigned nRowsDone);
    void OnRowsDrawn(std::uint64_t job, unsigned top, unsigned bottom);
    void ShowRowsDrawn();
    void OnRenderFinished(std::uint64_t job);
    void ShowProgress();

    void WatchFile();
    void OnFileChanged(const QString& path);
    void OnFolderChanged();
    // Reads the scene file again off this thread; the last read started is the one shown.
    void Reload(bool force = false);
    void OnLoadFinished(std::uint64_t load);

    void SetZoom(const CZoom& zoom);
    void ApplyZoom();
    void OnCopy();
    // Whether a model file the scene names is not as it was when watched.
    bool ModelsChanged() const;

    void ShowMessage(const QString& message);
    void ShowStatus(const QString& text);
    QStatusBar* StatusBar();
    CElidedLabel* StatusLabel(QPointer<CElidedLabel>& label, const char* name);
    void GrowWindowToFit();
    void UpdateCommands();

    std::unique_ptr<CSceneRenderJob> m_pJob;
    // Numbers the renders, so that word from one that was stopped is ignored.
    std::uint64_t m_nJob = 0;
    // The document's revision that the current or last render draws.
    unsigned m_nRevision = 0;
    unsigned m_nRows = 0;
    unsigned m_nRowsDone = 0;
    std::unique_ptr<CImageDC> m_pPicture;

    // The reads of the scene file under way, each with its number and whether the user asked
    // for it (which renders again even an unchanged scene). Only the newest is shown; the
    // others end unseen and go when they tell they have.
    struct SLoad {
        std::uint64_t m_nNumber = 0;
        bool m_bForced = false;
        std::unique_ptr<CSceneLoadJob> m_pJob;
    };
    std::vector<SLoad> m_loads;
    std::uint64_t m_nLoad = 0;
    CSceneLoadJob::Reader m_reader;

    CZoom m_zoom = CZoom::Fit();
    QScrollArea* m_scroll = nullptr;
    CPictureCanvas* m_canvas = nullptr;
    CErrorPanel* m_errorPanel = nullptr;

    QFileSystemWatcher m_watcher;
    SFileStamp m_stamp;
    // The model files the scene names, as they were when watched, and whether one has changed
    // since the scene was last read.
    std::vector<std::pair<QString, SFileStamp>> m_modelStamps;
    bool m_bModelsChanged = false;
    QTimer m_settleTimer;
    QTimer m_progressTimer;
    QTimer m_rowsTimer;
    // Rows [top, bottom) the current render has drawn and the canvas does not show yet.
    std::vector<std::pair<unsigned, unsigned>> m_pendingRows;
    QString m_strMessage;
    QPointer<CElidedLabel> m_statusLabel;
    QPointer<QLabel> m_zoomLabel;
    QPointer<QProgressBar> m_progressBar;
};
