/*
 * Takes one picture from a live media stream per request and hands it to the client's sink as a
 * 32-bit bitmap. AsyncGetSnapshot checks and copies the source, and Impl::Start passes a request
 * object to the I/O thread, where it opens a connection and decodes video frames until one yields
 * a picture. The end of the connection, not the picture, completes the request: the connection's
 * deleter calls back into the request, which goes on to Impl::OnComplete and from there to the
 * event. Time-outs are read when a request is created, so SetValue affects later requests and not
 * those already under way.
 */
#include "snapshot/mediasnapshooterservice.h"

#include "core/classtable.h"
#include "core/config/globalresourcemanager.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/media/fourcc.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "live/livestreamconnection.h"
#include "live/livestreamformat.h"
#include "player/framedescription.h"
#include "player/mediasourcerecords.h"
#include "playbackclient/mediatexts.h"
#include "snapshot/eventgate.h"
#include "snapshot/serviceimpl.h"
#include "snapshot/swvideodecodercontext.h"

#include <zcom/result_codes.h>
#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

namespace zplayer {
namespace {

std::atomic<uint32_t> g_serviceCount{0};
std::atomic<uint32_t> g_requestCount{0};
// The id the client sees. It is shared by all services in the process, so ids of two services do
// not collide until the counter wraps; g_requestCount is separate and just numbers the requests'
// loggers.
std::atomic<uint32_t> g_requestIds{0};
// Follow the most recently constructed service.
std::atomic<bool> g_dumpFrames{false};
std::atomic<bool> g_hevcAllowed{false};

// Counts video frames, including those skipped before the first key frame. Frame 30 without a
// picture still lets the stream go on; for frame 31 OnFrame returns ZPLAYER_E_DECODE_FAILED.
constexpr uint32_t kMaxFramesWithoutPicture = 30;

class IGetSnapshotRequest {
public:
    struct Result {
        uint64_t context = 0;
        uint32_t id = 0;
        // Starts as a failure, so a stream that ends quietly before any picture is not reported as
        // a success.
        int32_t result = ZCOM_E_FAILED;
        uint32_t httpStatus = 0;
        int32_t returnCode = 0;
        // Borrowed from the request, which frees it in its destructor. It is null unless result is
        // 0, and whoever reads it must keep the request alive meanwhile.
        AVFrame* picture = nullptr;
    };
    virtual ~IGetSnapshotRequest() = default;
    virtual void Execute() = 0;
    virtual void Abort() = 0;
    virtual const Result* GetResult() const = 0;
};

using RequestPtr = std::shared_ptr<IGetSnapshotRequest>;
using CompletionFn = std::function<void(RequestPtr)>;

// Milliseconds. Client threads write these while requests are being created, hence the atomics;
// each value is atomic by itself, not the two as a pair.
struct TimeoutPair {
    std::atomic<uint32_t> connectMs;
    std::atomic<uint32_t> streamMs;
};

// One picture request. The connection's deleter holds a shared_ptr to this object, while the
// object holds the connection only weakly. The request therefore outlives its connection, and
// dropping the last reference to the connection is what completes the request.
class CGetLiveSnapshotReqeuest : public std::enable_shared_from_this<CGetLiveSnapshotReqeuest>,
                                 public CLogger2,
                                 public IGetSnapshotRequest,
                                 public INullMediaStreamEventImpl<CGetLiveSnapshotReqeuest> {
public:
    CGetLiveSnapshotReqeuest(uint32_t serviceNumber, std::shared_ptr<boost::asio::io_context> io, uint64_t context,
                             uint32_t id, const LiveMediaSourceInfo& source, uint32_t connectMs, uint32_t streamMs,
                             CompletionFn done)
        : CLogger2("mss.req", serviceNumber, ++g_requestCount), m_io(std::move(io)), m_source(source),
          m_connectMs(connectMs), m_streamMs(streamMs), m_done(std::move(done))
    {
        m_result.context = context;
        m_result.id = id;
        m_picture = av_frame_alloc();
    }
    ~CGetLiveSnapshotReqeuest() override { av_frame_free(&m_picture); }

    void Execute() override
    {
        m_result.result = ZCOM_E_FAILED;
        Debug("exec req: %s", zplay::FormatLiveSourceInfo(m_source));
        auto self = shared_from_this();
        std::shared_ptr<IGetMediaStreamConnection> conn = CreateLiveStreamConnection(
            m_source.type, m_io, [self](IGetMediaStreamConnection* c) { self->OnConnectionClosed(c); });
        // With no connection there is no deleter to run later, so the request must complete itself
        // here.
        if (!conn) {
            Error("exec req: failed to create connection obj cuz oom.");
            Complete(ZCOM_E_OUTOFMEMORY);
            return;
        }
        // The event target and time-outs are in place before Open, so they already apply to the
        // connection attempt.
        conn->SetEvent(this);
        conn->SetTimeout(m_connectMs, m_streamMs);
        const std::string request = BuildLiveStreamRequest(m_source, 0);
        const int32_t rc = conn->Open(m_source.host, m_source.port, m_source.useSsl != 0, 0, request);
        if (rc != 0) {
            Error("exec req: failed to connect to server. hr = 0x%08x.", static_cast<uint32_t>(rc));
            // Stays the outcome unless the connection reports a negative result of its own in
            // OnConnectionClosed.
            m_result.result = rc;
            conn->SetEvent(nullptr);
            return; // the last reference goes here: the deleter completes the request
        }
        // Must stay weak. A strong reference would form a cycle with the deleter's reference to
        // this request, and the deleter, and with it the completion, would never run.
        m_connection = conn;
    }

    // Detaches the request before closing, so that Close cannot call back into it through the
    // event interface. Does nothing when the connection was never opened or has already gone.
    // Completion is left to the deleter.
    void Abort() override
    {
        if (auto conn = m_connection.lock()) {
            conn->SetEvent(nullptr);
            conn->Close(ZCOM_E_ABORT);
        }
    }

    const Result* GetResult() const override { return &m_result; }

    void OnResponse(IGetMediaStreamConnection*, uint32_t status, const std::string& reason) override
    {
        Trace("rec response (%u, %s)", status, reason);
    }
    void OnReturnCode(IGetMediaStreamConnection*, int32_t code) override
    {
        Trace("rec return code (0x%08x)", static_cast<uint32_t>(code));
    }
    // The return value steers the stream: 0 asks for the next frame, 1 ends it with the outcome
    // already in m_result, and an error code gives up. Error codes returned directly are not
    // stored here; the result then comes from the connection's close code if that is negative, and
    // otherwise remains ZCOM_E_FAILED.
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* headerBytes, const uint8_t* payload) override
    {
        const wendix::FrameHeader header = ReadFrameHeader(headerBytes);
        if (g_dumpFrames.load(std::memory_order_relaxed))
            Info("rec frame (%s)", FormatMediaFrameHeader(m_source.type, header));
        if (header.payloadSize == 0) {
            Error("rec frame: empty frame. no data. return ZPLAYER_E_EMPTY_MEDIA_FRAME.");
            return ZPLAYER_E_EMPTY_MEDIA_FRAME;
        }
        // Audio is passed over before m_frames is raised, so it does not use up the limit on
        // frames without a picture.
        if (IsZoltAudioFourcc(header.fourcc))
            return 0;
        if (!IsZoltVideoFourcc(header.fourcc)) {
            Error("rec frame (%s): unknown fourcc. return ZPLAYER_E_UNKNOWN_MEDIA_FRAME.",
                  FormatMediaFrameHeader(m_source.type, header));
            return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        }
        MediaFrameInfo info;
        info.timestamp = -1;
        std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one
        if (!ParseCodedFrameInfo(header, payload, fixed, &info)) {
            Error("rec frame (%s): failed to transform video frame. return ZPLAYER_E_UNKNOWN_MEDIA_FRAME.",
                  FormatMediaFrameHeader(m_source.type, header));
            return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        }
        const int32_t rc = DecodeFrame(header, info, payload);
        ++m_frames;
        if (rc == 1)
            return m_frames <= kMaxFramesWithoutPicture ? 0 : ZPLAYER_E_DECODE_FAILED;
        // Reached both with a picture (0) and with a decoder error. The stream ends the same way
        // in either case, and only rc tells them apart.
        m_result.result = rc;
        return 1; // ends the stream
    }

private:
    // Returns 0 when m_picture holds a decoded picture, 1 when more frames are needed, and
    // otherwise an error that ends the request.
    int32_t DecodeFrame(const wendix::FrameHeader& header, const MediaFrameInfo& info, const uint8_t* payload)
    {
        if (info.codecId == AV_CODEC_ID_HEVC && !g_hevcAllowed.load(std::memory_order_relaxed)) {
            Error("supported video format (hevc): 0x%08x", static_cast<uint32_t>(ZPLAYER_E_UNSUPPORTED_VIDEO));
            return ZPLAYER_E_UNSUPPORTED_VIDEO;
        }
        // A codec change in mid-stream drops the decoder. The block below then treats the stream
        // as new, so if the change arrives on a non-key frame, frames are skipped until the next
        // key frame.
        if (m_decoder.initialized() && m_decoder.codecId() != info.codecId) {
            av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_decoder.instanceNumber(), "uninit");
            m_decoder.Uninit();
        }
        if (!m_decoder.initialized()) {
            if (!info.IsKey())
                return 1; // frames before the first key frame are skipped
            int32_t rc = m_decoder.Init(info.codecId);
            // Translated so that the client can tell a codec with no decoder
            // (ZPLAYER_E_NO_VIDEO_CODEC) from HEVC being switched off
            // (ZPLAYER_E_UNSUPPORTED_VIDEO).
            if (rc != 0) {
                if (rc == ZCOM_E_NOTSUPPORTED)
                    rc = ZPLAYER_E_NO_VIDEO_CODEC;
                Error("create decoder (%s, %s): 0x%08x", zplay::GetMediaFormatName(info.inputMediaType),
                      zplay::GetMediaFormatName(info.mediaType), static_cast<uint32_t>(rc));
                return rc;
            }
            Trace("create decoder (%s, %s): OK", zplay::GetMediaFormatName(info.inputMediaType),
                  zplay::GetMediaFormatName(info.mediaType));
            // BGRA keeps four bytes per pixel in a single plane, which is the layout OnComplete
            // describes in the bitmap header. Changing the format here means changing that header
            // too.
            if (sws_isSupportedOutput(AV_PIX_FMT_BGRA))
                m_decoder.SetOutputFormat(AV_PIX_FMT_BGRA);
        }
        // The extension bytes at the front of the payload are not given to the decoder. With a
        // payload of 5000 bytes and an extension of 24, the packet holds the 4976 bytes from
        // offset 24.
        const ffmpeg::PacketPtr packet = ffmpeg::PicturePacket(
            payload + info.extensionSize, size_t(info.payloadSize - info.extensionSize), info.IsKey());
        if (!packet)
            return ZCOM_E_OUTOFMEMORY;
        Trace("decode frame (%s) ...", FormatMediaFrameHeader(m_source.type, header));
        int32_t rc = 1;
        if (m_decoder.SendPacket(packet.get()) != 0) {
            Error("decode fail (%s): 0x%08x", FormatMediaFrameHeader(m_source.type, header),
                  static_cast<uint32_t>(ZPLAYER_E_DECODE_FAILED));
            rc = ZPLAYER_E_DECODE_FAILED;
        } else if (AVFrame* picture = m_decoder.ReceiveFrame()) {
            // m_picture needs its own reference because the picture is used only after the
            // connection has closed, when the event fires. It is emptied first, since av_frame_ref
            // would otherwise leak what the destination already holds.
            av_frame_unref(m_picture);
            av_frame_ref(m_picture, picture);
            av_frame_copy_props(m_picture, picture);
            rc = 0;
        } else if (info.IsKey() && m_decoder.SendPacket(packet.get()) != 0) {
            Error("decode again fail (%s): 0x%08x", FormatMediaFrameHeader(m_source.type, header),
                  static_cast<uint32_t>(ZPLAYER_E_DECODE_FAILED));
            rc = ZPLAYER_E_DECODE_FAILED;
        }
        return rc;
    }

