/*
 * Turns the raw codes of a stream record into display text and keeps them current. The constructor
 * fills the fields without signals; updateFromStreamObj maps a newer record through the same two
 * lookups, compares it with the stored fields and signals differences in codec, resolution, frame
 * rate and audio. Both lookups fall back to "Unknown", so an unfamiliar code still gives text to
 * show.
 */
#include "serverobjects/qardunstreaminfo.h"

#include <QDebug>

namespace {

struct CodecName {
    const char* fourcc;
    const char* name;
};

constexpr CodecName kStreamCodecs[] = {
    {"QIVG", "MJPEG"},  {"QMP4", "MPEG-4"}, {"Q264", "H.264"},  {"264+", "H.264+"}, {"QV3K", "MPEG-4"},
    {"QV6K", "MPEG-4"}, {"Q265", "H.265"},  {"265+", "H.265+"}, {"QXPG", "QXPG"},   {"qAV1", "AV1"},
};

} // namespace

QString QArdunStreamInfo::videoCodecName(const QString& fourcc)
{
    // Letter case is ignored, so "q264" finds "Q264" and gives "H.264".
    for (const auto& c : kStreamCodecs) {
        if (fourcc.compare(QLatin1String(c.fourcc), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(c.name);
    }
    qDebug() << "Unknown FCC = " << fourcc;
    return QStringLiteral("Unknown");
}

QString QArdunStreamInfo::resolutionName(int code)
{
    static const char* const names[] = {"QCIF",           "CIF",
                                        "VGA (480p)",     "HD (720p)",
                                        "FHD (1080p)",    "Full HD (1080p)",
                                        "WQHD (1440p)",   "4K UHD (2160p)",
                                        "WHUXGA (4800p)", "Over 7680p",
                                        "DUHD (2160P)"};
    // Codes count from 1 and the array from 0: code 1 gives names[0], "QCIF", and code 11 gives
    // names[10]. The upper bound must grow with the array.
    if (code >= 1 && code <= 11)
        return QString::fromLatin1(names[code - 1]);
    return QStringLiteral("Unknown");
}

QArdunStreamInfo::QArdunStreamInfo(const StreamRecord* record, QObject* parent) : QObject(parent)
{
    if (!record)
        return;
    m_streamId = record->stream_id;
    m_videoCodec = videoCodecName(QString::fromStdString(record->video_fcc));
    m_resolutionCode = record->video_resolution;
    m_resolution = resolutionName(m_resolutionCode);
    m_videoFPS = record->video_fps;
    m_audioCodec = QString::fromStdString(record->audio_fcc);
}

bool QArdunStreamInfo::updateFromStreamObj(const QString& channelId, const StreamRecord* record)
{
    if (!record)
        return false;
    bool changed = false;
    m_streamId = record->stream_id;

    const QString codec = videoCodecName(QString::fromStdString(record->video_fcc));
    // Display names are compared, not raw codes: a change from QMP4 to QV3K is "MPEG-4" both times
    // and raises nothing. The field is set before the signal so that slots read the new value.
    if (codec != m_videoCodec) {
        qDebug().noquote() << channelId << m_streamId << "video changed" << m_videoCodec << codec;
        m_videoCodec = codec;
        emit videoCodecChanged();
        changed = true;
    }

    const QString resolution = resolutionName(record->video_resolution);
    if (resolution != m_resolution || record->video_resolution != m_resolutionCode) {
        qDebug().noquote() << channelId << m_streamId << "size changed" << m_resolution << resolution
                           << m_resolutionCode << record->video_resolution;
        // Codes 0 and 12 are both "Unknown": going from one to the other signals, since
        // resolutionCode differs, but does not count as a change for the caller.
        changed = changed || resolution != m_resolution;
        m_resolution = resolution;
        m_resolutionCode = record->video_resolution;
        emit resolutionChanged();
    }

    if (record->video_fps != m_videoFPS) {
        qDebug().noquote() << channelId << m_streamId << "fps changed" << m_videoFPS << record->video_fps;
        m_videoFPS = record->video_fps;
        emit videoFPSChanged();
    }

    const QString audio = QString::fromStdString(record->audio_fcc);
    if (audio != m_audioCodec) {
        qDebug().noquote() << channelId << m_streamId << "audio changed" << m_audioCodec << audio;
        m_audioCodec = audio;
        emit audioCodecChanged();
    }
    return changed;
}
