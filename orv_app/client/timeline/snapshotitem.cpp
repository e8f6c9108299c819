/*
 * Shows one recorded frame of a channel, first from what the controller already holds and then
 * from a new capture. Activation builds the controller; a changed timestamp runs requestThumbnail,
 * which starts the capture, and the engine's completion travels through getSnapshotNotify to
 * onGetSnapshotNotify, which fetches, optionally dewarps, shows and saves the picture.
 * m_requestedTime ties a completion to the latest request. With failover in use,
 * onTimestampChanged reconnects the controller when the recording passes between the channel's own
 * server and a spare.
 */
#include "timeline/snapshotitem.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/safefilename.h"
#include "timeline/snapshot/czoltsnapshotctrl.h"
#include "timeline/snapshot/snapshotsession.h"

#include <zplayer/bitmapinfoheader.h>
#include <zplayer/mediatoolkit.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPainter>

namespace {

// Describes a QImage to the toolkit. The negative height marks the rows as running from top to
// bottom, as QImage stores them. It fits 32-bit formats only, whose rows need no padding: 640 x
// 480 gives a biSizeImage of 1228800.
zplayer::BITMAPINFOHEADER topDownHeader(const QImage& image)
{
    zplayer::BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = image.width();
    h.biHeight = -image.height();
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biSizeImage = uint32_t(image.width()) * uint32_t(image.height()) * 4;
    return h;
}

// Kinds from 9 up. ZoltSnapshotControl::start tests the same set as serverType > 8, so the two
// must change together.
bool itemIsFirstGeneration(int32_t kind)
{
    return kind >= 9;
}

} // namespace

ZoltSnapshotItem::ZoltSnapshotItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    connect(this, &ZoltSnapshotItem::activedChanged, this, &ZoltSnapshotItem::onActivedChanged);
    // Emitted on an engine thread: delivered queued.
    connect(this, &ZoltSnapshotItem::getSnapshotNotify, this, &ZoltSnapshotItem::onGetSnapshotNotify);
    connect(this, &ZoltSnapshotItem::channelIDChanged, this, &ZoltSnapshotItem::reconnect);
    connect(this, &ZoltSnapshotItem::timestampChanged, this, &ZoltSnapshotItem::requestThumbnail);
    connect(this, &ZoltSnapshotItem::timestampChanged, this, &ZoltSnapshotItem::onTimestampChanged);
}

ZoltSnapshotItem::~ZoltSnapshotItem()
{
    if (m_controller)
        m_controller->Uninit();
    if (m_saveToLocal && m_picture && !m_snapshotPath.isEmpty())
        QFile::remove(m_snapshotPath);
}

// An equal value returns early, so a signal means a real change. Setting the same timestamp twice
// therefore starts no second capture; requestThumbnail can be called directly for that. The macro
// needs the parameter to be named value and must stand last in the setter, since it may return.
#define ORV_SETTER(name, member, signal)                                                                                \
    if (member == value)                                                                                               \
        return;                                                                                                        \
    member = value;                                                                                                    \
    emit signal();

void ZoltSnapshotItem::setActived(bool value) { ORV_SETTER(actived, m_actived, activedChanged) }
void ZoltSnapshotItem::setChannelID(const QString& value) { ORV_SETTER(channelID, m_channelID, channelIDChanged) }
void ZoltSnapshotItem::setStreamId(int value) { ORV_SETTER(streamId, m_streamId, streamIdChanged) }
void ZoltSnapshotItem::setTimestamp(qint64 value) { ORV_SETTER(timestamp, m_timestamp, timestampChanged) }
void ZoltSnapshotItem::setSaveToLocal(bool value) { ORV_SETTER(saveToLocal, m_saveToLocal, saveToLocalChanged) }
void ZoltSnapshotItem::setIsOriginalSize(bool value) { ORV_SETTER(isOriginalSize, m_isOriginalSize, isOriginalSizeChanged) }
// The dewarp settings are only stored here; the next completion reads them, and the picture on
// show stays as it is.
void ZoltSnapshotItem::setDewarped(bool value) { ORV_SETTER(dewarped, m_dewarped, dewarpedChanged) }
void ZoltSnapshotItem::setFisheyeConfig(const QVector4D& value) { ORV_SETTER(fisheyeConfig, m_fisheyeConfig, fisheyeConfigChanged) }
void ZoltSnapshotItem::setFisheyePTZ(const QVector3D& value) { ORV_SETTER(fisheyePTZ, m_fisheyePTZ, fisheyePTZChanged) }
void ZoltSnapshotItem::setFisheyeMountType(int value) { ORV_SETTER(fisheyeMountType, m_fisheyeMountType, fisheyeMountTypeChanged) }
void ZoltSnapshotItem::setFisheyeViewType(int value) { ORV_SETTER(fisheyeViewType, m_fisheyeViewType, fisheyeViewTypeChanged) }
void ZoltSnapshotItem::setIsLoaded(bool value) { ORV_SETTER(isLoaded, m_isLoaded, isLoadedChanged) }
void ZoltSnapshotItem::setIsDownloadFinished(bool value) { ORV_SETTER(isDownloadFinished, m_isDownloadFinished, isDownloadFinishedChanged) }
void ZoltSnapshotItem::setSnapshotPath(const QString& value) { ORV_SETTER(snapshotPath, m_snapshotPath, snapshotPathChanged) }

