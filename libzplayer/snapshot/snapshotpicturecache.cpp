/*
 * Keeps at most 256 pictures in a map ordered by instant, one mutex around each access. A writer
 * calls Acquire for storage, fills it unlocked and hands it to Store; both turn to EvictFor when
 * room is needed.
 */
#include "snapshot/snapshotpicturecache.h"

#include <cstring>
#include <iterator>

namespace zplayer {

SnapshotPictureCache::Buffer SnapshotPictureCache::EvictFor(int64_t instant)
{
    // Needs a filled map. With 256 keys, 100 before the new instant drop the latest, 200 the
    // earliest.
    const auto before = static_cast<size_t>(std::distance(m_entries.begin(), m_entries.lower_bound(instant)));
    const auto victim = before < kLimit / 2 ? std::prev(m_entries.end()) : m_entries.begin();
    Buffer buffer = std::move(victim->second);
    m_entries.erase(victim);
    return buffer;
}

SnapshotPictureCache::Buffer SnapshotPictureCache::Acquire(int64_t instant, size_t n)
{
    Buffer buffer;
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.size() >= kLimit)
            buffer = EvictFor(instant);
    }
    const size_t length = buffer.size();
    // For n = 100, 150 bytes stay 150, 250 are cut to 100, 50 grow to 100.
    if (length >= n && length <= 2 * n)
        std::memset(buffer.data(), 0, n);
    else if (length > 2 * n)
        buffer.resize(n);
    else
        buffer.resize(n, 0);
    return buffer;
}

void SnapshotPictureCache::Store(int64_t instant, Buffer buffer)
{
    std::lock_guard lock(m_mutex);
    if (!m_entries.emplace(instant, std::move(buffer)).second)
        return;
    // The lock was free since Acquire, so another Store may have filled the gap.
    while (m_entries.size() > kLimit)
        EvictFor(instant);
}

bool SnapshotPictureCache::Contains(int64_t instant)
{
    std::lock_guard lock(m_mutex);
    return m_entries.count(instant) != 0;
}

size_t SnapshotPictureCache::Size()
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<int64_t> SnapshotPictureCache::Keys()
{
    std::lock_guard lock(m_mutex);
    std::vector<int64_t> keys;
    for (const auto& [k, v] : m_entries)
        keys.push_back(k);
    return keys;
}

} // namespace zplayer
