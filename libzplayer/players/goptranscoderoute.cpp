/*
 * Adapts the transcoding mix-in to the decoder thread's route interface. Calls from the thread are
 * passed down to the mix-in, and the mix-in's host callbacks go back to the thread as wake-ups and
 * directly presented frames. Both sides work under the thread's state mutex, handed over at
 * construction.
 */
#include "players/goptranscoderoute.h"

namespace zplayer {

// The mix-in base is constructed before m_thread is bound, so its constructor may keep the host
// reference but must not call through it.
CGOPTranscodeRoute::CGOPTranscodeRoute(CGOPv2PlaybackDecoderThread& thread, CMediaStreamPlayerBase& player)
    : mts::CZFrameTranscodeImpl(*this, thread.StateMutex(), player), m_thread(thread)
{
}

CGOPTranscodeRoute::~CGOPTranscodeRoute() = default;

int CGOPTranscodeRoute::Choose(bool hasFrame, bool groupStart)
{
    // The queue keeps the groups itself: no group is kept here.
    return ChooseTranscodeEvent(false, hasFrame, groupStart);
}

void CGOPTranscodeRoute::Handle(int event, std::unique_lock<std::recursive_mutex>& lock)
{
    HandleTranscodeEvent(event, lock);
}

void CGOPTranscodeRoute::Send(MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock)
{
    SendTranscodeFrame(frame, lock);
}

MediaFrame CGOPTranscodeRoute::Take()
{
    return TakeTranscodedFrame();
}

void CGOPTranscodeRoute::Init()
{
    InitTranscodeOptions();
}

void CGOPTranscodeRoute::Leave()
{
    LeaveTranscoding();
}

// Wider than IsEnabled: with transcoding switched off but a transcoder still present, this is true
// and IsEnabled is false.
bool CGOPTranscodeRoute::Engaged()
{
    return IsTranscodeEnabled() || HasTranscoder();
}

bool CGOPTranscodeRoute::IsEnabled()
{
    return IsTranscodeEnabled();
}

uint32_t CGOPTranscodeRoute::GopLength()
{
    // The qualified name is needed: a plain GopLength() would call this override again without
    // end.
    return CZFrameTranscodeImpl::GopLength();
}

void CGOPTranscodeRoute::Apply(int32_t id, const void* data)
{
    mts::ApplyTranscodeValue(*this, id, data);
}

void CGOPTranscodeRoute::TranscodeWake()
{
    m_thread.WakeUp();
}

void CGOPTranscodeRoute::TranscodeDecodeDirect(MediaFrame& frame)
{
    m_thread.PresentDirect(frame);
}

const CLogger2& CGOPTranscodeRoute::TranscodeLog()
{
    return m_thread;
}

std::shared_ptr<mts::IZFrameControlStreamThreadEvent> CGOPTranscodeRoute::TranscodeSink()
{
    // Throws std::bad_weak_ptr unless a shared_ptr already owns the route, so it cannot be used
    // during construction. The returned pointer shares ownership of the route.
    return shared_from_this();
}

} // namespace zplayer
