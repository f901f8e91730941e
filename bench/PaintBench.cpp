// Paints of the desktop view at window sizes up to 4K, under Qt's offscreen platform unless
// another is asked for.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRect>
#include <QWidget>

#include <memory>

#include "platform/CObject.h"
#include "shell/CVembloView.h"

namespace {

// The application's view as a window of its own, shown at the given size.
std::unique_ptr<QWidget> ShowView(int width, int height) {
    CObject* object = CVembloView::s_runtimeClass.CreateObject();
    std::unique_ptr<QWidget> view(dynamic_cast<CVembloView*>(object));
    if (view == nullptr) {
        delete object;
        return nullptr;
    }
    view->resize(width, height);
    view->show();
    QApplication::processEvents();
    return view;
}

// One whole paint of the view, as after a resize or a first show.
void BM_PaintWholeView(benchmark::State& state) {
    const auto view = ShowView(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (view == nullptr) {
        state.SkipWithError("the view cannot be created");
        return;
    }
    for (auto _ : state) {
        view->repaint();
    }
}
BENCHMARK(BM_PaintWholeView)
    ->ArgNames({"width", "height"})
    ->Args({200, 320})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A part of a 4K view exposed again: one clear of the picture, one over its corner.
void BM_PaintExposedPart(benchmark::State& state) {
    const auto view = ShowView(3840, 2160);
    if (view == nullptr) {
        state.SkipWithError("the view cannot be created");
        return;
    }
    const QRect part(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 400, 300);
    for (auto _ : state) {
        view->repaint(part);
    }
}
BENCHMARK(BM_PaintExposedPart)
    ->ArgNames({"left", "top"})
    ->Args({1000, 800})
    ->Args({100, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
