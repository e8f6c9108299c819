/*
 * Fetches the picture stored for an alarm event from a recording server and hands it to the client
 * as a bitmap through one completion event. AsyncGetAnnouncement checks a copy of the source, and
 * Impl::Start dispatches a request onto the io context, where it opens its own connection. Frame
 * callbacks only store a payload; when the connection closes, the request queues a decode task or
 * completes at once with an error. The requests of a service share one decode thread and one
 * picture buffer, and the queue mutex guards the pending list, the hardware preference and the
 * buffer's size.
 */
#include "snapshot/announcementservice.h"

#include "core/classtable.h"
#include "core/config/globalresourcemanager.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/media/fourcc.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "playback/gopframeinfo.h"
#include "playbackclient/mediatexts.h"
#include "playbackclient/playbackrequests.h"
#include "playbackclient/snapshotconnections.h"
#include "player/framedescription.h"
#include "player/mediasourcerecords.h"
#include "snapshot/announcementdecoder.h"
#include "snapshot/eventgate.h"
#include "core/media/groupfourcc.h"
#include "snapshot/serviceimpl.h"

#include <zcom/result_codes.h>
#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <boost/asio/dispatch.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace zplayer {
namespace {

// Pre-incremented for each service constructed, so logger numbers start at 1; atomic because
// services may be created on different threads.
std::atomic<uint32_t> g_announcementServices{0};

// Length of the time range asked from the server: an event at beginTime 5000 gives a request for
// 5000 to 65000.
constexpr int64_t kAnnouncementWindowMs = 60000;

// The JPEG connections' pictures and JPEG groups carry fourccs without an
// engine media type of their own: described here as the JPEG they are.
void DescribeJpeg(uint32_t width, uint32_t height, int64_t time, uint32_t size, MediaFrameInfo* out)
{
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    info.mediaType = info.inputMediaType = MEDIASUBTYPE_JPEG;
    info.codecId = AV_CODEC_ID_MJPEG;
    // A JPEG depends on no other picture, so it always counts as a key frame.
    info.keyFrame = 1;
    info.timestamp = time;
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    info.payloadSize = static_cast<int32_t>(size);
    *out = info;
}

} // namespace

// Shared state behind the service. Requests hold a shared_ptr to it while it holds them in
// `pending`, a cycle that is broken when Complete erases the request or Stop swaps the list out.
class CPlaybackAnnouncementService::Impl : public std::enable_shared_from_this<Impl> {
public:
    class CGetAnnouncementRequest;
    using RequestPtr = std::shared_ptr<CGetAnnouncementRequest>;

    Impl(const CLogger1& log, IQPlaybackAnnouncement* owner, std::shared_ptr<boost::asio::io_context> io)
        : log(log), gate(owner),
          dumpFrames(CGlobalResourceManager::GetInstance()->GetIntValue("pb_ann.dump_frame", 0, true) != 0),
          io(std::move(io)), queue(log)
    {
        // Current(), not GetInstance(): a manager made (and dropped) here
        // would shut the engine down.
        const auto manager = CMediaServiceManager::Current();
        // Without a running media service manager HEVC counts as not allowed.
        hevcAllowed = manager && manager->IsHevcEnabled();
        // The decoder keeps a reference to the queue's mutex, so the queue has to be constructed
        // before it.
        decoder = std::make_unique<CAnnouncementDecoder>(log, hevcAllowed, queue.Mutex());
    }
    // The thread is stopped before any member goes, because `decoder` is declared after `queue`
    // and would otherwise be destroyed while the thread still existed. The last reference can be
    // dropped by a finished task on the decode thread itself, a case the queue's Stop handles
    // without joining.
    ~Impl() { queue.Stop(); }

    bool StartDecodeThread() { return queue.Start(); }

    ZRESULT Start(uint64_t context, const AnnouncementMediaSourceInfo& source);
    void Complete(const RequestPtr& request);
    void Stop();

    // A stored frame's decoding, on the decode thread.
    int32_t Decode(CGetAnnouncementRequest& request);

