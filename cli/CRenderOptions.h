#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/CImageWriter.h"

/** \brief The renderer's command line: where the picture goes, in which format, on how many
 * threads, and whether to report what it cost.
 */
class CRenderOptions {
public:
    /// The name that stands for standard output.
    static constexpr const char* kStandardOutput = "-";
    /// The most threads one may ask for.
    static constexpr unsigned kMaxThreads = 1024;

    CRenderOptions();

    /// Parses the command line. Returns an exit status when the program should stop at once:
    /// 0 after printing help or the version to `out`, 2 after reporting a usage error to `err`;
    /// nothing when the options are good and the picture should be rendered.
    std::optional<int> Parse(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

    /// The output file's name, or kStandardOutput.
    const std::string& GetOutput() const { return m_output; }
    /// True when the picture goes to standard output.
    bool IsStandardOutput() const { return m_output == kStandardOutput; }
    /// The format the output's name asks for; standard output gets PPM.
    CImageWriter::Format GetFormat() const;
    /// The number of threads to render on, 1 to kMaxThreads.
    unsigned GetThreads() const { return m_nThreads; }
    /// True when the render's figures should be reported on standard error.
    bool GetStats() const { return m_stats; }

    /// The number of cores, within 1 to kMaxThreads.
    static unsigned DefaultThreads();

private:
    std::string m_output = "picture.png";
    unsigned m_nThreads;
    bool m_stats = false;
};
