#include "scene/CObjectArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

// One large page: a block is aligned to it, so that the system can back it with one.
constexpr std::size_t kBlockSize = std::size_t{2} << 20;
constexpr std::size_t kLine = 64;

// A block of kBlockSize bytes at a multiple of kBlockSize: twice that mapped, and what lies
// outside the aligned block given back, so that it takes no more address space than it holds
// (std::aligned_alloc would keep the whole surplus).
std::byte* MapBlock() {
    void* mapped =
        ::mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (begin + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (aligned > begin) {
        ::munmap(mapped, aligned - begin);
    }
    const auto tail = aligned + kBlockSize;
    if (begin + 2 * kBlockSize > tail) {
        ::munmap(reinterpret_cast<void*>(tail), begin + 2 * kBlockSize - tail);
    }
    return reinterpret_cast<std::byte*>(aligned);
}

}  // namespace

CObjectArena::~CObjectArena() {
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        for (std::size_t i = run->m_nCount; i-- > 0;) {
            run->m_destroy(run->m_first + i * run->m_nStep);
        }
    }
}

std::size_t CObjectArena::Step(std::size_t size, std::size_t alignment) {
    const std::size_t step = alignment > kLine ? alignment : kLine;
    return (size + step - 1) / step * step;
}

void CObjectArena::ReserveRun() {
    if (m_runs.size() == m_runs.capacity()) {
        m_runs.reserve(m_runs.empty() ? 16 : 2 * m_runs.size());
    }
}

void CObjectArena::Hold(void* place, std::size_t step, DestroyFunction destroy) {
    auto* const at = static_cast<std::byte*>(place);
    ++m_nObjects;
    if (!m_runs.empty()) {
        SRun& last = m_runs.back();
        if (last.m_destroy == destroy && last.m_nStep == step &&
            last.m_first + last.m_nCount * step == at) {
            ++last.m_nCount;
            return;
        }
    }
    m_runs.push_back(SRun{at, step, 1, destroy});
}

void CObjectArena::SBlockFree::operator()(std::byte* block) const {
    ::munmap(block, kBlockSize);
}

bool CObjectArena::Owns(const CSceneObject* object) const {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    for (const Block& block : m_blocks) {
        const auto begin = reinterpret_cast<std::uintptr_t>(block.get());
        if (address >= begin && address - begin < kBlockSize) {
            return true;
        }
    }
    return false;
}

void* CObjectArena::Allocate(std::size_t size, std::size_t alignment) {
    const std::size_t step = alignment > kLine ? alignment : kLine;
    std::size_t at = (m_nUsed + step - 1) / step * step;
    if (m_blocks.empty() || at + size > kBlockSize) {
        if (size > kBlockSize || step > kBlockSize) {
            throw std::bad_alloc();
        }
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.emplace_back(MapBlock());
        // Only advice: where the system declines, the block works as well on small pages.
        ::madvise(m_blocks.back().get(), kBlockSize, MADV_HUGEPAGE);
        at = 0;
    }
    m_nUsed = at + size;
    return m_blocks.back().get() + at;
}