    CLogger1 log;
    EventGate gate;
    bool dumpFrames;
    bool hevcAllowed = false;
    // Both timeouts are atomic because SetTimeout writes them on the caller's thread while Execute
    // reads them on the io context. A change affects only requests that have not yet opened their
    // connection.
    std::atomic<uint32_t> connectMs{30000};
    std::atomic<uint32_t> streamMs{30000};
    std::shared_ptr<boost::asio::io_context> io;
    // Goes from false to true once and never back. It is tested when a request is accepted and
    // again when its dispatched part runs.
    std::atomic<bool> stopped{false};
    CAnnouncementDecodeQueue queue;
    // Under the queue mutex.
    std::vector<RequestPtr> pending;
    // Overwritten by each accepted request, so a group is decoded with the preference of the
    // newest request at that moment, not necessarily its own.
    AnnouncementHwPreference hw;
    // Decode thread only.
    std::unique_ptr<CAnnouncementDecoder> decoder;
};

// One fetch, from connecting to the completion event. It is kept alive in turn by the pending
// list, by the connection's deleter and by the decode task, each holding a shared_ptr. The network
// callbacks fill its fields, and the decode thread reads them only after the connection has
// closed.
class CPlaybackAnnouncementService::Impl::CGetAnnouncementRequest
    : public std::enable_shared_from_this<CGetAnnouncementRequest>,
      public INullMediaStreamEventImpl<CGetAnnouncementRequest>,
      public CLogger1 {
public:
    CGetAnnouncementRequest(std::shared_ptr<Impl> impl, uint64_t context, const AnnouncementMediaSourceInfo& source)
        : CLogger1("pb_ann.ss", impl->log.LoggerId()), impl(std::move(impl)), context(context), source(source)
    {
    }

    // Runs on the io context. The result starts as a failure, so a connection that closes normally
    // without delivering a picture still completes with an error.
    void Execute()
    {
        result = ZCOM_E_FAILED;
        impl->log.Debug("exec req: %s", zplay::FormatAnnouncementSourceInfo(source));
        auto self = shared_from_this();
        std::shared_ptr<IGetMediaStreamConnection> conn = zplay::CreateAnnouncementConnection(
            impl->io, source, [self](IGetMediaStreamConnection* c) { self->OnConnectionClosed(c); });
        if (!conn) {
            impl->log.Error("exec req: failed to create connection obj cuz oom.");
            result = ZCOM_E_OUTOFMEMORY;
            // There is no connection here whose deleter could complete the request, so it has to
            // be done directly.
            impl->Complete(self);
            return;
        }
        // The sink is a raw pointer; it stays valid because the close callback given to the
        // connection's deleter owns a reference to this request.
        conn->SetEvent(this);
        conn->SetTimeout(impl->connectMs.load(), impl->streamMs.load());
        const std::string request =
            zplay::BuildAnnouncementRequest(source, source.beginTime, source.beginTime + kAnnouncementWindowMs);
        const int32_t rc = conn->Open(source.host, source.port, source.useSsl != 0, source.gopMode, request);
        if (rc != 0) {
            impl->log.Error("exec req: failed to connect to server. hr = 0x%08x.", static_cast<uint32_t>(rc));
            result = rc;
            conn->SetEvent(nullptr);
            return; // the last reference goes here: the deleter completes the request
        }
        // Only a weak reference is kept. A strong one would form a cycle, as the connection's
        // deleter already holds this request, and the deleter that drives completion would then
        // not run.
        connection = conn;
    }

    void Abort()
    {
        // The lock yields null when no connection was stored or it is already being destroyed, and
        // then nothing happens. Otherwise the sink is detached before closing, so that no further
        // frames are delivered; completion still comes through the deleter.
        if (auto conn = connection.lock()) {
            conn->SetEvent(nullptr);
            conn->Close(ZCOM_E_ABORT);
        }
    }

    void OnResponse(IGetMediaStreamConnection*, uint32_t status, const std::string& reason) override
    {
        Trace("rec response (%u, %s)", status, reason);
        // A provisional value: OnConnectionClosed reads the status and the return code again from
        // the connection.
        httpStatus = status;
    }
    void OnReturnCode(IGetMediaStreamConnection*, int32_t code) override
    {
        Trace("rec return code (0x%08x)", static_cast<uint32_t>(code));
        returnCode = code;
    }

    // Accepts a single stored picture. The checks come before any field is written, so a rejected
    // frame leaves `kind` and the stored payload as they were, while a later accepted frame
    // replaces an earlier one.
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* headerBytes, const uint8_t* payloadBytes) override
    {
        const wendix::FrameHeader header = ReadFrameHeader(headerBytes);
        if (impl->dumpFrames)
            Info("rec frame (%s)", FormatMediaFrameHeader(source.type, header));
        if (header.payloadSize == 0) {
            Error("rec frame: empty frame. no data. return ZPLAYER_E_EMPTY_MEDIA_FRAME.");
            return ZPLAYER_E_EMPTY_MEDIA_FRAME;
        }
        if (!header.keyFrame) {
            Error("rec frame (%s): not key frame. return ZPLAYER_E_UNEXPECTED_MEDIA_FRAME.",
                  FormatMediaFrameHeader(source.type, header));
            return ZPLAYER_E_UNEXPECTED_MEDIA_FRAME;
        }
        if (!IsZoltVideoFourcc(header.fourcc)) {
            Error("rec frame (%s): unknown fourcc. return ZPLAYER_E_UNKNOWN_MEDIA_FRAME.",
                  FormatMediaFrameHeader(source.type, header));
            return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        }
        MediaFrameInfo frame;
        std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one
        // Only a plain JPEG without extension bytes and within the size limit is described
        // directly; any other frame, including a JPEG that fails either test, must get through
        // ParseCodedFrameInfo.
        if (IsGroupJpegFourcc(header.fourcc) && header.extensionSize == 0 &&
            header.payloadSize <= kMaxLiveFramePayload) {
            DescribeJpeg(header.width, header.height, header.timestamp, header.payloadSize, &frame);
        } else if (!ParseCodedFrameInfo(header, payloadBytes, fixed, &frame)) {
            Error("rec frame (%s): failed to transform video frame. return ZPLAYER_E_UNKNOWN_MEDIA_FRAME.",
                  FormatMediaFrameHeader(source.type, header));
            return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        }
        kind = 1;
        info = frame;
        // Copied because decoding happens later on another thread, after the connection and its
        // buffers are gone.
        payload.assign(payloadBytes, payloadBytes + header.payloadSize);
        return 0;
    }

    // Accepts a group of pictures. H.26x groups are stored whole with their header and decoded
    // later up to the event's time, while a JPEG group is reduced to its one picture and then
    // follows the single-picture path.
    int32_t OnGOPFrame(IGetMediaStreamConnection*, const wendix::GOPHeaderInfo& header,
                       const uint8_t* payloadBytes) override
    {
        if (header.bufferSize == 0 || !payloadBytes) {
            Error("thd: rec empty frame. no data.");
            return ZPLAYER_E_EMPTY_MEDIA_FRAME;
        }
        if (!IsZoltVideoFourcc(header.videoFourcc)) {
            Error("thd: rec gop frame: unknown video fourcc: %s", FourccToText(header.videoFourcc));
            return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        }
        // Both fields must agree that there is no audio: only a nonzero noAudio together with an
        // audioCount of 0 passes.
        if (header.noAudio == 0 || header.audioCount != 0) {
            Error("thd: rec gop frame: announcement with audio: %s", FourccToText(header.audioFourcc));
            return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        }
        if (IsGroupH26xFourcc(header.videoFourcc)) {
            kind = 2;
            group = header;
            payload.assign(payloadBytes, payloadBytes + header.bufferSize);
            return 0;
        }
        if (IsGroupJpegFourcc(header.videoFourcc)) {
            StoreGroupJpeg(header, payloadBytes);
            return 0;
        }
        Error("thd: unsupported video data.");
        // The frame is accepted with 0, so the reason is kept in `result`; it reaches the client
        // if the connection then closes normally and no picture was stored.
        result = ZPLAYER_E_UNEXPECTED_MEDIA_FRAME;
        return 0;
    }

    // Called by the connection's shared_ptr deleter, hence exactly when the last strong reference
    // goes, including when Open failed. It either passes the request on to the decode thread or
    // completes it.
    void OnConnectionClosed(IGetMediaStreamConnection* conn)
    {
        // Everything needed from the connection is read before the delete below.
        const int32_t closeCode = conn->GetResult();
        std::string reason;
        httpStatus = conn->GetResponseStatus(&reason);
        returnCode = conn->GetServerReturnCode();
        if (closeCode < 0) {
            Error("the conn is closed: 0x%08x (%u %s 0x%08x) %lld (%s) %s.", static_cast<uint32_t>(closeCode),
                  httpStatus, reason, static_cast<uint32_t>(returnCode), static_cast<long long>(source.beginTime),
                  zplay::FormatLocalTime(source.beginTime), source.channelId);
            result = closeCode;
        } else {
            Trace("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(closeCode), httpStatus, reason,
                  static_cast<uint32_t>(returnCode));
        }
        delete conn;
        // The strong count is already zero inside the deleter, so the lock in Abort fails and the
        // deleted object is not touched.
        Abort();
        // The connection's deleter holds this request; its control block,
        // and so that deleter, lives as long as a weak reference does.
        connection.reset();
        auto self = shared_from_this();
        // Decoding needs both a normal close and a stored picture. Otherwise `result` already
        // holds the reason: the close code, a code set by a frame callback, or the initial
        // failure.
        if (closeCode >= 0 && (kind == 1 || kind == 2)) {
            // The captured reference keeps the request, and through it Impl and its decoder, alive
            // until the task has run.
            const int32_t rc = impl->queue.Enqueue([self](long code) { self->RunDecodeTask(code); });
            Debug("enqueue decode task: (0x%08x)", static_cast<uint32_t>(rc));
            if (rc == 0)
                return;
            // The queue refused the task, so it will never run and the request must be completed
            // here.
            result = rc;
        }
        impl->Complete(self);
    }

    std::shared_ptr<Impl> impl;
    uint64_t context;
    AnnouncementMediaSourceInfo source;
    // Set only after Open has succeeded.
    std::weak_ptr<IGetMediaStreamConnection> connection;
    int32_t result = ZCOM_E_FAILED;
    uint32_t httpStatus = 0;
    int32_t returnCode = 0;
    int32_t kind = 0; // 1 single picture, 2 group of pictures
    std::vector<uint8_t> payload;
    MediaFrameInfo info;
    // Meaningful only when `kind` is 2, as `info` is only when it is 1.
    wendix::GOPHeaderInfo group{};