    // Runs as the connection's deleter, on whichever thread drops the last reference. Everything
    // needed from conn is read out first, because this method also deletes it.
    void OnConnectionClosed(IGetMediaStreamConnection* conn)
    {
        const int32_t closeCode = conn->GetResult();
        std::string reason;
        m_result.httpStatus = conn->GetResponseStatus(&reason);
        m_result.returnCode = conn->GetServerReturnCode();
        // A negative close code overrides whatever Execute or OnFrame stored. Otherwise the stored
        // value stands: 0 after a decoded picture, ZCOM_E_FAILED if no frame settled the matter.
        if (closeCode < 0) {
            Error("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(closeCode), m_result.httpStatus,
                  reason, static_cast<uint32_t>(m_result.returnCode));
            m_result.result = closeCode;
        } else {
            Trace("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(closeCode), m_result.httpStatus,
                  reason, static_cast<uint32_t>(m_result.returnCode));
        }
        delete conn;
        Abort();
        // The connection's deleter holds this request; its control block,
        // and so that deleter, lives as long as a weak reference does: ours
        // would keep both alive for ever.
        m_connection.reset();
        Complete(m_result.result);
    }

    // Exposes the picture only together with result 0. Calling shared_from_this is still valid
    // when coming from the deleter, because the deleter's lambda holds a reference to the request
    // until it returns.
    void Complete(int32_t result)
    {
        m_result.result = result;
        m_result.picture = result == 0 ? m_picture : nullptr;
        if (m_done)
            m_done(shared_from_this());
    }

