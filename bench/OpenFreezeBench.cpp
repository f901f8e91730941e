// How long the desktop window stops answering while a scene file is opened: the file is opened
// as Open opens it (read off the window's thread), and, in alternated rounds, read into a
// document on the window's thread as opening once did. A timer firing every millisecond notes
// the longest wait between its ticks. Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
//
// Usage: vemblo_open_freeze SCENE [ROUNDS]   (ROUNDS of each way, 5 by default)

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/CDocument.h"
#include "platform/CRuntimeClass.h"
#include "shell/CPathName.h"
#include "shell/CSceneDoc.h"
#include "shell/CVembloApp.h"

namespace {

/** \brief Notes the longest wait between the ticks of a timer that fires every millisecond. */
class CTickGaps {
public:
    CTickGaps() {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [this] { m_nLongestMs = std::max(m_nLongestMs, m_clock.restart()); });
    }
    void Start() {
        m_nLongestMs = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 Stop() {
        m_timer.stop();
        return std::max(m_nLongestMs, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nLongestMs = 0;
};

struct SRound {
    qint64 m_nReadMs = 0;
    qint64 m_nLongestGapMs = 0;
};

// Opens `path` in the application's window as Open does, and waits until it is shown.
SRound OpenOffThread(const QString& path, CTickGaps& gaps) {
    CVembloApp app;
    app.SetCommandLine({QStringLiteral("vemblo")});
    if (!app.InitInstance()) {
        std::fprintf(stderr, "vemblo_open_freeze: the window cannot be made\n");
        std::exit(1);
    }
    QApplication::processEvents();
    QElapsedTimer clock;
    gaps.Start();
    clock.start();
    app.OpenDocumentFile(path);
    while (app.IsOpening()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    SRound round{clock.elapsed(), gaps.Stop()};
    if (app.GetActiveDocTemplate() == app.GetDocTemplate()) {
        std::fprintf(stderr, "vemblo_open_freeze: %s did not open\n", qPrintable(path));
        std::exit(1);
    }
    return round;
}

// Reads `path` into a scene document on this thread, from the event loop, as opening once did.
SRound OpenOnThisThread(const QString& path, CTickGaps& gaps) {
    std::unique_ptr<CObject> object(CSceneDoc::s_runtimeClass.CreateObject());
    auto* document = dynamic_cast<CDocument*>(object.get());
    QElapsedTimer clock;
    bool done = false;
    std::string error;
    gaps.Start();
    clock.start();
    QTimer::singleShot(0, [&] {
        if (!document->OnOpenDocument(CPathName::ToStdString(path), &error)) {
            std::fprintf(stderr, "vemblo_open_freeze: %s\n", error.c_str());
            std::exit(1);
        }
        done = true;
    });
    while (!done) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const qint64 read = clock.elapsed();
    // The tick that was waiting comes now.
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return SRound{read, gaps.Stop()};
}

// Nothing but the ticks for `ms`: what the machine's load alone costs the window.
SRound Idle(qint64 ms, CTickGaps& gaps) {
    QElapsedTimer clock;
    gaps.Start();
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return SRound{0, gaps.Stop()};
}

qint64 Median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: vemblo_open_freeze SCENE [ROUNDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QString path = CPathName::FromBytes(QByteArray(argv[1]));
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    CTickGaps gaps;
    const char* names[] = {"off the window's thread", "on the window's thread",
                           "idle as long as a read"};
    std::vector<qint64> reads[3];
    std::vector<qint64> longest[3];
    for (int i = 0; i < rounds; ++i) {
        // Alternated, so that the machine's load falls on each alike.
        for (const int way : {0, 1, 2}) {
            const SRound round = way == 0   ? OpenOffThread(path, gaps)
                                 : way == 1 ? OpenOnThisThread(path, gaps)
                                            : Idle(reads[0].back(), gaps);
            reads[way].push_back(round.m_nReadMs);
            longest[way].push_back(round.m_nLongestGapMs);
            std::printf("round %d %-24s read %5lld ms, longest wait of the window %5lld ms\n",
                        i + 1, names[way], static_cast<long long>(round.m_nReadMs),
                        static_cast<long long>(round.m_nLongestGapMs));
        }
    }
    for (const int way : {0, 1, 2}) {
        std::printf("median  %-24s read %5lld ms, longest wait of the window %5lld ms\n",
                    names[way], static_cast<long long>(Median(reads[way])),
                    static_cast<long long>(Median(longest[way])));
    }
    return 0;
}
