#include "timeline/snapshot/czoltsnapshotctrl.h"

#include "appstate/globaldata.h"

#include <zcom/result_codes.h>
#include <zplayer/bitmapinfoheader.h>
#include <zplayer/mediaservice.h>
#include <zplayer/zplayer_ids.h>

#include <QDateTime>
#include <QDebug>

#include <cstdlib>
#include <cstring>
#include <vector>

using mediasource::copyRecordField;
using zplayer::SnapshotMediaSourceInfo;

namespace {

constexpr int32_t kTypeFirstGeneration = 103;
constexpr int32_t kTypePro = 203;
constexpr int32_t kTypeVodiz = 303;
constexpr int32_t kTypeKeldrum = 403;

bool snapshotIsFirstGeneration(int32_t kind)
{
    return kind == 9 || kind == 10;
}

} // namespace

CZoltSnapshotCtrl::CZoltSnapshotCtrl(Callback callback) : m_callback(std::move(callback))
{
    createService();
}

CZoltSnapshotCtrl::~CZoltSnapshotCtrl()
{
    Uninit();
}

ZRESULT CZoltSnapshotCtrl::QueryInterface(const ZIID* iid, void** out)
{
    return queryMediaEventSink(this, iid, out);
}

void CZoltSnapshotCtrl::createService()
{
    zplayer::IQMediaService* media = GlobalData::instance()->mediaService();
    void* out = nullptr;
    if (!media ||
        ZFAILED(media->CreateInstance(&zplayer::CLSID_PlaybackSnapshooterService, &zplayer::IID_IQPlaybackSnapshooter,
                                      &out)) ||
        !out) {
        qWarning() << "create playback snapshot instance failed";
        return;
    }
    m_service = static_cast<zplayer::IQPlaybackSnapshooter*>(out);
    m_service->SetEvent(static_cast<zplayer::IQMediaEvent*>(this));
    m_service->SetTimeout(10000, 10000);
}

void CZoltSnapshotCtrl::Init()
{
    if (!m_service)
        createService();
}

void CZoltSnapshotCtrl::Uninit()
{
    if (!m_service)
        return;
    m_service->Stop();
    m_service->SetEvent(nullptr);
    m_service->Release();
    m_service = nullptr;
}

void CZoltSnapshotCtrl::buildSourceRecord(SnapshotSession& session, const QString& channelId, qint64 timeMs,
                                          SnapshotMediaSourceInfo* record, QString* tokenOut, bool* gopOut)
{
    std::memset(record, 0, sizeof *record);
    AutonomyConnectInfo server;
    // Without a record the engine refuses the empty values ("invalid auth info.").
    if (!session.autonomyInfoByChannelID(channelId, &server))
        server = AutonomyConnectInfo{};
    const bool firstGeneration = snapshotIsFirstGeneration(server.serverType);

    // The failover spare serving the channel at that time, or now.
    bool spareFound = false;
    bool spareRecordFound = false;
    ArdunAgentData::FailoverHistoryEntry spare;
    AutonomyConnectInfo spareRecord;
    if (!firstGeneration && session.failoverInUse()) {
        if (timeMs > 0)
            spareFound = session.spareInfoByChannelID(channelId, timeMs, &spare);
        else if (session.isAutonomyTookOver(server))
            spareFound = session.currentSpareInfo(server, &spare);
        if (spareFound)
            spareRecordFound = session.autonomyInfo(QString::fromStdString(spare.spare_autonomy_id), &spareRecord);
    }

    QByteArray token = QByteArray::fromStdString(server.sid);
    if (firstGeneration) {
        record->type = kTypeFirstGeneration;
        record->authType = mediasource::kAuthBasic;
        copyRecordField(record->credentials, sizeof record->credentials,
                        QStringLiteral("%1:%2")
                            .arg(QString::fromStdString(server.userName), QString::fromStdString(server.password))
                            .toUtf8());
        // First-generation servers number channels by the last four hex digits of the id.
        bool ok = false;
        const uint number = channelId.right(4).toUInt(&ok, 16);
        copyRecordField(record->channelId, sizeof record->channelId, QByteArray::number(ok ? number : 0));
        record->streamId = 0;
    } else {
        const bool keldrum = session.isKeldrum();
        record->type = session.isChannelInVodiz(channelId) ? kTypeVodiz : keldrum ? kTypeKeldrum : kTypePro;
        record->authType = mediaAuthKind(server);
        if (!keldrum)
            copyRecordField(record->pathPrefix, sizeof record->pathPrefix, QByteArray::fromStdString(server.webPrefix));
        const int underscore = channelId.indexOf(QLatin1Char('_'));
        const QString channel = underscore >= 0 ? channelId.mid(underscore + 1).section(QLatin1Char('_'), 0, 0)
                                                : channelId;
        copyRecordField(record->channelId, sizeof record->channelId, channel.toLatin1());
        record->streamId = 255;
    }

    QByteArray host = QByteArray::fromStdString(server.host);
    int32_t port = server.port;
    if (spareFound)
        takeSpareAddress(spare, spareRecordFound ? &spareRecord : nullptr, &host, &port);
    if (spareRecordFound) {
        copyRecordField(record->pathPrefix, sizeof record->pathPrefix,
                        QByteArray::fromStdString(spareRecord.webPrefix));
        record->authType = mediaAuthKind(spareRecord);
        token = QByteArray::fromStdString(mediaSessionToken(spareRecord, session.sessionToken()));
        const int32_t kind = spareRecord.serverType;
        if (kind == 2 || kind == 3)
            record->type = kTypeVodiz;
        else if (kind == 0 || kind == 1 || kind == 4 || kind == 5)
            record->type = kTypePro;
    }
    copyRecordField(record->authToken, sizeof record->authToken, token);
    copyRecordField(record->host, sizeof record->host, host);
    record->port = uint16_t(port);
    record->useSsl = server.useSSL ? 1 : 0;
    record->mobile = 0;
    record->recordingType = 0;
    record->dataType = 1;

    if (!firstGeneration) {
        const QString lid = spareRecordFound ? mediasource::serverLid(spareRecord) : session.autonomyLidByChannelID(channelId);
        if (!lid.isEmpty() && session.shouldRouteAutonomyViaProxy(lid))
            applyCenterProxyRoute(record, lid, "Snapshot", session.center());
    }
    if (tokenOut)
        *tokenOut = QString::fromLatin1(token);
    if (gopOut) {
        *gopOut = session.announcementGopModeEnabled() &&
                  session.isServiceSupportedByChannelID(channelId, QStringLiteral("playback"),
                                                        QStringLiteral("snapshot"), QStringLiteral("gop_mode"));
    }
}

