/*
 * Feeds argument lists to the renderer's command-line parser and checks the options it stores, the
 * status it returns and the text it writes. A helper puts the program's name first, gives the
 * parser two string streams and hands everything back in one value. An empty status lets the
 * program go on, 0 follows help or the version, and 2 marks a usage error. Several tests are
 * tables walked by a loop, so a new case is usually one more row. One test leaves the parser out
 * and holds the ray bound of scene files read from disk against the default limit.
 */
#include "cli/CRenderOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/CRayBound.h"
#include "scenefile/CSceneReader.h"

namespace {

// Parses `arguments` as given after the program's name.
struct SParsed {
    CRenderOptions options;
    // Empty when the parser lets the program go on, otherwise the exit code to end with.
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Runs the parser as main would and collects what it leaves behind. The pointers in argv lead into
// the strings of `arguments`, which callers often pass as a temporary, so the options must hold
// their own copies of names: the tests ask for them after those strings are gone. No null pointer
// closes argv, so its size alone bounds it.
SParsed Parse(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"vemblo-render"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    SParsed parsed;
    std::ostringstream out;
    std::ostringstream err;
    parsed.status = parsed.options.Parse(static_cast<int>(argv.size()), argv.data(), out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

}  // namespace

TEST(CRenderOptions, Defaults) {
    const SParsed parsed = Parse({});
    EXPECT_FALSE(parsed.status.has_value());
    EXPECT_EQ(parsed.options.GetOutput(), "picture.png");
    EXPECT_EQ(parsed.options.GetFormat(), CImageWriter::Format::Png);
    EXPECT_FALSE(parsed.options.IsStandardOutput());
    // No fixed number is expected for the default thread count. It is compared with the function
    // that gives it, and the next two lines pin only its range, 1 to kMaxThreads.
    EXPECT_EQ(parsed.options.GetThreads(), CRenderOptions::DefaultThreads());
    EXPECT_GE(CRenderOptions::DefaultThreads(), 1u);
    EXPECT_LE(CRenderOptions::DefaultThreads(), CRenderOptions::kMaxThreads);
    EXPECT_FALSE(parsed.options.GetStats());
    EXPECT_EQ(parsed.options.GetScale(), 1u);
    EXPECT_EQ(parsed.options.GetSamples(), 1u);
    EXPECT_FALSE(parsed.options.GetQuiet());
    EXPECT_TRUE(parsed.out.empty());
    EXPECT_TRUE(parsed.err.empty());
}

TEST(CRenderOptions, GoodCommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        CImageWriter::Format format;
        unsigned threads;
        bool stats;
    };
    const unsigned cores = CRenderOptions::DefaultThreads();
    // The format follows the ending of the output name in either case, so a/b.PNG is a PNG, while
    // "-" has no ending and gives PPM. Values may be joined to the option or stand apart, as in
    // -j1 and -j 3. When -o is repeated the last one wins: x.png then y.ppm leaves y.ppm, and the
    // format goes with it. 1024 is the highest thread count taken.
    const Case cases[] = {
        {{"-o", "out.ppm"}, "out.ppm", CImageWriter::Format::Ppm, cores, false},
        {{"--output=a/b.PNG", "-j", "3"}, "a/b.PNG", CImageWriter::Format::Png, 3, false},
        {{"-o", "-", "--stats"}, "-", CImageWriter::Format::Ppm, cores, true},
        {{"-j1", "--threads", "1024"}, "picture.png", CImageWriter::Format::Png, 1024, false},
        {{"--threads=7", "-o", "x.png", "-o", "y.ppm"},
         "y.ppm",
         CImageWriter::Format::Ppm,
         7,
         false},
    };
    for (const Case& c : cases) {
        const SParsed parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.status.has_value()) << parsed.err;
        EXPECT_EQ(parsed.options.GetOutput(), c.output);
        EXPECT_EQ(parsed.options.GetFormat(), c.format) << c.output;
        EXPECT_EQ(parsed.options.IsStandardOutput(), c.output == "-");
        EXPECT_EQ(parsed.options.GetThreads(), c.threads) << c.output;
        EXPECT_EQ(parsed.options.GetStats(), c.stats);
    }
}

TEST(CRenderOptions, FramesPartsAndJoin) {
    // Several scenes: a frame each, their names from the output's pattern.
    const SParsed frames = Parse({"-o", "f/%04d-100%%.png", "a.vsc", "b.vsc", "c.vsc"});
    // The test stops here if the line was refused, since the getters below tell something only
    // after a good parse.
    ASSERT_FALSE(frames.status.has_value()) << frames.err;
    EXPECT_TRUE(frames.options.HasFrames());
    EXPECT_EQ(frames.options.GetScenes(), (std::vector<std::string>{"a.vsc", "b.vsc", "c.vsc"}));
    // Frames count from 0 and %04d pads the number with zeros to four digits, while %% becomes a
    // single percent sign. Frame 2 therefore turns f/%04d-100%%.png into f/0002-100%.png.
    EXPECT_EQ(frames.options.ForFrame(0).GetOutput(), "f/0000-100%.png");
    EXPECT_EQ(frames.options.ForFrame(2).GetOutput(), "f/0002-100%.png");
    EXPECT_EQ(frames.options.ForFrame(2).GetScene(), "c.vsc");
    // The options made for one frame hold that frame's scene alone, so they no longer count as a
    // run of several frames.
    EXPECT_FALSE(frames.options.ForFrame(2).HasFrames());

    // One scene: a pattern names frame 0; a name without one is taken as it is.
    const SParsed one = Parse({"-o", "f-%d.ppm", "a.vsc"});
    ASSERT_FALSE(one.status.has_value()) << one.err;
    EXPECT_FALSE(one.options.HasFrames());
    EXPECT_EQ(one.options.GetOutput(), "f-0.ppm");
    EXPECT_EQ(one.options.GetFormat(), CImageWriter::Format::Ppm);

    const SParsed part = Parse({"--part", "3/8", "-o", "p-3.vpart", "a.vsc"});
    ASSERT_FALSE(part.status.has_value()) << part.err;
    // The part's number counts from 0, so with 8 parts it runs from 0 to 7 and 3/8 is the fourth.
    EXPECT_EQ(part.options.GetPart(), std::make_pair(3u, 8u));
    EXPECT_FALSE(Parse({}).options.GetPart().has_value());

    const SParsed join = Parse({"--join", "-o", "all.png", "p-1.vpart", "p-0.vpart"});
    ASSERT_FALSE(join.status.has_value()) << join.err;
    EXPECT_TRUE(join.options.GetJoin());
    // Names after --join are part files, not frames, so two of them need no %d in all.png. They
    // are kept in the order given, p-1 before p-0.
    EXPECT_FALSE(join.options.HasFrames());
    EXPECT_EQ(join.options.GetScenes(), (std::vector<std::string>{"p-1.vpart", "p-0.vpart"}));
}

TEST(CRenderOptions, ScaleSamplesAndQuiet) {
    struct Case {
        std::vector<std::string> arguments;
        unsigned scale;
        unsigned samples;
        bool quiet;
    };
    // An option left out keeps its default of 1, and a repeated one takes the last value, so
    // --scale 2 then --scale 5 gives 5. The third row sits at both upper limits, 32 and 16.
    const Case cases[] = {
        {{"--scale", "1", "--samples", "1"}, 1, 1, false},
        {{"--scale", "8"}, 8, 1, false},
        {{"--scale=32", "--samples=16", "-q"}, 32, 16, true},
        {{"--samples", "3", "--quiet"}, 1, 3, true},
        {{"--scale", "2", "--scale", "5"}, 5, 1, false},
    };
    for (const Case& c : cases) {
        const SParsed parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.status.has_value()) << parsed.err;
        EXPECT_EQ(parsed.options.GetMaxRays(), CRenderOptions::kDefaultMaxRays);
        EXPECT_EQ(parsed.options.GetScale(), c.scale);
        EXPECT_EQ(parsed.options.GetSamples(), c.samples);
        EXPECT_EQ(parsed.options.GetQuiet(), c.quiet);
    }
}

