/*
 * Turns the values read for one export pass into the records the engine takes. sourceRecord first
 * settles on one of five forms from the session, the server kind and the proxy flag; that form
 * then decides the record size, path prefix, credentials, channel id, stream and time base.
 * fileInfo and baseName describe the output, and passCount decides between one pass and three.
 * Nothing here keeps state between calls, so a pass depends only on the arguments and on what the
 * name callback answers.
 */
#include "timeline/exportrecords.h"
#include "timeline/snapshot/mediasourcehelpers.h"

#include <zplayer/mediasourceinfo.h>

#include <QDebug>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cstring>

using zplayer::CenterPlaybackMediaSourceInfo;
using zplayer::PlaybackMediaSourceInfo;
using mediasource::copyRecordField;

namespace exportrecords {
namespace {

// The Vodiz flag is tested first, so a channel that has it in an archive edition still exports as
// Vodiz. Pro is the fallback when neither flag is set.
int32_t singleServerType(const ExportPassInputs& in)
{
    if (in.channelInVodiz)
        return zplayer::MEDIA_SOURCE_VODIZ_EXPORT;
    if (in.archiveEdition)
        return zplayer::MEDIA_SOURCE_KELDRUM_EXPORT;
    return zplayer::MEDIA_SOURCE_PRO_EXPORT;
}

} // namespace

bool isFirstGeneration(int serverKind)
{
    return serverKind == 9 || serverKind == 10;
}

int passCount(int serverKind, const QString& mergeResolution)
{
    // Either condition is enough for one pass: kind 9 gives 1 without a merge resolution, kind 2
    // with "1920 x 1080" gives 1, and kind 2 with an empty string gives 3.
    return isFirstGeneration(serverKind) || !mergeResolution.isEmpty() ? 1 : 3;
}

QString channelPart(const QString& channelID)
{
    // "7_cam01_x" gives "cam01"; parts after the second are dropped.
    const QStringList parts = channelID.split(QLatin1Char('_'));
    return parts.size() >= 2 ? parts.at(1) : channelID;
}

QString folderOf(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so left(0) returns an empty folder.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool mergeSize(const QString& mergeResolution, uint32_t* width, uint32_t* height)
{
    // The separator includes both spaces, so "1920x1080" stays one part and fails with the outputs
    // untouched. A part that is not a number is stored as 0 and the result is still true.
    const QStringList parts = mergeResolution.split(QStringLiteral(" x "));
    if (parts.size() != 2)
        return false;
    *width = parts.at(0).toUInt();
    *height = parts.at(1).toUInt();
    return true;
}

uint32_t audioSubType(int audioType)
{
    switch (audioType) {
    case 1: return 0x80000003;
    case 2: return 0x80000102;
    case 3: return 0x80000003;
    case 4: return 0x80000002;
    case 5: return 0x80000001;
    case 6: return 0x80000006;
    default: return 0x80000007;
    }
}

QByteArray sourceRecord(const ExportPassInputs& in, const ExportTaskFacts& task)
{
    // Where a spare recorded the start, the address, token and prefix below come from it.
    const AutonomyConnectInfo& server = in.spareOverride ? in.spare : in.server;
    const bool firstGeneration = isFirstGeneration(in.server.serverType);
    const QString channel = channelPart(task.channelID);

    enum class Form { Proxy, Center, LocalMulti, FirstGeneration, Single } form = Form::Single;
    int32_t type = 0;
    // The order of these tests matters: the proxy comes before the Center kinds, so a Center-kind
    // server reached through the proxy gets the smaller record. First-generation servers skip both
    // Center branches.
    if (in.centerSession && !firstGeneration && in.viaProxy) {
        form = Form::Proxy;
        // For a spare its own kind decides instead of the session flags: 2 or 3 gives Vodiz, 1
        // gives Pro.
        if (in.spareOverride)
            type = server.serverType == 2 || server.serverType == 3 ? zplayer::MEDIA_SOURCE_VODIZ_EXPORT
                                                                     : zplayer::MEDIA_SOURCE_PRO_EXPORT;
        else
            type = singleServerType(in);
    } else if (in.centerSession && !firstGeneration && isCentralizedServerKind(server.serverType)) {
        form = Form::Center;
        type = server.serverType == 3 ? zplayer::MEDIA_SOURCE_VODIZ_CENTER_EXPORT : zplayer::MEDIA_SOURCE_CENTER_EXPORT;
    } else if (in.localMultiServer) {
        form = Form::LocalMulti;
        type = zplayer::MEDIA_SOURCE_CENTER_EXPORT;
    } else if (firstGeneration) {
        form = Form::FirstGeneration;
        type = zplayer::MEDIA_SOURCE_ORV_EXPORT;
    } else {
        type = singleServerType(in);
    }
    const bool centerForm = form == Form::Center || form == Form::LocalMulti;

    // Zero-filled, so fields that no branch sets reach the engine as 0 or empty text.
    QByteArray bytes(int(centerForm ? sizeof(CenterPlaybackMediaSourceInfo) : sizeof(PlaybackMediaSourceInfo)), '\0');
    // Both forms begin with the same playback record, so r fills the shared part of either. It
    // points into bytes, which must not be resized from here on.
    auto* r = reinterpret_cast<PlaybackMediaSourceInfo*>(bytes.data());
    r->type = type;

    // Path prefix and credentials.
    QByteArray prefix;
    switch (form) {
    case Form::Proxy:
    case Form::Center:
    case Form::LocalMulti: prefix = QByteArray::fromStdString(server.webPrefix); break;
    case Form::Single:
        if (type != zplayer::MEDIA_SOURCE_KELDRUM_EXPORT)
            prefix = in.apiPrefix.toLatin1();
        break;
    case Form::FirstGeneration: break;
    }
    copyRecordField(r->pathPrefix, sizeof r->pathPrefix, prefix);
    if (form == Form::FirstGeneration)
        r->authType = zplayer::MEDIA_SOURCE_AUTH_BASIC;
    else if (form == Form::Center)
        r->authType = zplayer::MEDIA_SOURCE_AUTH_CENTER_TOKEN;
    else
        r->authType = mediaAuthKind(server);
    // Through the proxy the token is worked out from the server and the session id; the other
    // forms send the server's own sid.
    const QByteArray token = form == Form::Proxy ? QByteArray::fromStdString(mediaSessionToken(server, in.sessionId))
                                                 : QByteArray::fromStdString(server.sid);
    copyRecordField(r->authToken, sizeof r->authToken, token);
    if (form == Form::FirstGeneration)
        copyRecordField(r->credentials, sizeof r->credentials,
                        QByteArray::fromStdString(server.userName + ":" + server.password));

    copyRecordField(r->host, sizeof r->host, QByteArray::fromStdString(server.host));
    r->port = uint16_t(server.port);
    r->useSsl = server.useSSL ? 1 : 0;
    if (form == Form::FirstGeneration) {
        bool ok = false;
        // An id ending in 001A becomes channel "26". If the four characters are not hex, the
        // channel id stays empty.
        const uint number = channel.right(4).toUInt(&ok, 16);
        copyRecordField(r->channelId, sizeof r->channelId, ok ? QByteArray::number(number) : QByteArray());
        r->streamId = 0;
    } else {
        copyRecordField(r->channelId, sizeof r->channelId,
                 form == Form::Single ? channel.toLocal8Bit() : channel.toLatin1());
        // Three passes ask for streams 1, 2 and 3; a single pass asks for 255.
        r->streamId = uint16_t(task.passCount == 1 ? 255 : task.pass + 1);
    }
    r->mobile = 0;
    r->recordingType = task.recordingType;
    r->dataType = zplayer::PLAYBACK_DATA_TYPE_1;
    // First-generation servers work in local time, so at UTC+2 both ends of the range move by
    // 7200000 ms. The other forms keep the task's times.
    const qint64 shift = form == Form::FirstGeneration ? task.utcOffsetMs : 0;
    r->beginTime = task.startMs + shift;
    r->endTime = task.endMs + shift;

    // Only the larger buffer has room for these fields; writing them for another form would run
    // past its end.
    if (centerForm) {
        auto* c = reinterpret_cast<CenterPlaybackMediaSourceInfo*>(bytes.data());
        copyRecordField(c->center.autonomyId, sizeof c->center.autonomyId, QByteArray::fromStdString(server.serverKey));
        if (in.centerSession) {
            copyRecordField(c->center.host2, sizeof c->center.host2, in.loginHost.toLatin1());
            c->center.port2 = uint16_t(in.loginPort);
            c->center.useSsl2 = in.loginTls ? 1 : 0;
        }
    }

    // Comes last because it works on the filled record.
    if (form == Form::Proxy)
        applyCenterProxyRoute(r, in.lid, "Export",
                              mediasource::CenterEndpoint{in.loginHost, uint16_t(in.loginPort), in.loginTls});
    return bytes;
}

zplayer::MediaFileInfo fileInfo(const ExportTaskFacts& task, const QString& folder, const QString& baseName)
{
    zplayer::MediaFileInfo info;
    // Clears the fields not assigned below, which would otherwise hold stack garbage.
    std::memset(&info, 0, sizeof info);
    info.fileFormat = task.fileFormat;
    info.videoFormat = task.fileFormat == zplayer::MFF_AVI   ? zplayer::MFVF_MJPEG
                       : task.fileFormat == zplayer::MFF_MP4 ? zplayer::MFVF_H264
                                                             : zplayer::MFVF_AUTO;
    info.audioFormat = task.isMute ? zplayer::MFAF_NONE : info.videoFormat;
    copyRecordField(info.folder, sizeof info.folder, folder.toLocal8Bit());
    copyRecordField(info.baseName, sizeof info.baseName, baseName.toLocal8Bit());
    info.videoSize = task.resolution;
    info.keepAspectRatio = 1;
    info.watermark = task.hasWaterMark ? 1 : 0;
    qDebug() << "file_info.file_format:" << info.fileFormat << "file_info.video_format:" << info.videoFormat
             << "file_info.audio_format:" << info.audioFormat;
    return info;
}

QString baseName(const QString& creationPath, int pass, bool firstGeneration,
                 const std::function<bool(const QString&)>& taken)
{
    const qsizetype slash = creationPath.lastIndexOf(QLatin1Char('/'));
    const QString given = creationPath.mid(slash + 1);
    QString name = firstGeneration ? given : given + QStringLiteral("_S%1").arg(pass + 1);
    // A taken name loses its stream suffix: for "Cam" in pass 1, "Cam_S2" is followed by "Cam(1)",
    // then "Cam(2)". An empty callback skips the search; otherwise it ends only once the callback
    // answers false.
    for (int k = 1; taken && taken(name); ++k)
        name = given + QStringLiteral("(%1)").arg(k);
    qDebug().noquote() << "filepath:" << creationPath.left(slash + 1) << " filename:" << name << " idx:" << slash;
    return name;
}

} // namespace exportrecords
