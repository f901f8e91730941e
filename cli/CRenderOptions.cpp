#include "cli/CRenderOptions.h"

#include <sched.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <thread>

namespace {

constexpr const char* kProgram = "vemblo-render";

std::string CheckOutputName(const std::string& name) {
    if (name == CRenderOptions::kStandardOutput || CImageWriter::FormatOfName(name)) {
        return {};
    }
    return "unsupported output file type '" + name +
           "': the name must end in .png or .ppm, or be - for standard output";
}

// The thread count, when `text` is a whole number from 1 to kMaxThreads.
std::optional<unsigned> ThreadsOf(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || value < 1 || value > CRenderOptions::kMaxThreads) {
        return std::nullopt;
    }
    return value;
}

std::string CheckThreads(const std::string& text) {
    if (ThreadsOf(text)) {
        return {};
    }
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const bool negative = text.size() > 1 && text[0] == '-' &&
                          text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (digits || negative) {
        return "thread count " + text + " is out of range: it must be 1 to " +
               std::to_string(CRenderOptions::kMaxThreads);
    }
    return "'" + text + "' is not a whole number";
}

}  // namespace

CRenderOptions::CRenderOptions() : m_nThreads(DefaultThreads()) {}

std::optional<int> CRenderOptions::Parse(int argc, const char* const* argv, std::ostream& out,
                                         std::ostream& err) {
    CLI::App app("Renders Vemblo's built-in scene, 200 by 320 pixels, to a PNG or PPM image.",
                 kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " " + VEMBLO_VERSION,
                         "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.add_option("-o,--output", m_output,
                   "Output file: PNG, or binary PPM if its name ends in .ppm; - writes PPM to "
                   "standard output")
        ->type_name("FILE")
        ->option_text("FILE (default: picture.png)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator(CheckOutputName, "", "output name"));
    std::string threads = std::to_string(m_nThreads);
    app.add_option("-j,--threads", threads, "Number of threads to render on, 1 to 1024")
        ->type_name("N")
        ->option_text("N (default: " + threads + ", the number of cores)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator(CheckThreads, "", "thread count"));
    app.add_flag("--stats", m_stats,
                 "Print the rays traced, the wall time and the pixels per second to standard "
                 "error")
        ->disable_flag_override();
    app.footer(
        "Exit status: 0 on success, 1 when the picture cannot be written, 2 on a usage "
        "error.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            // Help or version, on standard output.
            return app.exit(error, out, err);
        }
        err << kProgram << ": " << error.what() << '\n'
            << "Try '" << kProgram << " --help' for more information.\n";
        return 2;
    }
    m_nThreads = ThreadsOf(threads).value_or(m_nThreads);
    return std::nullopt;
}

CImageWriter::Format CRenderOptions::GetFormat() const {
    if (IsStandardOutput()) {
        return CImageWriter::Format::Ppm;
    }
    return CImageWriter::FormatOfName(m_output).value_or(CImageWriter::Format::Png);
}

unsigned CRenderOptions::DefaultThreads() {
    // The cores this process may run on, as nproc counts them; all of them if that is unknown.
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::clamp(cores, 1u, kMaxThreads);
}
