#pragma once

#include <utility>
#include <vector>

#include "skin/engine/win32/windows_api.h"

namespace qv::skin::engine {

/// The solid brushes the engine hands to controls that ask their parent for
/// a background. The controls fill with them and keep none, so the brushes
/// of one look live until the look changes. A look needs a handful; the
/// count is bounded all the same.
class BrushCache {
public:
    BrushCache() = default;
    ~BrushCache() { clear(); }
    BrushCache(const BrushCache&) = delete;
    BrushCache& operator=(const BrushCache&) = delete;

    /// The brush of `colour`; null when it cannot be made or the cache is full.
    HBRUSH brush(COLORREF colour);
    void clear();

private:
    static constexpr std::size_t kMaxBrushes = 64;
    std::vector<std::pair<COLORREF, HBRUSH>> m_brushes;
};

}  // namespace qv::skin::engine