TEST(CRenderOptions, MaxRays) {
    // 5000000000 does not fit in 32 bits and 18446744073709551615 is the largest 64-bit value, so
    // both must come through without loss. The number one above that is in the list of bad values
    // below: it must be refused, not wrapped round to 0.
    for (const auto& [text, rays] :
         {std::pair{"1", std::uint64_t{1}}, std::pair{"5000000000", std::uint64_t{5000000000}},
          std::pair{"18446744073709551615", UINT64_MAX}}) {
        const SParsed parsed = Parse({"--max-rays", text});
        EXPECT_FALSE(parsed.status.has_value()) << parsed.err;
        EXPECT_EQ(parsed.options.GetMaxRays(), rays);
    }
    for (const char* bad : {"0", "-1", "18446744073709551616", "1e9", "many"}) {
        const SParsed parsed = Parse({"--max-rays", bad});
        // An empty status does not equal 2, so this also fails if the parser accepts the value.
        EXPECT_EQ(parsed.status, 2) << bad;
        EXPECT_NE(parsed.err.find("--max-rays"), std::string::npos) << parsed.err;
    }
}

// The default lets every shipped scene through at the largest scale and sample count.
TEST(CRenderOptions, DefaultMaxRaysAllowsTheShippedScenesAtTheirLargest) {
    for (const char* name : {"builtin", "field", "mirrors", "noise", "wood"}) {
        std::string error;
        const auto scene =
            CSceneReader::ReadFile(std::string(VEMBLO_SCENES_DIR) + "/" + name + ".vsc", &error);
        // Ends the whole test, not just this scene, because the scene is dereferenced next. The
        // reader's error text says what went wrong.
        ASSERT_NE(scene, nullptr) << error;
        // A costlier shipped scene, a higher maximum for scale or samples, or a lower default can
        // each break this. A bound equal to the default still passes.
        EXPECT_LE(
            CRayBound::ForRender(*scene, CRenderOptions::kMaxScale, CRenderOptions::kMaxSamples),
            CRenderOptions::kDefaultMaxRays)
            << name;
    }
}

