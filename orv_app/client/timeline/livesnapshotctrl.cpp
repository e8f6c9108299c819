/*
 * Fetches live still pictures for any number of client objects through one shared engine
 * snapshooter. Init creates the service and its event sink; requestSnapshot builds a source record
 * for the channel and passes the client's address as the request context. The engine's event
 * returns that context to OnSnapshot, which converts the picture and posts a queued call to the
 * client if it is still registered. The mutex guards the service pointer and the client set, and
 * calls into the service are made without holding it. Uninit undoes everything, and a later Init
 * can start again.
 */
#include "timeline/livesnapshotctrl.h"

#include "appstate/globaldata.h"
#include "serverobjects/sharedmediacontrollers.h"
#include "timeline/snapshot/mediasourcehelpers.h"

#include <zcom/result_codes.h>
#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>
#include <zplayer/zplayer_ids.h>

#include <QDebug>

#include <cstdlib>
#include <cstring>

using mediasource::copyRecordField;
using zplayer::LiveMediaSourceInfo;

namespace {

constexpr int32_t kTypeFirstGeneration = 101;
constexpr int32_t kLiveTypePro = 201;
constexpr int32_t kLiveTypeVodiz = 301;
// The engine's "no decoded frame" result.
constexpr int32_t kNoDecodedFrame = 1;

// The address serves purely as a number for lookup, matching the context the engine hands back. It
// may belong to a deleted object, so it must not be used as a pointer before the set confirms it.
quint64 keyOf(const QObject* client)
{
    return quint64(reinterpret_cast<quintptr>(client));
}

bool liveIsFirstGeneration(int32_t kind)
{
    return kind == 9 || kind == 10;
}

} // namespace

ZRESULT ZoltLiveSnapshotCtrl::SnapshooterEvent::OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t)
{
    // Other events, and a completion without data, are accepted and ignored.
    if (id != zplayer::MEDIA_EVENT_GET_SNAPSHOT_COMPLETE || !data)
        return ZCOM_S_OK;
    zplayer::GetSnapshotCompleteEventData event;
    std::memcpy(&event, data, sizeof event);
    ZoltLiveSnapshotCtrl::instance().OnSnapshot(event);
    return ZCOM_S_OK;
}

ZoltLiveSnapshotCtrl& ZoltLiveSnapshotCtrl::instance()
{
    static ZoltLiveSnapshotCtrl controller;
    return controller;
}

void ZoltLiveSnapshotCtrl::replaceLogoutConnection(QMetaObject::Connection connection)
{
    // One connection for the whole process: the previous one is cut before the new one is kept, so
    // repeated calls do not stack up logout handlers. On the first call it is empty and
    // disconnecting it does nothing.
    static QMetaObject::Connection logout;
    QObject::disconnect(logout);
    logout = connection;
}

ZoltLiveSnapshotCtrl::~ZoltLiveSnapshotCtrl()
{
    Uninit();
}

bool ZoltLiveSnapshotCtrl::hasService() const
{
    std::lock_guard lock(m_mutex);
    return m_service != nullptr;
}

