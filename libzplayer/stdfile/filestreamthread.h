// The decoder-thread shape of the file players: a worker with one request
// slot (Init, Run, Pause, Stop), the position, rate, direction and time
// control of one stream, its index walk, and the scheduler that paces each
// frame against the steady clock. The concrete threads (standard files,
// recording files) give the stream access and the run and pause loops.
#pragma once

#include "core/clock/steadyclock.h"
#include "core/threads/workerthreadimpl.h"

#include <zcom/result_codes.h>
#include <zplayer/sampleinterfaces.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zplayer {

// Why a scheduler wait ended before its frame was due.
enum ScheduleCondition : int32_t {
    RunRequested = 4096,
    RequestSignaled = 4097,
    TimeControlChanged = 8193,
    DirectionChanged = 8194,
    StartTimeChanged = 8195,
    PositionChanged = 8196,
    RateChanged = 8197,
};

// What the scheduler says of one frame.
enum ScheduleResult : int32_t {
    SCHEDULE_ABORTED_BY_REQUEST = 0,
    SCHEDULE_ABORTED_BY_CHANGE = 1,
    SCHEDULE_DUE = 2,
};

// The thread's pacing values, taken under its locks just before a frame is
// decoded.
struct ScheduleParams {
    bool timeControl = true;
    int32_t direction = 0;
    int64_t startTime = 0;
    int64_t position = 0;
    float rate = 1.0f;
};

enum FileThreadState : int32_t { FILE_THREAD_STOPPED = 0, FILE_THREAD_RUNNING = 1, FILE_THREAD_PAUSED = 2 };

inline const char* DirectionName(int32_t direction)
{
    return direction == 0 ? "forward" : direction == 1 ? "backward" : "Unknown";
}

// What a file player asks of its decoder threads.
class IFileStreamThread {
public:
    virtual ~IFileStreamThread() = default;
    virtual int32_t Start(const std::string& name, int priority) = 0;
    virtual int32_t Init(const std::string& path) = 0;
    virtual int32_t Run(int64_t start) = 0;
    virtual int32_t Pause() = 0;
    // Posts Stop without waiting for it; with `join` the thread is also
    // joined, unless the caller is that thread.
    virtual void PostStop(bool join) = 0;
    virtual void SetRate(float rate, int64_t start) = 0;
    virtual void SetDirection(int32_t direction, int64_t start) = 0;
    virtual void Seek(int64_t ms, int64_t start) = 0;
    virtual void SetTimeControl(bool on, int64_t start) = 0;
    virtual void ReAnchor(int64_t start) = 0;
    virtual int64_t PositionMs() = 0;
    virtual void SetFramePlaybackMode(uint32_t, int64_t) {}
    virtual void EnqueueSteps(uint32_t) {}
    virtual bool ChangePriority(int priority) = 0;
};

