#pragma once

// ZoltPlayerWenCodec: a ZoltPlayer bound to one engine player (CMediaPlayer2)
// per stream. It builds the media-source record from the channel's server
// record, turns the engine's events and decoded frames into properties and
// hands the frames to its output surface.
//
// Threads: everything QML sees is touched on the GUI thread. The engine calls
// back on its own threads through a counted forwarder (EngineCallbackForwarder)
// that the engine holds; the player detaches it before the engine player is
// stopped, so no callback reaches a released player. The engine's blocking
// Stop runs on the global thread pool, never on the GUI thread (except for a
// brand-new engine player during stream creation).

#include "videoplayer/audionoiseprocessor.h"
#include "videoplayer/fisheye/fisheyehookup.h"
#include "videoplayer/syncdelaymeter.h"
#include "videoplayer/zoltplayer.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QVector4D>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace zplayer {
struct IQMediaPlayer2;
struct IQPropertyStore;
struct IQMediaPlayerStreamControl;
struct IQMediaSample;
struct ServerSourceHead;
struct LiveMediaSourceInfo;
struct RtspMediaSourceInfo;
struct PlaybackMediaSourceInfo;
struct ServerSourceHead;
} // namespace zplayer
struct AutonomyConnectInfo;
namespace ArdunAgentData {
struct FailoverHistoryEntry;
}
struct FisheyeDewarpParam;
struct ProjectionParam;
struct SurfaceGate;
class QArdunChannel;
class AudioPlayer;
class EngineCallbackForwarder;
class ZoltPlayerWenCodec;

// What a player asks of the signed-in session about its channel. The default
// answers from the data service; a host without one (a test) sets its own.
class PlayerDirectory {
public:
    virtual ~PlayerDirectory() = default;
    // The channel's server record; false when the session has none.
    virtual bool autonomyInfoByChannelID(const QString& channelId, AutonomyConnectInfo* info) = 0;
    // The channel object (streams, removed flag); null when unknown.
    virtual QArdunChannel* channel(const QString& channelId) = 0;
    // The route key of the channel's server and whether it is reached
    // through the Center's reverse proxy.
    virtual QString autonomyNameByChannelID(const QString& channelId) = 0;
    virtual bool shouldRouteAutonomyViaProxy(const QString& routeKey) = 0;
    virtual bool isChannelInVodiz(const QString& channelId) = 0;
    // The Center server the proxy path goes through.
    virtual QString centerHost() = 0;
    virtual uint16_t centerPort() = 0;
    virtual bool centerUseSsl() = 0;
    // The channel's rights to view live and to play recordings; false when
    // the session has no right for the channel. A host without a rights
    // table (a test) allows both.
    virtual bool channelRights(const QString& channelId, bool* live, bool* playback);
    // The session is on the archive edition (its own playback source type).
    virtual bool isArchiveEdition() { return false; }
    // Failover (a Center session that supports it): the take-over period in
    // which a spare served the channel's server at `timeMs` (ms since the
    // epoch), and a spare's server record by the spare's id. False when
    // there is none (always, without failover).
    virtual bool spareServingChannelAt(const QString& channelId, qint64 timeMs,
                                       ArdunAgentData::FailoverHistoryEntry* out);
    virtual bool spareServerRecord(const QString& spareId, AutonomyConnectInfo* out);
    // The channel's lens values for a picture size, and its 360-degree
    // projection values for a projection mode; false when the session has
    // none (the default of a host without a session).
    virtual bool fisheyeParam(const QString& channelId, const QSize& size, FisheyeDewarpParam* out);
    virtual bool projectionParam(const QString& channelId, uint mode, const QSize& size, ProjectionParam* inOut);
    // Connects the session's fisheye support table changes to the player's
    // updateFisheyeConfig (nothing without a session).
    virtual void watchFisheyeSupportTable(ZoltPlayerWenCodec* player) { Q_UNUSED(player); }
    // The session's token for media requests, whether the session is a
    // Center's, the server's operating system kind (3: Daros), and a hook
    // that connects token changes to the player's onSidChangeNotify
    // (nothing without a session).
    virtual QString sessionToken() { return {}; }
    virtual bool isCenterSession() { return false; }
    virtual int nasOSType() { return 0; }
    virtual void watchSessionToken(ZoltPlayerWenCodec* player) { Q_UNUSED(player); }
    // Connects the session's SIP information object (its talking channel)
    // to the player, now and whenever the session replaces it (nothing
    // without a session: no intercom talks).
    virtual void watchSipInfo(ZoltPlayerWenCodec* player) { Q_UNUSED(player); }

