/*
 * Turns the command line into the renderer's settings, or into an exit status when nothing is to
 * be rendered. Parse declares the options with CLI11, lets the library split and check the
 * arguments, and then converts the numbers, which it collects as text. After that it reads the
 * part, looks for options that contradict each other and settles the output name. The order
 * matters, since each later step reads members that the earlier ones have filled in. The remaining
 * methods answer from those members, and ForFrame derives the settings of a single frame from
 * them.
 */
#include "cli/CRenderOptions.h"

#include <sched.h>

#include <CLI/CLI.hpp>

#include "cli/CFramePattern.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>
#include <utility>

#include "image/CImageWriterFactory.h"

namespace {

constexpr const char* kProgram = "vemblo-render";

// The size test must come first: for a name shorter than the extension the unsigned subtraction
// would wrap and substr would throw. The comparison is case-sensitive.
bool IsPartName(std::string_view name) {
    const std::string_view extension = CRenderOptions::kPartExtension;
    return name.size() >= extension.size() &&
           name.substr(name.size() - extension.size()) == extension;
}

// CLI11 takes an empty result as a pass and any other text as the error message. Part file names
// pass here whatever the mode, because --part may come later on the command line; CheckModes
// decides whether the two fit.
std::string CheckOutputName(const std::string& name) {
    if (name == CRenderOptions::kStandardOutput || CImageWriterFactory::FormatOfName(name) ||
        IsPartName(name)) {
        return {};
    }
    return "unsupported output file type '" + name +
           "': the name must end in .png or .ppm, or be - for standard output";
}

// K and N of "K/N", K from 0 to N − 1; nothing with `error` set when it is not that.
std::optional<std::pair<unsigned, unsigned>> PartOf(const std::string& text, std::string* error) {
    const std::size_t slash = text.find('/');
    const auto number = [](std::string_view digits) -> std::optional<unsigned> {
        unsigned value = 0;
        const auto [next, status] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The conversion stops at the first character that is no digit, so the end must be
        // compared as well: "1/2/4" is refused because its second half, "2/4", is not used up.
        if (digits.empty() || status != std::errc() || next != digits.data() + digits.size()) {
            return std::nullopt;
        }
        return value;
    };
    const std::string_view whole = text;
    // Both halves need the test for a missing slash. With npos, each substr would return the whole
    // text, so "4" would be read as 4/4 and get the message about the range instead of the one
    // about the form.
    const auto part = slash == std::string::npos ? std::nullopt : number(whole.substr(0, slash));
    const auto parts = slash == std::string::npos ? std::nullopt : number(whole.substr(slash + 1));
    if (!part || !parts) {
        *error = "--part " + text + ": give the part as K/N, such as 0/4, the first of 4";
        return std::nullopt;
    }
    if (*parts < 1 || *parts > CRenderOptions::kMaxParts) {
        *error = "--part " + text + ": the number of parts must be 1 to " +
                 std::to_string(CRenderOptions::kMaxParts);
        return std::nullopt;
    }
    // The count is at least 1 by now, so taking one from it in the message cannot wrap. For "4/4"
    // the message gives 0 to 3 as the range.
    if (*part >= *parts) {
        *error = "--part " + text + ": the part's number must be 0 to " +
                 std::to_string(*parts - 1) + ", one less than the number of parts";
        return std::nullopt;
    }
    return std::make_pair(*part, *parts);
}

// The value of `text` when it is a whole number from 1 to `max`.
template <typename T>
std::optional<T> WholeNumberOf(const std::string& text, T max) {
    T value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // A number too large for T sets the error, and empty text does too; a trailing character
    // leaves `next` short of the end. Leading zeros are accepted, so "007" is 7.
    if (error != std::errc() || next != end || value < 1 || value > max) {
        return std::nullopt;
    }
    return value;
}

// A check that `text` is a whole number from 1 to `max`, naming the value as `what` when it is
// out of range.
template <typename T>
CLI::Validator WholeNumberCheck(std::string what, T max, const char* description) {
    auto check = [what = std::move(what), max](const std::string& text) -> std::string {
        if (WholeNumberOf(text, max)) {
            return {};
        }
        // Sorts refused text by the message it deserves. "0", "-3" and a digit string too long for
        // T are whole numbers, so they get the range; "2.5", a lone "-" and empty text are told
        // that they are not whole numbers.
        const bool digits =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        const bool negative = text.size() > 1 && text[0] == '-' &&
                              text.find_first_not_of("0123456789", 1) == std::string::npos;
        if (digits || negative) {
            return what + " " + text + " is out of range: it must be 1 to " + std::to_string(max);
        }
        return "'" + text + "' is not a whole number";
    };
    return CLI::Validator(check, "", description);
}

// The first argument that gives a value to one of `app`'s flags ("--stats=1"), named as the
// flag it is given to; empty when there is none.
std::string FlagGivenAValue(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Whatever follows "--" is positional, so "--stats=1" after it is a file name and not a
        // flag.
        if (argument == "--") {
            break;
        }
        const std::size_t equals = argument.find('=');
        if (argument.substr(0, 2) != "--" || equals == std::string_view::npos) {
            continue;
        }
        const std::string name(argument.substr(2, equals - 2));
        for (const CLI::Option* option : app.get_options()) {
            // An option that expects no values is a flag, so "--scale=2" passes this test while
            // "--stats=1" is reported.
            if (option->get_expected_max() == 0 && option->check_lname(name)) {
                return "--" + name;
            }
        }
    }
    return {};
}

}  // namespace