// Derived provides:
//   int32_t OpenSource(const std::string& path);   // 0 or an error
//   void CloseSource();
//   int32_t EntryCount();
//   int64_t EntryTimeNs(int32_t i);                // "time of entry i"
//   int32_t EntryForTimeMs(int64_t ms);            // the seek rule
//   void CheckFormat();                            // at each loop's start
//   void Forward(Lock&, int32_t i);                // play entry i forward
//   void Backward(Lock&, int32_t i);               // play entry i backward
//   void OnStreamEnd(); void OnStreamBegin();      // the player's reports
//   void PauseLoop(Lock&);                         // video only
//   bool HasPauseLoop();
//   void ReleaseDecoder();
//   void OnDirectionSet();                         // video: clears its steps
// Player provides the logger (Debug, Trace with a std::string).
template <class Derived, class Player>
class CFileMediaStreamThreadImpl : public CMediaStreamThreadImpl<Derived>,
                                   public IFileStreamThread,
                                   public std::enable_shared_from_this<Derived> {
    using Base = CMediaStreamThreadImpl<Derived>;

public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    CFileMediaStreamThreadImpl(std::shared_ptr<Player> player, const char* prefix)
        : m_player(std::move(player)), m_prefix(prefix)
    {
    }

    // 0 started, 1 already started, 0xD1000008 when no thread can be made.
    int32_t Start(const std::string& name, int priority) override { return this->StartThread(name.c_str(), priority); }

    // Requests to a thread that has ended fail at once, so a sender never
    // waits for a thread that is gone.
    int32_t Init(const std::string& path) override
    {
        return this->SendRequest(MSR_INITIALIZE, path.c_str(), path.size() + 1);
    }
    int32_t Run(int64_t start) override { return this->SendRequest(MSR_RUN, &start, sizeof start); }
    int32_t Pause() override { return this->SendRequest(MSR_PAUSE); }
    bool ChangePriority(int priority) override { return Base::ChangePriority(priority); }

    // Posts Stop without waiting and lets go of the thread's handle: the
    // thread finishes its step, handles Stop and ends by itself; the thread
    // manager collects it.
    void PostStop(bool join) override
    {
        bool self;
        {
            std::lock_guard lock(m_stateMutex);
            self = std::this_thread::get_id() == m_workerId;
        }
        this->PostRequest(MSR_STOP);
        if (join && !self)
            this->StopThread();
        else
            this->ReleaseThread();
    }

    void SetRate(float rate, int64_t start) override
    {
        {
            std::lock_guard lock(m_stateMutex);
            if (m_status == FILE_THREAD_RUNNING) {
                m_position = Self().EntryTimeNs(m_index);
                m_startTime = start;
            }
            m_rate = rate;
            Log(fmt::format("{}: set rate to {:.3f}.", m_prefix, rate));
        }
        m_wakeUp.notify_all();
    }

    void SetDirection(int32_t direction, int64_t start) override
    {
        {
            std::lock_guard lock(m_stateMutex);
            if (direction == m_direction)
                return;
            Log(fmt::format("{}: set direction to: {}", m_prefix, DirectionName(direction)));
            if (m_status == FILE_THREAD_RUNNING)
                m_startTime = start;
            if (m_status == FILE_THREAD_RUNNING || m_status == FILE_THREAD_PAUSED) {
                // Two entries on, so the frame shown last is not shown again.
                if (direction == 1) {
                    m_index = std::max(m_index - 2, -1);
                    m_beginReached = false;
                } else {
                    m_index = std::min(m_index + 2, Self().EntryCount());
                    m_endReached = false;
                }
            }
            m_position = Self().EntryTimeNs(m_index);
            Self().OnDirectionSet();
            m_direction = direction;
        }
        m_wakeUp.notify_all();
    }

    void Seek(int64_t ms, int64_t start) override
    {
        {
            std::lock_guard lock(m_stateMutex);
            m_index = Self().EntryForTimeMs(ms);
            m_endReached = m_beginReached = false;
            if (m_status == FILE_THREAD_RUNNING)
                m_startTime = start;
            m_position = ms * 1000000;
        }
        m_wakeUp.notify_all();
    }

    void SetTimeControl(bool on, int64_t start) override
    {
        {
            std::lock_guard lock(m_stateMutex);
            if (on == m_timeControl)
                return;
            if (m_status == FILE_THREAD_RUNNING) {
                m_position = Self().EntryTimeNs(m_index);
                m_startTime = start;
            }
            Log(fmt::format("thd: set time control to {}.", on ? 1 : 0));
            m_timeControl = on;
        }
        m_wakeUp.notify_all();
    }

    void ReAnchor(int64_t start) override
    {
        {
            std::lock_guard lock(m_stateMutex);
            if (m_status == FILE_THREAD_RUNNING) {
                m_position = Self().EntryTimeNs(m_index);
                m_startTime = start;
            }
        }
        m_wakeUp.notify_all();
    }

    // Time of the current entry in ms, or -1 when it lies outside the index.
    int64_t PositionMs() override
    {
        std::lock_guard lock(m_stateMutex);
        if (m_index < 0 || m_index >= Self().EntryCount())
            return -1;
        return Self().EntryTimeNs(m_index) / 1000000;
    }

    // The thread body (started by StartThread).
    void Run()
    {
        Lock lock(m_stateMutex);
        m_workerId = std::this_thread::get_id();
        Self().OnThreadStart();
        for (;;) {
            m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
            if (m_pendingRequest == MSR_INITIALIZE)
                break;
            if (m_pendingRequest == MSR_STOP) {
                // Stopped before it was ever initialised.
                CompleteRequest(0);
                Finish(lock);
                return;
            }
            CompleteRequest(ZCOM_E_FAIL);
        }
        m_endReached = m_beginReached = false;
        if (m_requestData.empty()) {
            Self().CloseSource();
            CompleteRequest(ZCOM_E_FAIL);
            Finish(lock);
            return;
        }
        const std::string path(reinterpret_cast<const char*>(m_requestData.data()),
                               strnlen(reinterpret_cast<const char*>(m_requestData.data()), m_requestData.size()));
        const int32_t opened = Self().OpenSource(path);
        if (ZFAILED(opened)) {
            Log(fmt::format("{}: init failed to open file: 0x{:08x}.", m_prefix, static_cast<uint32_t>(opened)));
            Self().CloseSource();
            CompleteRequest(opened);
            Finish(lock);
            return;
        }
        CompleteRequest(0);
        RequestLoop(lock);
        Self().CloseSource();
        Finish(lock);
    }

protected:
    using Base::CompleteRequest;
    using Base::m_pendingRequest;
    using Base::m_requestData;
    using Base::m_startTime;
    using Base::m_stateMutex;
    using Base::m_status; // a FileThreadState
    using Base::m_wakeUp;
    using Base::RequestInt64;

    Derived& Self() { return static_cast<Derived&>(*this); }
    void Log(const std::string& line) const { m_player->Debug(line); }

    void RequestLoop(Lock& lock)
    {
        for (;;) {
            m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
            switch (m_pendingRequest) {
            case MSR_INITIALIZE: CompleteRequest(ZCOM_E_FAIL); break;
            case MSR_RUN:
                m_status = FILE_THREAD_RUNNING;
                m_startTime = RequestInt64();
                CompleteRequest(0);
                RunLoop(lock);
                break;
            case MSR_PAUSE:
                if (m_status == FILE_THREAD_RUNNING)
                    m_position = Self().EntryTimeNs(m_index);
                m_status = FILE_THREAD_PAUSED;
                if (Self().HasPauseLoop()) {
                    CompleteRequest(0);
                    Self().PauseLoop(lock);
                } else {
                    Log(fmt::format("{}: enters paused status.", m_prefix));
                    CompleteRequest(0);
                }
                break;
            case MSR_STOP:
                m_position = 0;
                m_index = 0;
                m_endReached = m_beginReached = false;
                Self().ReleaseDecoder();
                m_status = FILE_THREAD_STOPPED;
                Log(fmt::format("{}: enters stop status.", m_prefix));
                CompleteRequest(0);
                return;
            default: CompleteRequest(ZCOM_E_NOTIMPL); break;
            }
        }
    }

    // The thread is about to return: a request still pending is answered
    // (later ones fail at once once Run has returned).
    void Finish(Lock&)
    {
        if (m_pendingRequest != MSR_NONE)
            CompleteRequest(ZCOM_E_FAIL);
        Self().OnThreadEnd();
    }

    // The run loop: requests first, then the next entry in the current
    // direction, then the end or the beginning, reported once; with nothing
    // to do it waits for a request or a setter (10 s after a report).
    void RunLoop(Lock& lock)
    {
        Log(fmt::format("{}: enters run loop.", m_prefix));
        Self().CheckFormat();
        auto wait = std::chrono::milliseconds(1);
        for (;;) {
            if (m_pendingRequest == MSR_RUN)
                CompleteRequest(0);
            if (LeaveRequested())
                return;
            bool acted = true;
            if (m_direction == 0) {
                if (m_index < Self().EntryCount()) {
                    Self().Forward(lock, m_index);
                    wait = std::chrono::milliseconds(1);
                } else if (!m_endReached) {
                    Self().BeforeEnd(lock);
                    ReportEnd(lock);
                    wait = std::chrono::milliseconds(10000);
                } else {
                    acted = false;
                }
            } else {
                if (m_index >= 0) {
                    Self().Backward(lock, m_index);
                    wait = std::chrono::milliseconds(1);
                } else if (!m_beginReached) {
                    ReportBegin(lock);
                    wait = std::chrono::milliseconds(10000);
                } else {
                    acted = false;
                }
            }
            if (!acted)
                m_wakeUp.wait_for(lock, wait);
        }
    }

    void ReportEnd(Lock& lock)
    {
        Log(fmt::format("{}: handle reaching the end of {} stream.", m_prefix, StreamWord()));
        m_endReached = true;
        lock.unlock();
        Self().OnStreamEnd();
        lock.lock();
    }

    void ReportBegin(Lock& lock)
    {
        Log(fmt::format("{}: handle reaching the begin of {} stream.", m_prefix, StreamWord()));
        m_beginReached = true;
        lock.unlock();
        Self().OnStreamBegin();
        lock.lock();
    }

    // Forward play is about to report the end (a derived thread may show
    // what its decoder still holds).
    void BeforeEnd(Lock&) {}

    const char* StreamWord() const { return m_prefix[0] == 'v' ? "video" : "audio"; }

    ScheduleParams Snapshot() const
    {
        ScheduleParams p;
        p.timeControl = m_timeControl;
        p.direction = m_direction;
        p.startTime = m_startTime;
        p.position = m_position;
        p.rate = m_rate;
        return p;
    }

    // Offset of frame time t from the snapshot's position, at its rate (ns).
    static int64_t ScheduleOffset(int64_t t, const ScheduleParams& p)
    {
        int64_t offset = p.direction == 0 ? t - p.position : p.position - t;
        if (p.rate != 1.0f)
            offset = static_cast<int64_t>(static_cast<float>(offset) / p.rate);
        return offset;
    }

    // Waits (lock held once) until frame time t is due. A Run request that
    // arrives meanwhile is acknowledged; any other request, or a change of
    // the pacing values, ends the wait early.
    ScheduleResult Schedule(Lock& lock, int64_t t, const ScheduleParams& p)
    {
        const int64_t offset = ScheduleOffset(t, p);
        if (!p.timeControl)
            return SCHEDULE_DUE;
        const int64_t due = p.startTime + offset - 1000000;
        for (;;) {
            const int64_t now = SteadyClockNs();
            if (now >= due)
                return SCHEDULE_DUE;
            m_wakeUp.wait_for(lock, std::chrono::nanoseconds(due - now));
            int32_t reason = 0;
            if (m_pendingRequest == MSR_RUN)
                reason = RunRequested;
            else if (m_pendingRequest != MSR_NONE)
                reason = RequestSignaled;
            else if (m_timeControl != p.timeControl)
                reason = TimeControlChanged;
            else if (m_direction != p.direction)
                reason = DirectionChanged;
            else if (m_startTime != p.startTime)
                reason = StartTimeChanged;
            else if (m_position != p.position)
                reason = PositionChanged;
            else if (m_rate != p.rate)
                reason = RateChanged;
            if (reason == RunRequested) {
                CompleteRequest(0);
                continue;
            }
            if (reason == RequestSignaled) {
                Log(fmt::format("thd: abort scheduler: {} request is signaled.", MediaStreamRequestName(m_pendingRequest)));
                return SCHEDULE_ABORTED_BY_REQUEST;
            }
            if (reason != 0) {
                Log(fmt::format("thd: abort scheduler: parameter is changed: 0x{:08x}", reason));
                return SCHEDULE_ABORTED_BY_CHANGE;
            }
        }
    }

    // Waits for frame time t; a due sample gets value 25002 and goes to the
    // owner (locks released meanwhile). The sample is released either way.
    void ScheduleAndDeliver(Lock& lock, int64_t t, const ScheduleParams& params, IQMediaSample* sample)
    {
        const ScheduleResult result = Schedule(lock, t, params);
        if (result == SCHEDULE_DUE && sample) {
            SetScheduleValue(sample, t, params);
            lock.unlock();
            Deliver(sample);
            lock.lock();
        }
        if (sample)
            sample->Release();
    }

    void Deliver(IQMediaSample* sample)
    {
        if (m_prefix[0] == 'v')
            m_player->DeliverGatedVideo(sample);
        else
            m_player->DeliverGatedAudio(sample);
    }

    // A step's picture replaces the one kept before it.
    static void Keep(IQMediaSample*& kept, IQMediaSample* sample)
    {
        if (kept)
            kept->Release();
        kept = sample;
    }

    // The end of a step: the new index and position, the last picture shown
    // at once (no scheduling), then the completion.
    void FinishStep(Lock& lock, int32_t index, int64_t position, IQMediaSample* kept, uint32_t count)
    {
        m_position = position;
        m_index = index;
        lock.unlock();
        if (kept) {
            Deliver(kept);
            kept->Release();
        }
        m_player->FireFrameStepCompleted(count);
        lock.lock();
    }

    // Sample value 25002: elapsed clock time, scheduled media time and their
    // difference (ms), read after the wait.
    static void SetScheduleValue(IQMediaSample* sample, int64_t t, const ScheduleParams& p)
    {
        const int64_t elapsed = (SteadyClockNs() - p.startTime) / 1000000;
        const int64_t scheduled = ScheduleOffset(t, p) / 1000000;
        const int64_t value[3] = {elapsed, scheduled, scheduled - elapsed};
        sample->SetValue(SAMPLE_VALUE_SCHEDULE, value, sizeof value);
    }

    // Whether a Pause or Stop waits (the run loop leaves for them).
    bool LeaveRequested()
    {
        if (m_pendingRequest == MSR_PAUSE || m_pendingRequest == MSR_STOP) {
            Log(fmt::format("{}: handle {} req.", m_prefix, MediaStreamRequestName(m_pendingRequest)));
            return true;
        }
        return false;
    }

    std::shared_ptr<Player> m_player;
    const char* m_prefix;
    bool m_timeControl = true;
    int64_t m_position = 0;
    float m_rate = 1.0f;
    int32_t m_direction = 0;
    int32_t m_index = 0;
    bool m_endReached = false;
    bool m_beginReached = false;
    std::thread::id m_workerId;
};