    // The directory players use; the data service's unless one was set.
    static PlayerDirectory* current();
    static void setCurrent(PlayerDirectory* directory);
};

class ZoltPlayerWenCodec : public ZoltPlayer {
    Q_OBJECT
public:
    explicit ZoltPlayerWenCodec(QObject* parent = nullptr);
    ~ZoltPlayerWenCodec() override;

    void setOutput(ZoltVideoSurface* surface) override;
    void setAudioEnabled(bool value) override;
    AudioPlayer* audioPlayer() const { return m_audioPlayer; }

    Q_INVOKABLE void create() override { createStream(); }
    Q_INVOKABLE void release() override { DestroyStream(); }
    Q_INVOKABLE void detachAndDeleteLater(int delayMs) override;
    Q_INVOKABLE bool play() override;
    Q_INVOKABLE bool pause() override;
    Q_INVOKABLE bool stop() override;
    PlayState playState() const override { return m_playState; }

    Q_INVOKABLE int getHTTPResponse();
    Q_INVOKABLE double getSourceFPS();
    Q_INVOKABLE double getDecodeFPS();
    Q_INVOKABLE qulonglong getBandWidthInByte();
    Q_INVOKABLE void enableSDKAudio(bool enable);
    // The live audio analysis wants this camera's sound: audioPcmTapped is
    // emitted and the engine decodes the sound, even with the cell muted.
    Q_INVOKABLE void setAnalyzeWanted(bool wanted);
    bool analyzeWanted() const { return m_analyzeWanted.load(); }

    // Decode control (the load balancer's levers; GUI thread).
    Q_INVOKABLE void setIsKeyFrameOnly(bool value) override;
    Q_INVOKABLE void setEnableHwAccel(bool on) override;
    void enableSuppressDecode(bool enable);
    void doFlush();
    Q_INVOKABLE void setDirection(Direction direction) override;
    void applySyncSpeed(double speed) override;

    // Playback control (GUI thread).
    Q_INVOKABLE bool seek(qlonglong target) override;
    Q_INVOKABLE double getTargetSpeed() const { return m_speed; }
    Q_INVOKABLE bool setTargetSpeed(double speed) override;
    Q_INVOKABLE double getIdealSpeed() override { return m_idealSpeed; }
    Q_INVOKABLE bool nextFrame() override;
    Q_INVOKABLE bool prevFrame() override;
    Q_INVOKABLE bool isSyncBuffering() const;
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void doSwitchStream() {}
    void setStreamMode(StreamMode mode) override;
    void setIsSync(bool on) override;
    void setHighLatencyMode(bool value) override;
    QDateTime syncTime() const override;
    // Whether the channel's rights allow a mode (an RTSP live source always).
    bool isModePermitted(StreamMode mode) const;
    // How long the engine waits for the next scheduled frame of a recording
    // (engine value 20205, ms).
    static qint64 playbackScheduleTimeout(bool sync, bool keyFrameOnly, bool backward, bool archiveEdition);
    // Multi-threaded decoding is worth it for big pictures and fast playback
    // (`atNegotiation`: the decoder's own threshold for H.265).
    static bool isHeavyDecode(const QString& codec, int height, double speed, bool atNegotiation);
    // The first second at or after `second` that one of the recorded ranges
    // (start and end in seconds, both inside) holds: `second` itself inside
    // a range, else the start of a later range; 0 when none does.
    static qint64 nearestForwardSecond(const std::vector<std::pair<qint64, qint64>>& ranges, qint64 second);

    // Engine callbacks (engine threads), reached through the forwarder.
    void onEngineEvent(uint32_t id, const void* data);
    void onEngineVideoSample(zplayer::IQMediaSample* sample);
    // A 32-bit RGB copy of `sample` at `size` made by the engine (one
    // reference), or null when it cannot be made. Decoder thread.
    zplayer::IQMediaSample* reducedPicture(zplayer::IQMediaSample* sample, const QSize& size);
    void onEngineAudioSample(zplayer::IQMediaSample* sample);
    void onNegotiateVideoDecodeConfig(int32_t codec, uint32_t height, int32_t* hwaccelId, uint32_t* singleThread);

    // The codec name of an engine media-type code ("H.264", "MJPEG", …).
    static QString codecName(int32_t code);
    // How a stream-status event changes the connection state (result: the new
    // state); `stopPlayer` is set when the server refused the stream for good.
    static ConnectState nextConnectState(ConnectState current, int32_t status, int32_t returnCode, bool* stopPlayer);

    // Engine-player counts, for a test that checks none is left running.
    static int liveEnginePlayers();