    std::shared_ptr<boost::asio::io_context> m_io;
    LiveMediaSourceInfo m_source;
    uint32_t m_connectMs;
    uint32_t m_streamMs;
    CompletionFn m_done;
    Result m_result;
    std::weak_ptr<IGetMediaStreamConnection> m_connection;
    ffmpeg::SwVideoDecoderContext m_decoder;
    uint32_t m_frames = 0;
    AVFrame* m_picture = nullptr;
};

} // namespace

// The working part of the service, counted separately so that it can outlive the service object
// while requests finish. Each request's completion function holds Impl, and pending holds the
// request; this cycle is broken by the erase in OnComplete or by the swap in Stop, so every listed
// request must reach one of them.
class CMediaSnapshooterService::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(const CLogger1& log, IQMediaSnapshooter* owner, std::shared_ptr<boost::asio::io_context> io)
        : log(log), gate(owner), io(std::move(io))
    {
        live.connectMs = 60000;
        live.streamMs = 30000;
        playback.connectMs = 60000;
        playback.streamMs = 30000;
    }

    // The time-out pair a property id names, or null.
    TimeoutPair* Timeouts(int32_t id)
    {
        return id == SNAPSHOT_PROPERTY_LIVE_TIMEOUTS ? &live : id == SNAPSHOT_PROPERTY_PLAYBACK_TIMEOUTS ? &playback : nullptr;
    }

    ZRESULT Start(uint64_t context, const LiveMediaSourceInfo& source, uint32_t* requestId)
    {
        if (stopped.load())
            return ZCOM_E_FAIL;
        // Taken before the allocation, so running out of memory leaves a gap in the ids, and
        // *requestId is then not written.
        const uint32_t id = ++g_requestIds;
        RequestPtr request;
        try {
            auto self = shared_from_this();
            request = std::make_shared<CGetLiveSnapshotReqeuest>(
                log.LoggerId(), io, context, id, source, live.connectMs.load(), live.streamMs.load(),
                [self](RequestPtr r) {
                    // Completion belongs on the I/O thread, whichever thread
                    // dropped the connection's last reference.
                    boost::asio::dispatch(*self->io, [self, r] { self->OnComplete(r); });
                });
        } catch (const std::bad_alloc&) {
            return ZCOM_E_OUTOFMEMORY;
        }
        // The id is the caller's before the request can complete: a request
        // made inside the event callback starts (and may end) right here.
        *requestId = id;
        boost::asio::dispatch(*io, [self = shared_from_this(), request] {
            // Stop may have run since the test at the top of Start, and it would not abort a
            // request listed after it. Such a request is dropped without an event.
            if (self->stopped.load())
                return;
            // Listed before Execute, because a failed connect can complete the request at once on
            // this same thread. In the opposite order OnComplete would find nothing to erase, and
            // the finished request would stay in the list.
            self->pending.push_back(request);
            request->Execute();
        });
        return ZCOM_S_OK;
    }

    // Runs on the I/O thread. The event data points into the header member and the request's
    // picture, so the client must copy what it wants to keep before its callback returns. Without
    // a usable picture, header, pixels and size stay zero.
    void OnComplete(const RequestPtr& request)
    {
        const IGetSnapshotRequest::Result* r = request->GetResult();
        GetSnapshotCompleteEventData data{};
        data.context = r->context;
        data.requestId = r->id;
        data.result = r->result;
        data.httpStatus = r->httpStatus;
        data.returnCode = r->returnCode;
        if (r->result == 0 && r->picture && r->picture->data[0]) {
            const AVFrame* p = r->picture;
            std::memset(&header, 0, sizeof header);
            header.biSize = sizeof header;
            header.biWidth = p->width;
            // A negative height marks the rows as running from top to bottom, the order in which
            // the decoder delivers them; a positive one would show the picture upside down.
            header.biHeight = -p->height;
            header.biPlanes = 1;
            header.biBitCount = 32;
            header.biCompression = 0;
            // Uses the length of a row in memory, not the width. A 640x360 picture with rows of
            // 2560 bytes gives 921600 bytes.
            header.biSizeImage = static_cast<uint32_t>(p->linesize[0]) * static_cast<uint32_t>(p->height);
            data.header = &header;
            data.pixels = p->data[0];
            data.size = header.biSizeImage;
        }
        gate.Fire(MEDIA_EVENT_GET_SNAPSHOT_COMPLETE, &data, [&] {
            log.Debug("fire get snapshot complete event (%s)",
                      fmt::format("{}, 0x{:08x}, ({}, 0x{:08x}), ({}, {}, {})", data.requestId,
                                  static_cast<uint32_t>(data.result), data.httpStatus,
                                  static_cast<uint32_t>(data.returnCode), static_cast<const void*>(data.header),
                                  static_cast<const void*>(data.pixels), data.size));
        });
        // Looked up only now, after the event, because the sink may have started new requests or
        // stopped the service from inside its callback and so changed the list. If Stop has
        // already emptied it, nothing is found and nothing happens.
        pending.erase(std::remove(pending.begin(), pending.end(), request), pending.end());
    }

    // The exchange makes a second call do nothing. Once the flag is set, Start refuses new
    // requests, and those already on their way to the I/O thread are dropped there.
    void Stop()
    {
        if (stopped.exchange(true))
            return;
        if (!pending.empty())
            log.Warn("close remaining %zu requests.", pending.size());
        // The list is moved to a local one first, since an abort may complete a request at once
        // and OnComplete would then erase from the vector being walked. The local copy also keeps
        // each request alive during its Abort.
        std::vector<RequestPtr> requests;
        requests.swap(pending);
        for (auto& r : requests)
            r->Abort();
    }

    CLogger1 log;
    EventGate gate;
    TimeoutPair live;
    TimeoutPair playback;
    std::shared_ptr<boost::asio::io_context> io;
    std::atomic<bool> stopped{false};
    std::vector<RequestPtr> pending; // I/O thread only
    BITMAPINFOHEADER header{};       // I/O thread only
};

