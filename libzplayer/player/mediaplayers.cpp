// CMediaPlayer2 / CMediaPlayer3 (second generation) and CMediaPlayer (first
// generation), and their class-table rows.
#include "mediaplayerbase.h"

#include "core/classtable.h"
#include "mediasourcerecords.h"

#include <zcom/result_codes.h>
#include <zplayer/zplayer_ids.h>

#include <cstring>

namespace zplayer {

namespace {
// Each class draws numbers from its own counter, so creating an "mp2" player does not advance the
// numbering of "mp" or "mp3".
CInstanceCounter g_player1Instances;
CInstanceCounter g_player2Instances;
CInstanceCounter g_player3Instances;

// Only decides whether an extra trace line explains the refusal. The refusal itself comes from
// ChooseKind, which maps none of these types, so removing a type here does not enable it.
bool IsCenterOnlyType(int32_t type)
{
    switch (type) {
    case 230:
    case 233:
    case 234:
    case 330:
    case 333:
    case 334: return true;
    default: return false;
    }
}

// Steers parking in CMediaPlayer::SetMediaSourceInfoInner. A new source of one of these types
// closes the parked stream player, while a switch from one of them to another type may park the
// current one.
bool IsLiveLike(int32_t type)
{
    return type == 101 || type == 201 || type == 230 || type == 301 || type == 330 || type == 1001;
}

template <class T> ZRESULT CreatePlayer(const ZIID* iid, void** out)
{
    return zcom_ext::CreateComObject<T>(iid, out);
}
} // namespace

// ------------------------------------------------------------ second generation

ZRESULT CMediaPlayer2Base::SetMediaSourceInfoInner(const void* record, uint32_t size)
{
    // The type is read before any check, so the caller must pass a non-null record of at least
    // four bytes that begins with the type.
    const int32_t type = *static_cast<const int32_t*>(record);
    // The mutex is recursive, so the unlock before CloseStreamPlayer really frees it only when the
    // calling thread does not already hold it further up.
    std::unique_lock lock(m_stateMutex);
    // Tested before the play state, so setting the same source again during playback answers
    // ZCOM_S_FALSE and leaves the running stream player alone.
    if (SourceEquals(record, size)) {
        Info("SetMediaSourceInfo: return S_FALSE cuz source is unchanged.");
        return ZCOM_S_FALSE;
    }
    // A different source is accepted only after a stop. Without a stream player the state does not
    // matter, and it is set back to stopped further down.
    if (m_playState != PLAY_STATE_STOPPED && m_streamPlayer) {
        Error("SetMediaSourceInfo: media stream player is already existed.");
        return ZCOM_E_FAIL;
    }
    // The previous stream player is closed in order (callbacks emptied,
    // stopped, detached) so its late events never pass for the new source's.
    lock.unlock();
    CloseStreamPlayer();
    ResetRateMeasurement();
    lock.lock();
    m_playState = PLAY_STATE_STOPPED;

    ZRESULT rc = ZCOM_S_OK;
    StreamPlayerKind kind{};
    // The derived class supplies the mapping. For type 302 CMediaPlayer2 gives OrvProPlayback and
    // CMediaPlayer3 gives OrvProPlayback2. The old stream player is already closed here, so a
    // refused type leaves the player without a source.
    if (!ChooseKind(type, &kind)) {
        if (IsCenterOnlyType(type))
            Trace("SetMediaSourceInfo: source type (%d) is recognized but center-proxy connection layer is not yet "
                  "implemented.",
                  type);
        Trace("SetMediaSourceInfo: source type (%d) is unsupported.", type);
        rc = ZCOM_E_NOTSUPPORTED;
    }
    if (ZSUCCEEDED(rc)) {
        const MediaSourceForm form = GetMediaSourceForm(type);
        // Just these forms are read through ServerSourceHead. For other forms the cast would read
        // unrelated bytes as a token, so the stored token keeps its earlier value.
        if (form == MediaSourceForm::Live || form == MediaSourceForm::Playback ||
            form == MediaSourceForm::CenterPlayback) {
            const auto* head = static_cast<const ServerSourceHead*>(record);
            // m_valueMutex is taken while m_stateMutex is held. CMediaPlayer nests them in the
            // same order, and reversing it in one place could deadlock.
            std::lock_guard valueLock(m_valueMutex);
            std::memcpy(m_values.authToken, head->authToken, sizeof m_values.authToken);
            // The copied bytes may lack a terminator. A zero at index 511 limits the string to 511
            // characters, whatever the record held.
            m_values.authToken[511] = '\0';
        }
        // A null result with a success code is turned into ZCOM_E_OUTOFMEMORY, because
        // AttachSource dereferences m_streamPlayer whenever rc is a success.
        m_streamPlayer = CreateStreamPlayer(kind, &rc);
        if (!m_streamPlayer && ZSUCCEEDED(rc))
            rc = ZCOM_E_OUTOFMEMORY;
    }
    // Failures go through AttachSource as well, since it does the cleanup. The lock is passed by
    // reference because the failure path has to release it.
    return AttachSource(rc, record, size, true, lock);
}

// Last step of a source change: the new stream player (already created when
// rc succeeded) gets the source, or on any failure the player is left without
// a source and the stream player is closed.
ZRESULT CMediaPlayerBase::AttachSource(ZRESULT rc, const void* record, uint32_t size, bool secondGeneration,
                                       std::unique_lock<std::recursive_mutex>& lock)
{
    if (ZSUCCEEDED(rc)) {
        // Must precede SetMediaSource, which is given m_current and m_currentSize and not the
        // caller's record.
        SetCurrentSource(record, size);
        ConfigureStreamPlayer(m_streamPlayer.get(), secondGeneration);
        rc = m_streamPlayer->SetMediaSource(m_current, m_currentSize);
        if (ZFAILED(rc))
            Trace("SetMediaSourceInfo: failed to set media stream player media source: 0x%08x.",
                  static_cast<uint32_t>(rc));
    }
    if (ZSUCCEEDED(rc)) {
        LogSourceSet(m_current);
        return ZCOM_S_OK;
    }
    // CMediaPlayer tests m_current before it parks a stream player, so it must be null whenever no
    // source is attached.
    m_current = nullptr;
    m_currentSize = 0;
    // Released before closing, as in the source change itself. The caller's lock object therefore
    // comes back unlocked after a failure and still locked after success, so guarded state must
    // not be touched after this call.
    lock.unlock();
    CloseStreamPlayer();
    Error("SetMediaSourceInfo: return 0x%08x.", static_cast<uint32_t>(rc));
    return rc;
}

CMediaPlayer2::CMediaPlayer2() : CMediaPlayer2Base("mp2", g_player2Instances.Next(), "mp2")
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}
CMediaPlayer2::~CMediaPlayer2()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

