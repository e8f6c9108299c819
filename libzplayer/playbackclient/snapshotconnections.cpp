/*
 * Builds the connection that fetches one picture for a snapshot or announcement record, and
 * supplies the framing of the maker-format ones. The factories gate on the record type, ByDataType
 * picks the JPEG or maker class, and Make creates the object and asks it whether it supports the
 * type; a mismatch at any step ends in an empty pointer. On a maker-format connection FrameLength
 * derives the picture's size from its header, and HandleFrame passes the bytes to the sink. Both
 * go by the GOP mode stored in Open, so they agree on the header layout.
 */
#include "playbackclient/snapshotconnections.h"

#include "playbackclient/gopstreamconnection.h"

#include <cstring>

namespace zplay {
namespace {
constexpr size_t kGopHeader = sizeof(wendix::GOPHeaderInfo);
constexpr size_t kFrameHeader = sizeof(wendix::FrameHeader);

// Copies the four bytes because a field inside the receive buffer need not be aligned for a
// uint32_t; the value is taken in host byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

template <class C>
std::shared_ptr<zplayer::IGetMediaStreamConnection> Make(const std::shared_ptr<boost::asio::io_context>& io,
                                                         MediaStreamConnectionDeleter deleter, int32_t type)
{
    std::shared_ptr<zplayer::IGetMediaStreamConnection> conn =
        CGetMediaStreamConnectionImpl<C>::Create(io, std::move(deleter));
    // The type check is a virtual of the created object, so it can only run after Create; a
    // refused type looks to the caller like a failed Create.
    if (conn && !conn->IsSourceTypeSupported(type))
        return nullptr;
    return conn;
}

template <class Jpeg, class Zolt>
std::shared_ptr<zplayer::IGetMediaStreamConnection> ByDataType(const std::shared_ptr<boost::asio::io_context>& io,
                                                               MediaStreamConnectionDeleter deleter, int32_t type,
                                                               int32_t dataType)
{
    if (dataType == 0 || dataType == 2)
        return Make<Jpeg>(io, std::move(deleter), type);
    if (dataType == 1 || dataType == 3)
        return Make<Zolt>(io, std::move(deleter), type);
    return nullptr;
}
} // namespace

zplayer::CInstanceCounter& SnapshotConnectionInstances()
{
    static zplayer::CInstanceCounter counter;
    return counter;
}

namespace detail {
// Gives the bytes needed from the start of the picture, or kConnFrameData. With too few bytes for
// the header it asks for the header alone, since the size fields can't be read earlier. A GOP
// header with status 0 and size 1000 gives 76 + 1000 = 1076.
template <class T> int64_t CGetZoltSnapshotConnectionBase<T>::FrameLength(const uint8_t* data, size_t have)
{
    if (this->GopMode() == 1) {
        if (have < kGopHeader)
            return static_cast<int64_t>(kGopHeader);
        const uint32_t size = U32(data + 68);
        if (U32(data + 72) != 0) {
            // A status header carries no data; one that announces some would
            // let the owner read bytes never received.
            if (size != 0) {
                this->Error("read frame (%zu): data error: gop status %u with data (%u).", have, U32(data + 72), size);
                return kConnFrameData;
            }
            return static_cast<int64_t>(kGopHeader);
        }
        if (size > orv_pro::MaxGOPDataBytes()) {
            this->Error("read frame (%zu): data error: gop too large (%u).", have, size);
            return kConnFrameData;
        }
        return static_cast<int64_t>(kGopHeader) + size;
    }
    if (have < kFrameHeader)
        return static_cast<int64_t>(kFrameHeader);
    const uint32_t payload = U32(data + 52);
    if (payload > zplayer::kMaxLiveFramePayload) {
        this->Error("read frame (%zu): data error: frame too large (%u).", have, payload);
        return kConnFrameData;
    }
    return static_cast<int64_t>(kFrameHeader) + payload;
}

template <class T> int32_t CGetZoltSnapshotConnectionBase<T>::HandleFrame(const uint8_t* frame, size_t)
{
    // Taken before the sink runs, so the log lines below give the count at hand-over.
    const size_t available = this->Buffered();
    int32_t rc = 0;
    if (this->GopMode() == 1) {
        // The header is copied into an aligned object, while the data pointer still refers to the
        // received bytes.
        wendix::GOPHeaderInfo h;
        std::memcpy(&h, frame, kGopHeader);
        rc = this->Sink()->OnGOPFrame(this, h, frame + kGopHeader);
    } else {
        rc = this->Sink()->OnFrame(this, frame, frame + kFrameHeader);
    }
    if (rc < 0)
        this->Error("read frame (%zu): abort conn cuz 0x%08x.", available, static_cast<uint32_t>(rc));
    else if (rc > 0)
        this->Trace("read frame (%zu): abort conn cuz 0x%08x.", available, static_cast<uint32_t>(rc));
    return rc;
}

// The members are defined in this source file, so each class deriving from the base needs its
// instantiation here or it won't link.
template class CGetZoltSnapshotConnectionBase<orv::CGetZoltSnapshotConnection>;
template class CGetZoltSnapshotConnectionBase<orv_pro::CGetZoltSnapshotConnection>;
} // namespace detail

bool orv_pro::IsProSnapshotType(int32_t type)
{
    return type == 203 || type == 204 || type == 303 || type == 304 || type == 403 || type == 404;
}

std::shared_ptr<zplayer::IGetMediaStreamConnection>
CreateSnapshotConnection(const std::shared_ptr<boost::asio::io_context>& io,
                         const zplayer::SnapshotMediaSourceInfo& record, MediaStreamConnectionDeleter deleter)
{
    if (record.type == 103)
        return ByDataType<orv::CGetJpegSnapshotConnection, orv::CGetZoltSnapshotConnection>(io, std::move(deleter),
                                                                                           record.type, record.dataType);
    // The pro classes accept announcement types too, so it is this test that keeps 204, 304 and
    // 404 out of the snapshot factory.
    if (record.type == 203 || record.type == 303 || record.type == 403)
        return ByDataType<orv_pro::CGetJpegSnapshotConnection, orv_pro::CGetZoltSnapshotConnection>(
            io, std::move(deleter), record.type, record.dataType);
    return nullptr;
}

std::shared_ptr<zplayer::IGetMediaStreamConnection>
CreateAnnouncementConnection(const std::shared_ptr<boost::asio::io_context>& io,
                             const zplayer::AnnouncementMediaSourceInfo& record, MediaStreamConnectionDeleter deleter)
{
    if (record.type == 204 || record.type == 304 || record.type == 404)
        return ByDataType<orv_pro::CGetJpegSnapshotConnection, orv_pro::CGetZoltSnapshotConnection>(
            io, std::move(deleter), record.type, record.dataType);
    return nullptr;
}

} // namespace zplay