    // Fisheye processing. A fisheye dewarper asks for the processing system
    // (InitFisheye: none is made unless asked); while one exists the decoded
    // frames go to it instead of the output surface. The dewarper attaches
    // to the system under fisheyeLock(); fisheyeProcessSystem() is null
    // until InitFisheye succeeded and valid while the lock is held.
    Q_INVOKABLE virtual void InitFisheye();
    // Passes the frame the surface holds through the system again (a paused
    // player's dewarped views follow a PTZ change at once).
    Q_INVOKABLE virtual void reprocessFisheyeFrame();
    std::recursive_mutex& fisheyeLock() { return m_fisheye.mutex(); }
    zprocsys::FisheyeProcessSystemHandle* fisheyeProcessSystem() { return m_fisheye.system(); }
    DewarpMethodType supportedVendorDewarpMethod() const override;
    void setDewarpMethod(DewarpMethodType method) override;
    // The channel's dewarp values for the current resolution, as stored:
    // (radius x, radius y, maximum latitude angle, excluded radius ratio).
    Q_INVOKABLE QVector4D getFisheyeConfig();
    Q_INVOKABLE void printDebugInfo();
    // The play state that the end of a seek restores (see stopBuffering).
    Q_INVOKABLE void setPlayStateBeforeSeek(PlayState state) { m_playStateBeforeSeek = state; }
    Q_INVOKABLE void setNoSeekClosestFrame(bool val) { m_noSeekClosestFrame = val; }
    bool noSeekClosestFrame() const { return m_noSeekClosestFrame; }
    // Transcoding service: the encoder size follows the tile (engine value
    // 40004 rewritten while the stream uses the service).
    Q_INVOKABLE void setOutputSize(int w, int h);

