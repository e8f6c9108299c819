// The picture cache of a playback snapshot service: bitmaps keyed by the
// requested instant (ms), at most 256. When full, the entry farther from the
// new instant goes (the latest when fewer than 128 keys precede it, else the
// earliest) and its storage is reused for the next picture. Thread-safe: the
// I/O thread stores while callers read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace zplayer {

class SnapshotPictureCache {
public:
    static constexpr size_t kLimit = 256;
    using Buffer = std::vector<uint8_t>;

    // An empty buffer sized for n bytes, or, with the cache full, an evicted
    // entry's storage: kept at its length (first n bytes zeroed) when that
    // lies in [n, 2n], else cut or grown to n.
    Buffer Acquire(int64_t instant, size_t n);
    // Inserts unless the instant is stored already (then the new buffer is
    // dropped); evicts down to the limit.
    void Store(int64_t instant, Buffer buffer);

    // Calls fn(key, bytes) for the entry of exactly `instant` (Find) or for
    // the first at or after it, else the latest (Nearest); false when none.
    template <class Fn> bool Find(int64_t instant, Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(instant);
        if (it == m_entries.end())
            return false;
        fn(it->first, it->second);
        return true;
    }
    template <class Fn> bool Nearest(int64_t instant, Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty())
            return false;
        auto it = m_entries.lower_bound(instant);
        if (it == m_entries.end())
            it = std::prev(it);
        fn(it->first, it->second);
        return true;
    }
    bool Contains(int64_t instant);
    size_t Size();
    std::vector<int64_t> Keys();

private:
    Buffer EvictFor(int64_t instant); // under m_mutex

    std::mutex m_mutex; // guards m_entries
    std::map<int64_t, Buffer> m_entries;
};

} // namespace zplayer
