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
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        if (*it != nullptr) {
            (*it)->~CSceneObject();
        }
    }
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
