#include "timeline/snapshot/czoltannouncectrl.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/sharedmediacontrollers.h"

#include <zcom/result_codes.h>
#include <zplayer/bitmapinfoheader.h>
#include <zplayer/mediaservice.h>
#include <zplayer/zplayer_ids.h>

#include <QDebug>

#include <cstdlib>
#include <cstring>

using mediasource::copyRecordField;
using zplayer::AnnouncementMediaSourceInfo;

namespace {

constexpr int32_t kAnnounceTypePro = 204;
constexpr int32_t kAnnounceTypeVodiz = 304;
// A reply whose picture cannot be read as 32-bit rows.
constexpr long kBadPicture = long(int32_t(0xD1000008u));

quint64 keyOf(const QObject* client)
{
    return quint64(reinterpret_cast<quintptr>(client));
}

} // namespace

CZoltAnnounceCtrl& CZoltAnnounceCtrl::instance()
{
    static CZoltAnnounceCtrl controller;
    return controller;
}

void CZoltAnnounceCtrl::install()
{
    install(ZoltDataService::instance());
}

void CZoltAnnounceCtrl::installShared()
{
    setEventSnapshotController(&instance());
    // Engine objects go before the media service is uninitialised; one
    // registration however often it is installed.
    static int registration = 0;
    unregisterSharedMediaController(registration);
    registration = registerSharedMediaController([] { instance().Uninit(); });
}

void CZoltAnnounceCtrl::replaceLogoutConnection(QMetaObject::Connection connection)
{
    static QMetaObject::Connection logout;
    QObject::disconnect(logout);
    logout = connection;
}

void CZoltAnnounceCtrl::releaseAtLogout()
{
    if (m_initialised.load())
        Uninit();
}

CZoltAnnounceCtrl::~CZoltAnnounceCtrl()
{
    Uninit();
}

ZRESULT CZoltAnnounceCtrl::QueryInterface(const ZIID* iid, void** out)
{
    return queryMediaEventSink(this, iid, out);
}

void CZoltAnnounceCtrl::Init()
{
    m_initialised = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_service)
            return;
    }
    zplayer::IQMediaService* media = GlobalData::instance()->mediaService();
    void* out = nullptr;
    const ZRESULT created =
        media ? media->CreateInstance(&zplayer::CLSID_PlaybackAnnouncementService, &zplayer::IID_IQPlaybackAnnouncement,
                                      &out)
              : ZCOM_E_POINTER;
    if (ZFAILED(created) || !out) {
        qWarning() << "create announcement instance failed";
        return;
    }
    auto* service = static_cast<zplayer::IQPlaybackAnnouncement*>(out);
    if (ZFAILED(service->SetEvent(static_cast<zplayer::IQMediaEvent*>(this))))
        qWarning() << "announcement set event callback failed";
    service->SetTimeout(20000, 30000);
    std::lock_guard lock(m_mutex);
    m_service = service;
}

void CZoltAnnounceCtrl::Uninit()
{
    zplayer::IQPlaybackAnnouncement* service = nullptr;
    {
        std::lock_guard lock(m_mutex);
        service = m_service;
        m_service = nullptr;
        m_clients->clear();
        m_initialised = false;
    }
    if (!service)
        return;
    // Outside the lock: SetEvent(null) waits for an event being delivered,
    // and that event takes the lock (it then finds no client and drops its
    // reply).
    service->SetEvent(nullptr);
    service->Release();
}

void CZoltAnnounceCtrl::registerClient(QObject* client)
{
    std::lock_guard lock(m_mutex);
    m_clients->insert(keyOf(client));
}

void CZoltAnnounceCtrl::unregisterClient(QObject* client)
{
    std::lock_guard lock(m_mutex);
    m_clients->erase(keyOf(client));
}

bool CZoltAnnounceCtrl::isRegistered(QObject* client) const
{
    std::lock_guard lock(m_mutex);
    return m_clients->count(keyOf(client)) > 0;
}