CMediaSnapshooterService::CMediaSnapshooterService() : CLogger1("mss", ++g_serviceCount)
{
    Trace("Construct(%p)", static_cast<const void*>(this));
    g_dumpFrames = CGlobalResourceManager::GetInstance()->GetIntValue("mss.dump_frame", 0, true) != 0;
    // Current(), not GetInstance(): a manager made (and dropped) here would
    // shut the engine down.
    const auto manager = CMediaServiceManager::Current();
    // With no manager running, HEVC is refused. The flag is read for each HEVC frame, so a new
    // value also reaches requests already in progress.
    g_hevcAllowed = manager && manager->IsHevcEnabled();
}

CMediaSnapshooterService::~CMediaSnapshooterService()
{
    Trace("Destruct(%p)", static_cast<const void*>(this));
}

ZRESULT CMediaSnapshooterService::FinalConstruct()
{
    return ConstructServiceImpl(
        *this, IO_SERVICE_MSS, m_impl,
        [this](const auto& io) {
            // The gate in Impl keeps the owner as a plain pointer without a reference, since a
            // counted one would make the service keep itself alive. The gate must therefore be
            // closed before this object is gone.
            return std::make_shared<Impl>(*this, static_cast<IQMediaSnapshooter*>(this), io);
        },
        [](Impl&) { return true; });
}

