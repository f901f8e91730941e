#include "scene/CObjectArena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// One large page: a block is aligned to it, so that the system can back it with one.
constexpr std::size_t kBlockSize = std::size_t{2} << 20;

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

void CObjectArena::Adopt(CObjectArena& other) {
    // Room first, so that the moves below cannot fail half way; growing at least twofold, so
    // that adopting many arenas in turn copies the tables only a few times.
    const auto makeRoom = [](auto& table, std::size_t more) {
        const std::size_t needed = table.size() + more;
        if (needed > table.capacity()) {
            table.reserve(std::max(needed, 2 * table.capacity()));
        }
    };
    makeRoom(m_blocks, other.m_blocks.size());
    makeRoom(m_runs, other.m_runs.size());
    makeRoom(m_starts, other.m_starts.size());
    // Nothing will reach what is left of this arena's last block once other's come after it.
    if (!other.m_blocks.empty()) {
        Trim();
    }
    for (Block& block : other.m_blocks) {
        m_blocks.push_back(std::move(block));
    }
    m_starts.insert(m_starts.end(), other.m_starts.begin(), other.m_starts.end());
    std::sort(m_starts.begin(), m_starts.end());
    other.m_starts.clear();
    // Made after this arena's, so destroyed before them.
    m_runs.insert(m_runs.end(), other.m_runs.begin(), other.m_runs.end());
    m_nObjects += other.m_nObjects;
    // What is left of this arena's last block goes unused: the last block is now other's.
    if (!other.m_blocks.empty()) {
        m_nUsed = other.m_nUsed;
    }
    other.m_blocks.clear();
    other.m_runs.clear();
    other.m_nObjects = 0;
    other.m_nUsed = 0;
}

void CObjectArena::Trim() {
    // Only advice: where the system declines, the tail stays held. Pages given back read as
    // zeros when touched again, which an object made there overwrites.
    if (m_blocks.empty()) {
        return;
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t from = (m_nUsed + page - 1) / page * page;
    if (from < kBlockSize) {
        ::madvise(m_blocks.back().get() + from, kBlockSize - from, MADV_DONTNEED);
    }
}

bool CObjectArena::Owns(const CSceneObject* object) const {
    // A block starts at a multiple of its size: an object in one lies above that start by
    // less than the size. A search, not a scan: a scene's teardown asks for every object.
    const auto start = reinterpret_cast<std::uintptr_t>(object) / kBlockSize * kBlockSize;
    return std::binary_search(m_starts.begin(), m_starts.end(), start);
}

void* CObjectArena::Allocate(std::size_t size, std::size_t placement) {
    std::size_t at = (m_nUsed + placement - 1) / placement * placement;
    if (m_blocks.empty() || at + size > kBlockSize) {
        if (size > kBlockSize || placement > kBlockSize) {
            throw std::bad_alloc();
        }
        m_blocks.reserve(m_blocks.size() + 1);
        m_starts.reserve(m_starts.size() + 1);
        m_blocks.emplace_back(MapBlock());
        const auto start = reinterpret_cast<std::uintptr_t>(m_blocks.back().get());
        m_starts.insert(std::upper_bound(m_starts.begin(), m_starts.end(), start), start);
        // Only advice: where the system declines, the block works as well on small pages.
        ::madvise(m_blocks.back().get(), kBlockSize, MADV_HUGEPAGE);
        at = 0;
    }
    m_nUsed = at + size;
    return m_blocks.back().get() + at;
}