void CZoltAnnounceCtrl::registerSnapshot(QEventLogSnapshot* snapshot)
{
    registerClient(snapshot);
}

void CZoltAnnounceCtrl::unregisterSnapshot(QEventLogSnapshot* snapshot)
{
    unregisterClient(snapshot);
}

void CZoltAnnounceCtrl::requestFrame(QEventLogSnapshot* snapshot, const QString& channelId, qlonglong timeMs,
                                     const QString&)
{
    if (!m_initialised.load())
        Init();
    requestAnnouncement(snapshot, channelId, timeMs);
}

void CZoltAnnounceCtrl::buildSourceRecord(SnapshotSession& session, bool eventLogClient, const QString& channelId,
                                          qint64 timeMs, AnnouncementMediaSourceInfo* record)
{
    std::memset(record, 0, sizeof *record);
    AutonomyConnectInfo server;
    if (!session.autonomyInfoByChannelID(channelId, &server))
        server = AutonomyConnectInfo{};
    ArdunAgentData::FailoverHistoryEntry spare;
    AutonomyConnectInfo spareRecord;
    const bool spareFound = session.failoverInUse() && session.spareInfoByChannelID(channelId, timeMs, &spare);
    const bool spareRecordFound = spareFound &&
                                  session.autonomyInfo(QString::fromStdString(spare.spare_autonomy_id), &spareRecord) &&
                                  spareRecord.serverType >= 0 && spareRecord.serverType <= 5;

    const QString lid = spareRecordFound ? mediasource::serverLid(spareRecord) : session.autonomyLidByChannelID(channelId);
    // First-generation servers (kinds 9, 10) are never reached through the Center.
    const bool proxy = server.serverType != 9 && server.serverType != 10 && !lid.isEmpty() &&
                       session.shouldRouteAutonomyViaProxy(lid);

    bool gop = false;
    if (eventLogClient && session.announcementGopModeEnabled())
        gop = session.isServiceSupportedByChannelID(channelId, QStringLiteral("streaming"), QStringLiteral("announce"),
                                                    QStringLiteral("gop_mode"));
    record->hwaccelId = session.hwDecoderId();
    if (eventLogClient) {
        copyRecordField(record->hwDevice, sizeof record->hwDevice, session.mainScreenDeviceIndex().toLatin1());
        record->hwWindow = session.mainWindowHandle();
    }

    record->authType = mediaAuthKind(server);
    QByteArray token = QByteArray::fromStdString(server.sid);
    QByteArray prefix = QByteArray::fromStdString(server.webPrefix);
    QByteArray host = QByteArray::fromStdString(server.host);
    int32_t port = server.port;
    const bool vodizChannel = session.isChannelInVodiz(channelId);
    record->type = vodizChannel ? kAnnounceTypeVodiz : kAnnounceTypePro;
    if (spareFound) {
        takeSpareAddress(spare, spareRecordFound ? &spareRecord : nullptr, &host, &port);
        if (spareRecordFound) {
            prefix = QByteArray::fromStdString(spareRecord.webPrefix);
            record->authType = mediaAuthKind(spareRecord);
            token = QByteArray::fromStdString(mediaSessionToken(spareRecord, session.sessionToken()));
            record->type = spareRecord.serverType == 2 || spareRecord.serverType == 3 ? kAnnounceTypeVodiz : kAnnounceTypePro;
        }
    }
    copyRecordField(record->pathPrefix, sizeof record->pathPrefix, prefix);
    copyRecordField(record->authToken, sizeof record->authToken, token);
    copyRecordField(record->host, sizeof record->host, host);
    record->port = uint16_t(port);
    record->useSsl = server.useSSL ? 1 : 0;
    copyRecordField(record->channelId, sizeof record->channelId,
                    (channelId.contains(QLatin1Char('_')) ? channelId.section(QLatin1Char('_'), 1, 1) : channelId)
                        .toLatin1());
    record->streamId = 255;
    record->mobile = 0;
    record->recordingType = 1;
    record->dataType = 1;
    record->beginTime = timeMs;
    record->gopMode = gop ? 1 : 0;
    if (proxy)
        applyCenterProxyRoute(record, lid, "Announcement", session.center());
}