void ZoltLiveSnapshotCtrl::Init()
{
    m_initialised = true;
    // A negative id means not registered, so repeated calls of Init register the release callback
    // once. That callback lets the shared media controllers shut this one down with the others.
    if (m_releaseId.load() < 0)
        m_releaseId = registerSharedMediaController([] { instance().Uninit(); });
    {
        std::lock_guard lock(m_mutex);
        if (m_service)
            return;
    }
    zplayer::IQMediaService* media = GlobalData::instance()->mediaService();
    void* out = nullptr;
    // A missing media service is turned into an error code, so it takes the same exit as a failed
    // creation and m_service stays null.
    const ZRESULT created =
        media ? media->CreateInstance(&zplayer::CLSID_MediaSnapshooterService, &zplayer::IID_IQMediaSnapshooter, &out)
              : ZCOM_E_POINTER;
    if (ZFAILED(created) || !out) {
        qWarning() << "create live snapshooter instance failed";
        return;
    }
    auto* service = static_cast<zplayer::IQMediaSnapshooter*>(out);
    if (!m_sink) {
        void* sink = nullptr;
        if (ZSUCCEEDED(zcom::CreateComObject<SnapshooterEvent>(&zplayer::IQMediaEvent::kIid, &sink)))
            m_sink = static_cast<zplayer::IQMediaEvent*>(sink);
    }
    // A failure here or with the timeouts below is only logged; the service is still put to use.
    if (!m_sink || ZFAILED(service->SetEvent(m_sink)))
        qWarning() << "live snapshooter set event callback failed";
    void* store = nullptr;
    if (ZSUCCEEDED(service->QueryInterface(&zplayer::IID_IQPropertyStore, &store)) && store) {
        auto* properties = static_cast<zplayer::IQPropertyStore*>(store);
        const uint32_t timeouts[2] = {kConnectTimeoutMs, kStreamTimeoutMs};
        if (ZFAILED(properties->SetValue(zplayer::SNAPSHOT_PROPERTY_LIVE_TIMEOUTS, timeouts, sizeof timeouts)))
            qWarning() << "live snapshooter set value failed";
        properties->Release();
    } else {
        qWarning() << "live snapshooter set value failed";
    }
    std::lock_guard lock(m_mutex);
    // Published last, so a request cannot pick up the service before its sink and timeouts have
    // been set. The reference from CreateInstance now belongs to m_service until Uninit releases
    // it.
    m_service = service;
}

void ZoltLiveSnapshotCtrl::Uninit()
{
    zplayer::IQMediaSnapshooter* service = nullptr;
    {
        // Taking the pointer and clearing the clients in one step means new requests find no
        // service and late events find no client. A second call finds nothing left to release, so
        // the destructor may follow an earlier Uninit.
        std::lock_guard lock(m_mutex);
        service = m_service;
        m_service = nullptr;
        m_clients->clear();
        m_initialised = false;
    }
    // The exchange resets the id before unregistering, so the callback is unregistered once even
    // if Uninit is entered again.
    if (const int id = m_releaseId.exchange(-1); id >= 0)
        unregisterSharedMediaController(id);
    if (service) {
        // Outside the lock: SetEvent(null) waits for an event being
        // delivered, and that event takes the lock (and then finds no client).
        service->SetEvent(nullptr);
        service->Release();
    }
    // Released only after the service has let go of it through SetEvent(null).
    if (m_sink) {
        m_sink->Release();
        m_sink = nullptr;
    }
}

void ZoltLiveSnapshotCtrl::registerClient(QObject* client)
{
    std::lock_guard lock(m_mutex);
    m_clients->insert(keyOf(client));
}

void ZoltLiveSnapshotCtrl::deregisterClient(QObject* client)
{
    std::lock_guard lock(m_mutex);
    m_clients->erase(keyOf(client));
}

bool ZoltLiveSnapshotCtrl::isRegistered(QObject* client) const
{
    std::lock_guard lock(m_mutex);
    return m_clients->count(keyOf(client)) > 0;
}

