/*
 * Keeps the observable state of one camera stream as Qt properties and declares the commands that
 * act on it, with do-nothing defaults for an object that has no engine behind it. Change signals
 * carry control as well as display updates: the engine-backed subclass listens to signals such as
 * those for stream mode and stream id, so writing a property can re-open a running stream. Values
 * shared across threads are atomics, while the plain members and the store() helper belong to the
 * GUI thread. A switch to playback starts from the start time, so that value has to be set before
 * the mode.
 */
#pragma once

// ZoltPlayer: the QML-facing state of one camera stream (live or recorded).
// The base class only stores and notifies; ZoltPlayerWenCodec binds it to an
// engine player and overrides the accessors and commands that act on it.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <limits>
#include <cstdint>

class ZoltVideoSurface;
class ZoltSyncController;

// Properties read through the virtual getters can be answered differently by a subclass; the
// non-virtual ones are fixed here, and a subclass reacts to their signals instead. A property
// declared with MEMBER and no NOTIFY, such as rtspURL or rtspProtocolType, is written straight
// into its member without a setter or a signal, so a new value takes effect when the next source
// is built.
class ZoltPlayer : public QObject {
    Q_OBJECT
    // moc needs the full types of the pointer properties (it used to get them
    // from another header compiled beside it).
    Q_MOC_INCLUDE("videoplayer/zoltvideosurface.h")
    Q_MOC_INCLUDE("videoplayer/zoltsynccontroller.h")
    Q_PROPERTY(ZoltVideoSurface* output READ output WRITE setOutput)
    Q_PROPERTY(bool running READ running)
    Q_PROPERTY(bool enableMultiThread READ enableMultiThread NOTIFY enableMultiThreadChanged)
    Q_PROPERTY(bool hwAccelSupported READ hwAccelSupported NOTIFY hwAccelSupportedChanged)
    Q_PROPERTY(bool enableHwAccel READ enableHwAccel WRITE setEnableHwAccel NOTIFY enableHwAccelChanged)
    Q_PROPERTY(bool accessright READ accessright WRITE setAccessright NOTIFY accessRightChanged)
    Q_PROPERTY(bool audioright READ audioright WRITE setAudioright NOTIFY audioRightChanged)
    Q_PROPERTY(bool useSSL MEMBER m_useSSL)
    Q_PROPERTY(QString ip READ ip WRITE setIp)
    Q_PROPERTY(uint port MEMBER m_port)
    Q_PROPERTY(QString username MEMBER m_username)
    Q_PROPERTY(QString password MEMBER m_password)
    Q_PROPERTY(QString channelID MEMBER m_channelID)
    Q_PROPERTY(uint streamId READ streamId WRITE setStreamId NOTIFY streamIdChanged)
    Q_PROPERTY(bool useFallbackStream READ useFallbackStream WRITE setUseFallbackStream NOTIFY useFallbackStreamChanged)
    Q_PROPERTY(QString rtspURL MEMBER m_rtspURL)
    Q_PROPERTY(RTSPTransportProtocolType rtspProtocolType MEMBER m_rtspProtocolType)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelNameChanged)
    Q_PROPERTY(QSize resolution READ resolution NOTIFY resolutionChanged)
    Q_PROPERTY(QString resolutionString READ resolutionString NOTIFY resolutionChanged)
    Q_PROPERTY(QString videoType READ videoType NOTIFY videoTypeChanged)
    Q_PROPERTY(QDateTime currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(QDateTime currentTimeSec READ currentTimeSec NOTIFY currentTimeSecChanged)
    Q_PROPERTY(double frameRate READ frameRate NOTIFY frameRateChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(StreamMode streamMode READ streamMode WRITE setStreamMode NOTIFY streamModeChanged)
    Q_PROPERTY(PlayState playState READ playState NOTIFY playStateChanged)
    Q_PROPERTY(qlonglong startTimeMs READ startTimeMs WRITE setStartTimeMs NOTIFY startTimeMsChanged)
    Q_PROPERTY(ConnectState connectState READ connectState NOTIFY connectStateChanged)
    Q_PROPERTY(bool isDroppingFrame READ isDroppingFrame NOTIFY isDroppingFrameChanged)
    Q_PROPERTY(qlonglong bandWidth READ bandWidth NOTIFY bandWidthChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(qlonglong orvTimestampOffset READ orvTimestampOffset NOTIFY orvTimestampOffsetChanged)
    Q_PROPERTY(QString videoInfo READ videoInfo NOTIFY videoInfoChanged)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY hasAudioChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY audioEnabledChanged)
    Q_PROPERTY(double audioVolume READ audioVolume WRITE setAudioVolume NOTIFY audioVolumeChanged)
    // Format of the decoded audio as the stream last delivered it (0 until audio arrives).
    Q_PROPERTY(quint32 sampleRate READ sampleRate NOTIFY sampleRateChanged)
    Q_PROPERTY(quint32 audioChannels READ audioChannels NOTIFY audioChannelsChanged)
    Q_PROPERTY(quint32 sampleSize READ sampleSize NOTIFY sampleSizeChanged)
    Q_PROPERTY(bool parentActived READ parentActived WRITE setParentActived NOTIFY parentActivedChanged)
    Q_PROPERTY(QString screenName MEMBER m_screenName NOTIFY screenNameChanged)
    Q_PROPERTY(QString sdkNotifyCode READ sdkNotifyCode NOTIFY sdkNotifyCodeChanged)
    Q_PROPERTY(bool isTookover READ isTookover NOTIFY isTookoverChanged)
    // The player shows the camera of an intercom call.
    Q_PROPERTY(bool isSipPlayer READ isSipPlayer WRITE setIsSipPlayer NOTIFY isSipPlayerChanged)
    Q_PROPERTY(bool recvUnsupportH265Notify READ recvUnsupportH265Notify NOTIFY recvUnsupportH265NotifyChanged)
    Q_PROPERTY(bool highLatencyMode READ highLatencyMode WRITE setHighLatencyMode NOTIFY highLatencyModeChanged)
    Q_PROPERTY(int errorReason READ errorReason NOTIFY errorReasonChanged)
    Q_PROPERTY(uint gopCount READ gopCount NOTIFY gopCountChanged)
    Q_PROPERTY(bool supportGOP READ supportGOP NOTIFY supportGOPChanged)
    Q_PROPERTY(bool isKeyFrameOnly READ isKeyFrameOnly WRITE setIsKeyFrameOnly NOTIFY isKeyFrameOnlyChanged)
    Q_PROPERTY(bool isSync READ isSync WRITE setIsSync NOTIFY isSyncChanged)
    Q_PROPERTY(ZoltSyncController* syncController READ syncController WRITE setSyncController)
    Q_PROPERTY(Direction direction READ direction NOTIFY directionChanged)
    Q_PROPERTY(bool isWaitingFrameSchedule READ isWaitingFrameSchedule NOTIFY isWaitingFrameScheduleChanged)
    Q_PROPERTY(uint playbackStreamId READ playbackStreamId WRITE setPlaybackStreamId NOTIFY playbackStreamIdChanged)
    Q_PROPERTY(RecordingType recordingType READ recordingType WRITE setRecordingType NOTIFY recordingTypeChanged)
    Q_PROPERTY(bool isSeeking READ isSeeking NOTIFY isSeekingChanged)
    Q_PROPERTY(
        bool isPlaybackPendingFirstFrame READ isPlaybackPendingFirstFrame NOTIFY isPlaybackPendingFirstFrameChanged)
    Q_PROPERTY(qlonglong finalPlaybackTimestamp READ finalPlaybackTimestamp NOTIFY finalPlaybackTimestampChanged)
    Q_PROPERTY(QDateTime syncTime READ syncTime NOTIFY syncTimeChanged)
    Q_PROPERTY(bool roiChildActived READ roiChildActived WRITE setRoiChildActived NOTIFY roiChildActivedChanged)
    Q_PROPERTY(int fisheyeType READ fisheyeType NOTIFY fisheyeTypeChanged)
    Q_PROPERTY(int mountType READ mountType NOTIFY mountTypeChanged)
    Q_PROPERTY(bool isSupportedFisheye READ isSupportedFisheye NOTIFY isSupportedFisheyeChanged)
    Q_PROPERTY(DewarpMethodType dewarpMethod READ dewarpMethod WRITE setDewarpMethod NOTIFY dewarpMethodChanged)
    Q_PROPERTY(DewarpMethodType supportedVendorDewarpMethod READ supportedVendorDewarpMethod NOTIFY fisheyeTypeChanged)
    Q_PROPERTY(bool defaultUseVendorFisheye READ defaultUseVendorFisheye WRITE setDefaultUseVendorFisheye NOTIFY
                   defaultUseVendorFisheyeChanged)
    // The server-side transcoding service: 0 off, 1 to 4 the service user
    // the stream goes through; the encoder's codec and options.
    Q_PROPERTY(int useSolen READ useSolen WRITE setUseSolen NOTIFY useSolenChanged)
    Q_PROPERTY(QString solenParam READ solenParam WRITE setSolenParam NOTIFY solenParamChanged)

public:
    // The errorReason property is a plain int, so QML compares it with these values. The subclass
    // sets it back to 0 when a new source is asked for, which keeps an old timeout from being
    // shown for the new attempt.
    enum ErrorReason { ErrorReasonNone = 0, ErrorReasonConnectionTimeout = 1 };
    // Q_ENUM puts the names into the meta-object, so QML can use them by name and qDebug() prints
    // them as words. The enums below are registered for the same reason.
    Q_ENUM(ErrorReason)
    enum StreamMode { Live = 0, Playback = 1 };
    Q_ENUM(StreamMode)
    enum PlayState { Stop = 0, Paused = 1, Playing = 2 };
    Q_ENUM(PlayState)
    enum ConnectState { Connecting = 0, Connected = 1, Disconnected = 2, Error = 3, OverMaxSession = 4 };
    Q_ENUM(ConnectState)
    enum RTSPTransportProtocolType {
        // fillRtspSource() casts the value to an integer and hands it to the engine, so these
        // numbers are part of the engine's interface and must not be renumbered.
        RTPT_TCP = 0,
        RTPT_UDP = 1,
        RTPT_UDP_MULTICAST = 2,
        RTPT_HTTP = 3,
        // The number of transports above, whose values run from 0 to 3; it is not itself a
        // transport to select.
        RTPT_COUNT = 4
    };
    Q_ENUM(RTSPTransportProtocolType)
    enum Direction { PD_FORWARD = 0, PD_BACKWARD = 1, PD_UNKNOW = 2 };
    // When a source is applied, PD_BACKWARD counts in playback only and turns on key-frame-only
    // display. In live mode, or with another value, the direction is set to PD_FORWARD.
    Q_ENUM(Direction)
    enum RecordingType { ALL_RECORDING = 0, ALARM_ONLY_RECORDING = 1, NORMAL_ONLY_RECORDING = 2 };
    // The value is cast into the playback record for the engine, so the numbers have to stay as
    // they are.
    Q_ENUM(RecordingType)
    // Who dewarps a fisheye picture: nobody, the lens vendor's library, or
    // the client itself.
    enum DewarpMethodType { None_FT = 0, Immervision_FT = 1, Vivotek_FT = 2, Zolt_FT = 3 };
    Q_ENUM(DewarpMethodType)

    explicit ZoltPlayer(QObject* parent = nullptr);
    ~ZoltPlayer() override;

    virtual ZoltVideoSurface* output() const;
    // Virtual because the engine-backed player must also move its signal connections and its
    // upload gate to the new surface. Null detaches the player from its surface.
    virtual void setOutput(ZoltVideoSurface* surface);
    // True from the moment createStream() commits to a stream until DestroyStream() begins. It
    // says nothing about a picture having arrived, and it stays true after stop(), which keeps the
    // engine player.
    bool running() const { return m_running.load(); }
    virtual bool enableMultiThread() const { return m_enableMultiThread; }
    virtual bool hwAccelSupported() const { return m_hwAccelSupported; }
    virtual void setHwAccelSupported(bool value);
    virtual bool enableHwAccel() const { return m_enableHwAccel; }
    Q_INVOKABLE virtual void setEnableHwAccel(bool value);
    virtual bool accessright() const { return m_accessright.load(); }
    virtual void setAccessright(bool value);
    virtual bool audioright() const { return m_audioright.load(); }
    virtual void setAudioright(bool value);
    virtual QString ip() const { return m_ip; }
    // The ip property has no NOTIFY, and this stores without a signal. Building a live or playback
    // source writes the server's host here, so a QML binding to ip will not follow that change.
    virtual void setIp(const QString& ip) { m_ip = ip; }
    uint streamId() const { return m_streamId; }
    // On a running live player the change signal makes the subclass rebuild the source with the
    // new stream. A stopped player reads the id when it next builds a live source.
    void setStreamId(uint id);
    bool useFallbackStream() const { return m_useFallbackStream; }
    // Set while a live source is built, when the channel is known. With streams 0 and 1 listed and
    // stream 2 asked for, this becomes true and stream 0 is requested, while streamId() still
    // returns 2.
    void setUseFallbackStream(bool value);
    QString channelID() const { return m_channelID; }
    QString channelName() const { return m_channelName; }
    QSize resolution() const { return m_resolution; }
    QString resolutionString() const;
    QString videoType() const { return m_videoType; }
    QDateTime currentTime() const;
    QDateTime currentTimeSec() const;
    double frameRate() const { return m_frameRate; }
    virtual double speed() const { return m_speed; }
    virtual bool isBuffering() const { return m_isBuffering.load(); }
    virtual void setIsBuffering(bool value);
    virtual StreamMode streamMode() const { return m_streamMode.load(); }
    // The change signal makes a running engine-backed player stop its engine and open a source in
    // the new mode. That happens asynchronously, so the old stream has not necessarily ended when
    // this returns.
    virtual void setStreamMode(StreamMode mode);
    // There is no engine here to be playing, so the base reports Stop even after its own play()
    // has returned true.
    virtual PlayState playState() const { return Stop; }
    virtual qlonglong startTimeMs() const { return m_startTimeMs; }
    // Milliseconds since the epoch. A playback source reads it at the moment it is built, so a
    // value set while an earlier reopen is still stopping the engine is the one that gets used.
    virtual void setStartTimeMs(qlonglong ms);
    virtual ConnectState connectState() const { return m_connectState.load(); }
    virtual void setConnectState(ConnectState state);
    virtual bool isDroppingFrame() const { return m_isDroppingFrame; }
    virtual void setIsDroppingFrame(bool value);
    virtual qlonglong bandWidth() const { return m_bandWidth; }
    virtual void setBandWidth(qlonglong value);
    virtual bool hasVideo() const { return m_hasVideo; }
    virtual void setHasVideo(bool value);
    virtual qlonglong orvTimestampOffset() const { return m_orvTimestampOffset; }
    virtual QString videoInfo() const { return m_videoInfo; }
    virtual void setVideoInfo(const QString& text);
    bool hasAudio() const { return m_hasAudio; }
    virtual bool audioEnabled() const { return m_audioEnabled.load(); }
    virtual void setAudioEnabled(bool value);
    virtual double audioVolume() const { return m_audioVolume; }
    virtual void setAudioVolume(double value);
    quint32 sampleRate() const { return m_sampleRate; }
    quint32 audioChannels() const { return m_audioChannels; }
    quint32 sampleSize() const { return m_sampleSize; }
    // GUI thread: records the delivered audio format, each signal only on change.
    void setAudioFormat(quint32 rate, quint32 channels, quint32 bits);
    virtual bool parentActived() const { return m_parentActived.load(); }
    virtual void setParentActived(bool value);
    virtual QString sdkNotifyCode() const { return m_sdkNotifyCode; }
    virtual void setSdkNotifyCode(const QString& text);
    virtual bool isTookover() const { return m_isTookover; }
    virtual void setIsTookover(bool value);
    virtual bool isSipPlayer() const { return m_isSipPlayer; }
    virtual void setIsSipPlayer(bool value);
    virtual bool recvUnsupportH265Notify() const { return m_recvUnsupportH265Notify; }
    virtual void setRecvUnsupportH265Notify(bool value);
    virtual bool highLatencyMode() const { return m_highLatencyMode; }
    virtual void setHighLatencyMode(bool value);
    virtual int errorReason() const { return m_errorReason; }
    virtual void setErrorReason(int reason);
    virtual uint gopCount() const { return m_gopCount; }
    virtual void setGopCount(uint count);
    virtual bool supportGOP() const { return m_supportGOP; }
    virtual void setSupportGOP(bool value);
    virtual bool isKeyFrameOnly() const { return m_isKeyFrameOnly; }
    Q_INVOKABLE virtual void setIsKeyFrameOnly(bool value);
    // Synchronised playback: a player with sync on is a member of its
    // controller's group; sync cannot be switched on without a controller.
    bool isSync() const { return m_isSync; }
    virtual void setIsSync(bool on);
    // The controller is not owned: it is held through a QPointer, which turns null when the
    // controller is deleted, so callers test the result before using it.
    ZoltSyncController* syncController() const;
    Q_INVOKABLE void setSyncController(ZoltSyncController* controller);
    Direction direction() const { return m_direction; }
    // The frame time the engine waits to be released at (ms since the
    // epoch); INT64_MAX while the player is not waiting. Any thread.
    qint64 scheduledFrameTime() const { return m_scheduledFrameTime.load(); }
    // Any thread; isWaitingFrameScheduleChanged follows on the GUI thread when waiting starts or ends.
    void setScheduledFrameTime(qint64 t);
    // Derived from the scheduled time and not stored, so the two cannot disagree. A scheduled time
    // of 0 counts as waiting; the largest 64-bit value alone means not waiting.
    bool isWaitingFrameSchedule() const { return scheduledFrameTime() != std::numeric_limits<qint64>::max(); }
    // Runs the engine player at the group's speed on the group's clock.
    virtual void applySyncSpeed(double speed) { Q_UNUSED(speed); }

    // Without an engine the commands do nothing. play(), pause() and stop() still report success,
    // while seek(), setTargetSpeed() and the single-frame steps return false because nothing was
    // carried out.
    Q_INVOKABLE virtual void create() {}
    Q_INVOKABLE virtual void release() {}
    // Gives the player away for deletion, so the caller must not use it afterwards. In the
    // engine-backed player the delay begins once the engine's stop has ended, which can make the
    // real time longer than delayMs.
    Q_INVOKABLE virtual void detachAndDeleteLater(int delayMs);
    // Forwards to the virtual overload, so an override is reached from here too. A subclass that
    // overrides the other overload hides this one from C++ callers using the subclass type, unless
    // it brings it back with a using declaration.
    Q_INVOKABLE void detachAndDeleteLater() { detachAndDeleteLater(3000); }
    Q_INVOKABLE virtual bool play() { return true; }
    Q_INVOKABLE virtual bool pause() { return true; }
    Q_INVOKABLE virtual bool stop() { return true; }
    // Takes the same path as writing the streamMode property, including the source change that the
    // subclass makes when the mode signal arrives.
    Q_INVOKABLE void live() { setStreamMode(Live); }
    Q_INVOKABLE virtual double getIdealSpeed() { return speed(); }
    Q_INVOKABLE virtual bool seek(qlonglong target)
    {
        Q_UNUSED(target);
        return false;
    }
    Q_INVOKABLE virtual bool setTargetSpeed(double speed)
    {
        Q_UNUSED(speed);
        return false;
    }
    Q_INVOKABLE virtual bool nextFrame() { return false; }
    Q_INVOKABLE virtual bool prevFrame() { return false; }
    Q_INVOKABLE virtual void setDirection(Direction direction);
    // The time of the last frame in milliseconds, read from an atomic so that no lock is needed.
    // It is 0 before the first frame and again after the shown state has been cleared.
    Q_INVOKABLE qlonglong getTimestamp() const { return m_lastFrameTimeMs.load(); }

    uint playbackStreamId() const { return m_playbackStreamId; }
    // On running playback the change signal re-opens the recording at startTimeMs(). An id of 0 is
    // sent to the server as 255, except for first-generation servers, which are always asked for
    // stream 0.
    void setPlaybackStreamId(uint id);
    RecordingType recordingType() const { return m_recordingType; }
    // A change re-opens running playback from startTimeMs() with the new filter; live streams do
    // not use it.
    void setRecordingType(RecordingType type);
    bool isSeeking() const { return m_isSeeking.load(); }
    // Ending a seek first ends any wait for a scheduled frame.
    void setIsSeeking(bool value);
    bool isPlaybackPendingFirstFrame() const { return m_isPlaybackPendingFirstFrame; }
    void setIsPlaybackPendingFirstFrame(bool value);
    qlonglong finalPlaybackTimestamp() const { return m_finalPlaybackTimestamp; }
    // Fisheye values of the stream: the lens code (-1: no fisheye) and mount
    // code carried in the frames, and who dewarps them.
    virtual bool roiChildActived() const { return m_roiChildActived.load(); }
    virtual void setRoiChildActived(bool value);
    virtual int fisheyeType() const { return m_fisheyeType.load(); }
    virtual void setFisheyeType(int lensCode);
    virtual int mountType() const { return m_mountType.load(); }
    virtual void setMountType(int mount);
    virtual bool isSupportedFisheye() const { return m_isSupportedFisheye; }
    virtual void setIsSupportedFisheye(bool value);
    virtual DewarpMethodType dewarpMethod() const { return m_dewarpMethod.load(); }
    virtual void setDewarpMethod(DewarpMethodType method);
    // The property notifies through fisheyeTypeChanged, so an override should derive its answer
    // from the lens code. A change with another cause would not reach QML.
    virtual DewarpMethodType supportedVendorDewarpMethod() const { return None_FT; }
    virtual bool defaultUseVendorFisheye() const { return m_defaultUseVendorFisheye; }
    virtual void setDefaultUseVendorFisheye(bool value);

    // The group time of synchronised playback; invalid here.
    virtual QDateTime syncTime() const { return {}; }

    int useSolen() const { return m_useSolen; }
    void setUseSolen(int user);
    QString solenParam() const { return m_solenParam; }
    void setSolenParam(const QString& param);

signals:
    void enableMultiThreadChanged();
    void hwAccelSupportedChanged();
    void enableHwAccelChanged();
    void accessRightChanged();
    void audioRightChanged();
    void streamIdChanged();
    void useFallbackStreamChanged();
    void channelNameChanged();
    void resolutionChanged();
    void videoTypeChanged();
    void currentTimeChanged();
    void currentTimeSecChanged();
    void frameRateChanged();
    void speedChanged();
    // Declared for the QML interface; nothing emits them.
    void endTimeChanged();
    void outputsChanged();
    void isBufferingChanged();
    void streamModeChanged();
    void playStateChanged();
    void startTimeMsChanged();
    void connectStateChanged();
    void isDroppingFrameChanged();
    void bandWidthChanged();
    void hasVideoChanged();
    void orvTimestampOffsetChanged();
    void videoInfoChanged();
    void hasAudioChanged();
    void audioEnabledChanged();
    void audioVolumeChanged();
    void sampleRateChanged();
    void audioChannelsChanged();
    void sampleSizeChanged();
    void parentActivedChanged();
    void screenNameChanged();
    void sdkNotifyCodeChanged();
    void isTookoverChanged();
    void isSipPlayerChanged();
    void isWaitingFrameScheduleChanged();
    void recvUnsupportH265NotifyChanged();
    void highLatencyModeChanged();
    void errorReasonChanged();
    void gopCountChanged();
    void supportGOPChanged();
    void isKeyFrameOnlyChanged();
    void isSyncChanged();
    void directionChanged();
    void syncTimeChanged();
    void needSyncSeek(qlonglong t);
    // Not tied to a property. The subclass answers inside the emit, over a direct connection, by
    // rebuilding a running live source, so it has to be emitted on the GUI thread; playback is
    // left alone.
    void networkSettingChanged();
    void endOfStream();
    void playbackStreamIdChanged();
    void recordingTypeChanged();
    void isSeekingChanged();
    void isPlaybackPendingFirstFrameChanged();
    void finalPlaybackTimestampChanged();
    void roiChildActivedChanged();
    void fisheyeTypeChanged();
    void mountTypeChanged();
    void isSupportedFisheyeChanged();
    void dewarpMethodChanged();
    void defaultUseVendorFisheyeChanged();
    void fisheyeParamChanged();
    void useSolenChanged();
    void solenParamChanged();

protected:
    // Drops what QML keeps on a player it made (bindings set on it, its entry
    // in the creating context, its signal handlers, the watchers of its
    // properties) while that QML is still alive: a given-away player is
    // deleted later, possibly after its tile, the tile's context or the
    // engine are gone, and its delete must then touch none of them.
    void dropQmlState();
    // Stores a value and emits its signal when it changed (GUI thread).
    template <typename T, typename Signal> void store(T& member, const T& value, Signal signal)
    {
        // Writing the same value stays silent, which also lets two-way bindings come to rest. For
        // a floating-point member this is exact equality, so even a tiny difference counts as a
        // change.
        if (member == value)
            return;
        // Written before the signal goes out, so that a slot called directly from the emit already
        // reads the new value.
        member = value;
        emit(this->*signal)();
    }
    void setChannelName(const QString& name);
    void setResolution(const QSize& size);
    void setVideoType(const QString& type);
    void setFrameRate(double rate);
    void setLastFrameTime(qint64 ms);
    void setHasAudio(bool value);

    std::atomic<bool> m_running{false};
    // Not owned: the pointer turns null by itself when the surface is deleted, so output() can
    // become null without a call to setOutput().
    QPointer<ZoltVideoSurface> m_output;
    bool m_enableMultiThread = false;
    bool m_hwAccelSupported = true;
    // The subclass takes the first value from the user's setting in its constructor, then sets it
    // to false when it creates an engine player, which starts with software decoding.
    bool m_enableHwAccel = false;
    std::atomic<bool> m_accessright{false};
    std::atomic<bool> m_audioright{false};
    bool m_useSSL = false;
    QString m_ip;
    uint m_port = 0;
    // User name and password are overwritten from the server record whenever a live or playback
    // source is built, so values written from QML do not outlive that.
    QString m_username;
    QString m_password;
    // The key under which the server record and the channel are looked up. First-generation
    // servers also take their channel number from its last four characters, read as hex digits.
    QString m_channelID;
    uint m_streamId = 0;
    bool m_useFallbackStream = false;
    // When not empty, live mode opens this address directly and createStream() skips the check of
    // the server record. Playback ignores it and still needs that record.
    QString m_rtspURL;
    RTSPTransportProtocolType m_rtspProtocolType = RTPT_TCP;
    QString m_channelName;
    // Starts as the invalid size -1 x -1, while clearing the display sets 0 x 0. QSize::isEmpty()
    // is true for both, so it is the test for "no picture size".
    QSize m_resolution;
    // The placeholder for an unknown codec. clearShownState() in the subclass writes the same text
    // back, so change both together.
    QString m_videoType = QStringLiteral("--");
    std::atomic<qint64> m_lastFrameTimeMs{0};
    qint64 m_lastFrameSec = 0;
    double m_frameRate = 0;
    // Applying a source sets this back to 1.0, so a speed chosen for an earlier recording does not
    // carry over to the next one.
    double m_speed = 1.0;
    std::atomic<bool> m_isBuffering{false};
    // Live unless it is set otherwise, so a player created without a mode opens a live stream.
    std::atomic<StreamMode> m_streamMode{Live};
    qlonglong m_startTimeMs = 0;
    std::atomic<ConnectState> m_connectState{Connecting};
    bool m_isDroppingFrame = false;
    qlonglong m_bandWidth = 0;
    bool m_hasVideo = false;
    // Milliseconds added to the start time when a recording is asked for from a server of type 9
    // or higher; other servers get the start time unchanged.
    qlonglong m_orvTimestampOffset = 0;
    QString m_videoInfo;
    bool m_hasAudio = false;
    // Off at first; the subclass turns it on at the end of a successful createStream(), replacing
    // a value set before that.
    std::atomic<bool> m_audioEnabled{false};
    double m_audioVolume = 1.0;
    quint32 m_sampleRate = 0;
    quint32 m_audioChannels = 0;
    quint32 m_sampleSize = 0;
    std::atomic<bool> m_parentActived{false};
    QString m_screenName;
    QString m_sdkNotifyCode;
    bool m_isTookover = false;
    bool m_isSipPlayer = false;
    bool m_recvUnsupportH265Notify = false;
    bool m_highLatencyMode = false;
    int m_errorReason = ErrorReasonNone;
    uint m_gopCount = 0;
    bool m_supportGOP = false;
    // Decided anew each time a source is applied: true for playback running backward, false
    // otherwise. A value set earlier does not survive a new source.
    bool m_isKeyFrameOnly = false;
    bool m_isSync = false;
    QPointer<ZoltSyncController> m_syncController;
    Direction m_direction = PD_FORWARD;
    // Starts at the value that means "not waiting", so a new player is not taken for one held back
    // by the frame schedule.
    std::atomic<qint64> m_scheduledFrameTime{std::numeric_limits<qint64>::max()};
    uint m_playbackStreamId = 0;
    RecordingType m_recordingType = ALL_RECORDING;
    std::atomic<bool> m_isSeeking{false};
    bool m_isPlaybackPendingFirstFrame = false;
    qlonglong m_finalPlaybackTimestamp = 0;
    std::atomic<bool> m_roiChildActived{false}; // read by the decoder thread (sound)
    std::atomic<int> m_fisheyeType{-1}; // read by the decoder thread
    std::atomic<int> m_mountType{0};
    bool m_isSupportedFisheye = false;
    std::atomic<DewarpMethodType> m_dewarpMethod{None_FT};
    bool m_defaultUseVendorFisheye = false;
    int m_useSolen = 0;
    QString m_solenParam = QStringLiteral("h264,threads=1;profile=578;level=31;b=2M;g=30");
};