// The video threads of the file players add the frame playback mode (kept
// and logged; every frame is decoded) and steps while paused. Derived gives
// StepForward(Lock&) and StepBackward(Lock&).
template <class Derived, class Player>
class CFileVideoStreamThreadImpl : public CFileMediaStreamThreadImpl<Derived, Player> {
    using Base = CFileMediaStreamThreadImpl<Derived, Player>;

public:
    using Base::Base;
    using typename Base::Lock;

    void SetFramePlaybackMode(uint32_t mode, int64_t start) override
    {
        {
            std::lock_guard lock(this->m_stateMutex);
            if (mode == m_mode)
                return;
            if (this->m_status == FILE_THREAD_RUNNING) {
                this->m_position = this->Self().EntryTimeNs(this->m_index);
                this->m_startTime = start;
            }
            this->Log(fmt::format("vthd: set frame playback mode to {}", mode != 0 ? "key" : "all"));
            m_mode = mode;
        }
        this->m_wakeUp.notify_all();
    }

    void EnqueueSteps(uint32_t count) override
    {
        {
            std::lock_guard lock(this->m_stateMutex);
            if (this->m_status != FILE_THREAD_PAUSED) {
                this->Log(fmt::format("vthd: ignore step frames ({}) request cuz not in PAUSED status.", count));
                return;
            }
            if (this->m_direction == 0 && this->m_endReached) {
                this->Log(
                    fmt::format("vthd: ignore step frames ({}) request cuz has reached the end of stream.", count));
                m_steps.clear();
                return;
            }
            if (this->m_direction != 0 && this->m_beginReached) {
                this->Log(
                    fmt::format("vthd: ignore step frames ({}) request cuz has reached the begin of stream.", count));
                m_steps.clear();
                return;
            }
            m_steps.push_back(count);
            this->Log(fmt::format("vthd: enqueue step frames ({}) request.", count));
        }
        this->m_wakeUp.notify_all();
    }

