#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/CImageDC.h"
#include "render/CTracer.h"
#include "tests/render/TracerTestScene.h"

// This executable counts every heap allocation and remembers which blocks are freed, so that
// the tests can see what a render allocates and what a render context releases. Under
// valgrind, run it with --soname-synonyms=somalloc=nouserintercepts to keep these functions.
namespace {

long g_nAllocations = 0;

constexpr std::size_t kFreedCapacity = 4096;
bool g_recordFrees = false;
const void* g_freed[kFreedCapacity];
std::size_t g_nFreed = 0;

void* Allocate(std::size_t size) {
    ++g_nAllocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void Release(void* block) {
    if (block != nullptr && g_recordFrees && g_nFreed < kFreedCapacity) {
        g_freed[g_nFreed++] = block;
    }
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
    Release(block);
}

namespace {

// False when a tool has put its own allocator in place of the functions above.
bool CountingInEffect() {
    // Called through pointers, so that the calls are not inlined past a tool's redirection.
    void* (*volatile allocate)(std::size_t) = &::operator new;
    void (*volatile release)(void*) noexcept = &::operator delete;
    const long before = g_nAllocations;
    release(allocate(1));
    return g_nAllocations != before;
}

#define SKIP_UNLESS_COUNTING()                                         \
    if (!CountingInEffect()) {                                         \
        GTEST_SKIP() << "the allocation functions have been replaced"; \
    }

using tracer_test::BuiltInCamera;
using tracer_test::FullRegion;
using tracer_test::kHeight;
using tracer_test::kWidth;

long AllocationsDuringRender(CRect region, CDC* dc) {
    CTracer tracer;
    const long before = g_nAllocations;
    tracer.Render(kWidth, kHeight, region, dc);
    return g_nAllocations - before;
}

// Building the scene allocates; tracing 64,000 pixels more allocates nothing more.
TEST(CTracer, PerPixelPathAllocatesNothing) {
    SKIP_UNLESS_COUNTING();
    CImageDC image(static_cast<int>(kWidth), static_cast<int>(kHeight));
    // Uncounted: the first scene built on a thread also makes the material blocks that the
    // objects of later ones share.
    AllocationsDuringRender(CRect{160, 100, 161, 101}, &image);
    const long onePixel = AllocationsDuringRender(CRect{160, 100, 161, 101}, &image);
    const long fullPicture = AllocationsDuringRender(FullRegion(), &image);
    const long noDevice = AllocationsDuringRender(FullRegion(), nullptr);
    EXPECT_GT(onePixel, 0);
    EXPECT_EQ(fullPicture, onePixel);
    EXPECT_EQ(noDevice, onePixel);
}

TEST(CTracer, TracingEveryPixelAllocatesNothing) {
    SKIP_UNLESS_COUNTING();
    CTracer tracer;
    tracer.Render(kWidth, kHeight, CRect{0, 0, 0, 0}, nullptr);
    CImageDC image(static_cast<int>(kWidth), static_cast<int>(kHeight));
    const CCamera camera = BuiltInCamera();

    const long before = g_nAllocations;
    tracer_test::TracePicture(tracer, camera, &image);
    EXPECT_EQ(g_nAllocations - before, 0);
}

std::size_t TimesFreed(const void* block) {
    std::size_t times = 0;
    for (std::size_t i = 0; i < g_nFreed; ++i) {
        times += g_freed[i] == block ? 1 : 0;
    }
    return times;
}

// The built-in light sits in the table twice and is released once, with each object.
TEST(CTracer, ReleasesTheBuiltInSceneOnce) {
    SKIP_UNLESS_COUNTING();
    auto* tracer = new CTracer;
    tracer->Render(kWidth, kHeight, CRect{0, 0, 0, 0}, nullptr);
    std::vector<const void*> objects;
    for (CSceneObject* object : tracer->GetObjects()) {
        objects.push_back(object);
    }
    ASSERT_EQ(objects.size(), 5u);
    ASSERT_EQ(tracer->GetLights().size(), 2u);
    const void* light = tracer->GetLights()[0];
    ASSERT_EQ(tracer->GetLights()[1], light);

    g_nFreed = 0;
    g_recordFrees = true;
    delete tracer;
    g_recordFrees = false;

    for (const void* object : objects) {
        EXPECT_EQ(TimesFreed(object), 1u);
    }
    EXPECT_EQ(TimesFreed(light), 1u);
}

}  // namespace