bool CMediaPlayer2::IsMediaSourceTypeSupported(int32_t type)
{
    return IsTypeSupported(type);
}

// Static, because CMediaPlayer3 shares this list without deriving from this class. It has to match
// ChooseKind: a type listed here but not mapped there would be announced as supported and then
// refused.
bool CMediaPlayer2::IsTypeSupported(int32_t type)
{
    switch (type) {
    case 101:
    case 102:
    case 104:
    case 201:
    case 202:
    case 231:
    case 301:
    case 302:
    case 331:
    case 402:
    case 1001:
    case 1002: return true;
    default: return false;
    }
}

// Writes *kind only when it returns true. On false the caller's value is untouched and must not be
// used.
bool CMediaPlayer2::ChooseKind(int32_t type, StreamPlayerKind* kind)
{
    switch (type) {
    case 101:
    case 201:
    case 301: *kind = StreamPlayerKind::Live2; return true;
    case 102: *kind = StreamPlayerKind::OrvPlayback; return true;
    case 202:
    case 302:
    case 402: *kind = StreamPlayerKind::OrvProPlayback; return true;
    case 231:
    case 331: *kind = StreamPlayerKind::FailoverPlayback; return true;
    case 104: *kind = StreamPlayerKind::ZoltFile; return true;
    case 1002: *kind = StreamPlayerKind::StdFile; return true;
    case 1001: *kind = StreamPlayerKind::Rtsp; return true;
    default: return false;
    }
}

CMediaPlayer3::CMediaPlayer3() : CMediaPlayer2Base("mp3", g_player3Instances.Next(), "mp3")
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}
CMediaPlayer3::~CMediaPlayer3()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

// Type 402 is taken out because ChooseKind of this class has no case for it. The rest of the
// shared list is mapped below.
bool CMediaPlayer3::IsMediaSourceTypeSupported(int32_t type)
{
    return type != 402 && CMediaPlayer2::IsTypeSupported(type);
}