private:
    // A JPEG group: the index, then the one picture. Stored as a single
    // picture when the JPEG lies inside the payload and is complete.
    void StoreGroupJpeg(const wendix::GOPHeaderInfo& header, const uint8_t* bytes)
    {
        // Offsets are held in 64 bits so that adding the JPEG size read from the data cannot wrap.
        // With bufferSize 1000 and codecDataSize 40, the time lies at 40 to 47, the JPEG size at
        // 48 to 51 and the JPEG starts at 52, so it may have at most 948 bytes.
        const uint64_t size = header.bufferSize;
        const uint64_t index = header.codecDataSize;
        const uint64_t jpegStart = index + 12;
        MediaFrameInfo frame;
        int64_t time = 0;
        uint32_t jpegSize = 0;
        bool complete = header.videoCount >= 1 && jpegStart <= size;
        if (complete) {
            std::memcpy(&time, bytes + index, 8);
            std::memcpy(&jpegSize, bytes + index + 8, 4);
            // When the index gives no usable description, one is built from the group header's
            // dimensions.
            if (!GetGOPVideoFrameInfo(header, bytes, &frame))
                DescribeJpeg(header.width, header.height, time, jpegSize, &frame);
            const uint8_t* j = bytes + jpegStart;
            // The order matters: the size tests keep the marker reads inside the payload, and a
            // minimum of 4 keeps the start marker FF D8 and the end marker FF D9 from overlapping.
            complete = jpegSize >= 4 && jpegStart + jpegSize <= size && j[0] == 0xFF && j[1] == 0xD8 &&
                       j[jpegSize - 2] == 0xFF && j[jpegSize - 1] == 0xD9;
        }
        if (!complete) {
            Error("thd: incomplete MJPEG video data.");
            Trace("Send MJPEG announcement, event time: %lld. (0x%08x)", static_cast<long long>(time),
                  static_cast<uint32_t>(ZPLAYER_E_INVALID_FRAME_DATA));
            result = ZPLAYER_E_INVALID_FRAME_DATA;
            return;
        }
        frame.keyFrame = 1;
        // The time and size stored next to the picture take precedence over whatever the
        // description held.
        frame.timestamp = time;
        frame.payloadSize = static_cast<int32_t>(jpegSize);
        frame.extensionSize = 0;
        kind = 1;
        info = frame;
        payload.assign(bytes + jpegStart, bytes + jpegStart + jpegSize);
    }

    void RunDecodeTask(long code)
    {
        if (code < 0)
            result = static_cast<int32_t>(code);
        else
            result = impl->Decode(*this);
        // Completing on the decode thread, before the next task can start, means the shared buffer
        // still holds this request's picture while the event is fired.
        impl->Complete(shared_from_this());
    }
};

