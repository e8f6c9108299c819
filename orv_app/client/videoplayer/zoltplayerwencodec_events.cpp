// Engine events and decoded samples of ZoltPlayerWenCodec. The callbacks run
// on engine threads: they read atomics, hand frames to the surface and post
// every property change to the GUI thread.
#include "videoplayer/zoltplayerwencodec.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunchannel.h"
#include "videoplayer/audioplayer.h"
#include "videoplayer/starttrace.h"
#include "videoplayer/threadhandoff.h"
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"

#include <zplayer/playerinterfaces.h>

#include <QDateTime>
#include <QDebug>
#include <QMetaMethod>

#include <limits>

#include <cstring>

using namespace zplayer;

namespace {

constexpr int32_t kReturnOverMaxSession = static_cast<int32_t>(0x93000002u);
constexpr int32_t kReturnOverMaxSession2 = static_cast<int32_t>(0x93000006u);
constexpr int32_t kReturnRefused = static_cast<int32_t>(0x93000005u);

bool isCodec(int32_t code, std::initializer_list<int32_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

QString ZoltPlayerWenCodec::codecName(int32_t code)
{
    if (code == 0)
        return QStringLiteral("--");
    if (code >= 1 && code <= 5)
        return QStringLiteral("Raw");
    if (isCodec(code, {4100, 4104, 4116, 4117, 4120, 4123, 4125}))
        return QStringLiteral("MJPEG");
    if (isCodec(code, {4101, 4102, 4106, 4113, 4118, 4121, 4126}))
        return QStringLiteral("MPEG-4");
    if (isCodec(code, {4111, 4112, 4119, 4122, 4124, 4127}))
        return QStringLiteral("H.264");
    if (isCodec(code, {4114, 4115, 4130, 4132}))
        return QStringLiteral("MxPEG");
    // 4131 is the engine's own H.265 code (the one its decoders report).
    if (isCodec(code, {4128, 4129, 4131}))
        return QStringLiteral("H.265");
    if (isCodec(code, {4133, 4134}))
        return QStringLiteral("H.264+");
    if (isCodec(code, {4135, 4136}))
        return QStringLiteral("H.265+");
    if (code == 4137)
        return QStringLiteral("AV1");
    return QStringLiteral("Unknown");
}

ZoltPlayer::ConnectState ZoltPlayerWenCodec::nextConnectState(ConnectState current, int32_t status, int32_t returnCode,
                                                              bool* stopPlayer)
{
    *stopPlayer = false;
    const bool reachStep3 = (current != Disconnected && status == MEDIA_STREAM_DISCONNECTED) || current == Error;
    if (!reachStep3 && status == MEDIA_STREAM_ERROR && returnCode == kReturnRefused) {
        *stopPlayer = true;
        return Error;
    }
    if (returnCode == kReturnOverMaxSession || returnCode == kReturnOverMaxSession2)
        return OverMaxSession;
    switch (status) {
    case MEDIA_STREAM_DISCONNECTED: return Disconnected;
    case MEDIA_STREAM_CONNECTED: return Connected;
    case MEDIA_STREAM_ERROR: return Error;
    default: return (current == Disconnected || current == Error) ? current : Connecting;
    }
}

void ZoltPlayerWenCodec::handleStreamStatus(int32_t status, int32_t hresult, uint32_t httpStatus, int32_t returnCode)
{
    if (hresult != 0 || returnCode != 0 || httpStatus != 200)
        setSdkNotifyCode(QStringLiteral("hresult:%1 return_code:%2 status_code:%3")
                             .arg(uint(hresult), 8, 16, QLatin1Char('0'))
                             .arg(uint(returnCode), 8, 16, QLatin1Char('0'))
                             .arg(httpStatus));
    else
        setSdkNotifyCode(QString());
    if (status == MEDIA_STREAM_DISCONNECTED || status == MEDIA_STREAM_ERROR)
        qDebug().noquote() << (status == MEDIA_STREAM_ERROR ? "zplayer error" : "zplayer disconnected") << m_channelID
                           << QStringLiteral("0x%1").arg(uint(hresult), 8, 16, QLatin1Char('0'))
                           << QStringLiteral("0x%1").arg(uint(returnCode), 8, 16, QLatin1Char('0')) << httpStatus;
    if (status == MEDIA_STREAM_ERROR && m_output)
        emit m_output->hasVideoChanged();
    bool stopPlayer = false;
    const ConnectState next = nextConnectState(connectState(), status, returnCode, &stopPlayer);
    if (stopPlayer)
        stop();
    setConnectState(next);
}

void ZoltPlayerWenCodec::onEngineEvent(uint32_t id, const void* data)
{
    switch (id) {
    case MEDIA_EVENT_VIDEO_FORMAT_CHANGED: {
        if (!data)
            return;
        VideoFormatEventData format;
        std::memcpy(&format, data, sizeof format);
        traceStart(8u, "format");
        const QString name = codecName(int32_t(format.inputMediaType));
        const QSize size(format.width, format.height);
        qInfo().noquote() << m_channelID << "videoFormatChanged:" << name << format.width << format.height
                          << QStringLiteral("0x%1").arg(uint(format.fisheyeValue), 0, 16);
        const bool fisheye = format.fisheyeValue != -1;
        videoplayer::postTo(this, [this, name, size, fisheye] {
            setRecvUnsupportH265Notify(false);
            // No hardware-acceleration checker has recorded a decodable size yet.
            setHwAccelSupported(false);
            updateVideoFormat(name, size, fisheye);
        });
        break;
    }
    case MEDIA_EVENT_HWACCEL_ACTIVATED: {
        uint32_t activated = 0;
        if (data)
            std::memcpy(&activated, data, sizeof activated);
        videoplayer::postTo(this, [this, activated] {
            if (m_enableHwAccel)
                setHwAccelSupported(activated != 0);
        });
        break;
    }
    case MEDIA_EVENT_FRAME_DROPPED: videoplayer::postTo(this, [this] { onFrameDropping(); }); break;
    case MEDIA_EVENT_STREAM_STATUS_CHANGED: {
        if (!data)
            return;
        StreamStatusEventData status;
        std::memcpy(&status, data, 16);
        if (status.status == MEDIA_STREAM_CONNECTED)
            traceStart(4u, "connected");
        // The state rule reads the state before the event: it runs on the GUI
        // thread, in event order.
        videoplayer::postTo(this, [this, s = status.status, hr = status.hresult, http = status.statusCode,
                                   rc = status.returnCode] { handleStreamStatus(s, hr, http, rc); });
        break;
    }
    case MEDIA_EVENT_SCHEDULE_FRAME: {
        if (!data)
            return;
        int64_t frameTime = 0;
        std::memcpy(&frameTime, data, sizeof frameTime);
        setScheduledFrameTime(frameTime - (m_firstGeneration ? orvTimestampOffset() : 0));
        // Every member of the group waits for its next frame: the group
        // goes on from the earliest of them.
        videoplayer::postTo(this, [this] {
            ZoltSyncController* group = syncController();
            if (!group)
                return;
            qInfo().noquote() << m_channelID << "next frame time"
                              << QDateTime::fromMSecsSinceEpoch(scheduledFrameTime())
                                     .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
            const qint64 t = group->earliestScheduledFrameTime();
            if (t == std::numeric_limits<qint64>::max())
                return;
            qInfo() << "sync seek to" << t;
            group->releaseScheduledPlayers(t);
            emit needSyncSeek(t);
        });
        break;
    }
    case MEDIA_EVENT_READY_TO_PLAY:
        qInfo().noquote() << m_channelID << "ready to play";
        videoplayer::postTo(this, [this] { stopBuffering(); });
        break;
    case MEDIA_EVENT_END_OF_STREAM:
        qInfo().noquote() << m_channelID << "end of stream";
        setScheduledFrameTime(0);
        videoplayer::postTo(this, [this] { handlePlaybackEos(); });
        break;
    case MEDIA_EVENT_MTS_ACTIVATED: {
        uint8_t on = 0;
        if (data)
            std::memcpy(&on, data, 1);
        qInfo("mts is activated: %s", on ? "YES" : "NO");
        onMtsActivated(on != 0);
        break;
    }
    case MEDIA_EVENT_MTS_ERROR: {
        uint32_t code = 0;
        if (data)
            std::memcpy(&code, data, sizeof code);
        qInfo("mts error: 0x%08x", code);
        break;
    }
    case MEDIA_EVENT_UNSUPPORTED_FORMAT: {
        uint32_t words[3] = {};
        if (data)
            std::memcpy(words, data, sizeof words);
        if (isCodec(int32_t(words[2]), {4128, 4129, 4131, 4135, 4136}))
            videoplayer::postTo(this, [this] { setRecvUnsupportH265Notify(true); });
        break;
    }
    default: break;
    }
}

void ZoltPlayerWenCodec::updateVideoFormat(const QString& videoType, const QSize& resolution, bool)
{
    // The stream's own pictures replace any mirrored one.
    if (ZoltVideoSurface* surface = output())
        surface->setVideoSrc(nullptr);
    setConnectState(Connected);
    setIsPlaybackPendingFirstFrame(false);
    m_eosRetryTimer.stop();
    m_eosRetryCount = 0;
    m_eosRetryTarget = 0;
    const bool changed = resolution != m_resolution || videoType != m_videoType;
    setResolution(resolution);
    setVideoType(videoType);
    if (changed)
        requestFisheyeReinit();
    if (streamMode() == Live && !resolution.isEmpty())
        ZoltChannelController::instance()->addChannel(this, resolution, videoType);
    else
        ZoltChannelController::instance()->removeChannel(this);
}

void ZoltPlayerWenCodec::stopBuffering()
{
    setIsBuffering(false);
    switch (m_playStateBeforeSeek) {
    case Playing:
        if (m_isSync && syncController())
            syncController()->playWhenAllReady();
        else
            playEngine();
        break;
    case Paused:
        // Paused before the seek: show the picture at the new position.
        pauseEngine();
        if (m_engine)
            m_engine->Step(1);
        break;
    case Stop: break;
    }
}

void ZoltPlayerWenCodec::onFrameDropping()
{
    setIsDroppingFrame(true);
    m_droppingTimer.start();
}

void ZoltPlayerWenCodec::handlePlaybackEos()
{
    if (streamMode() != Playback || !isPlaybackPendingFirstFrame()) {
        onEndOfStream();
        return;
    }
    // While the source is re-opened for a new position the engine is being
    // stopped: an end reported now is that of the source being stopped. It
    // neither counts as a retry of the new position nor ends its wait (the
    // re-open then completes and plays the new source).
    if (m_reopenRunning) {
        qInfo().noquote() << m_channelID << "EOS of the source being re-opened; ignored";
        return;
    }
    if (m_eosRetryCount > 1) {
        qInfo().noquote() << m_channelID << "EOS retry exhausted; consult server timeline";
        onPlaybackEosFailed();
        return;
    }
    ++m_eosRetryCount;
    m_eosRetryTarget = m_seekTarget != 0 ? m_seekTarget.load() : startTimeMs();
    const int delay = m_eosRetryCount == 1 ? 3000 : 10000;
    qInfo().noquote()
        << "EOS without first frame; schedule retry attempt" << m_eosRetryCount << "after" << delay << "ms; target ="
        << QDateTime::fromMSecsSinceEpoch(m_eosRetryTarget).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    m_eosRetryTimer.start(delay);
}

void ZoltPlayerWenCodec::onEosRetryTimerFired()
{
    if (m_eosRetryTarget == 0) {
        qInfo() << "EOS retry timer fired with zero target; skip";
        return;
    }
    qInfo() << "EOS retry timer fired; re-seeking to" << m_eosRetryTarget;
    seek(m_eosRetryTarget);
}

void ZoltPlayerWenCodec::onPlaybackEosFailed()
{
    m_eosRetryTimer.stop();
    m_eosRetryCount = 0;
    const qint64 target = m_eosRetryTarget != 0 ? m_eosRetryTarget
                          : m_seekTarget != 0   ? m_seekTarget.load()
                                                : startTimeMs();
    m_eosRetryTarget = 0;
    QArdunChannel* channel = PlayerDirectory::current()->channel(m_channelID);
    // The channel's timeline is kept in whole seconds.
    const bool recorded = channel && channel->findRecordingInfo(target / 1000);
    setIsPlaybackPendingFirstFrame(false);
    setHasVideo(false);
    setIsBuffering(false);
    setIsSeeking(false);
    stop();
    if (recorded) {
        qInfo().noquote() << "EOS retry exhausted; local cache shows recording exists at" << target
                          << "- treat as connection timeout";
        setErrorReason(ErrorReasonConnectionTimeout);
        setConnectState(Error);
    } else {
        qInfo().noquote() << "EOS retry exhausted; local cache reports no recording at" << target
                          << "- request server timeline re-query";
        emit needRecheckRecordingFromServer(target);
    }
}

void ZoltPlayerWenCodec::onEndOfStream()
{
    emit endOfStream();
    setIsBuffering(true);
    setTargetSpeed(1.0);
    if (m_isSync && syncController())
        syncController()->playWhenAllReady();
    else
        pauseEngine();
}

IQMediaSample* ZoltPlayerWenCodec::reducedPicture(IQMediaSample* sample, const QSize& size)
{
    if (sample->GetSampleType() != zplayer::MEDIA_SAMPLE_SOFTWARE)
        return nullptr;
    zplayer::IQMediaSample2* scalable = nullptr;
    if (ZFAILED(sample->QueryInterface(&zplayer::IID_IQMediaSample2, reinterpret_cast<void**>(&scalable))) ||
        !scalable)
        return nullptr;
    IQMediaSample* reduced = nullptr;
    const ZRESULT rc = scalable->Scale(uint32_t(size.width()), uint32_t(size.height()), zplayer::MEDIASUBTYPE_BGR32,
                                       &zplayer::IID_IQMediaSample, reinterpret_cast<void**>(&reduced));
    scalable->Release();
    if (ZFAILED(rc) || !reduced) {
        // The whole picture is drawn instead; said once per stream.
        if (!m_reduceFailureLogged.exchange(true))
            qWarning().noquote() << m_channelID << "picture not reduced to" << size
                                 << QStringLiteral("0x%1").arg(uint32_t(rc), 8, 16, QLatin1Char('0'));
        return nullptr;
    }
    return reduced;
}

void ZoltPlayerWenCodec::onEngineVideoSample(IQMediaSample* sample)
{
    if (!sample || !running() || connectState() == Error || !accessright() || isBuffering())
        return;
    const VideoSampleInfo* info = sample->GetFrameInfo();
    if (!info)
        return;
    traceStart(16u, "decoded");
    GlobalData::instance()->increaseFrameCount();

    // A synchronised recording steers its pace by how late its frames come.
    if (streamMode() == Playback && m_isSync && !isKeyFrameOnly()) {
        int64_t schedule[3] = {};
        if (!ZFAILED(sample->GetValue(SAMPLE_VALUE_SCHEDULE, schedule, sizeof schedule))) {
            const SyncDelayMeter::Report report = m_delayMeter.add(schedule[2], m_clock.elapsed());
            if (report.kind == SyncDelayMeter::Report::OverSpeed)
                videoplayer::postTo(this,
                                    [this, d = double(report.delay), r = report.delayRate] { onOverSpeed(d, r); });
            else if (report.kind == SyncDelayMeter::Report::UnderSpeed)
                videoplayer::postTo(this, [this, d = double(report.delay)] { onUnderSpeed(d); });
        }
    }

    // Group of pictures: frames from one key frame to the next.
    const QString codec = codecName(info->inputMediaType);
    bool supportGOP = false;
    int gopCount = -1;
    if (codec != QLatin1String("MJPEG")) {
        if (info->flags & 1u) {
            const uint32_t counted = m_gopCounter.exchange(1);
            if (counted > 0)
                gopCount = int(counted);
            supportGOP = true;
        } else if (m_gopCounter > 0) {
            supportGOP = true;
            ++m_gopCounter;
        }
    }

    {
        QMutexLocker lock(&m_frameInfoMutex);
        m_frameInfo.size = QSize(info->width, std::abs(info->height));
        m_frameInfo.codec = codec;
        m_frameInfo.supportGOP = supportGOP;
        if (gopCount >= 0)
            m_frameInfo.gopCount = gopCount;
        m_frameInfo.time = info->timestamp - (m_firstGeneration ? orvTimestampOffset() : 0);
        char name[25] = {};
        std::memcpy(name, info->headerField24, 24);
        m_frameInfo.name = QString::fromUtf8(name);
    }
    // The lens and mount codes the frames carry; QML sees them change on
    // the GUI thread.
    int32_t fisheye[2] = {-1, 0};
    if (!ZFAILED(sample->GetValue(SAMPLE_VALUE_FISHEYE, fisheye, sizeof fisheye)) &&
        (fisheye[0] != fisheyeType() || fisheye[1] != mountType()))
        videoplayer::postTo(this, [this, lens = fisheye[0], mount = fisheye[1]] {
            setFisheyeType(lens);
            setMountType(mount);
        });
    uint32_t frameFlags = 0;
    if (!ZFAILED(sample->GetValue(SAMPLE_VALUE_FRAME_FLAGS, &frameFlags, sizeof frameFlags)))
        m_lastFrameFlags = frameFlags;

    // One posted update at a time: the GUI thread reads the newest values.
    if (!m_frameInfoPosted.exchange(true))
        videoplayer::postTo(this, [this] { postFrameInfo(); });

    // Live frames are shown at most every 15 ms.
    const qint64 now = m_clock.elapsed();
    const qint64 last = m_lastDisplayedMs.load();
    if (streamMode() == Live && last != 0 && now - last < 15)
        return;
    m_lastDisplayedMs = now == 0 ? 1 : now;

    const int kind = info->mediaType;
    if (kind != 1 && kind != 2 && kind != 3 && kind != 5)
        return;
    // While a fisheye system exists the dewarpers show the frames.
    if (fisheyeType() >= 0 && m_fisheye.processSample(sample))
        return;
    std::shared_ptr<SurfaceGate> gate;
    {
        QMutexLocker lock(&m_gateMutex);
        gate = m_outputGate;
    }
    if (!gate)
        return;
    // A tile that shows the picture reduced gets it made here, at the size it
    // is shown at, in 32-bit RGB: the render thread then only copies it into
    // a texture.
    IQMediaSample* display = nullptr;
    {
        QSize target;
        {
            QMutexLocker lock(&gate->mutex);
            if (gate->surface)
                target = gate->surface->displayPictureSize(QSize(info->width, std::abs(info->height)));
        }
        if (!target.isEmpty())
            display = reducedPicture(sample, target);
    }
    // The surface takes one frame at a time (bounded: see waitForFrameUpload).
    waitForFrameUpload();
    QMutexLocker lock(&gate->mutex);
    bool handed = false;
    if (gate->surface) {
        // The frame's 360-degree source flags pick the surface's projection.
        gate->surface->setProjectionFlags(frameFlags);
        handed = gate->surface->uploadSample(sample, display);
    }
    if (handed)
        traceStart(32u, "handed");
    if (display)
        display->Release();
    if (!handed) {
        std::lock_guard uploadLock(m_uploadMutex);
        m_frameWaitingUpload = false;
    }
}

void ZoltPlayerWenCodec::postFrameInfo()
{
    FrameInfo frame;
    {
        QMutexLocker lock(&m_frameInfoMutex);
        frame = m_frameInfo;
        m_frameInfo.gopCount = -1;
        m_frameInfoPosted = false;
    }
    setResolution(frame.size);
    if (frame.codec != m_videoType)
        setVideoType(m_rtspURL.isEmpty() ? frame.codec : m_videoType);
    const qint64 previous = getTimestamp();
    if (frame.time != previous) {
        if (isSeeking()) {
            // A seek back ends with a frame between its target and where it
            // started; a seek forward when the target is reached.
            const qint64 target = m_seekTarget.load();
            // A seek allowed to skip the exact frame ends with the first new picture.
            const bool reached = m_noSeekClosestFrame ||
                (target < previous ? (frame.time >= target && frame.time <= previous) : frame.time >= target);
            if (reached) {
                m_noSeekClosestFrame = false;
                setIsSeeking(false);
            }
        } else if (m_isSync && streamMode() == Playback && syncController() && !syncController()->isSeeking()) {
            syncController()->setSyncTimeStamp(frame.time, false);
        }
        if (streamMode() == Live || !isSeeking()) {
            if (scheduledFrameTime() <= frame.time)
                setScheduledFrameTime(std::numeric_limits<qint64>::max());
            setLastFrameTime(frame.time);
        }
    }
    setChannelName(frame.name);
    if (frame.codec == QLatin1String("MJPEG"))
        setSupportGOP(false);
    else if (frame.supportGOP)
        setSupportGOP(true);
    if (frame.gopCount >= 0)
        setGopCount(uint(frame.gopCount));
    const qint64 second = m_clock.elapsed() / 1000;
    if (streamMode() != Live || second != m_lastInfoSecond) {
        m_lastInfoSecond = second;
        updateVideoInfoString();
    }
}

void ZoltPlayerWenCodec::onEngineAudioSample(IQMediaSample* sample)
{
    // Sound of a stream that is gone or that this user may not hear is not
    // looked at, not even reported.
    if (!sample || !running() || !accessright() || !audioright())
        return;
    const VideoSampleInfo* info = sample->GetFrameInfo();
    const MediaSampleData* data = sample->GetSampleData();
    if (!info || !data || !data->planes || !data->planes[0] || info->payloadSize <= 0)
        return;
    // Interleaved PCM in plane 0; never read past the plane.
    int size = info->payloadSize;
    if (data->strides && data->strides[0] > 0)
        size = std::min(size, int(data->strides[0]));
    const char* pcm = reinterpret_cast<const char*>(data->planes[0]);
    const AudioFormat format{int(info->sampleRate), int(info->channels), int(info->bitsPerSample)};
    // The first sound of a source tells that the stream has sound; the
    // generation keeps a late report of the previous source from counting.
    const quint32 source = m_audioSource.load();
    const bool firstOfSource = m_audioReportedSource.exchange(source) != source;
    QMutexLocker noiseLock(&m_noiseMutex);
    const bool formatChanged = !(m_postedAudioFormat == format);
    if (formatChanged || firstOfSource) {
        m_postedAudioFormat = format;
        videoplayer::postTo(this, [this, format, source] {
            setAudioFormat(quint32(format.rate), quint32(format.channels), quint32(format.bits));
            if (source == m_audioSource.load())
                setHasAudio(true);
        });
    }
    // Copied only while the analysis wants it and listens: most tiles have no
    // analysis attached. It hears the camera as it is, sound on or off.
    if (format.bits == 16 && format.channels > 0 && size > 0 && analyzeWanted()
        && isSignalConnected(QMetaMethod::fromSignal(&ZoltPlayerWenCodec::audioPcmTapped))) {
        // Handed over (not a plain queued lambda): the copy is made here on
        // the engine's thread and read and freed on the player's. Moved into
        // the call, so this thread holds no reference of its own.
        QByteArray copy(pcm, size);
        videoplayer::postTo(this, [this, copy = std::move(copy), format] {
            emit audioPcmTapped(copy, format.rate, format.channels, format.bits);
        });
    }
    // Played only with the sound on, on the active tile (or one of its
    // region tiles), and while no intercom talk silences the cameras.
    const bool plays = audioEnabled() && (parentActived() || roiChildActived()) && m_audioGateOpen;
    if (plays && m_cameraNoiseReduction && format.bits == 16 && (format.channels == 1 || format.channels == 2) &&
        format.rate > 0) {
        if (!m_noise || !(m_noiseFormat == format)) {
            m_noise = std::make_unique<AudioNoiseProcessor>();
            m_noiseFormat = format;
            if (m_noise->init(format.rate, format.channels, format.bits)) {
                m_noise->setNoiseSuppressionEnabled(true);
            } else {
                qWarning().noquote() << m_channelID << "camera NS init failed:" << format.rate << "Hz"
                                     << format.channels << "ch" << format.bits << "bit";
                m_noise.reset();
            }
        }
        // The engine's buffer is not ours to change: the copy is processed.
        if (m_noise && m_noise->isEnabled()) {
            m_noiseBuffer.resize(size);
            std::memcpy(m_noiseBuffer.data(), pcm, size_t(size));
            m_noise->process(reinterpret_cast<int16_t*>(m_noiseBuffer.data()), size);
            pcm = m_noiseBuffer.constData();
        }
    } else if (m_noise) {
        m_noise.reset();
        m_noiseFormat = {};
    }
    if (!plays)
        return;
    m_audioPlayer->push(pcm, size, uint32_t(info->sampleRate), info->channels, info->bitsPerSample);
}

void ZoltPlayerWenCodec::statisticsStep()
{
    const double rate = getDecodeFPS();
    if (std::abs(rate - m_frameRate) > 0.1)
        setFrameRate(rate);
    setBandWidth(qlonglong(getBandWidthInByte()));
    const qint64 last = m_lastDisplayedMs.load();
    setHasVideo(last != 0 && m_clock.elapsed() - last < 3000);
}

void ZoltPlayerWenCodec::updateVideoInfoString()
{
    QString bandwidth;
    if (m_bandWidth > 0) {
        const double x = double(m_bandWidth) * 8 / 1024 / 1024;
        bandwidth = x < 1 ? QString::number(x * 1024, 'f', 2) + QStringLiteral("Kbps")
                          : QString::number(x, 'f', 2) + QStringLiteral("Mbps");
    }
    const QString tag = (m_output && m_output->isHwDecode()) ? QStringLiteral(" (HW)") : QString();
    QString text = m_videoType + tag + QLatin1Char(' ') + resolutionString() + QLatin1Char('@') +
                   QString::number(m_frameRate, 'f', 1);
    if (!bandwidth.isEmpty())
        text += QLatin1Char(' ') + bandwidth;
    if (m_supportGOP)
        text += QStringLiteral(" GOP ") +
                (m_gopCount > 0 ? QString::number(m_gopCount) : tr("calculating") + QStringLiteral("..."));
    setVideoInfo(text);
}