    // Frame-upload handshake with the output surface: a frame handed to the
    // surface waits for upload until the surface reports that it took it
    // (textureUploaded); the decoder thread hands over the next frame only
    // then. The wait has a limit, and is skipped while the surface shows no
    // sign of drawing (a hidden window, a surface without content) and while
    // the GUI thread calls into the engine. For tests: the limit in ms (0:
    // the built-in ones).
    static void setUploadWaitLimitMs(int ms);
    bool isFrameWaitingUpload() const;
    // The SIP information object followed for the intercom's talking channel
    // (the session's; null for none).
    void followSipInfo(QObject* sipInfo);
    // Whether the camera's sound may play: an intercom player plays only
    // while the intercom talks, any other only while it does not.
    bool isAudioOutputGateOpen() const { return m_audioGateOpen.load(); }
    // The delay (ms) of the pending switch to hardware decoding; -1 when none.
    int pendingHwDecodeDelayMs() const;

public slots:
    // The audio output failed: the engine stops delivering audio.
    void onAudioError();
    // Another output device: the engine delivers the sound again when it is
    // heard or tapped.
    void onAudioOutputDeviceChanged();
    void onHasAudioChanged();
    void onEnableAntiAliasingChanged();
    uint updateSourceInfo(bool streamModeChanged = false);
    void updateVideoFormat(const QString& videoType, const QSize& resolution, bool isFisheye);
    void stopBuffering();
    void onFrameDropping();
    void updateVideoInfoString();
    void onEndOfStream();
    void setKeyFrameOnly(bool value);
    void onUseMultiThreadDecodeChanged();
    // A synchronised recording falls behind the group clock (`delay` ms, the
    // delay growing by `delayRate` ms per ms) or could keep a faster pace:
    // the player's ideal speed moves and the group follows its slowest member.
    void onOverSpeed(double delay, double delayRate);
    void onUnderSpeed(double delay);
    // The recording ended. Before its first picture this is usually a server
    // that was not ready: the seek is retried twice (after 3 s, then 10 s)
    // before the player gives up and asks which it was.
    void handlePlaybackEos();
    void onEosRetryTimerFired();
    void onPlaybackEosFailed();
    // Pushes the channel's dewarp values to the processing system.
    void updateFisheyeConfig();
    // A new lens code: the dewarp method it gets and whether it is dewarped.
    void onFisheyeTypeChanged();
    // The session's token changed: a running stream of a Center session
    // (servers of type 1, 3 or 5) or of a Daros server takes it for its next
    // requests.
    void onSidChangeNotify();
    // Hands the engine the transcoding-service part of the source: off, or
    // the chosen service's host, device, encoder and crop, then on.
    void updateMtsInfo();
    // The surface took the frame: the decoder thread waiting for it goes on.
    void onFrameUploaded();
    // The hardware-decoding setting or its channel limit changed: off at
    // once, on after a random 0 to 3 s so that many tiles do not re-create
    // their decoders together.
    void onDefaultUseHwaccelChanged();
    void delayedHwDecodeChange();
    // The intercom's talking channel changed: the audio output gate follows.
    void onSipTalkingTargetChanged();

signals:
    // Asks the QML to rebuild the player.
    void reset();
    // A copy of decoded audio (interleaved PCM) for the client's audio analysis.
    void audioPcmTapped(QByteArray pcm, int sampleRate, int channels, int bitsPerSample);
    // The local timeline has no recording at `t` (ms) although the server
    // sent none there either: the timeline should be asked for again.
    void needRecheckRecordingFromServer(qlonglong t);
    // The surfaces that show this player's frames through dewarpers must let
    // go of them (the processing system is to be made again).
    void requestChildResource();

private slots:
    // The output surface is gone: forget it without telling anyone.
    void onOutputDestroyed();

protected:
    virtual void createStream();
    virtual void DestroyStream();
    virtual bool fillLiveSource(zplayer::LiveMediaSourceInfo* record);
    virtual bool fillRtspSource(zplayer::RtspMediaSourceInfo* record);
    virtual bool fillPlaybackSource(zplayer::PlaybackMediaSourceInfo* record);
    uint applyMediaSource(bool playAfter, bool pauseAfter);
    // A recording that a failover spare holds is asked of the spare: its
    // server replaces the channel's own in `record`, and `routeKey` becomes
    // the spare's. False (record untouched) when the channel's own server
    // holds it, or the spare cannot be used.
    bool overrideWithFailoverSpare(zplayer::PlaybackMediaSourceInfo* record, QString& routeKey);
    // The engine player of the running stream (null when none).
    zplayer::IQMediaPlayer2* enginePlayer() const { return m_engine; }

private:
    void handleStreamStatus(int32_t status, int32_t hresult, uint32_t httpStatus, int32_t returnCode);
    void statisticsStep();
    void updateLiveSourceInfoAsync();
    // Live and playback swapped: the engine stops on the pool, then the
    // source of the new mode is applied and played.
    void updateModeSwitchSourceInfoAsync();
    void setEngineValue(int32_t id, const void* data, uint32_t size, const char* what);
    void setAudioDecoding();
    // A new source or the stream's end: hasAudio false until the next sound.
    void forgetStreamAudio();
    // Multi-threaded decoding on or off as decided (logged when it starts).
    void storeMultiThread(bool multi);
    void postFrameInfo();
    void reopenPlaybackSourceAsync();
    // The engine's play and pause, for the player's own steps (a seek, a
    // source reopen, the seek's end, an end of stream): unlike play() and
    // pause() they leave the play state a seek's end resumes as it is.
    bool playEngine();
    bool pauseEngine();
    void keepAskedStateForSeekEnd(PlayState state);
    void setPlaybackScheduleTimeout();
    void setSyncNotifyThreshold();
    void clearShownState();
    // Source, codec, size or method changed: the dewarpers re-attach.
    void requestFisheyeReinit();
    // Transcoding service (zoltplayerwencodec_mts.cpp).
    void connectMtsTriggers();
    bool mtsWanted() const;
    void writeMtsEncoder(int w, int h);
    // Engine thread: the service's report whether it transcodes the stream.
    void onMtsActivated(bool activated);

    // Upload handshake (see setUploadWaitLimitMs). The decoder thread waits
    // in waitForFrameUpload; a GUI-thread call into the engine holds an
    // UploadWaitPause, since the engine may wait for that decoder thread
    // while the upload report needs the GUI thread.
    class UploadWaitPause;
    void waitForFrameUpload();
    void releaseUploadWaiters();
    // Hardware decoding is wanted (setting on) and possible for this stream.
    bool hwDecodeWanted() const;
    bool isHwDecodeExcluded() const;
    mutable std::mutex m_uploadMutex;
    std::condition_variable m_uploadCond;
    std::atomic<bool> m_frameWaitingUpload{false}; // written under m_uploadMutex
    bool m_uploadFollowed = false;                 // the surface draws: guarded by m_uploadMutex
    int m_uploadWaitPaused = 0;                    // guarded by m_uploadMutex
    std::atomic<bool> m_audioGateOpen{true};
    std::atomic<bool> m_analyzeWanted{false}; // set on the GUI thread, read by the audio callback
    // Start-up trace (starttrace.h): the stages this start printed, one bit each.
    std::atomic<unsigned> m_startTraceMarks{0};
    void traceStart(unsigned bit, const char* stage);
    QPointer<QObject> m_sipInfo;
    QMetaObject::Connection m_sipConnection;
    QTimer m_hwDecodeTimer;