// Runs on the decode thread, which alone may use the decoder. A group that yields no picture
// returns 1, which is not negative and so is reported as a non-failure result.
int32_t CPlaybackAnnouncementService::Impl::Decode(CGetAnnouncementRequest& request)
{
    if (request.kind == 1)
        return decoder->DecodePicture(request.info, request.payload.data(), request.payload.size());
    if (request.kind == 2) {
        AnnouncementHwPreference preference;
        {
            // The preference is copied and the lock released before decoding, because the decoder
            // takes the same non-recursive mutex when it enlarges the picture buffer.
            std::lock_guard lock(queue.Mutex());
            preference = hw;
        }
        return decoder->DecodeGroup(request.group, request.payload.data(), request.payload.size(), preference,
                                    request.source.beginTime, request.source.host);
    }
    return ZCOM_E_FAILED;
}

// Success only means that the request was accepted; the outcome of the fetch arrives in the
// completion event.
ZRESULT CPlaybackAnnouncementService::Impl::Start(uint64_t context, const AnnouncementMediaSourceInfo& source)
{
    if (stopped.load())
        return ZCOM_E_FAIL;
    RequestPtr request;
    try {
        request = std::make_shared<CGetAnnouncementRequest>(shared_from_this(), context, source);
        std::lock_guard lock(queue.Mutex());
        hw.kind = source.hwaccelId;
        // strnlen bounds the read, since the fixed-size field may be filled to its last byte
        // without a terminator.
        hw.deviceName.assign(source.hwDevice, strnlen(source.hwDevice, sizeof source.hwDevice));
        hw.device = static_cast<int64_t>(source.hwWindow);
    } catch (const std::bad_alloc&) {
        return ZCOM_E_OUTOFMEMORY;
    }
    // dispatch may run this inside the call when the caller is already on a thread running the io
    // context. The captured reference keeps Impl alive until then.
    boost::asio::dispatch(*io, [self = shared_from_this(), request] {
        // Stop may have run since the check above; a request let through now would enter the list
        // after it had been emptied.
        if (self->stopped.load())
            return;
        {
            std::lock_guard lock(self->queue.Mutex());
            // Listed before it executes, so that Stop can find and abort it and Complete can
            // remove it even if it fails at once.
            self->pending.push_back(request);
        }
        request->Execute();
    });
    return ZCOM_S_OK;
}

