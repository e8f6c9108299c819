// The decoder threads of the recording-file player: the video thread walks
// the video index by chunk position (header-only entries carry no picture),
// the audio thread plays the audio track it loaded at Init.
#include "players/zoltfilemediastreamplayer.h"

#include "core/media/fourcc.h"
#include "framedescription.h"
#include "mediaformats.h"
#include "player/codec/ffmpeg_compat.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace zplayer {
namespace {

// A recording's audio packet through the payload fix-up of its code: "AAC"
// and "FAAC" packets are audio boxes, and the codec follows from what the box
// holds. Packets that already are ADTS frames (recordings written that way)
// are taken as AAC as they are. False drops the packet.
bool FixUpAudioPacket(uint32_t fourcc, MediaFrame& frame)
{
    // A code without a fix-up goes to the decoder as it was read.
    if (!GetFramePayloadFixup(fourcc))
        return true;
    // Tried on a copy of the description, so that a fix-up that fails leaves frame.info as it was
    // for the ADTS test below.
    MediaFrameInfo fixed = frame.info;
    if (ApplyFramePayloadFixup(fourcc, fixed, frame.packet.data)) {
        frame.info = fixed;
        // The packet's size has to follow the new payload size, or the decoder would be given the
        // old length.
        frame.packet.size = fixed.payloadSize;
        return true;
    }
    const uint8_t* data = frame.packet.data;
    // Seven bytes are the shortest ADTS header. The mask checks the rest of the sync word and the
    // two layer bits, which are 0 in ADTS, and leaves the version and CRC bits free: 0xF1 and 0xF9
    // pass, while 0xFB, an MP3 header, gives 0xF2 and fails.
    if (frame.packet.size >= 7 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0) {
        frame.info.mediaType = frame.info.inputMediaType = static_cast<int32_t>(0x80000005u);
        frame.info.codecId = AVCodecIdFromMediaType(frame.info.mediaType);
        return true;
    }
    return false;
}

} // namespace


namespace {

using namespace std::chrono_literals;

// The value is a pair of start and end in ms: a picture at 1000 lasting 40 is stored as {1000,
// 1040}.
void SetVideoTimeRange(IQMediaSample* sample, int64_t ms, int64_t lengthMs)
{
    const int64_t range[2] = {ms, ms + lengthMs};
    sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
}

// Zero when the packet has no duration; the sample's time range then ends where it starts.
int64_t PacketLengthMs(const AVPacket* packet, const AVStream* stream)
{
    return packet->duration > 0 ? RescaleToMs(packet->duration, stream->time_base) : 0;
}

} // namespace

// ------------------------------------------------------------ video

CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::CVideoStreamDecoderThread(
    std::shared_ptr<CZoltFileMediaStreamPlayer> player, uint64_t run)
    : CFileVideoStreamThreadImpl(std::move(player), "vthd"), m_run(run)
{
    // With B-frames the picture a packet gives back is an earlier frame's:
    // its frame information and record take that picture's header time and
    // key flag.
    m_decoder.stampFromPicture = true;
}

// Without a video stream the entry number itself comes back, as there is no time base to convert
// with.
int64_t CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::EntryTimeNs(int32_t i)
{
    if (!m_file.video)
        return i;
    return RescaleToNs(StdFileContext::EntryTimestamp(m_file.video, i), m_file.video->time_base);
}

void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::ReleaseDecoder()
{
    av_log(m_decoder.codecContext(), AV_LOG_VERBOSE, "(%u) %s\n", m_decoder.instanceNumber, "uninit");
    m_decoder.Uninit();
}

bool CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::Prepare(const AVPacket* packet, MediaFrame& frame,
                                                                    bool logFourcc)
{
    // This test comes first because the header read and the size subtraction below both need a
    // packet longer than 56 bytes.
    if (!HasZoltPicture(packet))
        return false;
    const wendix::FrameHeader header = ReadFrameHeader(packet->data);
    const uint8_t* picture = packet->data + kFrameHeaderOnly;
    MediaFrameInfo info;
    std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one (the packet stays as read)
    // The header states the payload size itself, so it is checked against the bytes really there:
    // a packet of 1056 bytes can hold at most 1000. The tests below run in order, so the picture
    // is not parsed when this one fails.
    const bool fits = header.payloadSize <= static_cast<uint32_t>(packet->size - kFrameHeaderOnly);
    if (!fits || !IsZoltVideoFourcc(header.fourcc) || !ParseCodedFrameInfo(header, picture, fixed, &info) ||
        frame.Assign(info, picture) != 0) {
        const long long ms = RescaleToMs(packet->dts, m_file.video->time_base);
        if (logFourcc)
            m_player->Error("vthd: failed to transform video pkt at %6lld ms. fourcc = %s", ms,
                            FourccToText(header.fourcc).c_str());
        else
            m_player->Error("vthd: failed to transform video pkt at %6lld ms.", ms);
        return false;
    }
    return true;
}