// Differs from CMediaPlayer2 in the server playback types: 202 and 302 use OrvProPlayback2, 231
// and 331 use FailoverPlayback2, and 402 is refused.
bool CMediaPlayer3::ChooseKind(int32_t type, StreamPlayerKind* kind)
{
    switch (type) {
    case 101:
    case 201:
    case 301: *kind = StreamPlayerKind::Live2; return true;
    case 102: *kind = StreamPlayerKind::OrvPlayback; return true;
    case 202:
    case 302: *kind = StreamPlayerKind::OrvProPlayback2; return true;
    case 231:
    case 331: *kind = StreamPlayerKind::FailoverPlayback2; return true;
    case 104: *kind = StreamPlayerKind::ZoltFile; return true;
    case 1002: *kind = StreamPlayerKind::StdFile; return true;
    case 1001: *kind = StreamPlayerKind::Rtsp; return true;
    default: return false;
    }
}

// ------------------------------------------------------------ first generation

CMediaPlayer::CMediaPlayer() : CMediaPlayerBase("mp", g_player1Instances.Next(), "mp")
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}
CMediaPlayer::~CMediaPlayer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

// Both stream players are closed before the sinks go, because a decoder thread may still enter
// NegotiateVideoDecode, which calls m_sink2.
void CMediaPlayer::FinalRelease()
{
    DetachSampleLink();
    CloseStreamPlayer();
    CloseParkedPlayer();
    ReleaseSinks();
}

// Must list the same types as the switch in SetMediaSourceInfoInner, which is where a source is
// really accepted or refused.
bool CMediaPlayer::IsMediaSourceTypeSupported(int32_t type)
{
    switch (type) {
    case 101:
    case 102:
    case 104:
    case 201:
    case 202:
    case 1001:
    case 1002: return true;
    default: return false;
    }
}

// Adds the stored frame playback mode to a player made by the base class, so a mode set before the
// source also reaches a stream player created later.
std::shared_ptr<IMediaStreamPlayer> CMediaPlayer::CreateStreamPlayer(StreamPlayerKind kind, ZRESULT* rc)
{
    auto player = CMediaPlayerBase::CreateStreamPlayer(kind, rc);
    if (!player)
        return player;
    // The values are copied under the lock and handed over without it: the
    // stream player's decoder thread calls back into this player (decoder
    // negotiation reads these values) while holding its own lock.
    decltype(m_values.liveFramePlaybackMode) liveMode;
    decltype(m_values.playbackFramePlaybackMode) playbackMode;
    {
        std::lock_guard lock(m_valueMutex);
        liveMode = m_values.liveFramePlaybackMode;
        playbackMode = m_values.playbackFramePlaybackMode;
    }
    // A kind gets the live mode, the playback mode or neither, never both. The results of SetValue
    // are not checked, so a refused mode does not make the creation fail.
    switch (kind) {
    case StreamPlayerKind::Live:
    case StreamPlayerKind::Live2:
    case StreamPlayerKind::Rtsp:
        player->SetValue(MP_PROP_LIVE_FRAME_PLAYBACK_MODE, &liveMode, sizeof liveMode);
        break;
    case StreamPlayerKind::OrvPlayback:
    case StreamPlayerKind::OrvProPlayback:
    case StreamPlayerKind::ZoltFile:
    case StreamPlayerKind::StdFile:
        player->SetValue(MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, &playbackMode, sizeof playbackMode);
        break;
    default: break;
    }
    return player;
}

// The move empties m_parked under the lock, so two threads cannot both take the same player. The
// closing itself runs after the lock is released.
void CMediaPlayer::CloseParkedPlayer()
{
    std::shared_ptr<IMediaStreamPlayer> parked;
    {
        std::lock_guard lock(m_stateMutex);
        parked = std::move(m_parked);
    }
    CloseDetachedStreamPlayer(*this, "async close seamless live stream player (%s, %u)", std::move(parked));
}

ZRESULT CMediaPlayer::Stop()
{
    std::shared_ptr<IMediaStreamPlayer> parked;
    {
        std::lock_guard lock(m_stateMutex);
        // A shared copy keeps the parked player alive during Stop, even if another thread closes
        // it meanwhile. It stays in m_parked afterwards.
        parked = m_parked;
    }
    if (parked) {
        // Callbacks are cleared first so that no sample is delivered while the parked player
        // stops.
        parked->SetSampleCallbacks(nullptr, nullptr);
        parked->Stop();
    }
    return CMediaPlayerBase::Stop();
}

