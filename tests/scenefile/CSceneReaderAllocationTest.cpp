// The reader when memory runs out: whichever allocation fails, it reports it, leaks nothing
// (the sanitizer build checks) and leaves no half-made scene behind.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "scenefile/CSceneReader.h"

// This executable replaces the global allocation functions: the countdown makes one chosen
// allocation fail.
namespace {

long g_nCountdown = -1;

void* Allocate(std::size_t size) {
    if (g_nCountdown >= 0 && g_nCountdown-- == 0) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

TEST(CSceneReaderAllocation, EveryFailedAllocationIsReportedAndLeaksNothing) {
    const std::string text =
        "picture { width 20 height 30 } camera { eye 1 2 3 }\n"
        "light { position 1 2 3 colour 255 255 255 } light { position 4 5 6 }\n"
        "sphere { centre 1 2 3 radius 4 wood colour 1 2 3 ambient 0.5 }\n"
        "plane { equation 0 1 0 -50 tiles reflectance 0.25 }\n"
        "sphere { centre -1 -2 -3 radius 0.1 }\n";
    const std::string name = "a scene file name too long to be kept inside the string.vsc";
    int failures = 0;
    for (long n = 0;; ++n) {
        std::string error;
        g_nCountdown = n;
        auto scene = CSceneReader::Read(text, name, &error);
        const bool failed = g_nCountdown < 0;
        g_nCountdown = -1;
        if (!failed) {
            // The n-th allocation was never reached: the whole scene was read.
            ASSERT_NE(scene, nullptr) << error;
            EXPECT_EQ(scene->GetObjects().GetCount(), 3u);
            EXPECT_EQ(scene->GetLights().size(), 3u);
            break;
        }
        ++failures;
        EXPECT_EQ(scene, nullptr) << "allocation " << n;
        EXPECT_EQ(error, name + ": not enough memory to hold the scene") << "allocation " << n;
    }
    // The scene, its objects, its lights and the table's growth all allocate.
    EXPECT_GT(failures, 8);
}

TEST(CSceneReaderAllocation, ReadInPiecesAFailedAllocationIsReportedOrRecoveredAndLeaksNothing) {
    // A cut before every block. A piece whose allocation fails is read again with the rest,
    // so the scene may still be read whole; where it is not, the message says why.
    const std::string text =
        "picture { width 20 height 30 }\ncamera { eye 1 2 3 }\n"
        "light { position 1 2 3 colour 255 255 255 }\nlight { position 4 5 6 }\n"
        "sphere { centre 1 2 3 radius 4 wood colour 1 2 3 ambient 0.5 }\n"
        "plane { equation 0 1 0 -50 tiles reflectance 0.25 }\n"
        "sphere { centre -1 -2 -3 radius 0.1 }\n";
    const std::string name = "a scene file name too long to be kept inside the string.vsc";
    for (long n = 0;; ++n) {
        std::string error;
        g_nCountdown = n;
        // One thread: the countdown is not shared between threads.
        auto scene = CSceneReader::ReadInPieces(text, name, 1, 1, &error);
        const bool failed = g_nCountdown < 0;
        g_nCountdown = -1;
        if (scene != nullptr) {
            EXPECT_EQ(scene->GetObjects().GetCount(), 3u) << "allocation " << n;
            EXPECT_EQ(scene->GetLights().size(), 3u) << "allocation " << n;
            // The picture and the camera of the first piece, though a later one was read again.
            EXPECT_EQ(scene->GetWidth(), 20u) << "allocation " << n;
            EXPECT_EQ(scene->GetCamera().m_eye.GetX(), 1.0) << "allocation " << n;
        } else {
            EXPECT_EQ(error, name + ": not enough memory to hold the scene") << "allocation " << n;
        }
        if (!failed) {
            ASSERT_NE(scene, nullptr) << error;
            break;
        }
    }
}