ZRESULT CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::Decode(MediaFrame& frame, IQMediaSample** out)
{
    // The sample carries the description of the packet it was decoded from.
    VideoSampleInfo record;
    // Copies as many bytes as the record has, so VideoSampleInfo must be laid out like
    // MediaFrameInfo and be no larger.
    std::memcpy(static_cast<void*>(&record), &frame.info, sizeof record);
    // Noted even if the decoder then refuses the frame; BeforeEnd describes the drained pictures
    // from it.
    m_lastSent = frame.info;
    return m_player->DecodeVideo(&m_decoder, &frame, &record, out);
}

// The set is sorted, so its first element is the earliest slot. If packets at 0, 40 and 80 ms go
// in before the first picture comes out, that picture takes 0 and the next one 40. With no slot
// left the time is 0.
int64_t CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::TakeTime()
{
    if (m_sentTimes.empty())
        return 0;
    const int64_t t = *m_sentTimes.begin();
    // Erased by iterator, which removes one slot; erasing by value would also drop the other
    // packets with the same time.
    m_sentTimes.erase(m_sentTimes.begin());
    return t;
}

// Decoder and slots are emptied together: a slot left from a dropped packet would be given to a
// picture of the next group and shift the times after it.
void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::ResetDecoding()
{
    if (m_decoder.initialized && m_decoder.codecContext())
        m_decoder.Flush();
    m_sentTimes.clear();
}

bool CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::DecodePacket(const AVPacket* packet, bool logFourcc,
                                                                        IQMediaSample** out)
{
    *out = nullptr;
    MediaFrame frame;
    if (!HasZoltPicture(packet) || !Prepare(packet, frame, logFourcc))
        return false;
    // Entered before decoding, because a decoder without delay gives the picture back in the same
    // call and TakeTime must find its slot. The iterator is kept so that a refused packet can
    // withdraw exactly its own slot, even among equal times.
    const auto sent = m_sentTimes.insert(RescaleToNs(packet->dts, m_file.video->time_base));
    m_frameMs = PacketLengthMs(packet, m_file.video);
    IQMediaSample* sample = nullptr;
    const ZRESULT rc = Decode(frame, &sample);
    if (ZFAILED(rc)) {
        // Refused: it gives back no picture, now or later.
        m_sentTimes.erase(sent);
        if (sample)
            sample->Release();
        // Still true, since the packet did hold a picture: PlayFrame then keeps pace by the
        // packet's time, without a sample.
        return true;
    }
    if (sample) {
        // A picture that is not shown uses up its slot too, or the next one would inherit it. With
        // m_showFrom at 4 s, a picture at 3.96 s is released and the one at 4 s is shown.
        const int64_t t = TakeTime();
        if (t < m_showFrom) {
            sample->Release();
            return true;
        }
        SetVideoTimeRange(sample, t / 1000000, m_frameMs);
    }
    *out = sample;
    return true;
}

void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::BeforeEnd(Lock& lock)
{
    // Nothing of the file is lost: a decoder that reorders still holds the
    // last pictures, each shown at its own time.
    if (!m_decoder.initialized || !m_decoder.codecContext() || !m_file.video)
        return;
    // Taken before the lock is given up, so all the drained pictures are scheduled with the same
    // parameters.
    const ScheduleParams params = Snapshot();
    lock.unlock();
    // The callback runs without the lock, while ScheduleAndDeliver needs it, so the samples are
    // collected first and delivered once the lock is held again.
    std::vector<IQMediaSample*> held;
    m_decoder.Drain([&](AVFrame* picture) {
        // A drained picture has no packet at hand: the last frame sent supplies the description,
        // and the picture its own time stamp and key flag.
        MediaFrameInfo shown = m_lastSent;
        if (picture->pts != AV_NOPTS_VALUE)
            shown.timestamp = picture->pts;
        shown.keyFrame = ffmpeg::IsKeyAVFrame(picture) ? 1u : 0u;
        IQMediaSample* sample = nullptr;
        if (ZSUCCEEDED(m_player->CreateVideoSample(&shown, picture, &sample)) && sample) {
            VideoSampleInfo record;
            std::memcpy(static_cast<void*>(&record), &shown, sizeof record);
            sample->SetValue(SAMPLE_VALUE_FRAME_RECORD, &record, sizeof record);
            held.push_back(sample);
        }
    });
    lock.lock();
    for (IQMediaSample* sample : held) {
        // Drained pictures come in presentation order and the slots in rising order, so they pair
        // up one by one.
        const int64_t t = TakeTime();
        if (t < m_showFrom) {
            sample->Release();
            continue;
        }
        SetVideoTimeRange(sample, t / 1000000, m_frameMs);
        ScheduleAndDeliver(lock, t, params, sample);
    }
    // Slots still here belong to packets that gave no picture; they must not reach the pictures of
    // a later read.
    m_sentTimes.clear();
}