TEST(CRenderOptions, UsageErrorsNameTheProblemAndExitWithTwo) {
    struct Case {
        std::vector<std::string> arguments;
        // A piece of the error text, not the whole of it, so wording around it may change freely.
        std::string message;
    };
    // A whole number outside the limits is reported as out of range however long it is, even
    // 99999999999999999999, which does not fit in 64 bits. Text such as 2.5, 4x or an empty value
    // is reported as not a whole number instead. A part splits the same way: 4/4 has the right
    // form but lies outside 0 to 3, while -1/4 is refused for its form.
    const Case cases[] = {
        {{"--frobnicate"}, "not expected: --frobnicate"},
        // One SCENE at most.
        // A second scene is a second frame, which needs a number in the output's name.
        {{"a.vsc", "picture.png"}, "the output name 'picture.png' needs a %d"},
        {{"-o", "f-%d.png", "a.vsc", "-"}, "standard input (-) can be read for one scene only"},
        {{"-o", "-", "a.vsc", "b.vsc"}, "several scenes cannot go to standard output"},
        {{"-o", "f-%d.png", "--print-scene", "a.vsc", "b.vsc"}, "--print-scene takes one scene"},
        {{"-o", "f-%d-%d.png"}, "bad output name 'f-%d-%d.png': it has more than one %d"},
        {{"-o", "f-%s.png"}, "bad output name 'f-%s.png': a % must start %d, %0Nd"},
        {{"-o", "100%.png"}, "bad output name '100%.png'"},
        {{"-o", "f-%0d.png"}, "bad output name 'f-%0d.png'"},
        {{"-o", "f-%017d.png"}, "padded to 16 digits at most"},
        {{"--part", "1/4"}, "--part writes a part file: the output's name must end in .vpart"},
        {{"-o", "p.vpart"}, "a part file (.vpart) is written with --part K/N only"},
        {{"-o", "p.vpart", "--part", "4/4"}, "--part 4/4: the part's number must be 0 to 3"},
        {{"-o", "p.vpart", "--part", "0/0"}, "the number of parts must be 1 to 1000000"},
        {{"-o", "p.vpart", "--part", "1"}, "--part 1: give the part as K/N"},
        {{"-o", "p.vpart", "--part", "-1/4"}, "--part -1/4: give the part as K/N"},
        {{"-o", "p.vpart", "--part", "a/b"}, "--part a/b: give the part as K/N"},
        {{"-o", "f-%d.vpart", "--part", "0/2", "a.vsc", "b.vsc"}, "--part takes one scene"},
        {{"--join"}, "--join needs the part files to join"},
        {{"--join", "--part", "0/2", "-o", "p.vpart", "a.vpart"},
         "--part and --join cannot be used together"},
        {{"--join", "-o", "p.vpart", "a.vpart"}, "--join writes the picture"},
        {{"--join", "--scale", "2", "a.vpart"}, "--join takes the scene, --scale and --samples"},
        {{"-o"}, "--output: 1 required FILE missing"},
        {{"--threads"}, "--threads: 1 required N missing"},
        {{"-j", "many"}, "'many' is not a whole number"},
        {{"-j", "2.5"}, "'2.5' is not a whole number"},
        {{"-j", "4x"}, "'4x' is not a whole number"},
        {{"-j", "0"}, "thread count 0 is out of range: it must be 1 to 1024"},
        {{"-j", "1025"}, "thread count 1025 is out of range"},
        {{"-j", "-2"}, "thread count -2 is out of range"},
        {{"-j", "99999999999999999999"}, "thread count 99999999999999999999 is out of range"},
        {{"-o", "picture.jpg"}, "unsupported output file type 'picture.jpg'"},
        {{"-o", ""}, "unsupported output file type ''"},
        {{"-o", "out/"}, "unsupported output file type 'out/'"},
        {{"--stats=5"}, "the flag --stats takes no value"},
        {{"--stats=true"}, "the flag --stats takes no value"},
        {{"--stats="}, "the flag --stats takes no value"},
        {{"--scale"}, "--scale: 1 required K missing"},
        {{"--scale", "0"}, "--scale: scale 0 is out of range: it must be 1 to 32"},
        {{"--scale", "33"}, "--scale: scale 33 is out of range: it must be 1 to 32"},
        {{"--scale=-1"}, "--scale: scale -1 is out of range"},
        {{"--scale", "99999999999999999999"}, "scale 99999999999999999999 is out of range"},
        {{"--scale", "two"}, "--scale: 'two' is not a whole number"},
        {{"--scale", "1.5"}, "--scale: '1.5' is not a whole number"},
        {{"--scale", ""}, "--scale: '' is not a whole number"},
        {{"--samples", "0"}, "--samples: sample count 0 is out of range: it must be 1 to 16"},
        {{"--samples", "17"}, "--samples: sample count 17 is out of range"},
        {{"--samples", "-4"}, "--samples: sample count -4 is out of range"},
        {{"--samples", "3x"}, "--samples: '3x' is not a whole number"},
        {{"--quiet=1"}, "the flag --quiet takes no value"},
        {{"--help=yes"}, "the flag --help takes no value"},
    };
    for (const Case& c : cases) {
        const SParsed parsed = Parse(c.arguments);
        // Must stop the test when the status is empty, since the next line dereferences it.
        ASSERT_TRUE(parsed.status.has_value()) << c.message;
        EXPECT_EQ(*parsed.status, 2) << c.message;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the error begins with the program's name.
        EXPECT_EQ(parsed.err.rfind("vemblo-render: ", 0), 0u) << parsed.err;
        EXPECT_NE(parsed.err.find(c.message), std::string::npos) << parsed.err;
        EXPECT_NE(parsed.err.find("Try 'vemblo-render --help'"), std::string::npos) << parsed.err;
        // With -o - the picture goes to standard output, so error text must stay out of that
        // stream.
        EXPECT_TRUE(parsed.out.empty());
    }
}

TEST(CRenderOptions, HelpAndVersionGoToStandardOutput) {
    for (const char* help : {"-h", "--help"}) {
        const SParsed parsed = Parse({help});
        EXPECT_EQ(parsed.status, 0);
        EXPECT_NE(parsed.out.find("Usage: vemblo-render [OPTIONS]"), std::string::npos);
        // Only the option names are looked for, which leaves the layout and descriptions of the
        // help free to change.
        for (const char* option : {"-o,--output FILE", "-j,--threads N", "--scale K", "--samples S",
                                   "--stats", "-q,--quiet", "--version"}) {
            EXPECT_NE(parsed.out.find(option), std::string::npos) << option;
        }
        EXPECT_TRUE(parsed.err.empty());
    }
    const SParsed version = Parse({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version is joined to the text at compile time, so the macro must be a string literal.
    // The whole output is compared, newline included.
    EXPECT_EQ(version.out, "vemblo-render " VEMBLO_VERSION "\n");
}