void CZoltAnnounceCtrl::requestAnnouncement(QObject* client, const QString& channelId, qint64 timeMs)
{
    zplayer::IQPlaybackAnnouncement* service = nullptr;
    {
        std::lock_guard lock(m_mutex);
        service = m_service;
        if (service)
            service->AddRef();
    }
    if (!service)
        return;
    const bool eventLogClient = client && qobject_cast<QArdunEventLog*>(client->parent());
    AnnouncementMediaSourceInfo record;
    buildSourceRecord(*SnapshotSession::current(), eventLogClient, channelId, timeMs, &record);
    // Outside the lock: a request the engine refuses at once may report on this thread.
    const ZRESULT hr = service->AsyncGetAnnouncement(client, reinterpret_cast<const zplayer::MediaSourceInfo*>(&record),
                                                     sizeof record);
    if (ZFAILED(hr))
        qDebug("announcement request for channel %s refused (0x%08x)", qPrintable(channelId), uint32_t(hr));
    service->Release();
}

QImage CZoltAnnounceCtrl::pictureToImage(const uint8_t* picture, uint64_t size, bool* bottomUp)
{
    zplayer::BITMAPINFOHEADER header;
    if (!picture || size < sizeof header)
        return QImage();
    std::memcpy(&header, picture, sizeof header);
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    if (width <= 0 || height <= 0 || header.biBitCount != 32)
        return QImage();
    const size_t row = size_t(width) * header.biBitCount / 8;
    // An image size of 0 (allowed for uncompressed bitmaps) means packed rows.
    const size_t stride = header.biSizeImage ? header.biSizeImage / size_t(height) : row;
    if (stride < row || stride * size_t(height) > size - sizeof header)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    const uint8_t* pixels = picture + sizeof header;
    if (stride == row && size_t(image.bytesPerLine()) == row) {
        std::memcpy(image.bits(), pixels, row * size_t(height));
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), pixels + size_t(y) * stride, row);
    }
    if (bottomUp)
        *bottomUp = header.biHeight > 0;
    return image;
}

ZRESULT CZoltAnnounceCtrl::OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t)
{
    if (id != zplayer::MEDIA_EVENT_GET_ANNOUNCEMENT_COMPLETE || !data)
        return ZCOM_S_OK;
    zplayer::GetAnnouncementCompleteEventData event;
    std::memcpy(&event, data, sizeof event);
    auto* client = reinterpret_cast<QObject*>(quintptr(event.context));
    std::unique_lock lock(m_mutex);
    if (!m_clients->count(event.context))
        return ZCOM_S_OK;
    long result = event.result;
    if (event.result == 0) {
        lock.unlock();
        // The copy is made outside the lock; the client may go meanwhile,
        // so membership is asked again before the reply is posted.
        bool bottomUp = false;
        const QImage image = pictureToImage(event.picture, event.size, &bottomUp);
        lock.lock();
        if (!m_clients->count(event.context))
            return ZCOM_S_OK;
        if (!image.isNull()) {
            QMetaObject::invokeMethod(client, "onSaveSnapshotFinished", Qt::QueuedConnection, Q_ARG(QImage, image),
                                      Q_ARG(bool, bottomUp));
            return ZCOM_S_OK;
        }
        result = kBadPicture;
    }
    QMetaObject::invokeMethod(client, "onSaveSnapshotFailed", Qt::QueuedConnection, Q_ARG(long, result),
                              Q_ARG(uint, event.httpStatus), Q_ARG(int, event.returnCode));
    return ZCOM_S_OK;
}