// Leaves the packet of the entry sought undecoded at the back of m_packets for the caller, after
// decoding those before it. Gives the entry read or the negative result of the read; `runLoop`
// changes just the log texts.
int32_t CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::ReadForward(int32_t i, bool runLoop)
{
    // After entry 41, asking for 42 reads one packet. Asking for 50 instead, with a key frame at
    // 30, fetches the group from 30 up to 50. A newly opened file has -1 as its last entry, so
    // starting at 0 counts as reading on.
    const bool onward = i == m_file.lastVideoRead + 1;
    if (!onward) {
        // The group is decoded afresh from its key frame; with B-frames the
        // pictures presented before the entry sought come out of it too, and
        // are not shown: the sought one comes first.
        ResetDecoding();
        // Stays in force while reading on, so pictures that a reordering decoder gives back late
        // are still held to it.
        m_showFrom = EntryTimeNs(i);
    }
    const int32_t read =
        onward ? m_file.ReadVideoFrame(i, m_packets, *m_player) : m_file.ReadVideoGop(i, m_packets, *m_player);
    if (read < 0)
        return read;
    // Counts on a successful read leaving at least one packet; the size is unsigned, so an empty
    // list would wrap around.
    const size_t earlier = m_packets.Size() - 1;
    if (earlier > 0) {
        Log(runLoop ? fmt::format("decode previous gop frames ({}) is started.", earlier)
                    : fmt::format("decode previous {} gop packets", earlier));
        for (size_t k = 0; k < earlier; ++k) {
            IQMediaSample* sample = nullptr;
            // These packets are decoded because later ones refer to them; a sample that comes back
            // all the same is dropped.
            if (DecodePacket(m_packets[k], true, &sample) && sample)
                sample->Release();
        }
        if (runLoop)
            Log(fmt::format("decode previous gop frames ({}) is finished.", earlier));
    }
    return read;
}

void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::PlayFrame(Lock& lock)
{
    const AVPacket* packet = m_packets.Back();
    // The caller has already moved the index on, so an entry without a picture costs no waiting
    // time.
    if (!HasZoltPicture(packet))
        return;
    const ScheduleParams params = Snapshot();
    // Decoding runs without the lock, so that other threads need not wait for it.
    lock.unlock();
    IQMediaSample* sample = nullptr;
    const bool prepared = DecodePacket(packet, true, &sample);
    lock.lock();
    if (!prepared)
        return;
    // Paced by the picture handed out; by the packet while none comes yet.
    int64_t t = RescaleToNs(packet->dts, m_file.video->time_base);
    int64_t range[2] = {};
    // The range is in whole ms, so the pace loses the fraction: 33366667 ns is stored as 33 ms and
    // comes back as 33000000 ns.
    if (sample && sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range) == ZCOM_S_OK)
        t = range[0] * 1000000;
    // Called without a sample too: while the decoder is still filling up, the thread keeps to the
    // packets' times.
    ScheduleAndDeliver(lock, t, params, sample);
}

void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::Forward(Lock& lock, int32_t i)
{
    const int32_t read = ReadForward(i, true);
    if (read < 0) {
        // An entry that cannot be read is passed over, so playback does not stay on it.
        m_index = i + 1;
        return;
    }
    // Set before PlayFrame, which gives up the lock: written afterwards, it would overwrite a
    // position set in the meantime.
    m_index = read + 1;
    PlayFrame(lock);
}