// Unlike the second generation this does not require a stopped player: a running source is closed
// or parked and then replaced.
ZRESULT CMediaPlayer::SetMediaSourceInfoInner(const void* record, uint32_t size)
{
    const int32_t type = *static_cast<const int32_t*>(record);
    {
        std::lock_guard lock(m_stateMutex);
        if (SourceEquals(record, size)) {
            Info("SetMediaSourceInfo: return S_FALSE cuz source is unchanged.");
            return ZCOM_S_FALSE;
        }
    }
    ResetRateMeasurement();
    bool hasParked;
    {
        std::lock_guard lock(m_stateMutex);
        hasParked = m_parked != nullptr;
    }
    // A parked player is not resumed for a new live source. It is closed, and a new stream player
    // is created further down.
    if (IsLiveLike(type) && hasParked) {
        Trace("SetMediaSourceInfo: close seamless live stream player cuz unable to reuse it.");
        CloseParkedPlayer();
    }
    std::shared_ptr<IMediaStreamPlayer> toPark;
    {
        std::lock_guard lock(m_stateMutex);
        bool seamless;
        {
            std::lock_guard valueLock(m_valueMutex);
            seamless = m_values.seamlessLive != 0;
        }
        // Example with seamless on: 101 followed by 102 parks the 101 player, and a later 201
        // closes it and creates a new Live2 player. Because each live source closes the parked
        // player first, m_parked is empty when a live player is parked here.
        if (seamless && !IsLiveLike(type) && m_streamPlayer && m_current &&
            IsLiveLike(m_streamPlayer->GetMediaSourceType())) {
            // The move leaves m_streamPlayer null, so the CloseStreamPlayer call below does not
            // close the player that is being parked.
            toPark = std::move(m_streamPlayer);
            m_parked = toPark;
        }
    }
    CloseStreamPlayer();
    if (toPark) {
        Trace("SetMediaSourceInfo: pause the seamless live stream player.");
        // Event and callbacks are detached before the pause, so the parked player cannot deliver
        // into the playback of the new source.
        toPark->SetEvent(nullptr);
        toPark->SetSampleCallbacks(nullptr, nullptr);
        toPark->Pause();
    }
    std::unique_lock lock(m_stateMutex);
    m_playState = PLAY_STATE_STOPPED;
    StreamPlayerKind kind{};
    ZRESULT rc = ZCOM_S_OK;
    switch (type) {
    case 101:
    case 201: kind = StreamPlayerKind::Live2; break;
    case 102: kind = StreamPlayerKind::OrvPlayback; break;
    case 202: kind = StreamPlayerKind::OrvProPlayback; break;
    case 104: kind = StreamPlayerKind::ZoltFile; break;
    case 1002: kind = StreamPlayerKind::StdFile; break;
    case 1001: kind = StreamPlayerKind::Rtsp; break;
    // The earlier stream player is already closed or parked by now. A refused type therefore still
    // ends the old source, and AttachSource clears m_current.
    default:
        Trace("SetMediaSourceInfo: source type (%d) is unsupported.", type);
        rc = ZCOM_E_NOTSUPPORTED;
        break;
    }
    if (ZSUCCEEDED(rc)) {
        m_streamPlayer = CreateStreamPlayer(kind, &rc);
        if (!m_streamPlayer && ZSUCCEEDED(rc))
            rc = ZCOM_E_OUTOFMEMORY;
    }
    return AttachSource(rc, record, size, false, lock);
}