// Reports a request and forgets it; called from the io context, from a connection's deleter or
// from the decode thread. The event carries the shared buffer whatever the result, so after a
// failure its content may be the picture of an earlier request.
void CPlaybackAnnouncementService::Impl::Complete(const RequestPtr& request)
{
    GetAnnouncementCompleteEventData data{};
    data.context = request->context;
    data.result = request->result;
    data.httpStatus = request->httpStatus;
    data.returnCode = request->returnCode;
    int32_t width = 0, height = 0;
    {
        // Off the decode thread the buffer may be growing right now.
        std::lock_guard lock(queue.Mutex());
        const std::vector<uint8_t>& buffer = decoder->Buffer();
        data.picture = buffer.data();
        data.size = buffer.size();
        // The buffer is empty until a first picture has been decoded; width and height then stay
        // 0. They serve only the log line below.
        if (buffer.size() >= sizeof(BITMAPINFOHEADER)) {
            BITMAPINFOHEADER header;
            std::memcpy(&header, buffer.data(), sizeof header);
            width = header.biWidth;
            height = header.biHeight;
        }
    }
    // Fired without holding the queue mutex, because a handler that asks for another announcement
    // reaches Start, which locks it.
    gate.Fire(MEDIA_EVENT_GET_ANNOUNCEMENT_COMPLETE, &data, [&] {
        if (data.result < 0)
            log.Debug("fire get announcement complete event (%s)",
                      fmt::format("0x{:08x}, ({}, {}), ({}, {})", static_cast<uint32_t>(data.result), data.httpStatus,
                                  data.returnCode, static_cast<const void*>(data.picture), data.size));
        else
            log.Debug("Get announcement from %s:%d, channel %s:%d, width = %d, height = %d, time: %lld",
                      request->source.host, +request->source.port, request->source.channelId, +request->source.streamId,
                      width, height, static_cast<long long>(request->source.beginTime));
    });
    std::lock_guard lock(queue.Mutex());
    // Finds nothing when Stop has already taken the list, which is harmless. Callers pass their
    // own reference, so the request outlives its removal here.
    pending.erase(std::remove(pending.begin(), pending.end(), request), pending.end());
}

