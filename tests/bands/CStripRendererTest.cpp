// A picture drawn in shares, each by a renderer of its own as separate processes would, gives
// the whole render's file once its bands are gathered.

#include "bands/CStripRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bands/CBandRenderer.h"
#include "image/CEncodedPicture.h"
#include "image/CPngWriter.h"
#include "scenefile/CSceneReader.h"

namespace {

std::string PngOf(const CImageDC& image) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    CPngWriter writer(2);
    EXPECT_TRUE(writer.Write(image, stream));
    std::fclose(stream);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

std::string PngOf(CEncodedPicture& picture) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    EXPECT_TRUE(picture.Write(CImageWriter::Format::Png, stream)) << picture.GetError();
    std::fclose(stream);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

std::unique_ptr<CScene> ReadScene(const std::string& name) {
    std::string error;
    auto scene = CSceneReader::ReadFile(std::string(VEMBLO_SCENES_DIR) + "/" + name, &error);
    EXPECT_NE(scene, nullptr) << error;
    return scene;
}

}  // namespace

TEST(CStripRenderer, SharesJoinIntoTheWholeRender) {
    // The noise scene restarts its sequence every render band, so a share that cut one, or drew
    // its rows from another start, would show. Scales whose render bands and compressed bands
    // fall on each other's edges and scales where they do not.
    const std::unique_ptr<CScene> scene = ReadScene("noise.vsc");
    ASSERT_NE(scene, nullptr);
    scene->SetSize(scene->GetWidth() / 2, scene->GetHeight() / 2);
    struct Case {
        unsigned scale;
        unsigned samples;
    };
    for (const Case& c : {Case{1, 1}, Case{3, 2}, Case{5, 1}, Case{8, 1}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        CBandRenderer whole(4, c.scale, c.samples, scene.get());
        CImageDC image(static_cast<int>(scene->GetWidth() * c.scale),
                       static_cast<int>(scene->GetHeight() * c.scale));
        whole.Render(image);
        const std::string expected = PngOf(image);

        // Shares dealt round-robin (a job array's parts), as runs (MPI's ranks), and as a
        // stream of strips given while the threads draw, last first (a rank's runs, one after
        // another), whose bands come on those threads.
        enum class EShare { kParts, kRuns, kStream };
        for (const EShare kind : {EShare::kParts, EShare::kRuns, EShare::kStream}) {
            for (const unsigned nParts : {1u, 2u, 3u, 7u, 40u}) {
                SCOPED_TRACE(std::to_string(nParts) + " shares of kind " +
                             std::to_string(static_cast<int>(kind)));
                CEncodedPicture picture(static_cast<unsigned>(image.GetWidth()),
                                        static_cast<unsigned>(image.GetHeight()));
                std::mutex mutex;
                for (unsigned part = 0; part < nParts; ++part) {
                    CStripRenderer share(1 + part % 3, c.scale, c.samples, *scene);
                    ASSERT_EQ(share.GetBandCount(), picture.GetPieceCount());
                    const auto keep = [&](unsigned i, std::vector<std::uint8_t> bytes,
                                          std::uint32_t sum) {
                        const std::lock_guard<std::mutex> lock(mutex);
                        EXPECT_FALSE(picture.HasPiece(i)) << i;
                        picture.SetPiece(i, std::move(bytes), sum);
                    };
                    const unsigned nStrips = share.GetStripCount();
                    if (kind == EShare::kRuns) {
                        share.Render(nStrips * part / nParts, nStrips * (part + 1) / nParts, keep);
                    } else if (kind == EShare::kParts) {
                        share.Render(share.GetPartStrips(part, nParts), keep);
                    } else {
                        std::vector<unsigned> strips = share.GetPartStrips(part, nParts);
                        share.RenderStream(
                            [&strips](unsigned* strip) {
                                if (strips.empty()) {
                                    return false;
                                }
                                *strip = strips.back();
                                strips.pop_back();
                                return true;
                            },
                            keep);
                    }
                }
                ASSERT_TRUE(picture.IsComplete());
                EXPECT_EQ(PngOf(picture), expected);
            }
        }
    }
}

TEST(CStripRenderer, StripsHoldWholeBandsOfBothKinds) {
    const std::unique_ptr<CScene> scene = ReadScene("builtin.vsc");
    ASSERT_NE(scene, nullptr);
    for (const unsigned scale : {1u, 2u, 7u, 16u}) {
        const CStripRenderer renderer(1, scale, 1, *scene);
        const unsigned nStrips = renderer.GetStripCount();
        ASSERT_GE(nStrips, 1u);
        EXPECT_EQ(renderer.GetStripRows(0, nStrips), std::make_pair(0u, renderer.GetHeight()));
        EXPECT_EQ(renderer.GetFirstBand(0), 0u);
        EXPECT_EQ(renderer.GetFirstBand(nStrips), renderer.GetBandCount());
        for (unsigned strip = 0; strip < nStrips; ++strip) {
            const auto [top, bottom] = renderer.GetStripRows(strip, strip + 1);
            EXPECT_LT(top, bottom);
            EXPECT_EQ(top % scale, 0u);
            EXPECT_EQ(bottom % scale, 0u);
            EXPECT_LT(renderer.GetFirstBand(strip), renderer.GetFirstBand(strip + 1));
        }
        // Parts cover the strips each once, every part in increasing order and within a strip
        // of the others' counts; more parts than strips leave some empty.
        for (const unsigned nParts : {1u, 3u, nStrips, nStrips + 5}) {
            std::vector<unsigned> holders(nStrips, 0);
            for (unsigned part = 0; part < nParts; ++part) {
                const std::vector<unsigned> strips = renderer.GetPartStrips(part, nParts);
                EXPECT_TRUE(std::is_sorted(strips.begin(), strips.end()));
                EXPECT_EQ(strips.size(), nStrips / nParts + (part < nStrips % nParts ? 1 : 0));
                for (const unsigned strip : strips) {
                    ASSERT_LT(strip, nStrips);
                    ++holders[strip];
                }
            }
            EXPECT_EQ(std::count(holders.begin(), holders.end(), 1u), nStrips) << nParts;
        }
    }
}