// The rows cast the base reference down to CMediaPlayer. That holds because SetOwnValue and
// GetOwnValue of this class pass their own object along with the table.
std::span<const PropertyRow<CMediaPlayerBase>> CMediaPlayer::FirstGenerationProperties()
{
    using P = CMediaPlayerBase;
    using Row = PlayerRow;
    using V = PlayerValues;
    // Shared by two rows, with the row id selecting the field. The number is stored as given, and
    // any non-zero value is logged as "key frame".
    static constexpr auto applyFrameMode = [](P& p, const Row& r, const void* v, uint64_t) -> ZRESULT {
        const auto mode = ReadPropertyValue<uint32_t>(v);
        p.Debug("%s(%s)", r.logName, mode ? "key frame" : "frame");
        return r.id == MP_PROP_LIVE_FRAME_PLAYBACK_MODE ? Keep<&V::liveFramePlaybackMode>(p, r, &mode)
                                                        : Keep<&V::playbackFramePlaybackMode>(p, r, &mode);
    };
    static const Row rows[] = {
        {MP_PROP_NEGOTIATE_CALLBACK, sizeof(NegotiateCallbackValue), "set_negotiate_video_decode_config_callback",
         PROP_KINDS_ANY, &ReadKept<&V::negotiate>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto value = ReadPropertyValue<NegotiateCallbackValue>(v);
             p.Debug("%s(0x%p, 0x%p)", r.logName, value.context, reinterpret_cast<void*>(value.function));
             auto& self = static_cast<CMediaPlayer&>(p);
             // NegotiateVideoDecode holds m_sinkMutex while it runs the callback. Taking it here
             // makes the change wait for a running callback, so the old function and context are
             // not used once this returns.
             std::lock_guard sinkLock(self.m_sinkMutex);
             std::lock_guard lock(self.m_valueMutex);
             self.m_values.negotiate = value;
             return ZCOM_S_OK;
         }},
        {MP_PROP_SEAMLESS_LIVE, 1, "enable_seamless_live_stream", PROP_KINDS_LIVE, &ReadKept<&V::seamlessLive>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const uint8_t on = ReadPropertyValue<uint8_t>(v) ? 1 : 0;
             p.Debug("%s(%d)", r.logName, on);
             auto& self = static_cast<CMediaPlayer&>(p);
             // Done before m_valueMutex is taken, because CloseParkedPlayer locks m_stateMutex and
             // the order used elsewhere is state first, then value.
             if (!on)
                 self.CloseParkedPlayer();
             std::lock_guard lock(self.m_valueMutex);
             self.m_values.seamlessLive = on;
             return ZCOM_S_OK;
         }},
        {MP_PROP_LIVE_FRAME_PLAYBACK_MODE, sizeof(uint32_t), "set_live_frame_playback_mode", PROP_KINDS_LIVE,
         &ReadKept<&V::liveFramePlaybackMode>, applyFrameMode},
        {MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, sizeof(uint32_t), "set_playback_frame_playback_mode",
         PROP_KINDS_PLAYBACK, &ReadKept<&V::playbackFramePlaybackMode>, applyFrameMode},
    };
    return rows;
}

// rc starts as ZCOM_S_OK, so the return value means something only when *handled comes back true.
ZRESULT CMediaPlayer::SetOwnValue(int32_t id, const void* data, uint32_t size, bool* handled)
{
    ZRESULT rc = ZCOM_S_OK;
    *handled =
        SetPropertyByTable(FirstGenerationProperties(), static_cast<CMediaPlayerBase&>(*this), id, data, size, &rc);
    return rc;
}

ZRESULT CMediaPlayer::GetOwnValue(int32_t id, void* data, uint32_t size, bool* handled)
{
    ZRESULT rc = ZCOM_S_OK;
    *handled =
        GetPropertyByTable(FirstGenerationProperties(), static_cast<CMediaPlayerBase&>(*this), id, data, size, &rc);
    return rc;
}

void CMediaPlayer::NegotiateVideoDecode(IMediaStreamPlayer* sender, const MediaFrameInfo* frame, int32_t* hwaccelId,
                                        uint32_t* threadCount)
{
    // Held across the sink call and the callback. The sink goes first, so the callback sees the
    // sink's choices and has the last word on both values.
    std::lock_guard lock(m_sinkMutex);
    if (m_sink2)
        m_sink2->NegotiateVideoDecodeConfig(frame, hwaccelId, threadCount);
    NegotiateCallbackValue callback;
    {
        std::lock_guard valueLock(m_valueMutex);
        // Copied out so that m_valueMutex is free while the callback runs.
        callback = m_values.negotiate;
    }
    if (callback.function && sender && frame && hwaccelId && threadCount) {
        VideoSampleInfo sampleInfo;
        // Relies on MediaFrameInfo beginning with the same layout as VideoSampleInfo and being at
        // least as large.
        std::memcpy(static_cast<void*>(&sampleInfo), frame, sizeof sampleInfo);
        callback.function(callback.context, static_cast<const MediaSourceInfo*>(sender->GetMediaSource()),
                          sender->GetMediaSourceSize(), frame->inputMediaType, sampleInfo, *hwaccelId, *threadCount,
                          *hwaccelId, *threadCount);
    }
}

ZPLAYER_REGISTER_CLASS(CLSID_MediaPlayer, &CreatePlayer<CMediaPlayer>);
ZPLAYER_REGISTER_CLASS(CLSID_MediaPlayer2, &CreatePlayer<CMediaPlayer2>);
ZPLAYER_REGISTER_CLASS(CLSID_MediaPlayer3, &CreatePlayer<CMediaPlayer3>);

} // namespace zplayer