void CPlaybackAnnouncementService::Impl::Stop()
{
    // The exchange lets only the first caller through, so the shutdown runs once.
    if (stopped.exchange(true))
        return;
    // Queued decode tasks end first, with ZCOM_E_ABORT.
    queue.Stop();
    // Swapped out under the lock but aborted outside it, since closing a connection can lead to
    // Complete, which takes the same mutex. For that reason the queue is also stopped above
    // without the lock: its aborted tasks complete their requests too.
    std::vector<RequestPtr> requests;
    {
        std::lock_guard lock(queue.Mutex());
        log.Warn("close remaining %zu requests.", pending.size());
        requests.swap(pending);
    }
    for (auto& r : requests)
        r->Abort();
}

// ---------------------------------------------------------------- service

CPlaybackAnnouncementService::CPlaybackAnnouncementService() : CLogger1("pb_ann", ++g_announcementServices)
{
    Trace("Construct(%p)", static_cast<const void*>(this));
}

CPlaybackAnnouncementService::~CPlaybackAnnouncementService()
{
    Trace("Destruct(%p)", static_cast<const void*>(this));
}

ZRESULT CPlaybackAnnouncementService::FinalConstruct()
{
    // The first callback builds Impl and the second starts its decode thread, so a thread that
    // cannot be started is reported as false separately from construction.
    return ConstructServiceImpl(
        *this, IO_SERVICE_ANN, m_impl,
        [this](const auto& io) {
            return std::make_shared<Impl>(*this, static_cast<IQPlaybackAnnouncement*>(this), io);
        },
        [](Impl& impl) { return impl.StartDecodeThread(); });
}

void CPlaybackAnnouncementService::FinalRelease()
{
    ReleaseServiceImpl(*this, ObjectMutex(), m_impl);
}

// Returns a counted copy taken under the object mutex, so the caller can go on using Impl even if
// the service lets go of it meanwhile.
std::shared_ptr<CPlaybackAnnouncementService::Impl> CPlaybackAnnouncementService::CurrentImpl()
{
    std::lock_guard lock(ObjectMutex());
    return m_impl;
}

ZRESULT CPlaybackAnnouncementService::SetEvent(IQUnknown* sink)
{
    return SetServiceSink(*this, CurrentImpl(), sink);
}