void CMediaSnapshooterService::FinalRelease()
{
    ReleaseServiceImpl(*this, ObjectMutex(), m_impl);
}

// Returns a counted copy, so the caller can go on using Impl after the mutex is released, even if
// m_impl is cleared meanwhile.
std::shared_ptr<CMediaSnapshooterService::Impl> CMediaSnapshooterService::CurrentImpl()
{
    std::lock_guard lock(ObjectMutex());
    return m_impl;
}

ZRESULT CMediaSnapshooterService::SetEvent(IQUnknown* sink)
{
    // The object mutex is already free again at this point. Changing the sink can wait for a
    // callback in progress, and that callback may itself call a method here that needs the mutex.
    return SetServiceSink(*this, CurrentImpl(), sink);
}

bool CMediaSnapshooterService::IsMediaSourceTypeSupported(int32_t type)
{
    return type == MEDIA_SOURCE_ORV_LIVE || type == MEDIA_SOURCE_PRO_LIVE || type == MEDIA_SOURCE_VODIZ_LIVE;
}

// Success means only that the request was accepted; connection and decoding failures arrive later
// as the result in the event. The context is never dereferenced here, just carried as a number and
// returned with the event.
ZRESULT CMediaSnapshooterService::AsyncGetSnapshot(void* context, const MediaSourceInfo* source, size_t size,
                                                   uint32_t* requestId)
{
    Debug("AsyncGetSnapshot(%p, %p, %zu)", context, static_cast<const void*>(source), size);
    if (!source) {
        Warn("AsyncGetSnapshot: return invalid pointer cuz source is null.");
        return ZCOM_E_POINTER;
    }
    if (!IsMediaSourceTypeSupported(source->type)) {
        Warn("AsyncGetSnapshot: return not supported cuz source type is unexpected: %d", source->type);
        return ZCOM_E_NOTSUPPORTED;
    }
    // A larger size is accepted, but only the bytes of LiveMediaSourceInfo are read.
    if (size < sizeof(LiveMediaSourceInfo)) {
        Warn("AsyncGetSnapshot: return invalid arg cuz source size is incorrect.");
        return ZCOM_E_INVALIDARG;
    }
    if (!requestId)
        return ZCOM_E_POINTER;
    ZRESULT rc = ZCOM_S_OK;
    LiveMediaSourceInfo copy;
    // The request works on a copy, so the caller may free its source on return, and trimming the
    // host does not alter the caller's data.
    std::memcpy(&copy, source, sizeof copy);
    TrimHostField(copy.host, sizeof copy.host);
    if (!IsValidMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&copy))) {
        Error("invalid auth info.");
        rc = ZCOM_E_INVALIDARG;
    } else {
        std::lock_guard lock(ObjectMutex());
        rc = m_impl ? m_impl->Start(reinterpret_cast<uint64_t>(context), copy, requestId) : ZCOM_E_FAIL;
    }
    if (rc < 0)
        Error("AsyncGetSnapshot: return 0x%08x.", static_cast<uint32_t>(rc));
    return rc;
}