bool ZoltLiveSnapshotCtrl::buildSourceRecord(SnapshotSession& session, const QString& channelId,
                                             LiveMediaSourceInfo* record)
{
    std::memset(record, 0, sizeof *record);
    AutonomyConnectInfo server;
    // An unknown channel continues with a default server record instead of failing.
    if (!session.autonomyInfoByChannelID(channelId, &server))
        server = AutonomyConnectInfo{};
    const QString lid = session.autonomyLidByChannelID(channelId);

    if (liveIsFirstGeneration(server.serverType)) {
        // Never through the Center; channels numbered by the id's last four hex digits.
        record->type = kTypeFirstGeneration;
        record->authType = mediasource::kAuthBasic;
        copyRecordField(record->authToken, sizeof record->authToken, QByteArray::fromStdString(server.sid));
        copyRecordField(record->credentials, sizeof record->credentials,
                        QStringLiteral("%1:%2")
                            .arg(QString::fromStdString(server.userName), QString::fromStdString(server.password))
                            .toUtf8());
        copyRecordField(record->host, sizeof record->host, QByteArray::fromStdString(server.host));
        record->port = uint16_t(server.port);
        record->useSsl = server.useSSL ? 1 : 0;
        bool ok = false;
        // An id ending in 001A asks for channel 26; characters that are not hex give channel 0.
        const uint number = channelId.right(4).toUInt(&ok, 16);
        copyRecordField(record->channelId, sizeof record->channelId, QByteArray::number(ok ? number : 0));
        record->streamId = 0;
        return true;
    }
    // The route is decided by the lid of the channel's own server, even if a spare's address is
    // filled in below.
    const bool proxy = !lid.isEmpty() && session.shouldRouteAutonomyViaProxy(lid);

    QByteArray prefix = QByteArray::fromStdString(server.webPrefix);
    QByteArray host = QByteArray::fromStdString(server.host);
    int32_t port = server.port;
    const bool vodiz = session.isChannelInVodiz(channelId);
    record->type = vodiz ? kLiveTypeVodiz : kLiveTypePro;
    // While a spare stands in, its host and port replace the server's, but the token,
    // authentication kind and SSL flag remain those of the original server. If the spare cannot be
    // named there is no usable address, so no request is made.
    if (session.failoverInUse() && session.isAutonomyTookOver(server)) {
        ArdunAgentData::FailoverHistoryEntry spare;
        if (!session.currentSpareInfo(server, &spare))
            return false;
        AutonomyConnectInfo spareRecord;
        const bool spareKnown = session.autonomyInfo(QString::fromStdString(spare.spare_autonomy_id), &spareRecord);
        // Kinds 0 and 1 select Pro, 2 and 3 Vodiz. For an unknown spare or another kind, the
        // prefix and type chosen from the channel stay.
        if (spareKnown && spareRecord.serverType >= 0 && spareRecord.serverType <= 3) {
            prefix = QByteArray::fromStdString(spareRecord.webPrefix);
            record->type = spareRecord.serverType <= 1 ? kLiveTypePro : kLiveTypeVodiz;
        }
        takeSpareAddress(spare, spareKnown ? &spareRecord : nullptr, &host, &port);
    }
    copyRecordField(record->pathPrefix, sizeof record->pathPrefix, prefix);
    record->authType = mediaAuthKind(server);
    copyRecordField(record->authToken, sizeof record->authToken, QByteArray::fromStdString(server.sid));
    copyRecordField(record->host, sizeof record->host, host);
    record->port = uint16_t(port);
    record->useSsl = server.useSSL ? 1 : 0;
    copyRecordField(record->channelId, sizeof record->channelId, channelId.toLatin1());
    record->streamId = 0;
    record->mobile = 0;
    // Must follow the assignments above, because it works on the filled record.
    if (proxy)
        applyCenterProxyRoute(record, lid, "LiveSnapshot", session.center());
    return true;
}

void ZoltLiveSnapshotCtrl::requestSnapshot(QObject* client, const QString& channelId)
{
    zplayer::IQMediaSnapshooter* service = nullptr;
    {
        std::lock_guard lock(m_mutex);
        service = m_service;
        // The extra reference is taken under the lock, so an Uninit on another thread cannot
        // destroy the service during the request. It is given back at the end whether or not a
        // request was sent.
        if (service)
            service->AddRef();
    }
    if (!service)
        return;
    LiveMediaSourceInfo record;
    // When no record can be built the request is dropped quietly, and the client gets no reply.
    if (buildSourceRecord(*SnapshotSession::current(), channelId, &record)) {
        uint32_t requestId = 0;
        // Outside the lock: a request the engine refuses at once may report on this thread.
        const ZRESULT hr = service->AsyncGetSnapshot(client, reinterpret_cast<const zplayer::MediaSourceInfo*>(&record),
                                                     sizeof record, &requestId);
        if (ZFAILED(hr))
            qDebug("live snapshot request for channel %s refused (0x%08x)", qPrintable(channelId), uint32_t(hr));
    }
    service->Release();
}