#undef ORV_SETTER

// Activation only prepares the controller and asks for no picture. Deactivation stops the
// controller before dropping it, and the repaint then gives black because no picture is left.
// Testing m_controller too makes a repeated call of this public slot do nothing.
void ZoltSnapshotItem::onActivedChanged()
{
    if (m_actived && !m_controller) {
        m_controller = std::make_shared<CZoltSnapshotCtrl>([this](qint64 time, bool ok, uint32_t result, uint32_t, int32_t) {
            // Engine thread; the controller is stopped before the item goes.
            emit getSnapshotNotify(time, ok, result);
        });
        m_controller->width = int(width());
        setSource();
    } else if (!m_actived && m_controller) {
        m_controller->Uninit();
        m_controller.reset();
        m_picture.reset();
        update();
    }
}

void ZoltSnapshotItem::reconnect()
{
    if (m_controller && !m_channelID.isEmpty())
        setSource();
}

void ZoltSnapshotItem::setSource()
{
    // Started with the recording's own server: the controller finds the
    // spare that recorded the time itself.
    m_controller->setSource(m_channelID, m_timestamp);
    m_controller->fullSize = m_isOriginalSize;
}

// Follows whoever made the recording: the segment covering the time says whether that was a spare.
// An empty guid stands for the channel's own server, so visiting times of own server, spare A,
// spare A, own server reconnects at the first A and at the return, not in between.
void ZoltSnapshotItem::onTimestampChanged()
{
    SnapshotSession& session = *SnapshotSession::current();
    if (!session.failoverInUse())
        return;
    QArdunChannel* channel = ZoltDataService::instance()->getChannel(m_channelID);
    if (!channel) {
        qDebug() << "get chennel data error in query thumbnail!!!";
        return;
    }
    // Segments are looked up in seconds while the timestamp is in milliseconds: 1700000000500
    // becomes 1700000000.
    const QRecordingInfo* segment = channel->findRecordingInfo(m_timestamp / 1000);
    if (!segment)
        return;
    QString guid;
    ArdunAgentData::FailoverHistoryEntry spare;
    if (segment->spare && session.spareInfoByChannelID(m_channelID, m_timestamp, &spare))
        guid = QString::fromStdString(spare.spare_autonomy_id);
    if (guid != m_followedGuid) {
        m_followedGuid = guid;
        m_followedIsActive = !segment->spare;
        reconnect();
    }
}

void ZoltSnapshotItem::requestThumbnail()
{
    if (!m_controller || m_channelID.isEmpty())
        return;
    m_picture.reset();
    qint64 time = m_timestamp;
    SnapshotSession& session = *SnapshotSession::current();
    AutonomyConnectInfo server;
    const bool known = session.autonomyInfoByChannelID(m_channelID, &server);
    // At UTC+2 the offset is 7200 s, so the time grows by 7200000 ms. The shifted value then
    // serves the request, the file name and the completion check alike.
    if (known && itemIsFirstGeneration(server.serverType)) {
        // First-generation servers keep their recordings in local time.
        time += qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
    } else if (known && m_controller->token != QString::fromStdString(server.sid)) {
        // The controller's token differs from the session id in the server record, so it is given
        // its source again before the capture starts.
        reconnect();
    }
    m_requestedTime = time;
    setIsDownloadFinished(false);

    QImage picture;
    qint64 nearest = 0;
    const bool found = m_controller->fetchSnapshot(time, picture, &nearest, m_isOriginalSize);
    if (found)
        m_picture = std::make_shared<QImage>(std::move(picture));
    setIsLoaded(found);
    update();
    // The path has to be in place before saveShown(), which writes to it.
    if (m_saveToLocal)
        setSnapshotPath(QStringLiteral("%1/%2_%3.jpg")
                            .arg(GlobalData::instance()->cacheDirPath(), safeFileComponent(m_channelID))
                            .arg(time));
    if (found) {
        setIsDownloadFinished(true);
        saveShown();
    }
    zplayer::IQPlaybackSnapshooter* service = m_controller->service();
    // The capture starts even when a cached picture is already on show. Width 0 goes with full
    // size; otherwise the signed width is raised to at least 0, since a negative one would turn
    // into a huge unsigned number.
    const ZRESULT hr = service ? service->AsyncTakeSnapshot(nullptr, time,
                                                            m_controller->fullSize ? 0
                                                                                   : uint32_t(qMax(0, m_controller->width)),
                                                            m_controller->gopMode ? 1 : 0)
                               : ZRESULT(0xD1000005u);
    // No completion will come: the request ends as a failure.
    if (ZFAILED(hr))
        onGetSnapshotNotify(time, false, uint(hr));
}

