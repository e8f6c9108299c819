// The output gate of a stream player whose Stop does not wait for its
// threads: every delivery and every event of those threads passes the gate,
// and once Stop has closed a run, a thread of that run reaches the owner no
// more (a frame it is still decoding is dropped).
#pragma once

#include "mediastreamplayerbase.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zplayer {

template <class Base> class COutputGated : public Base {
public:
    using Base::Base;

    void FireVideoFormat(uint8_t track, uint32_t inputType, uint32_t type, const VideoFormatSize* size) override
    {
        Emit([&] { Base::FireVideoFormat(track, inputType, type, size); });
    }
    void FireAudioFormat(uint8_t track, uint32_t inputType, uint32_t type, const AudioFormatParams* p) override
    {
        Emit([&] { Base::FireAudioFormat(track, inputType, type, p); });
    }
    void FireFrameDropped(uint32_t kind, uint32_t count) override
    {
        Emit([&] { Base::FireFrameDropped(kind, count); });
    }
    void FireHwaccelActivated(uint32_t id) override
    {
        Emit([&] { Base::FireHwaccelActivated(id); });
    }
    void FireVideoDecoderReset() override
    {
        Emit([&] { Base::FireVideoDecoderReset(); });
    }
    void FireUnsupportedFormat(const MediaFrameInfo* info) override
    {
        Emit([&] { Base::FireUnsupportedFormat(info); });
    }
    void FireUnavailableCodec(uint32_t kind, uint32_t mediaType) override
    {
        Emit([&] { Base::FireUnavailableCodec(kind, mediaType); });
    }
    void DeliverGatedVideo(IQMediaSample* sample)
    {
        Emit([&] { this->DeliverVideoSample(sample); });
    }
    void DeliverGatedAudio(IQMediaSample* sample)
    {
        Emit([&] { this->DeliverAudioSample(sample); });
    }

    // Runs `emit` unless the calling thread belongs to a closed run.
    template <class F> void Emit(F&& emit)
    {
        std::lock_guard lock(m_outputLock);
        if (OutputOpen())
            emit();
    }
    // Marks the calling thread as one of this player's threads of the given
    // run (0 clears the mark).
    void MarkOutputThread(uint64_t run)
    {
        Mark().player = run ? this : nullptr;
        Mark().run = run;
    }
    // The run new threads belong to. Takes no lock.
    uint64_t CurrentRun() const { return m_currentRun.load(); }
    // False for a marked thread of a closed run; unmarked threads count as
    // current. Takes no lock.
    bool CallerInCurrentRun() const { return Mark().player != this || Mark().run == m_currentRun.load(); }

protected:
    // Shuts the threads of the current run out (Stop, before it lets them go).
    void CloseRun()
    {
        std::lock_guard lock(m_outputLock);
        m_currentRun = ++m_run;
    }

private:
    struct ThreadMark {
        const void* player = nullptr;
        uint64_t run = 0;
    };
    static ThreadMark& Mark()
    {
        thread_local ThreadMark mark;
        return mark;
    }
    // m_outputLock held.
    bool OutputOpen() const { return Mark().player != this || Mark().run == m_run; }

    // Held across every delivery and event of the threads.
    std::recursive_mutex m_outputLock;
    uint64_t m_run = 1;
    std::atomic<uint64_t> m_currentRun{1};
};

} // namespace zplayer