void CZoltSnapshotCtrl::setSource(const QString& channelId, qint64 timeMs)
{
    if (!m_service)
        return;
    m_service->Stop();
    SnapshotMediaSourceInfo record;
    buildSourceRecord(*SnapshotSession::current(), channelId, timeMs, &record, &token, &gopMode);
    m_service->SetMediaSourceInfo(reinterpret_cast<const zplayer::MediaSourceInfo*>(&record), sizeof record);
    m_service->Start();
}

bool CZoltSnapshotCtrl::bitmapToImage(const uint8_t* buffer, size_t size, QImage& image)
{
    if (!buffer || size < sizeof(zplayer::BITMAPINFOHEADER))
        return false;
    zplayer::BITMAPINFOHEADER header;
    std::memcpy(&header, buffer, sizeof header);
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    if (width <= 0 || height <= 0 || size_t(width) * size_t(height) * 4 > size - sizeof header)
        return false;
    if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB32)
        image = QImage(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const uint8_t* pixels = buffer + sizeof header;
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + size_t(y) * row, row);
    // A positive height stores the rows bottom-up.
    if (header.biHeight > 0)
        image = image.mirrored(false, true);
    return true;
}

bool CZoltSnapshotCtrl::fetchSnapshot(qint64 timeMs, QImage& image, qint64* nearestTimeOut, bool exact)
{
    if (!m_service)
        return false;
    size_t size = 0;
    int64_t found = 0;
    ZRESULT hr = exact ? m_service->GetSnapshot(timeMs, nullptr, &size)
                       : m_service->GetNearestSnapshot(timeMs, nullptr, &size, &found);
    if (ZFAILED(hr) || size == 0)
        return false;
    std::vector<uint8_t> buffer(size, 0);
    hr = exact ? m_service->GetSnapshot(timeMs, buffer.data(), &size)
               : m_service->GetNearestSnapshot(timeMs, buffer.data(), &size, &found);
    if (ZFAILED(hr) || !bitmapToImage(buffer.data(), std::min(size, buffer.size()), image))
        return false;
    if (nearestTimeOut)
        *nearestTimeOut = exact ? timeMs : found;
    return true;
}

ZRESULT CZoltSnapshotCtrl::OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t)
{
    if ((id != zplayer::MEDIA_EVENT_TAKE_SNAPSHOT_COMPLETE && id != zplayer::MEDIA_EVENT_TAKE_ONE_OFF_SNAPSHOT_COMPLETE) ||
        !data)
        return ZCOM_S_OK;
    zplayer::TakeSnapshotCompleteEventData event;
    std::memcpy(&event, data, sizeof event);
    if (event.result != 0) {
        const QString local = QDateTime::fromMSecsSinceEpoch(event.instant).toString(QStringLiteral("yyyyMMdd HH-mm-ss"));
        qDebug("Get snapshot failed (0x%08x) to take snapshot utc time = %lld (%s), status code = %u, return code = %d",
               uint32_t(event.result), static_cast<long long>(event.instant), qPrintable(local), event.responseStatus,
               int32_t(event.returnCode));
    }
    Q_ASSERT(m_callback);
    if (m_callback)
        m_callback(event.instant, event.result == 0, uint32_t(event.result), event.responseStatus,
                   int32_t(event.returnCode));
    return ZCOM_S_OK;
}
