// The decoder threads of the standard-file player: forward play decodes every
// frame, backward play shows one key frame per group of pictures, audio plays
// forward only and keeps pace silently backward.
#include "stdfile/stdfilemediastreamplayer.h"

#include "mediaformats.h"

#include <chrono>

extern "C" {
#include <libswscale/swscale.h>
}

namespace zplayer {

namespace {

using namespace std::chrono_literals;

// Turns entries of a media file into timed samples, with one thread class for video and one for
// audio, each with its own file context, packet list and decoder. The position is the entry index
// m_index: a play method reads packets for the index it is given, moves m_index on, decodes with
// the lock released and passes the result to ScheduleAndDeliver. The step methods instead walk a
// local index until enough pictures have come out and hand the outcome to FinishStep. Scheduling
// works in nanoseconds, while the range stored on a sample is in milliseconds.
int64_t PacketDurationMs(const AVPacket* packet, const AVStream* stream)
{
    // A packet without a duration counts as 0 ms, which makes its range empty. In a 1/90000 time
    // base, 3600 ticks come to 40 ms.
    return packet->duration > 0 ? RescaleToMs(packet->duration, stream->time_base) : 0;
}

void SetPacketTimeRange(IQMediaSample* sample, const AVPacket* packet, const AVStream* stream)
{
    // Starts from the decode time, as the scheduling of packets does, so that range and schedule
    // describe the same moment.
    const int64_t t = RescaleToMs(PacketDecodeTime(packet), stream->time_base);
    const int64_t range[2] = {t, t + PacketDurationMs(packet, stream)};
    sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
}

} // namespace

// ------------------------------------------------------------ video

CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::CVideoStreamDecoderThread(
    std::shared_ptr<CStdFileMediaStreamPlayer> player, uint64_t run)
    : CFileVideoStreamThreadImpl(std::move(player), "vthd"), m_run(run)
{
}

CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::~CVideoStreamDecoderThread()
{
    // The decode calls get the scaler by address and may set it, but this thread frees it.
    // sws_freeContext accepts null, so a thread that scaled nothing needs no check.
    sws_freeContext(m_scaler);
}

int32_t CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::OpenSource(const std::string& path)
{
    return m_file.Open(path, *m_player, "vthd");
}

int64_t CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::EntryTimeNs(int32_t i)
{
    // Without a video stream the index itself serves as the time, which still grows with the
    // entries.
    if (!m_file.video)
        return i;
    return RescaleToNs(StdFileContext::EntryTimestamp(m_file.video, i), m_file.video->time_base);
}

void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::ReleaseDecoder()
{
    // Logged first, because the codec context is the source of the message and must not be relied
    // on after Uninit.
    av_log(m_decoder.codecContext(), AV_LOG_VERBOSE, "(%u) %s\n", m_decoder.instanceNumber, "uninit");
    m_decoder.Uninit();
}

void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::CheckFormat()
{
    // The format comes from the container's parameters, so it can be reported before a frame has
    // been decoded.
    if (const AVStream* video = m_file.video)
        m_player->UpdateFileVideoFormat(MediaTypeFromAVCodecId(video->codecpar->codec_id), video->codecpar->width,
                                        video->codecpar->height);
}

// On success the wanted packet is the last one in m_packets and the decoder has been fed what
// precedes it; the caller still has to decode that packet. A negative result means nothing was
// decoded.
int32_t CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::ReadForward(int32_t i, bool runLoop)
{
    // Only the entry right after the last one read can continue from the decoder's present state.
    // With lastVideoRead at 12, entry 13 is read sequentially, while a jump to 57 loads packets of
    // its group.
    const int32_t read = i == m_file.lastVideoRead + 1 ? m_file.ReadVideoSequential(i, m_packets, *m_player)
                                                       : m_file.ReadVideoGroup(i, m_packets, *m_player);
    if (read < 0)
        return read;
    // A successful read must leave at least one packet, or this unsigned subtraction would wrap.
    const size_t earlier = m_packets.Size() - 1;
    if (earlier > 0) {
        if (runLoop)
            Log(fmt::format("decode previous gop frames ({}) is started.", earlier));
        else
            Log(fmt::format("decode previous {} gop frames", earlier));
        // These are decoded for the state they leave in the decoder; the null output means that no
        // sample is asked for. Of 8 packets, 7 go through here.
        for (size_t k = 0; k < earlier; ++k)
            m_player->DecodeFileVideo(&m_decoder, &m_scaler, m_file.video, m_packets[k], nullptr);
        if (runLoop)
            Log(fmt::format("decode previous gop frames ({}) is finished.", earlier));
    }
    return read;
}

// Expects the lock held and gives it up for decoding, so a slow frame does not block other
// threads. Callers move m_index first, so that a position set by another thread in that gap is not
// overwritten.
void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::PlayFrame(Lock& lock, bool alone)
{
    const AVPacket* packet = m_packets.Back();
    if (packet->size < 1)
        return;
    const int64_t t = RescaleToNs(PacketDecodeTime(packet), m_file.video->time_base);
    // Taken before the lock is released, so ScheduleAndDeliver gets the parameters under which the
    // frame was chosen, even if they change during decoding.
    const ScheduleParams params = Snapshot();
    lock.unlock();
    IQMediaSample* sample = nullptr;
    m_player->DecodeFileVideo(&m_decoder, &m_scaler, m_file.video, packet, &sample, alone);
    if (sample)
        SetPacketTimeRange(sample, packet, m_file.video);
    lock.lock();
    // A null sample goes through as well: a decoder may hold its picture back, yet the packet's
    // time is still scheduled.
    ScheduleAndDeliver(lock, t, params, sample);
}

void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::Forward(Lock& lock, int32_t i)
{
    const int32_t read = ReadForward(i, true);
    // An unreadable entry is passed over by one, so that playback goes on behind it.
    if (read < 0) {
        m_index = i + 1;
        return;
    }
    m_index = read + 1;
    PlayFrame(lock, false);
}

void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::BeforeEnd(Lock& lock)
{
    // Nothing of the file is lost: a decoder that reorders still holds the
    // last pictures, each shown at its own (presentation) time.
    if (!m_decoder.initialized || !m_file.video)
        return;
    const ScheduleParams params = Snapshot();
    const AVRational rate = m_file.video->avg_frame_rate;
    // Truncated to whole milliseconds: 25/1 gives 40 and 30000/1001 gives 33. An unknown rate
    // gives 0 and so an empty range.
    const int64_t frameMs = rate.num > 0 ? static_cast<int64_t>(1000LL * rate.den / rate.num) : 0;
    lock.unlock();
    std::vector<IQMediaSample*> held;
    m_player->DrainFileVideo(&m_decoder, &m_scaler, m_file.video, held);
    lock.lock();
    for (IQMediaSample* sample : held) {
        // No packet belongs to these pictures here, so the time comes from the frame info in
        // milliseconds, and the factor 1000000 below makes it nanoseconds.
        const VideoSampleInfo* info = sample->GetFrameInfo();
        const int64_t ms = info ? info->timestamp : 0;
        const int64_t range[2] = {ms, ms + frameMs};
        sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
        ScheduleAndDeliver(lock, ms * 1000000, params, sample);
    }
}

void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::Backward(Lock& lock, int32_t i)
{
    const int32_t key = m_file.ReadVideoKeyFrame(i, m_packets, *m_player);
    // A failed read tries the entry before; a good one jumps to just before the key frame. If 57
    // yields key frame 50, the next position is 49 and the pictures after 50 are not shown.
    if (key < 0) {
        m_index = i - 1;
        return;
    }
    m_index = key - 1;
    PlayFrame(lock, true);
}

void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::StepForward(Lock& lock)
{
    const uint32_t count = TakeStep();
    Log(fmt::format("vthd: handle step fw ({}) req.", count));
    int32_t i = m_index;
    uint32_t produced = 0;
    IQMediaSample* kept = nullptr;
    // Only packets that give a picture count towards the step. With 3 asked from index 10 and
    // nothing out of 11, the loop reads 10 to 13 and ends with i at 14.
    while (produced < count && i < EntryCount()) {
        const int32_t read = ReadForward(i, false);
        if (read < 0) {
            ++i;
            continue;
        }
        i = read + 1;
        const AVPacket* packet = m_packets.Back();
        if (packet->size < 1)
            continue;
        IQMediaSample* sample = nullptr;
        m_player->DecodeFileVideo(&m_decoder, &m_scaler, m_file.video, packet, &sample);
        if (!sample)
            continue;
        SetPacketTimeRange(sample, packet, m_file.video);
        ++produced;
        Keep(kept, sample);
    }
    // The index is one past the last entry tried, so i - 1 gives the time of the stop position.
    FinishStep(lock, i, EntryTimeNs(i - 1), kept, count);
}

void CStdFileMediaStreamPlayer::CVideoStreamDecoderThread::StepBackward(Lock& lock)
{
    const uint32_t count = TakeStep();
    Log(fmt::format("vthd: handle step bw frames ({}) req.", count));
    int32_t b = m_index;
    uint32_t produced = 0;
    IQMediaSample* kept = nullptr;
    // Each step is one key frame, so a count of 2 goes back over two groups rather than two
    // pictures.
    while (produced < count && b >= 0) {
        const int32_t key = m_file.ReadVideoKeyFrame(b, m_packets, *m_player);
        // Unlike in Backward, a failed read ends the stepping: -1 puts the position before the
        // first entry, and b + 1 below then names entry 0.
        if (key < 0) {
            b = -1;
            break;
        }
        const AVPacket* packet = m_packets.Back();
        if (packet->size > 0) {
            IQMediaSample* sample = nullptr;
            m_player->DecodeFileVideo(&m_decoder, &m_scaler, m_file.video, packet, &sample, true);
            if (sample) {
                SetPacketTimeRange(sample, packet, m_file.video);
                ++produced;
                Keep(kept, sample);
            }
        }
        b = key - 1;
    }
    // After key frame 50 the index is 49, so b + 1 is the picture last decoded.
    FinishStep(lock, b, EntryTimeNs(b + 1), kept, count);
}

// ------------------------------------------------------------ audio

CStdFileMediaStreamPlayer::CAudioStreamDecoderThread::CAudioStreamDecoderThread(
    std::shared_ptr<CStdFileMediaStreamPlayer> player, uint64_t run)
    : CFileMediaStreamThreadImpl(std::move(player), "athd"), m_run(run)
{
}

int32_t CStdFileMediaStreamPlayer::CAudioStreamDecoderThread::OpenSource(const std::string& path)
{
    return m_file.Open(path, *m_player, "athd");
}

int64_t CStdFileMediaStreamPlayer::CAudioStreamDecoderThread::EntryTimeNs(int32_t i)
{
    if (!m_file.audio)
        return i;
    return RescaleToNs(StdFileContext::EntryTimestamp(m_file.audio, i), m_file.audio->time_base);
}

void CStdFileMediaStreamPlayer::CAudioStreamDecoderThread::ReleaseDecoder()
{
    av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_decoder.instanceNumber, "uninit");
    m_decoder.Uninit();
}

