#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "image/CImageWriter.h"

namespace CLI {
class App;
}

/** \brief The renderer's command line: the scene, where the picture goes, in which format, at what
 * size and smoothness, on how many threads, and what to report on standard error.
 */
class CRenderOptions {
public:
    /// The name that stands for standard output.
    static constexpr const char* kStandardOutput = "-";
    /// The scene name that stands for standard input.
    static constexpr const char* kStandardInput = "-";
    /// The most threads one may ask for.
    static constexpr unsigned kMaxThreads = 1024;
    /// The largest scale: 6400 by 10240 pixels.
    static constexpr unsigned kMaxScale = 32;
    /// The most sub-samples a pixel may have across (and down).
    static constexpr unsigned kMaxSamples = 16;
    /// The most parts a picture may be cut into with --part.
    static constexpr unsigned kMaxParts = 1000000;
    /// How a part file's name ends.
    static constexpr const char* kPartExtension = ".vpart";
    /// The most rays a render may trace unless told otherwise: above the bound of every
    /// shipped scene at the largest scale and sample count (3.1e11 rays).
    static constexpr std::uint64_t kDefaultMaxRays = 1000000000000;

    CRenderOptions();

    /// Parses the command line. Returns an exit status when the program should stop at once:
    /// 0 after printing help or the version to `out` (1 when that write fails, reported to
    /// `err`), 2 after reporting a usage error to `err`;
    /// nothing when the options are good and the picture should be rendered.
    std::optional<int> Parse(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

    /// The output file's name, or kStandardOutput; with several scenes, the pattern that
    /// numbers the frames (see ForFrame).
    const std::string& GetOutput() const { return m_output; }
    /// True when the picture goes to standard output.
    bool IsStandardOutput() const { return m_output == kStandardOutput; }
    /// The format the output's name asks for; standard output gets PPM.
    CImageWriter::Format GetFormat() const;
    /// The number of threads to render on, 1 to kMaxThreads.
    unsigned GetThreads() const { return m_nThreads; }
    /// How many times larger than the built-in size the picture is, 1 to kMaxScale.
    unsigned GetScale() const { return m_nScale; }
    /// The sub-samples across and down each pixel, 1 to kMaxSamples.
    unsigned GetSamples() const { return m_nSamples; }
    /// A render whose bound on the rays it traces (CRayBound) is above this is refused.
    std::uint64_t GetMaxRays() const { return m_nMaxRays; }
    /// True when the render's figures should be reported on standard error.
    bool GetStats() const { return m_stats; }
    /// True when no progress should be shown, even on a terminal.
    bool GetQuiet() const { return m_quiet; }
    /// The (first) scene file's path, kStandardInput, or empty for the built-in scene.
    const std::string& GetScene() const;
    /// Every scene file given, in order (the part files with --join).
    const std::vector<std::string>& GetScenes() const { return m_scenes; }
    /// True when several scene files are given, each a frame of its own.
    bool HasFrames() const { return !m_join && m_scenes.size() > 1; }
    /// The options for frame `frame` alone: its scene, and the output pattern's name for it.
    CRenderOptions ForFrame(unsigned frame) const;
    /// The part K of N to render (--part K/N), if one is asked for.
    std::optional<std::pair<unsigned, unsigned>> GetPart() const { return m_part; }
    /// True when part files are to be joined into the picture (--join).
    bool GetJoin() const { return m_join; }
    /// True when the scene should be written out as text instead of rendered.
    bool GetPrintScene() const { return m_printScene; }

    /// The number of cores, within 1 to kMaxThreads.
    static unsigned DefaultThreads();

private:
    // A conflict between the options given, as a usage error's message; empty when none.
    std::string CheckModes(const CLI::App& app) const;

    std::string m_output = "picture.png";
    unsigned m_nThreads;
    unsigned m_nScale = 1;
    unsigned m_nSamples = 1;
    std::uint64_t m_nMaxRays = kDefaultMaxRays;
    bool m_stats = false;
    bool m_quiet = false;
    std::vector<std::string> m_scenes;
    bool m_printScene = false;
    std::optional<std::pair<unsigned, unsigned>> m_part;
    bool m_join = false;
};