    EngineCallbackForwarder* m_forwarder = nullptr;
    // Lives on GlobalData's audio thread; deleted there after the player.
    AudioPlayer* m_audioPlayer = nullptr;
    zplayer::IQMediaPlayer2* m_engine = nullptr;
    zplayer::IQPropertyStore* m_store = nullptr;
    zplayer::IQMediaPlayerStreamControl* m_streamControl = nullptr;
    std::mutex m_gateMutex;
    std::shared_ptr<SurfaceGate> m_outputGate; // guarded by m_gateMutex (read by decoder threads)

    bool m_stopRunning = false;
    bool m_inPlayerRecord = false; // GlobalData's player record holds this stream
    bool m_createQueued = false;
    bool m_deleteQueued = false;
    int m_deleteDelayMs = 0;
    std::atomic<bool> m_liveUpdateRunning{false};
    std::atomic<bool> m_modeSwitchRunning{false};
    std::atomic<bool> m_modeSwitchQueued{false}; // one more switch asked while one ran
    PlayState m_playState = Stop;
    PlayState m_playStateBeforeSeek = Stop;
    bool m_noSeekClosestFrame = false;
    std::atomic<qint64> m_seekTarget{0};
    double m_idealSpeed = 1.0;
    bool m_reopenRunning = false;
    bool m_reopenQueued = false;
    bool m_pauseAfterReopen = false; // a pause asked while the source reopens
    bool m_switchingFromSeek = false; // a seek switches the mode: no re-application of its own
    std::atomic<bool> m_singleThread{true};
    std::atomic<bool> m_firstGeneration{false}; // the source's server numbers times in local time
    int32_t m_hwAccelId = 0;

    QTimer m_statisticsTimer;
    QTimer m_droppingTimer;
    // End of a recording before its first picture: retries of the seek.
    QTimer m_eosRetryTimer;
    int m_eosRetryCount = 0;
    qint64 m_eosRetryTarget = 0;
    // After an over-speed the group re-aligns on its slowest member.
    QTimer m_overSpeedTimer;
    SyncDelayMeter m_delayMeter; // fed on the decoder thread

    // Camera noise reduction on the decoder thread; the processor is made
    // for one sound format and remade when it changes.
    std::atomic<bool> m_cameraNoiseReduction{false};
    std::mutex m_noiseMutex;
    std::unique_ptr<AudioNoiseProcessor> m_noise; // guarded by m_noiseMutex
    struct AudioFormat {
        int rate = 0, channels = 0, bits = 0;
        bool operator==(const AudioFormat&) const = default;
    } m_noiseFormat;                              // guarded by m_noiseMutex
    AudioFormat m_postedAudioFormat;              // guarded by m_noiseMutex
    // Each source applied (and the stream's end) starts a new count; the
    // decoder thread reports the first sound of each to the GUI thread.
    std::atomic<quint32> m_audioSource{1};
    std::atomic<quint32> m_audioReportedSource{0};
    QByteArray m_noiseBuffer;                     // guarded by m_noiseMutex

    // Decoder-thread frame state and the values posted to the GUI thread once
    // per frame at most (the latest wins).
    QElapsedTimer m_sinceDisplayed; // decoder thread only
    std::atomic<qint64> m_lastDisplayedMs{0};
    QElapsedTimer m_clock;
    std::mutex m_frameInfoMutex;
    struct FrameInfo {
        QSize size;
        QString codec;
        qint64 time = 0;
        QString name;
        bool supportGOP = false;
        int gopCount = -1; // -1: unchanged
    } m_frameInfo;
    std::atomic<uint32_t> m_gopCounter{0}; // frames of the current group (decoder thread; reset on a new source)
    std::atomic<bool> m_frameInfoPosted{false};
    zprocsys::CPlayerFisheyeHookup m_fisheye; // the fisheye mutex and processing system
    std::atomic<uint32_t> m_lastFrameFlags{0}; // sample value 25004 of the newest frame
    std::atomic<bool> m_reduceFailureLogged{false};
    qint64 m_lastInfoSecond = -1;
};

// Held by a GUI-thread call into the engine: no decoder thread waits for an
// upload report meanwhile (the report comes through the GUI thread).
class ZoltPlayerWenCodec::UploadWaitPause {
public:
    explicit UploadWaitPause(ZoltPlayerWenCodec* player);
    ~UploadWaitPause();
    UploadWaitPause(const UploadWaitPause&) = delete;
    UploadWaitPause& operator=(const UploadWaitPause&) = delete;

private:
    ZoltPlayerWenCodec* m_player;
};
