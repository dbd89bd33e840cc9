/*
 * Hands out one solid GDI brush per colour, created on first request and kept in a linear list of
 * colour and brush pairs until clear() deletes every brush at once. Lookups compare the exact
 * COLORREF.
 */
#include "skin/engine/win32/brush_cache.h"

#include <algorithm>

namespace qv::skin::engine {

HBRUSH BrushCache::brush(COLORREF colour) {
    const auto found = std::find_if(m_brushes.begin(), m_brushes.end(),
                                    [colour](const auto& entry) { return entry.first == colour; });
    if (found != m_brushes.end()) return found->second;
    // A full cache creates nothing new and returns null.
    if (m_brushes.size() >= kMaxBrushes) return nullptr;
    const HBRUSH made = ::CreateSolidBrush(colour);
    if (made) m_brushes.emplace_back(colour, made);
    return made;
}

void BrushCache::clear() {
    for (const auto& entry : m_brushes) ::DeleteObject(entry.second);
    m_brushes.clear();
}

}  // namespace qv::skin::engine