void CPlaybackAnnouncementService::SetTimeout(uint32_t connectMs, uint32_t streamMs)
{
    Debug("SetTimeout(%u, %u)", connectMs, streamMs);
    std::lock_guard lock(ObjectMutex());
    if (!m_impl)
        return;
    // Values below one second are raised to it: 200 becomes 1000, and so does 0, which therefore
    // does not mean "no timeout".
    m_impl->connectMs = std::max<uint32_t>(connectMs, 1000);
    m_impl->streamMs = std::max<uint32_t>(streamMs, 1000);
}

bool CPlaybackAnnouncementService::IsMediaSourceTypeSupported(int32_t type)
{
    return type == MEDIA_SOURCE_PRO_ANNOUNCEMENT || type == MEDIA_SOURCE_VODIZ_ANNOUNCEMENT;
}

// Argument errors are returned directly and raise no event; once ZCOM_S_OK is returned, results
// come through the event, with `context` passed back unchanged.
ZRESULT CPlaybackAnnouncementService::AsyncGetAnnouncement(void* context, const MediaSourceInfo* source, size_t size)
{
    Debug("AsyncGetAnnouncement(%p, %p, %zu)", context, static_cast<const void*>(source), size);
    if (!source) {
        Warn("AsyncGetAnnouncement: return invalid pointer cuz source is null.");
        return ZCOM_E_POINTER;
    }
    if (!IsMediaSourceTypeSupported(source->type)) {
        Warn("AsyncGetAnnouncement: return not supported cuz source type is unexpected: %d", source->type);
        return ZCOM_E_NOTSUPPORTED;
    }
    // A larger structure is accepted, but only the part known here is copied.
    if (size < sizeof(AnnouncementMediaSourceInfo)) {
        Warn("AsyncGetAnnouncement: return invalid arg cuz source size is incorrect.");
        return ZCOM_E_INVALIDARG;
    }
    // Work goes on with a private copy: the host field is trimmed in place, and the request uses
    // the data after this call has returned.
    AnnouncementMediaSourceInfo copy;
    std::memcpy(&copy, source, sizeof copy);
    TrimHostField(copy.host, sizeof copy.host);
    ZRESULT rc = ZCOM_S_OK;
    if (!IsValidMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&copy))) {
        Error("invalid auth info.");
        rc = ZCOM_E_INVALIDARG;
    } else if (copy.recordingType != RECORDING_ALARM) {
        Warn("AsyncGetAnnouncement: return invalid arg cuz recording type is not alarm only.");
        rc = ZCOM_E_INVALIDARG;
    } else if (!IsValidTimeMs(copy.beginTime)) {
        Error("AsyncGetAnnouncement: invalid start time: %lld", static_cast<long long>(copy.beginTime));
        rc = ZCOM_E_INVALIDARG;
    } else {
        // The object mutex is held throughout Start, so m_impl cannot be replaced during the call;
        // without an Impl the result is ZCOM_E_FAIL.
        std::lock_guard lock(ObjectMutex());
        rc = m_impl ? m_impl->Start(reinterpret_cast<uint64_t>(context), copy) : ZCOM_E_FAIL;
        if (rc < 0)
            Error("AsyncGetAnnouncement: return 0x%08x.", static_cast<uint32_t>(rc));
    }
    return rc;
}

// No value can be set or read on this service: both methods refuse every id and leave the caller's
// buffer untouched.
ZRESULT CPlaybackAnnouncementService::SetValue(int32_t id, const void*, uint32_t)
{
    Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(ZCOM_E_NOTSUPPORTED));
    return ZCOM_E_NOTSUPPORTED;
}

ZRESULT CPlaybackAnnouncementService::GetValue(int32_t id, void*, uint32_t)
{
    Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(ZCOM_E_NOTSUPPORTED));
    return ZCOM_E_NOTSUPPORTED;
}

ZPLAYER_REGISTER_CLASS(CLSID_PlaybackAnnouncementService, &zcom_ext::CreateComObject<CPlaybackAnnouncementService>);

} // namespace zplayer
