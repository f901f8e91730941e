// The reference page states the rules that decide a picture; these tests read the numbers it
// states and check the program against them, so that neither changes without the other.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "accel/CBvh.h"
#include "bands/CBandRenderer.h"
#include "render/CScene.h"
#include "render/CTracer.h"
#include "scenefile/CSceneReader.h"

namespace {

// If the file cannot be opened the text is empty, so the searches fail as missing sentences.
std::string ReadReference() {
    std::ifstream file(VEMBLO_REFERENCE);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The numbers the reference states where `pattern` matches (its groups), or a failure naming the
// sentence that is missing.
std::smatch Stated(const std::string& pattern) {
    // Static for more than speed: the returned smatch holds iterators into this string, so it must
    // outlive the calls. A local string would leave the groups dangling.
    static const std::string reference = ReadReference();
    std::smatch match;
    if (!std::regex_search(reference, match, std::regex(pattern))) {
        ADD_FAILURE() << "the reference no longer says /" << pattern << "/";
    }
    return match;
}

// Gives -1 when the sentence or the group is missing, so that the caller's comparison fails as
// well instead of std::stoll throwing on empty text.
long long StatedNumber(const std::string& pattern, std::size_t group = 1) {
    const std::smatch match = Stated(pattern);
    return match.size() > group ? std::stoll(match[group].str()) : -1;
}

bool Reads(const std::string& text) {
    std::string error;
    return CSceneReader::Read(text, "limit.vsc", &error) != nullptr;
}

}  // namespace

// Tries both sides of the stated limit, and zero, for one property at a time; the other property
// is left to its default.
TEST(Reference, StatesTheLargestPictureSize) {
    const long long largest = StatedNumber(R"(width and height are 1 to (\d+))");
    for (const char* property : {"width", "height"}) {
        const std::string picture = std::string("picture { ") + property + " ";
        EXPECT_TRUE(Reads(picture + std::to_string(largest) + " } light { }")) << property;
        EXPECT_FALSE(Reads(picture + std::to_string(largest + 1) + " } light { }")) << property;
        EXPECT_FALSE(Reads(picture + "0 } light { }")) << property;
    }
}

TEST(Reference, StatesThePictureDefaults) {
    const std::smatch stated =
        Stated(R"(\| `picture` \(at most one\) \|[^|]*\| (\d+), (\d+), (\d+) (\d+) (\d+) \|)");
    // The whole match counts as group 0, so five numbers make six. This must stop the test,
    // because std::stoul throws on the empty text of a group that did not match.
    ASSERT_EQ(stated.size(), 6u);
    std::string error;
    const auto scene = CSceneReader::Read("light { }", "defaults.vsc", &error);
    ASSERT_NE(scene, nullptr) << error;
    EXPECT_EQ(scene->GetWidth(), std::stoul(stated[1].str()));
    EXPECT_EQ(scene->GetHeight(), std::stoul(stated[2].str()));
    const CColour background = scene->GetBackground();
    EXPECT_EQ(background.GetRed(), std::stoi(stated[3].str()));
    EXPECT_EQ(background.GetGreen(), std::stoi(stated[4].str()));
    EXPECT_EQ(background.GetBlue(), std::stoi(stated[5].str()));
}

TEST(Reference, StatesTheBandSeed) {
    const long long offset = StatedNumber(R"(seeded with \*b\* \+ (\d+))");
    // Band 0 gives the offset alone; the others show that the seed grows by exactly one per band.
    for (const std::size_t band : {0u, 1u, 99u, 319u}) {
        EXPECT_EQ(CBandRenderer::NoiseSeed(band), band + static_cast<std::size_t>(offset));
    }
}

TEST(Reference, StatesTheBandLayout) {
    // "one scene row, K output rows at --scale K": band b is rows K·b to K·(b + 1).
    Stated(R"(that is one scene row, \*K\* output rows at `--scale K`)");
    // A picture of 15 by 21 pixels in 7 bands: band 2 is rows 6 to 9, with the bottom excluded, as
    // it is the top of band 3.
    constexpr unsigned kScale = 3;
    constexpr unsigned kRows = 7;
    const auto bands = CBandRenderer::SplitBands(5 * kScale, kRows * kScale, kRows);
    ASSERT_EQ(bands.size(), kRows);
    for (unsigned b = 0; b < kRows; ++b) {
        EXPECT_EQ(bands[b].top, static_cast<int>(kScale * b));
        EXPECT_EQ(bands[b].bottom, static_cast<int>(kScale * (b + 1)));
    }
}

TEST(Reference, StatesTheReflectionDepthBound) {
    // The page gives this bound twice, as the depth below which reflection is followed and as the
    // depth where it stops, so both sentences must carry the same number.
    EXPECT_EQ(StatedNumber(R"(if \*kr\* > 0 and δ < (\d+))"), CTracer::kMaxDepth);
    EXPECT_EQ(StatedNumber(R"(At depth (\d+) the term is left out)"), CTracer::kMaxDepth);
}

TEST(Reference, StatesWhenTheHierarchyIsUsed) {
    // The sentence says "or more", so the constant is the smallest count that uses the hierarchy.
    EXPECT_EQ(StatedNumber(R"(Scenes of (\d+) spheres or more are searched)"),
              static_cast<long long>(CBvh::kMinSpheres));
}