// Takes two 32-bit values, the connect time-out first and the stream time-out second, in
// milliseconds: {5000, 10000} means 5 s and 10 s. Bytes beyond the first eight are ignored.
ZRESULT CMediaSnapshooterService::SetValue(int32_t id, const void* data, uint32_t size)
{
    const std::shared_ptr<Impl> impl = CurrentImpl();
    if (!impl)
        return ZCOM_E_FAIL;
    ZRESULT rc = ZCOM_S_OK;
    TimeoutPair* pair = impl->Timeouts(id);
    if (!pair) {
        rc = ZCOM_E_NOTSUPPORTED;
    } else if (!data || size < 8) {
        rc = ZCOM_E_INVALIDARG;
    } else {
        uint32_t v[2];
        std::memcpy(v, data, sizeof v);
        impl->log.Debug(pair == &impl->live ? "set_live_connection_timeout(%u, %u)"
                                            : "set_playback_connection_timeout(%u, %u)",
                        v[0], v[1]);
        const uint32_t oldConnect = pair->connectMs.exchange(v[0]);
        const uint32_t oldStream = pair->streamMs.exchange(v[1]);
        // ZCOM_S_FALSE says that neither value changed, as when 60000 and 30000 are set on a new
        // service. It is not an error, and the log line below leaves it out.
        rc = oldConnect == v[0] && oldStream == v[1] ? ZCOM_S_FALSE : ZCOM_S_OK;
    }
    if (rc < 0)
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

// Writes exactly eight bytes in the layout SetValue takes, so a pair that was read can be passed
// back to restore it. On failure the buffer is left untouched.
ZRESULT CMediaSnapshooterService::GetValue(int32_t id, void* data, uint32_t size)
{
    const std::shared_ptr<Impl> impl = CurrentImpl();
    if (!impl)
        return ZCOM_E_FAIL;
    ZRESULT rc = ZCOM_S_OK;
    TimeoutPair* pair = impl->Timeouts(id);
    if (!pair) {
        rc = ZCOM_E_NOTSUPPORTED;
    } else if (!data || size < 8) {
        rc = ZCOM_E_INVALIDARG;
    } else {
        const uint32_t v[2] = {pair->connectMs.load(), pair->streamMs.load()};
        std::memcpy(data, v, sizeof v);
    }
    if (rc < 0)
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

// Ties the class id to a creation function, so clients can obtain the service without knowing its
// C++ type.
ZPLAYER_REGISTER_CLASS(CLSID_MediaSnapshooterService, &zcom_ext::CreateComObject<CMediaSnapshooterService>);

} // namespace zplayer
