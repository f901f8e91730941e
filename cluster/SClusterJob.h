#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cluster/CMpiSession.h"
#include "image/CImageWriter.h"
#include "render/CRayCounts.h"
#include "render/CScene.h"

/// A frame of a cluster render: its scene file (empty: the built-in scene), the file it goes
/// to (or "-" for standard output), and that file's format.
struct SClusterFrame {
    std::string m_scene;
    std::string m_output;
    CImageWriter::Format m_format = CImageWriter::Format::Png;
};

/// The figures of a finished cluster render, on rank 0.
struct SClusterFigures {
    CRayCounts m_rayCounts;
    std::uint64_t m_nPixels = 0;
    std::vector<unsigned> m_threads;  ///< each rank's
    std::uint64_t m_nBytesGathered = 0;
    std::uint64_t m_nMessages = 0;
    std::chrono::nanoseconds m_wallTime{0};
};

/// What every part of a cluster render shares: the session, how each rank renders, how scenes
/// are read, and what rank 0 is told of as it goes.
struct SClusterJob {
    /// Reads the scene at a path; null with the reason set when it cannot.
    using SceneLoader = std::function<std::unique_ptr<CScene>(const std::string&, std::string*)>;
    /// A digest of what a scene draws, meshes as read included: two ranks' scenes with the same
    /// digest draw the same picture.
    using SceneDigest = std::function<std::array<std::uint8_t, 32>(const CScene&)>;
    /// Told, on rank 0, of each temporary file as it is made (to remove it on a signal).
    using FileWatcher = std::function<void(const std::string& temporaryPath)>;
    /// Told now and then, on rank 0, of the rows gathered so far and the rows in all.
    using ProgressCallback = std::function<void(std::uint64_t nRowsDone, std::uint64_t nRows)>;

    const CMpiSession* m_session = nullptr;
    unsigned m_nThreads = 1;
    unsigned m_nScale = 1;
    unsigned m_nSamples = 1;
    SceneLoader m_loader;
    FileWatcher m_watcher;
    ProgressCallback m_progress;
    /// The one frame's scene, read once, when there is one frame; null otherwise.
    const CScene* m_onlyScene = nullptr;
    /// The rows of every frame.
    std::uint64_t m_nRows = 0;
};
