// The first-generation GOP players of CMediaPlayer and CMediaPlayer2:
// recordings that a recording server sends as first-layout groups of pictures
// (source types 202, 302, 402) and automatic playback through a Center with
// such groups (231, 331). They are the second-generation players' machinery
// (playback/gopplaybackplayer2.h) with the control thread asking for GOP
// version 1, the first generation's retry delays after an end of stream or
// "open later" (3 s), and a Stop that returns only once the decoder thread,
// its control thread and its session have ended.
#pragma once

#include "playback/gopplaybackplayer2.h"

namespace zplayer {

class CPlaybackGOPMediaStreamPlayer : public CPlaybackGOPMediaStreamPlayer2 {
public:
    CPlaybackGOPMediaStreamPlayer(uint32_t parentId, uint32_t bufferLimit);
    ~CPlaybackGOPMediaStreamPlayer() override;

    static std::shared_ptr<CPlaybackGOPMediaStreamPlayer> Create(uint32_t parentId, uint32_t bufferLimit);

    const char* GetName() override { return "zplay_gop"; }

protected:
    std::shared_ptr<IGOPVideoRoute> MakeVideoRoute(CGOPv2PlaybackDecoderThread& thread) override;
    bool Transcodes() const override { return true; }
};

// Its decoder thread also tests every new seek position against the queue
// before serving it: a position outside the queue empties it and fetches
// from there at once.
class CPlaybackFailoverMediaStreamPlayer : public CPlaybackGOPMediaStreamPlayer2 {
public:
    CPlaybackFailoverMediaStreamPlayer(uint32_t parentId, uint32_t bufferLimit);
    ~CPlaybackFailoverMediaStreamPlayer() override;

    static std::shared_ptr<CPlaybackFailoverMediaStreamPlayer> Create(uint32_t parentId, uint32_t bufferLimit);

    const char* GetName() override { return "zplay_gop_failover"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == 231 || type == 331; }

protected:
    std::shared_ptr<IGOPVideoRoute> MakeVideoRoute(CGOPv2PlaybackDecoderThread& thread) override;
    bool Transcodes() const override { return true; }
};

// The session player of first-generation servers (102): the same machinery
// with the first generation's control-session thread, which fetches the
// recording in day segments of first-generation frames gathered into GOPs.
// It also takes 202 and 402 records (then as the GOP v1 player), although
// the media players send it 102 only.
class CPlaybackMediaStreamPlayer : public CPlaybackGOPMediaStreamPlayer2 {
public:
    CPlaybackMediaStreamPlayer(uint32_t parentId, uint32_t bufferLimit);
    ~CPlaybackMediaStreamPlayer() override;

    static std::shared_ptr<CPlaybackMediaStreamPlayer> Create(uint32_t parentId, uint32_t bufferLimit);

    const char* GetName() override { return "zplay"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == 102 || type == 202 || type == 402; }
    bool SessionRules() const override { return true; }

protected:
    std::shared_ptr<IGOPVideoRoute> MakeVideoRoute(CGOPv2PlaybackDecoderThread& thread) override;
    bool Transcodes() const override { return true; }
};

// The creators installed for the OrvProPlayback, FailoverPlayback and
// OrvPlayback kinds.
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackGOPMediaStreamPlayer(uint32_t ownerInstance, uint32_t bufferLimit);
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackFailoverMediaStreamPlayer(uint32_t ownerInstance,
                                                                            uint32_t bufferLimit);
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackMediaStreamPlayer(uint32_t ownerInstance, uint32_t bufferLimit);

} // namespace zplayer