CRenderOptions::CRenderOptions() : m_nThreads(DefaultThreads()) {}

std::optional<int> CRenderOptions::Parse(int argc, const char* const* argv, std::ostream& out,
                                         std::ostream& err) {
    CLI::App app(
        "Renders a Vemblo scene file (SCENE, or - for standard input), or without one the built-in "
        "scene, to a PNG or PPM image: the scene's picture size or a whole multiple of it.",
        kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " " + VEMBLO_VERSION,
                         "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    // TakeLast lets a repeated option replace the earlier one, so a script's default can be
    // overridden by appending: "-j 2 -j 8" means 8. The other options that take a value follow the
    // same rule.
    app.add_option("-o,--output", m_output,
                   "Output file: PNG, or binary PPM if its name ends in .ppm; - writes PPM to "
                   "standard output")
        ->type_name("FILE")
        ->option_text("FILE (default: picture.png)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator(CheckOutputName, "", "output name"));
    // The numbers are collected as strings so that WholeNumberCheck can word the errors and
    // WholeNumberOf can do the conversion after the parse. An option that is not given leaves its
    // default text in place, which then takes the same path.
    std::string threads = std::to_string(m_nThreads);
    app.add_option(
           "-j,--threads", threads,
           "Number of threads to read a large scene file, render and compress on, 1 to 1024")
        ->type_name("N")
        ->option_text("N (default: " + threads + ", the number of cores)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(WholeNumberCheck("thread count", kMaxThreads, "thread count"));
    std::string scale = "1";
    app.add_option("--scale", scale,
                   "Draw the same view K times larger than the scene's picture size (200K by 320K "
                   "pixels for the built-in scene); K is 1 to 32")
        ->type_name("K")
        ->option_text("K (default: 1)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(WholeNumberCheck("scale", kMaxScale, "scale"));
    std::string samples = "1";
    app.add_option("--samples", samples,
                   "Smooth edges: average S by S rays on a regular grid in every pixel; S is 1 "
                   "to 16")
        ->type_name("S")
        ->option_text("S (default: 1)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(WholeNumberCheck("sample count", kMaxSamples, "sample count"));
    std::string maxRays = std::to_string(kDefaultMaxRays);
    app.add_option("--max-rays", maxRays,
                   "Refuse, before it starts, a render that could trace more than N rays (the "
                   "bound counts every mirror ray down to the depth bound)")
        ->type_name("N")
        ->option_text("N (default: " + maxRays + ")")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(
            WholeNumberCheck("ray count", std::numeric_limits<std::uint64_t>::max(), "ray count"));
    app.add_flag("--stats", m_stats,
                 "Print the time the scene file took to read, the rays traced, the wall time, "
                 "the pixels per second and the time the file took to write to standard error")
        ->disable_flag_override();
    app.add_flag("-q,--quiet", m_quiet,
                 "Show no progress; without it, long renders show their progress when standard "
                 "error is a terminal")
        ->disable_flag_override();
    app.add_flag("--print-scene", m_printScene,
                 "Write the scene (the built-in one without SCENE) to standard output in the "
                 "canonical scene file form, and render nothing")
        ->disable_flag_override();
    // This one has no check attached; PartOf examines it after the parse, with messages that name
    // the option themselves.
    std::string part;
    app.add_option("--part", part,
                   "Render part K of N equal shares of the picture (K from 0 to N - 1, as a job "
                   "array's task numbers) into a part file, whose name must end in .vpart")
        ->type_name("K/N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--join", m_join,
                 "Join the part files given in place of SCENE into the picture a single render "
                 "writes, after checking that they are all the parts of one picture")
        ->disable_flag_override();
    // With --join this same list holds the part files, which is why HasFrames excludes that mode.
    app.add_option("SCENE", m_scenes,
                   "The scene file to render; - reads it from standard input; without it, the "
                   "built-in scene. Several scene files render a frame each, numbered from 0, "
                   "into the names the output's %d gives")
        ->type_name("");
    app.footer(
        "Exit status: 0 on success, 1 when the scene cannot be read or the picture cannot be "
        "written, 2 on a usage error, when memory runs out (a picture or a scene too large "
        "to hold) or when the render could trace more rays than --max-rays.");

    // Handing back the status lets each check below report its error and leave Parse in one
    // statement.
    const auto usageError = [&err](const std::string& message) {
        err << kProgram << ": " << message << '\n'
            << "Try '" << kProgram << " --help' for more information.\n";
        return 2;
    };
    // The parser's own message for this one ("disallowed flag override") says nothing useful.
    if (const std::string flag = FlagGivenAValue(app, argc, argv); !flag.empty()) {
        return usageError("the flag " + flag + " takes no value");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for --help and --version, with the exit code of success, so an
        // exception here is not necessarily a usage error.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            // Help or version, on standard output; a closed or full output is a failure.
            errno = 0;
            app.exit(error, out, err);
            // The flush brings out a failed write that buffering would otherwise hide until after
            // the status was chosen. Since errno was cleared beforehand, an older error is not
            // reported in its place.
            if (!out.flush()) {
                const int reason = errno != 0 ? errno : EIO;
                err << kProgram << ": write error: " << std::strerror(reason) << '\n';
                return 1;
            }
            return 0;
        }
        return usageError(error.what());
    }
    // The checks have refused bad text during the parse and the default texts are in range, so the
    // fallbacks only give the optional results a value.
    m_nThreads = WholeNumberOf(threads, kMaxThreads).value_or(m_nThreads);
    m_nScale = WholeNumberOf(scale, kMaxScale).value_or(1);
    m_nSamples = WholeNumberOf(samples, kMaxSamples).value_or(1);
    m_nMaxRays =
        WholeNumberOf(maxRays, std::numeric_limits<std::uint64_t>::max()).value_or(kDefaultMaxRays);
    std::string error;
    // Counting the option instead of testing the text for emptiness makes an empty --part value an
    // error rather than a silent render of the whole picture.
    if (app.count("--part") > 0) {
        m_part = PartOf(part, &error);
        if (!m_part) {
            return usageError(error);
        }
    }
    // This has to follow PartOf, because CheckModes tells the part mode by m_part being set.
    if (const std::string conflict = CheckModes(app); !conflict.empty()) {
        return usageError(conflict);
    }
    // "-" is no file name to expand, so the pattern step is skipped. CheckModes has already
    // refused it for several scenes.
    if (IsStandardOutput()) {
        return std::nullopt;
    }
    const auto pattern = CFramePattern::Parse(m_output, &error);
    if (!pattern) {
        return usageError(error);
    }
    if (HasFrames() && !pattern->HasNumber()) {
        return usageError("the output name '" + m_output +
                          "' needs a %d (such as frame-%04d.png) for the frames' numbers when "
                          "several scenes are given");
    }
    // A single picture gets its final name now, with 0 for any number in the pattern. With several
    // scenes m_output stays a pattern for ForFrame to expand.
    if (!HasFrames()) {
        m_output = pattern->Expand(0);
    }
    return std::nullopt;
}

// Returns the first conflict found. The --join rules come first and return early, since the scene
// list then means part files and the rules for frames do not apply.
std::string CRenderOptions::CheckModes(const CLI::App& app) const {
    const bool partOutput = IsPartName(m_output);
    if (m_part && m_join) {
        return "--part and --join cannot be used together";
    }
    if (m_join) {
        if (m_scenes.empty()) {
            return "--join needs the part files to join";
        }
        if (partOutput) {
            return "--join writes the picture: the output's name must end in .png or .ppm";
        }
        // The options are counted, not compared with their defaults, so even an explicit "--scale
        // 1" is refused alongside --join.
        if (m_printScene || app.count("--scale") > 0 || app.count("--samples") > 0) {
            return "--join takes the scene, --scale and --samples from the parts";
        }
        return {};
    }
    // This and the next test tie --part and the extension together in both directions. The default
    // output name, picture.png, fails here, so --part needs an explicit -o; standard output is
    // refused in the same way.
    if (m_part && !partOutput) {
        return "--part writes a part file: the output's name must end in .vpart";
    }
    if (!m_part && partOutput) {
        return "a part file (.vpart) is written with --part K/N only";
    }
    if (HasFrames()) {
        if (m_part || m_printScene) {
            return std::string(m_part ? "--part" : "--print-scene") + " takes one scene";
        }
        if (IsStandardOutput()) {
            return "several scenes cannot go to standard output: give an output name with %d";
        }
        // One "-" among several scenes is enough to be refused, not just a second one.
        for (const std::string& scene : m_scenes) {
            if (scene == kStandardInput) {
                return "standard input (-) can be read for one scene only";
            }
        }
    }
    return {};
}

const std::string& CRenderOptions::GetScene() const {
    // The caller gets a reference, so the empty name must outlive the call; a plain local string
    // would leave it dangling.
    static const std::string builtIn;
    return m_scenes.empty() ? builtIn : m_scenes.front();
}

// With several scenes `frame` must be below their number, or at() throws. Otherwise it is ignored
// and the options come back unchanged.
CRenderOptions CRenderOptions::ForFrame(unsigned frame) const {
    if (!HasFrames()) {
        return *this;
    }
    CRenderOptions options = *this;
    // Left with one scene, the copy answers false to HasFrames and behaves like the options of a
    // single render.
    options.m_scenes = {m_scenes.at(frame)};
    std::string error;
    // The pattern was checked when it was parsed.
    options.m_output = CFramePattern::Parse(m_output, &error)->Expand(frame);
    return options;
}

CImageWriter::Format CRenderOptions::GetFormat() const {
    if (IsStandardOutput()) {
        return CImageWriter::Format::Ppm;
    }
    return CImageWriterFactory::FormatOfName(m_output).value_or(CImageWriter::Format::Png);
}

unsigned CRenderOptions::DefaultThreads() {
    // The cores this process may run on, as nproc counts them; all of them if that is unknown.
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A process confined to 4 cores of a 64-core machine gets 4 here. If the call fails, as it can
    // when the kernel's mask is larger than cpu_set_t, the count from above stands.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::clamp(cores, 1u, kMaxThreads);
}
