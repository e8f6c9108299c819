// The server-side transcoding service of ZoltPlayerWenCodec. A tile whose
// picture is small lets the service re-encode the camera stream to its size:
// the player then hands the engine the service's address (one of the
// ";"-separated service URLs in the settings, chosen by the service user
// `useSolen`), the hardware device the service encodes on, the encoder (codec
// and options from `solenParam`, the output surface's size) and the crop
// (the whole picture), and switches it on. GUI thread, except the engine's
// report that the service does or does not transcode.
#include "videoplayer/zoltplayerwencodec.h"

#include "settings/zoltsetting.h"
#include "videoplayer/threadhandoff.h"
#include "videoplayer/zoltvideosurface.h"

#include <zplayer/playerinterfaces.h>

#include <QDebug>
#include <QUrl>

#include <algorithm>
#include <cstring>

using namespace zplayer;

namespace {

// Fixed by the service: its control and frame ports.
constexpr uint16_t kServiceControlPort = 10888;
constexpr uint16_t kServiceFramePort = 10889;

void copyField(char* field, size_t size, const QByteArray& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), std::min(size - 1, size_t(text.size())));
}

// The host of service user `user` (1 based, taken modulo 4) in the list;
// empty when the list has no such entry or the entry names no host.
QString serviceHost(const QString& urls, int user)
{
    const QStringList entries = urls.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const int index = (user - 1) % 4;
    if (index >= entries.size())
        return {};
    return QUrl(entries.at(index).trimmed()).host();
}

} // namespace

void ZoltPlayerWenCodec::connectMtsTriggers()
{
    connect(this, &ZoltPlayer::solenParamChanged, this, [this] {
        if (running() && streamMode() == Live)
            updateSourceInfo(false);
    });
    connect(this, &ZoltPlayer::useSolenChanged, this, [this] {
        if (!running())
            return;
        if (streamMode() == Playback)
            updateMtsInfo();
        else
            updateSourceInfo(false);
    });
}

bool ZoltPlayerWenCodec::mtsWanted() const
{
    return m_store && useSolen() > 0 && ZoltSetting::instance()->enableSolen();
}

void ZoltPlayerWenCodec::writeMtsEncoder(int w, int h)
{
    const QString param = solenParam();
    const qsizetype comma = param.indexOf(QLatin1Char(','));
    MtsEncoderValue encoder{};
    copyField(encoder.codec, sizeof encoder.codec, (comma < 0 ? param : param.left(comma)).toLatin1());
    encoder.width = w;
    encoder.height = h;
    copyField(encoder.parameters, sizeof encoder.parameters, (comma < 0 ? QString() : param.mid(comma + 1)).toLatin1());
    setEngineValue(MP_PROP_MTS_ENCODER, &encoder, sizeof encoder, "transcoding encoder");
}

void ZoltPlayerWenCodec::updateMtsInfo()
{
    if (!m_store)
        return;
    uint8_t enabled = 0;
    if (mtsWanted()) {
        const QString host = serviceHost(ZoltSetting::instance()->solenUrl(), useSolen());
        if (host.isEmpty()) {
            // Fewer services than users, or an entry without a host: the
            // stream is decoded as it comes.
            qWarning().noquote() << m_channelID << "no transcoding service for user" << useSolen() << "in"
                                 << ZoltSetting::instance()->solenUrl();
        } else {
            MtsServerValue server{};
            copyField(server.host, sizeof server.host, host.toLatin1());
            server.port1 = kServiceControlPort;
            server.port2 = kServiceFramePort;
            setEngineValue(MP_PROP_MTS_SERVER, &server, sizeof server, "transcoding server");
            MtsHwDeviceValue device{};
            copyField(device.type, sizeof device.type, "vaapi");
            copyField(device.device, sizeof device.device, "/dev/dri/renderD128");
            setEngineValue(MP_PROP_MTS_HWDEVICE, &device, sizeof device, "transcoding device");
            const QSize size = output() ? output()->outputSize() : QSize(640, 480);
            writeMtsEncoder(size.width(), size.height());
            const float crop[4] = {0, 0, 1, 1};
            setEngineValue(MP_PROP_MTS_CROP, crop, sizeof crop, "transcoding crop");
            enabled = 1;
        }
    }
    setEngineValue(MP_PROP_MTS_ENABLE, &enabled, sizeof enabled, "transcoding");
}

void ZoltPlayerWenCodec::setOutputSize(int w, int h)
{
    if (!mtsWanted())
        return;
    writeMtsEncoder(w, h);
}

void ZoltPlayerWenCodec::onMtsActivated(bool activated)
{
    if (activated)
        return;
    videoplayer::postTo(this, [this] {
        // The engine also reports "not transcoding" when the player stops it
        // (to re-apply its source, or for good): only a stream that goes on
        // without the service gives its service user back.
        if (m_playState == Stop || m_liveUpdateRunning || m_modeSwitchRunning || m_reopenRunning || useSolen() < 1)
            return;
        ZoltSetting* setting = ZoltSetting::instance();
        setting->setSolenUser(std::max(0, setting->solenUser() - 1));
        setUseSolen(0);
    });
}