void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::Backward(Lock& lock, int32_t i)
{
    const int32_t key = m_file.ReadVideoKeyFrame(i, m_packets, *m_player);
    if (key < 0) {
        m_index = i - 1;
        return;
    }
    // Playing backward goes from key frame to key frame: after the one at 60 the next search
    // starts at 59.
    m_index = key - 1;
    // Each key frame alone: its picture takes its own time.
    m_sentTimes.clear();
    // A bound left by an earlier jump may lie after the key frames now being walked back to and
    // would hide them.
    m_showFrom = 0;
    PlayFrame(lock);
}

// Works on a local position with the lock held, unlike PlayFrame, and hands position and picture
// to FinishStep at the end.
void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::StepForward(Lock& lock)
{
    const uint32_t count = TakeStep();
    Log(fmt::format("vthd: handle step fw ({}) req.", count));
    int32_t v = m_index;
    uint32_t produced = 0;
    IQMediaSample* kept = nullptr;
    // Counts pictures, not packets: a packet that gives none back, or one before m_showFrom, does
    // not use up a step.
    while (produced < count && v < EntryCount()) {
        if (v == m_file.lastVideoRead + 1) {
            // Header-only entries are passed over.
            while (v < EntryCount() && avformat_index_get_entry(m_file.video, v)->size <= kFrameHeaderOnly)
                ++v;
            if (v >= EntryCount())
                break;
        }
        const int32_t read = ReadForward(v, false);
        if (read < 0) {
            // Moving on after a failed read makes sure the loop comes to an end.
            ++v;
            continue;
        }
        v = read + 1;
        IQMediaSample* sample = nullptr;
        if (DecodePacket(m_packets.Back(), true, &sample) && sample) {
            ++produced;
            Keep(kept, sample);
        }
    }
    // v is the next entry and v - 1 the last one tried: after 10 to 12, v is 13 and the time is
    // that of entry 12.
    FinishStep(lock, v, EntryTimeNs(v - 1), kept, count);
}

// Each step is one key frame. It goes through Prepare and Decode directly instead of DecodePacket,
// because the picture takes its own packet's time and no slot is needed.
void CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread::StepBackward(Lock& lock)
{
    const uint32_t count = TakeStep();
    Log(fmt::format("vthd: handle step bw frames ({}) req.", count));
    int32_t u = m_index;
    uint32_t produced = 0;
    IQMediaSample* kept = nullptr;
    while (produced < count && u >= 0) {
        const int32_t key = m_file.ReadVideoKeyFrame(u, m_packets, *m_player);
        if (key < 0) {
            // Ends the search at the start of the file; FinishStep below then gets the time of
            // entry 0.
            u = -1;
            break;
        }
        u = key - 1;
        MediaFrame frame;
        IQMediaSample* sample = nullptr;
        m_sentTimes.clear();
        m_showFrom = 0;
        if (Prepare(m_packets.Back(), frame, false) && Decode(frame, &sample) == 0 && sample) {
            SetVideoTimeRange(sample, RescaleToMs(m_packets.Back()->dts, m_file.video->time_base),
                              PacketLengthMs(m_packets.Back(), m_file.video));
            ++produced;
            Keep(kept, sample);
        } else if (sample) {
            // A sample that came with a result other than 0 is not kept and has to be released
            // here.
            sample->Release();
        }
    }
    // u + 1 is the key frame read last: for the one at 60, u is 59.
    FinishStep(lock, u, EntryTimeNs(u + 1), kept, count);
}

// ------------------------------------------------------------ audio

CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::CAudioStreamDecoderThread(
    std::shared_ptr<CZoltFileMediaStreamPlayer> player, uint64_t run)
    : CFileMediaStreamThreadImpl(std::move(player), "athd"), m_run(run)
{
}

int32_t CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::OpenSource(const std::string& path)
{
    int32_t rc = m_file.Open(path, *m_player, "athd");
    if (ZFAILED(rc))
        return rc;
    rc = m_file.LoadAllAudioPackets(m_cache);
    if (ZFAILED(rc)) {
        m_player->Error("athd: init failed to read all audio packets: 0x%08x.", static_cast<uint32_t>(rc));
        return rc;
    }
    // Filled once from the stream; Forward copies it for each packet and adds size and time.
    // Without an audio stream it is left as it was.
    if (const AVStream* audio = m_file.audio) {
        m_frameInfo = MediaFrameInfo();
        m_frameInfo.kind = MEDIA_KIND_AUDIO;
        m_frameInfo.mediaType = m_frameInfo.inputMediaType = MediaTypeFromFourcc(m_file.audioFourcc);
        m_frameInfo.sampleRate = audio->codecpar->sample_rate;
        m_frameInfo.bitsPerSample = static_cast<uint16_t>(audio->codecpar->bits_per_coded_sample);
        m_frameInfo.channels = static_cast<uint16_t>(audio->codecpar->ch_layout.nb_channels);
        // Derived from the media type, so it has to come after it.
        m_frameInfo.codecId = AVCodecIdFromMediaType(m_frameInfo.mediaType);
    }
    return ZCOM_S_OK;
}

void CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::CloseSource()
{
    m_file.Close();
    // EntryCount is the size of this cache, so it falls to 0 with the file closed.
    m_cache.Clear();
}

int64_t CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::EntryTimeNs(int32_t i)
{
    // Outside the track the index itself serves as the time stamp. Where packets carry their
    // number as time, the entry count thus gives the moment after the last packet.
    const int64_t dts = (i >= 0 && i < EntryCount()) ? m_cache[static_cast<size_t>(i)]->dts : i;
    return RescaleToNs(dts, m_file.audioTimeBase);
}

int32_t CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::EntryForTimeMs(int64_t ms)
{
    const int32_t count = EntryCount();
    if (m_file.numberedAudio) {
        // Numbered packets need no search: with a time base of 1024/8000, 128 ms a packet, 1000 ms
        // is 7.8 and gives packet 8. The result is kept between 0 and the count, which means the
        // end.
        const int64_t number = RescaleNearest(ms, AVRational{1, 1000}, m_file.audioTimeBase);
        return static_cast<int32_t>(std::min<int64_t>(count, std::max<int64_t>(number, 0)));
    }
    const int64_t bound = SeekBoundMs(m_file.audioDuration, m_file.duration);
    if (count == 0 || ms >= bound)
        return count;
    // Finds the first packet starting at or after the time: with packets at 0, 64 and 128 ms, 100
    // gives entry 2. A time after the last start but below the bound gives the last entry.
    for (int32_t i = 0; i < count; ++i)
        if (EntryTimeNs(i) / 1000000 >= ms)
            return i;
    return count - 1;
}

void CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::ReleaseDecoder()
{
    av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_decoder.instanceNumber, "uninit");
    m_decoder.Uninit();
}

void CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::Forward(Lock& lock, int32_t i)
{
    // Set before the checks, so that bad or empty entries are passed over, and before the lock is
    // given up.
    m_index = i + 1;
    if (i < 0 || i >= EntryCount())
        return;
    AVPacket* packet = m_cache[static_cast<size_t>(i)];
    if (packet->size < 1)
        return;
    const int64_t t = EntryTimeNs(i);
    const ScheduleParams params = Snapshot();
    lock.unlock();
    IQMediaSample* sample = nullptr;
    MediaFrame frame;
    MediaFrameInfo info = m_frameInfo;
    info.payloadSize = packet->size;
    info.timestamp = t / 1000000;
    // The fix-up works on the frame's own copy: the cached packet is played again after a seek.
    if (frame.Assign(info, packet->data) == 0 && FixUpAudioPacket(m_file.audioFourcc, frame) &&
        ZSUCCEEDED(m_player->DecodeAudio(&m_decoder, &frame, &sample)) && sample) {
        // End time from the decoded bytes; an unknown format lasts nothing.
        const VideoSampleInfo* decoded = sample->GetFrameInfo();
        // 16 bits, one channel and 8000 Hz make 16000 bytes a second, so 2048 decoded bytes last
        // 128 ms. The figures are the stream's, not those of the fixed-up frame.
        const int64_t bytesPerSecond = static_cast<int64_t>(info.bitsPerSample) * info.channels * info.sampleRate / 8;
        const int64_t bytes = decoded ? decoded->payloadSize : 0;
        const int64_t start = t / 1000000;
        const int64_t range[2] = {start, start + (bytesPerSecond > 0 ? bytes * 1000 / bytesPerSecond : 0)};
        sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
    }
    lock.lock();
    // Also reached when the packet was dropped or not decoded, so a gap in the sound keeps its
    // length.
    ScheduleAndDeliver(lock, t, params, sample);
}

// Sound is not played backward: the thread just waits out the packet's time and decodes nothing.
void CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread::Backward(Lock& lock, int32_t i)
{
    m_index = i - 1;
    if (i < 0 || i >= EntryCount() || m_cache[static_cast<size_t>(i)]->size < 1)
        return;
    Schedule(lock, EntryTimeNs(i), Snapshot());
}

} // namespace zplayer
