#include "scene/CPatternState.h"

namespace {

// The blocks Shared made lately on this thread, each held once for the next callers, so that
// none of them ever changes. A few, for the few materials a field's blocks of text alternate.
struct SRecentBlocks {
    static constexpr int kSize = 4;
    const CPatternState* m_blocks[kSize] = {};
    int m_nNext = 0;

    SRecentBlocks() = default;
    SRecentBlocks(const SRecentBlocks&) = delete;
    SRecentBlocks& operator=(const SRecentBlocks&) = delete;
    ~SRecentBlocks() {
        for (const CPatternState* block : m_blocks) {
            CPatternState::Release(block);
        }
    }
};

thread_local SRecentBlocks t_recent;

}  // namespace

CPatternState::CPatternState() : m_tileColour(1.0f, 0.0f, 0.0f), m_lineColour(1.0f, 1.0f, 1.0f) {}

const CPatternState& CPatternState::GetDefault() {
    static const CPatternState defaults;
    return defaults;
}

const CPatternState* CPatternState::Shared(const CMaterial& material) {
    for (const CPatternState* block : t_recent.m_blocks) {
        if (block != nullptr && block->m_material.IsSameAs(material)) {
            block->m_shares.m_nCount.fetch_add(1, std::memory_order_relaxed);
            return block;
        }
    }
    auto* made = new CPatternState(GetDefault());
    made->m_material = material;
    // Held by the list of recent blocks and by the caller.
    made->m_shares.m_nCount.store(2, std::memory_order_relaxed);
    const CPatternState*& place = t_recent.m_blocks[t_recent.m_nNext];
    t_recent.m_nNext = (t_recent.m_nNext + 1) % SRecentBlocks::kSize;
    Release(place);
    place = made;
    return made;
}

void CPatternState::Release(const CPatternState* state) {
    if (state == nullptr || state == &GetDefault()) {
        return;
    }
    if (state->m_shares.m_nCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete state;
    }
}