void ZoltSnapshotItem::saveShown()
{
    if (m_saveToLocal && m_picture && !m_picture->isNull() && !m_snapshotPath.isEmpty())
        m_picture->save(m_snapshotPath);
}

// Takes two toolkit calls: the first computes the output size for the fisheye settings, the second
// fills an image of that size. When either fails, its code is logged and the caller gets the
// undistorted-as-received source to show instead.
QImage ZoltSnapshotItem::dewarp(const QImage& source) const
{
    zplayer::IQMediaToolkit* toolkit = GlobalData::instance()->mediaToolkit();
    if (!toolkit)
        return source;
    // RGB32 gives the four bytes per pixel that topDownHeader assumes.
    const QImage input = source.convertToFormat(QImage::Format_RGB32);
    int32_t width = 0, height = 0;
    const QVector4D& c = m_fisheyeConfig;
    ZRESULT hr = toolkit->CalcDewarpOutputSize(c.x(), c.y(), c.z(), c.w(), m_fisheyeMountType, m_fisheyeViewType,
                                               input.width(), input.height(), &width, &height);
    // A size of zero or less counts as a failure even when the call itself succeeds, since no
    // image could hold the result.
    if (ZFAILED(hr) || width <= 0 || height <= 0) {
        qWarning().noquote() << "snapshot dewarp failed" << QStringLiteral("%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
        return source;
    }
    QImage output(width, height, QImage::Format_RGB32);
    const zplayer::BITMAPINFOHEADER in = topDownHeader(input);
    const zplayer::BITMAPINFOHEADER out = topDownHeader(output);
    hr = toolkit->DewarpBitmap(c.x(), c.y(), c.z(), c.w(), m_fisheyeMountType, m_fisheyeViewType, m_fisheyePTZ.x(),
                               m_fisheyePTZ.y(), m_fisheyePTZ.z(), &in, input.constBits(), &out, output.bits());
    if (ZFAILED(hr)) {
        qWarning().noquote() << "snapshot dewarp failed" << QStringLiteral("%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
        return source;
    }
    return output;
}

void ZoltSnapshotItem::onGetSnapshotNotify(qlonglong time, bool ok, uint result)
{
    if (!ok) {
        m_picture.reset();
        setIsLoaded(false);
        setIsDownloadFinished(true);
        update();
        emit snapshotFailed(int(result));
        return;
    }
    // The signal was queued, so the item may have been deactivated or asked for another time
    // since; the picture is then left alone. A completion carries no pixels, which is why they are
    // fetched from the controller here.
    if (m_controller && time == m_requestedTime) {
        QImage picture;
        qint64 nearest = 0;
        if (m_controller->fetchSnapshot(time, picture, &nearest, m_isOriginalSize)) {
            if (m_dewarped)
                picture = dewarp(picture);
            m_picture = std::make_shared<QImage>(std::move(picture));
            setIsLoaded(true);
            update();
            saveShown();
        } else {
            qDebug() << "onGetSnapshotNotify result" << false << QDateTime::fromSecsSinceEpoch(nearest / 1000);
        }
    }
    setIsDownloadFinished(true);
}

void ZoltSnapshotItem::paint(QPainter* painter)
{
    if (!m_picture || m_picture->isNull()) {
        painter->fillRect(QRectF(0, 0, width(), height()), Qt::black);
        return;
    }
    // The picture is stretched over the whole item; its proportions are not kept.
    painter->drawImage(contentsBoundingRect(), *m_picture);
}
