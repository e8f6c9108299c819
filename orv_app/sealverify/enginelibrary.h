#pragma once
// The media engine as SealVerify reaches it: libzplayer.so beside the
// program, its one export ZPlayerCreateInstance, and the process's media
// service.

#include <zplayer/mediaservice.h>
#include <zplayer/zplayer.h>

namespace svengine {

// ZPlayerCreateInstance of libzplayer.so in the program's folder, loaded on
// the first call (any thread) and kept loaded for the process's life; null,
// logged once, when the library or the symbol is missing.
PFN_ZPlayerCreateInstance engineFactory();

// ZPlayerCreateInstance through engineFactory(); 0xD100000C (class not
// available) without an engine. `out` holds one reference on success.
ZRESULT createEngineObject(const ZCLSID& clsid, const ZIID& iid, void** out);

// The program's one media service: created and initialised by the
// constructor, uninitialised and released by the destructor. Without an
// engine it holds nothing and the program runs (verification then fails
// every file and playback stays black).
class MediaServiceHolder {
public:
    MediaServiceHolder();
    ~MediaServiceHolder();
    MediaServiceHolder(const MediaServiceHolder&) = delete;
    MediaServiceHolder& operator=(const MediaServiceHolder&) = delete;

    zplayer::IQMediaService* service() const { return m_service; }

private:
    zplayer::IQMediaService* m_service = nullptr;
};

} // namespace svengine