// Copies an engine bitmap of four bytes per pixel into an image of its own, so the result does not
// depend on the engine's buffer. A null image stands for a picture that cannot be used.
QImage ZoltLiveSnapshotCtrl::pictureToImage(const zplayer::BITMAPINFOHEADER* header, const uint8_t* pixels,
                                            uint64_t size)
{
    if (!header || !pixels)
        return QImage();
    const int width = header->biWidth;
    // The sign of the height gives only the row order, so the size is taken from its absolute
    // value.
    const int height = std::abs(header->biHeight);
    if (width <= 0 || height <= 0)
        return QImage();
    const size_t row = size_t(width) * 4;
    // Rows may be padded: width 100 and height 50 with biSizeImage 25600 give a stride of 512 for
    // 400 bytes of pixels. A size of 0 means the rows are packed.
    const size_t stride = header->biSizeImage ? header->biSizeImage / size_t(height) : row;
    // Rejects rows too short for four bytes per pixel and buffers smaller than the header claims;
    // the copies below rely on both.
    if (stride < row || stride * size_t(height) > size)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    // A positive height stores the rows bottom-up.
    const bool bottomUp = header->biHeight > 0;
    // One block copy is possible only if the rows have equal length and already run from the top.
    if (stride == size_t(image.bytesPerLine()) && !bottomUp) {
        std::memcpy(image.bits(), pixels, stride * size_t(height));
    } else {
        for (int y = 0; y < height; ++y) {
            // For a bottom-up picture of height 3, rows 0, 1 and 2 are read from source rows 2, 1
            // and 0.
            const int source = bottomUp ? height - 1 - y : y;
            std::memcpy(image.scanLine(y), pixels + size_t(source) * stride, row);
        }
    }
    // Wider pictures are reduced with their aspect ratio kept, which limits the memory each client
    // holds.
    if (width > kMaxWidth)
        image = image.scaledToWidth(kMaxWidth, Qt::FastTransformation);
    return image;
}

void ZoltLiveSnapshotCtrl::OnSnapshot(const zplayer::GetSnapshotCompleteEventData& data)
{
    auto* client = reinterpret_cast<QObject*>(quintptr(data.context));
    std::unique_lock lock(m_mutex);
    // The client may have deregistered since its request; its pointer is then stale and the event
    // is dropped.
    if (!m_clients->count(data.context))
        return;
    // "No decoded frame" is a positive code, so a test for negative results alone would let it
    // through as a success without a picture.
    if (data.result < 0 || data.result == kNoDecodedFrame) {
        qDebug(data.result < 0 ? "%s: (%p, %u): fail (0x%08x, (%u, 0x%08x))\n"
                               : "%s: (%p, %u): no decoded frame (0x%08x, (%u, 0x%08x))\n",
               "OnSnapshot", static_cast<void*>(client), data.requestId, uint32_t(data.result), data.httpStatus,
               uint32_t(data.returnCode));
        // Posted while the lock is held, so the client cannot deregister and be destroyed between
        // the check and the post. Queued delivery runs the slot later in the client's own thread,
        // outside this lock.
        QMetaObject::invokeMethod(client, "onSaveSnapshotFailed", Qt::QueuedConnection,
                                  Q_ARG(uint, uint(data.result)));
        return;
    }
    // Converting a large picture takes time, and holding the lock would block other clients that
    // register or make requests.
    lock.unlock();
    // The copy is made outside the lock; the client may go meanwhile, so
    // membership is asked again before the reply is posted.
    const QImage image = pictureToImage(data.header, data.pixels, data.size);
    lock.lock();
    if (!m_clients->count(data.context))
        return;
    if (image.isNull()) {
        // A picture the header does not describe: reported, not shown.
        QMetaObject::invokeMethod(client, "onSaveSnapshotFailed", Qt::QueuedConnection,
                                  Q_ARG(uint, uint(0xD1000008u)));
        return;
    }
    QMetaObject::invokeMethod(client, "onSaveSnapshotFinished", Qt::QueuedConnection, Q_ARG(QImage, image));
}