    bool HasPauseLoop() { return true; }
    void OnDirectionSet() { m_steps.clear(); }

    // While paused: queued steps, and the end or the beginning reported once
    // (which also drops the steps still queued).
    void PauseLoop(Lock& lock)
    {
        this->Log("vthd: enters pause loop.");
        this->Self().CheckFormat();
        for (;;) {
            if (this->m_pendingRequest == MSR_PAUSE)
                this->CompleteRequest(0);
            if (this->m_pendingRequest == MSR_RUN || this->m_pendingRequest == MSR_STOP) {
                this->Log(fmt::format("vthd: handle {} req.", MediaStreamRequestName(this->m_pendingRequest)));
                m_steps.clear();
                return;
            }
            const int32_t count = this->Self().EntryCount();
            bool acted = true;
            if (this->m_direction == 0) {
                if (this->m_index < count && !m_steps.empty()) {
                    this->Self().StepForward(lock);
                } else if (this->m_index >= count && !this->m_endReached) {
                    m_steps.clear();
                    this->ReportEnd(lock);
                } else {
                    acted = false;
                }
            } else {
                if (this->m_index < 0 && !this->m_beginReached) {
                    m_steps.clear();
                    this->ReportBegin(lock);
                } else if (this->m_index >= 0 && !m_steps.empty()) {
                    this->Self().StepBackward(lock);
                } else {
                    acted = false;
                }
            }
            if (!acted)
                this->m_wakeUp.wait_for(lock, std::chrono::milliseconds(10000));
        }
    }

protected:
    uint32_t TakeStep()
    {
        const uint32_t count = m_steps.front();
        m_steps.pop_front();
        return count;
    }

    uint32_t m_mode = 0;
    std::deque<uint32_t> m_steps;
};

} // namespace zplayer
