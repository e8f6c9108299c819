#pragma once
// WMPlayer (QML type of zolt.fileplayer 1.0): the playback window's file
// player. Creates an engine player for filePath, drives play, pause, seek,
// stepping and direction, and shows the playback state as properties.
//
// Threads: the object, its properties, slots and timers live on the GUI
// thread. The engine calls OnEvent, OnVideoSample, OnAudioSample and
// NegotiateVideoDecodeConfig on its own threads; those post every property
// change to the GUI thread, which applies it (QML never sees a property
// written from another thread). What crosses threads directly: pictures,
// handed to the video port on the decoder thread; PCM, handed to the audio
// port under its lock; the frame-schedule mark (atomic); and the few flags
// the callbacks read (atomic mirrors of running and audioEnabled). release()
// stops the engine player before it detaches, and the engine makes no
// callback after Stop returns, so no callback outlives the player it came
// from.

#include "fileplayer/outputports.h"

#include <zplayer/playerinterfaces.h>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class WMPlayer : public QObject, public zplayer::IQMediaEvent, public zplayer::IQMediaPlayerStreamSink2 {
    Q_OBJECT
    Q_PROPERTY(QObject* output READ output WRITE setOutput NOTIFY outputChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool enableMultiThread READ enableMultiThread NOTIFY enableMultiThreadChanged)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY filePathChanged)
    Q_PROPERTY(QSize resolution READ resolution NOTIFY resolutionChanged)
    Q_PROPERTY(QString resolutionString READ resolutionString NOTIFY resolutionChanged)
    Q_PROPERTY(QString videoType READ videoType NOTIFY videoTypeChanged)
    Q_PROPERTY(QDateTime currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double frameRate READ frameRate NOTIFY frameRateChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(bool isSeeking READ isSeeking NOTIFY isSeekingChanged)
    Q_PROPERTY(bool isSync READ isSync NOTIFY isSyncChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(StreamMode streamMode READ streamMode WRITE setStreamMode NOTIFY streamModeChanged)
    Q_PROPERTY(PlayState playState READ playState NOTIFY playStateChanged)
    Q_PROPERTY(qint64 startTimeMs READ startTimeMs WRITE setStartTimeMs NOTIFY startTimeMsChanged)
    Q_PROPERTY(ConnectState connectState READ connectState NOTIFY connectStateChanged)
    Q_PROPERTY(bool isDroppingFrame READ isDroppingFrame NOTIFY isDroppingFrameChanged)
    Q_PROPERTY(bool isWaitingFrameSchedule READ isWaitingFrameSchedule NOTIFY isWaitingFrameScheduleChanged)
    Q_PROPERTY(qint64 bandWidth READ bandWidth NOTIFY bandWidthChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(qint64 orvTimestampOffset READ orvTimestampOffset NOTIFY orvTimestampOffsetChanged)
    Q_PROPERTY(bool isKeyFrameOnly READ isKeyFrameOnly WRITE setIsKeyFrameOnly NOTIFY isKeyFrameOnlyChanged)
    Q_PROPERTY(Direction direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(uint gopCount READ gopCount NOTIFY gopCountChanged)
    Q_PROPERTY(bool supportGOP READ supportGOP NOTIFY supportGOPChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY hasAudioChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY audioEnabledChanged)
    Q_PROPERTY(double audioVolume READ audioVolume WRITE setAudioVolume NOTIFY audioVolumeChanged)
    Q_PROPERTY(uint sampleRate READ sampleRate NOTIFY sampleRateChanged)
    Q_PROPERTY(uint audioChannels READ audioChannels NOTIFY audioChannelsChanged)
    Q_PROPERTY(uint sampleSize READ sampleSize NOTIFY sampleSizeChanged)
    Q_PROPERTY(QString sdkNotifyCode READ sdkNotifyCode NOTIFY sdkNotifyCodeChanged)

public:
    enum StreamMode { Live = 0, Playback = 1 };
    Q_ENUM(StreamMode)
    enum PlayState { Stop = 0, Paused = 1, Playing = 2 };
    Q_ENUM(PlayState)
    enum ConnectState { Connecting = 0, Connected = 1, Disconnected = 2, Error = 3, OverMaxSession = 4 };
    Q_ENUM(ConnectState)
    enum Direction { PD_FORWARD = 0, PD_BACKWARD = 1, PD_UNKNOW = 2 };
    Q_ENUM(Direction)

    // No frame announced by the engine.
    static constexpr int64_t kNoScheduleMark = std::numeric_limits<int64_t>::max();
    // The engine's limit on a file path: 511 bytes of UTF-8 and the NUL.
    static constexpr int kMaxPathBytes = 511;

    explicit WMPlayer(QObject* parent = nullptr);
    ~WMPlayer() override;

    // The audio output every later player makes (tests); null restores the
    // program's own.
    static void setAudioOutputFactory(AudioOutputFactory factory);
    // The engine's name of a codec id ("H.264", "Unknown", ...).
    static QString codecName(uint32_t codecId);
    // The engine source type of a file: the maker's recording file (104) for
    // a path ending in ".ovx" exactly, else a standard media file (1002).
    static int32_t sourceTypeFor(const QString& path);

    // Property accessors (GUI thread).
    virtual double speed() const;
    virtual bool enableMultiThread() const { return m_enableMultiThread; }
    virtual PlayState playState() const;
    virtual qint64 startTimeMs() const { return m_startTimeMs; }
    virtual void setStartTimeMs(qint64 ms);
    virtual ConnectState connectState() const { return m_connectState; }
    virtual void setConnectState(ConnectState state);
    virtual bool isDroppingFrame() const { return m_isDroppingFrame; }
    virtual void setIsDroppingFrame(bool dropping);
    virtual bool isWaitingFrameSchedule() const { return m_frameScheduleMark.load() != kNoScheduleMark; }
    virtual bool hasVideo() const { return m_hasVideo; }
    virtual void setHasVideo(bool has);
    virtual void setAudioEnabled(bool enabled);
    virtual bool audioEnabled() const { return m_audioEnabled; }
    virtual void setAudioVolume(double volume);
    virtual double audioVolume() const { return m_audioVolume; }
    virtual qint64 orvTimestampOffset() const { return m_orvTimestampOffset; }
    virtual bool isSync() const { return m_isSync; }
    virtual void setIsSync(bool sync);
    virtual bool isBuffering() const { return m_isBuffering; }
    virtual void setIsBuffering(bool buffering);
    virtual StreamMode streamMode() const { return m_streamMode; }
    virtual void setStreamMode(StreamMode mode);
    virtual qint64 frameScheduleMark() const { return m_frameScheduleMark.load(); }
    virtual void setFrameScheduleMark(qint64 ms);
    virtual qint64 bandWidth() const { return m_bandWidth; }
    virtual void setBandWidth(qint64 bytesPerSecond);
    virtual bool isKeyFrameOnly() const { return m_isKeyFrameOnly; }
    virtual void setIsKeyFrameOnly(bool keyFrameOnly);
    virtual QString sdkNotifyCode() const { return m_sdkNotifyCode; }
    virtual void setSdkNotifyCode(const QString& text);
    virtual uint gopCount() const { return m_gopCount; }
    virtual void setGopCount(uint count);
    virtual bool supportGOP() const { return m_supportGOP && !m_isKeyFrameOnly; }
    virtual void setSupportGOP(bool support);

    QObject* output() const { return m_output; }
    void setOutput(QObject* output);
    bool running() const { return m_running; }
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    QSize resolution() const { return m_resolution; }
    QString resolutionString() const;
    QString videoType() const { return m_videoType; }
    // Playback mode while seeking: the target; otherwise the last shown frame.
    QDateTime currentTime() const;
    double frameRate() const { return m_frameRate; }
    bool isSeeking() const { return m_isSeeking; }
    Direction direction() const { return m_direction; }
    qint64 duration() const { return m_duration; }
    bool hasAudio() const { return m_hasAudio; }
    uint sampleRate() const { return m_sampleRate; }
    uint audioChannels() const { return m_audioChannels; }
    uint sampleSize() const { return m_sampleSize; }

    // Benchmarks: frames as fast as the engine decodes them (false) instead
    // of at their own pace (true, what every source gets). Applies to the
    // running engine player.
    void setTimeControl(bool on);

    Q_INVOKABLE void create();
    Q_INVOKABLE void release();
    Q_INVOKABLE bool play();
    Q_INVOKABLE bool pause();
    Q_INVOKABLE bool stop();
    // target: ms after startTimeMs.
    Q_INVOKABLE bool seek(qint64 target);
    Q_INVOKABLE bool nextFrame();
    Q_INVOKABLE bool prevFrame();
    Q_INVOKABLE double getSourceFPS();
    Q_INVOKABLE double getDecodeFPS();
    Q_INVOKABLE quint64 getBandWidthInByte();
    // Whole seconds from currentTime to the end of the buffered range; 0
    // without a player, when the range is unknown or ends before currentTime.
    Q_INVOKABLE int getBufferDuration();
    Q_INVOKABLE void enableSDKAudio(bool enable);
    Q_INVOKABLE void setDirection(Direction direction);

    // zplayer::IQUnknown (both interfaces; the object is not counted: it
    // lives as long as its QML owner).
    ZRESULT QueryInterface(const ZIID* iid, void** out) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // zplayer::IQMediaEvent, engine threads.
    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override;
    // zplayer::IQMediaPlayerStreamSink2, engine decoder threads.
    ZRESULT OnVideoSample(zplayer::IQMediaSample* sample) override;
    ZRESULT OnAudioSample(zplayer::IQMediaSample* sample) override;
    ZRESULT NegotiateVideoDecodeConfig(const zplayer::MediaFrameInfo* frame, int32_t* hwaccelId,
                                       uint32_t* threadCount) override;

public slots:
    ZRESULT updateSourceInfo(bool streamModeChanged = false);
    void onAudioError();
    void onAudioOutputDeviceChanged();
    void onFrameUploaded();
    void setKeyFrameOnly(bool isKeyFrameOnly);
    void enableSuppressDecode(bool enable);
    void doFlush();
    void onFrameDropping();
    void onNotifyErrorCode(uint errorCode);
    void stopBuffering();
    void onEndOfStream();
    void updateVideoFormat(const QString& videoType, const QSize& resolution, bool isFisheye);
    void onUseMultiThreadDecodeChanged();
    void onHasAudioChanged();
    void onEnableAntiAliasingChanged();

private slots:
    // Applies what the engine threads posted, in order.
    void drainPosted();

signals:
    void outputChanged();
    void runningChanged();
    void enableMultiThreadChanged();
    void filePathChanged();
    void resolutionChanged();
    void videoTypeChanged();
    void currentTimeChanged();
    void frameRateChanged();
    void speedChanged();
    void isSeekingChanged();
    void isSyncChanged();
    void isBufferingChanged();
    void streamModeChanged();
    void playStateChanged();
    void startTimeMsChanged();
    void connectStateChanged();
    void isDroppingFrameChanged();
    void isWaitingFrameScheduleChanged();
    void bandWidthChanged();
    void hasVideoChanged();
    void orvTimestampOffsetChanged();
    void isKeyFrameOnlyChanged();
    void directionChanged();
    void gopCountChanged();
    void supportGOPChanged();
    void durationChanged();
    void hasAudioChanged();
    void audioEnabledChanged();
    void audioVolumeChanged();
    void sampleRateChanged();
    void audioChannelsChanged();
    void sampleSizeChanged();
    void sdkNotifyCodeChanged();
    void endTimeChanged();
    void outputsChanged();
    void networkSettingChanged();
    void reset();
    void endOfStream();

private:
    // What a decoder thread reads of a picture, applied on the GUI thread.
    struct FrameUpdate {
        int64_t time = 0;
        QSize size;
        uint32_t codecId = 0;
    };
    void applyFrame(const FrameUpdate& frame);
    void applyStreamStatus(int32_t status, int32_t hresult, uint32_t statusCode, int32_t returnCode);
    void applyAudioFormat(uint32_t rate, uint32_t channels, uint32_t bits, bool first);
    void statisticsStep();
    void applyPlaybackTimeout();
    void endSeeking();
    ZRESULT stopSequence();
    void setResolution(const QSize& size);
    void setVideoType(const QString& type);
    void setCurrentTimeMs(int64_t ms);
    void setIsSeeking(bool seeking);
    void setEnableMultiThread(bool on);
    void setHasAudio(bool has);
    void setDuration(int64_t ms);
    void setFrameKeyMode(bool keyFrameOnly);
    void setBoolProperty(int32_t id, bool value);
    // Runs fn on the GUI thread (from an engine thread: queued).
    template <typename Fn> void post(Fn&& fn);
    VideoOutputPort* videoPort() const;
    void setPort(VideoOutputPort* port);
    AudioOutputPort* audioPort() const;

    zplayer::IQMediaPlayer2* m_player = nullptr;
    zplayer::IQPropertyStore* m_props = nullptr;
    zplayer::IQMediaPlayerStreamControl* m_streamControl = nullptr;
    QObject* m_audio = nullptr;
    QTimer m_dropTimer;
    QTimer m_statsTimer;
    // Steady-clock nanoseconds of the last video sample (decoder thread writes).
    std::atomic<int64_t> m_lastFrameTime{0};
    int32_t m_resumeState = Playing;
    std::atomic<int64_t> m_frameScheduleMark{kNoScheduleMark};
    int64_t m_seekTarget = 0;
    int32_t m_decodeConfig[2] = {0, 0};

    // What the engine is handed in place of this object. Its calls come on
    // engine threads until release() has stopped the engine player, and a
    // QML-made player is destroyed wrapper first: while that destructor
    // chain runs (before ours calls release) this object's virtual tables
    // are being replaced under the engine's virtual calls. A member keeps its
    // own until our destructor's body is done, and forwards without a
    // virtual call.
    class EngineSink final : public zplayer::IQMediaEvent, public zplayer::IQMediaPlayerStreamSink2 {
    public:
        explicit EngineSink(WMPlayer* owner) : m_owner(owner) {}
        ZRESULT QueryInterface(const ZIID* iid, void** out) override;
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override
        {
            return m_owner->WMPlayer::OnEvent(sender, id, data, size);
        }
        ZRESULT OnVideoSample(zplayer::IQMediaSample* sample) override
        {
            return m_owner->WMPlayer::OnVideoSample(sample);
        }
        ZRESULT OnAudioSample(zplayer::IQMediaSample* sample) override
        {
            return m_owner->WMPlayer::OnAudioSample(sample);
        }
        ZRESULT NegotiateVideoDecodeConfig(const zplayer::MediaFrameInfo* frame, int32_t* hwaccelId,
                                           uint32_t* threadCount) override
        {
            return m_owner->WMPlayer::NegotiateVideoDecodeConfig(frame, hwaccelId, threadCount);
        }

    private:
        WMPlayer* const m_owner;
    };
    EngineSink m_engineSink{this};

    // Counts released engine players; a posted change carries the count of
    // its time.
    std::atomic<uint32_t> m_generation{0};
    struct Posted {
        uint32_t generation;
        std::function<void()> apply;
    };
    std::mutex m_postedMutex;
    std::deque<Posted> m_posted; // guarded by m_postedMutex
    bool m_drainQueued = false;  // guarded by m_postedMutex
    // Read by the engine callbacks; written on the GUI thread.
    std::atomic_bool m_engineRunning{false};
    std::atomic_bool m_audioOn{false};
    // The audio format the audio decoder thread saw last; reset with every
    // source while the engine player is stopped.
    std::atomic<uint32_t> m_seenRate{0}, m_seenChannels{0}, m_seenBits{0};
    std::atomic_bool m_seenAudio{false};

    QPointer<QObject> m_output;
    // The output's port as the decoder thread reaches it.
    std::mutex m_portMutex;
    VideoOutputPort* m_port = nullptr; // guarded by m_portMutex
    // The port of an output of the program's own item type.
    std::unique_ptr<VideoOutputPort> m_itemPort;
    bool m_running = false;
    bool m_enableMultiThread = false;
    QString m_filePath;
    QSize m_resolution{0, 0};
    QString m_videoType = QStringLiteral("--");
    int64_t m_currentTimeMs = 0;
    double m_frameRate = 0;
    bool m_isSeeking = false;
    bool m_isSync = false;
    bool m_isBuffering = false;
    StreamMode m_streamMode = Live;
    qint64 m_startTimeMs = 0;
    // startTimeMs is taken from the next frame shown (it was set to 0): a
    // file whose first frame is at 0 keeps 0 rather than the second frame's time.
    bool m_startPending = true;
    ConnectState m_connectState = Connecting;
    bool m_isDroppingFrame = false;
    qint64 m_bandWidth = 0;
    bool m_hasVideo = false;
    qint64 m_orvTimestampOffset = 0;
    bool m_isKeyFrameOnly = false;
    Direction m_direction = PD_FORWARD;
    uint m_gopCount = 0;
    bool m_supportGOP = false;
    qint64 m_duration = 0;
    bool m_hasAudio = false;
    bool m_audioEnabled = false;
    double m_audioVolume = 1.0;
    uint m_sampleRate = 0;
    uint m_audioChannels = 0;
    uint m_sampleSize = 0;
    QString m_sdkNotifyCode;
};

// Registers WMPlayer and the video item in zolt.fileplayer 1.0.
void registerFilePlayerTypes();