void CStdFileMediaStreamPlayer::CAudioStreamDecoderThread::CheckFormat()
{
    const AVStream* audio = m_file.audio;
    if (!audio)
        return;
    const AVCodecParameters* par = audio->codecpar;
    int32_t codec = MediaTypeFromAVCodecId(par->codec_id);
    // A codec that has no media type is reported under its FFmpeg id instead of 0.
    if (codec == 0)
        codec = par->codec_id;
    m_player->UpdateFileAudioFormat(codec, par->sample_rate, par->bits_per_coded_sample, par->ch_layout.nb_channels);
}

void CStdFileMediaStreamPlayer::CAudioStreamDecoderThread::Forward(Lock& lock, int32_t i)
{
    // Moved on before the early returns, so an unreadable or empty packet costs one entry and
    // cannot hold the loop in place.
    m_index = i + 1;
    if (m_file.ReadAudio(i, m_packets, *m_player) < 0)
        return;
    const AVPacket* packet = m_packets.Back();
    if (packet->size < 1)
        return;
    const int64_t t = RescaleToNs(PacketDecodeTime(packet), m_file.audio->time_base);
    const ScheduleParams params = Snapshot();
    lock.unlock();
    IQMediaSample* sample = nullptr;
    m_player->DecodeFileAudio(&m_decoder, m_file.audio, packet, &sample);
    if (sample)
        SetPacketTimeRange(sample, packet, m_file.audio);
    lock.lock();
    ScheduleAndDeliver(lock, t, params, sample);
}

void CStdFileMediaStreamPlayer::CAudioStreamDecoderThread::Backward(Lock& lock, int32_t i)
{
    m_index = i - 1;
    if (m_file.ReadAudio(i, m_packets, *m_player) < 0)
        return;
    const AVPacket* packet = m_packets.Back();
    if (packet->size < 1)
        return;
    const int64_t t = RescaleToNs(PacketDecodeTime(packet), m_file.audio->time_base);
    // The packet was read just for its time: no sample is passed and the decoder is not touched.
    Schedule(lock, t, Snapshot());
}

} // namespace zplayer
