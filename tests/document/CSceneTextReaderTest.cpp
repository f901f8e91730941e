#include "document/CSceneTextReader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using namespace std::string_literals;
using Kind = CSceneTextReader::Kind;

namespace {

// The text in a block of exactly its size and one zero byte, so that any read past it shows.
std::vector<char> Text(const std::string& bytes) {
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back('\0');
    return text;
}

// Every kind the reader asks for, head of the text first, as if each object were made.
std::vector<Kind> Blocks(CSceneTextReader& reader) {
    std::vector<Kind> kinds;
    for (Kind kind = reader.NextBlock(); kind != Kind::None; kind = reader.NextBlock()) {
        kinds.push_back(kind);
        reader.ObjectMade();
    }
    return kinds;
}

}  // namespace

TEST(CSceneTextReader, LowerCasesAsciiCapitalsUpToTheFirstZeroByte) {
    std::vector<char> text = Text("SpHeRe {AZ@[`az} \xC9\xE9 X\0KEEP"s);
    CSceneTextReader reader(text.data());
    EXPECT_EQ(std::string(text.begin(), text.end()), "sphere {az@[`az} \xC9\xE9 x\0KEEP\0"s);
}

TEST(CSceneTextReader, AsksAgainUntilTheObjectIsMade) {
    // Without ObjectMade (the object could not be made) the keyword stays pending.
    std::vector<char> text = Text("sphere { } { } { }");
    CSceneTextReader reader(text.data());
    EXPECT_EQ(reader.NextBlock(), Kind::Sphere);
    EXPECT_EQ(reader.NextBlock(), Kind::Sphere);
    reader.ObjectMade();
    EXPECT_EQ(reader.NextBlock(), Kind::None);
    EXPECT_EQ(reader.NextBlock(), Kind::None);
}

TEST(CSceneTextReader, SphereWinsAndBothKeywordsClear) {
    std::vector<char> text = Text("plane sphere {} {} plane {}");
    CSceneTextReader reader(text.data());
    EXPECT_EQ(Blocks(reader), (std::vector<Kind>{Kind::Sphere, Kind::Plane}));
}

TEST(CSceneTextReader, DepthFollowsTheBracesAcrossBlocks) {
    struct Case {
        const char* text;
        long long depth;
    };
    const Case cases[] = {
        {"", 0}, {"{", 1}, {"}", -1}, {"}}}", -3}, {"{{}", 1}, {"// {{{", 0}, {"{ // }", 1},
    };
    for (const Case& c : cases) {
        std::vector<char> text = Text(c.text);
        CSceneTextReader reader(text.data());
        EXPECT_EQ(reader.NextBlock(), Kind::None) << c.text;
        EXPECT_EQ(reader.GetDepth(), c.depth) << c.text;
    }
}

TEST(CSceneTextReader, StopsAtTheEndOfEveryUnfinishedToken) {
    // Each text ends inside a comment or a keyword; the exact-size buffer shows any overrun.
    for (const char* end : {"/", "//", "// comment", "sph", "spher", "plan", "colou", "{", "}"}) {
        std::vector<char> text = Text(std::string("sphere {} ") + end);
        CSceneTextReader reader(text.data());
        EXPECT_EQ(Blocks(reader), std::vector<Kind>{Kind::Sphere}) << end;
    }
}

TEST(CSceneTextReader, CountsMillionsOfBraces) {
    constexpr std::size_t kDeep = 4'000'000;
    {
        std::vector<char> text =
            Text(std::string(kDeep, '{') + "sphere" + std::string(kDeep, '}') + "{}");
        CSceneTextReader reader(text.data());
        EXPECT_EQ(Blocks(reader), std::vector<Kind>{Kind::Sphere});
        EXPECT_EQ(reader.GetDepth(), 0);
    }
    {
        std::vector<char> text = Text(std::string(kDeep, '}') + "sphere {}");
        CSceneTextReader reader(text.data());
        EXPECT_TRUE(Blocks(reader).empty());
        EXPECT_EQ(reader.GetDepth(), -static_cast<long long>(kDeep));
    }
}
