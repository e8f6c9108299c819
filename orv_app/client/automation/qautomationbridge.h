#pragma once
// The one object that carries out the automation operations acting on the
// running client: its result record, the lookups of the running UI, the grid
// records the display operations share, and the operations themselves. The
// automation server makes it in its constructor and owns it; every operation
// runs on the GUI thread. The operations live in client/automation_display/.

#include "automation/qautomationparams.h"
#include "automation/qautomationserver.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QArdunChannel;
class QImage;
class QQuickItem;
class QQuickWindow;
class QTimer;
class QWindow;
class ZoltDynamicGridView;
class ZoltSyncController;
class ZoltDataService;
class GlobalData;

class QAutomationBridge : public QObject {
public:
    // The answer of one operation: a result, an error (when `error.code` is
    // set; `result` is then ignored), or a pending answer that resolves later
    // to the result or error object (`pending` set).
    struct OperationResult {
        QJsonObject result;
        QAutomationServer::ErrorPayload error;
        std::shared_ptr<QAutomationPendingReply> pending;
        bool ok() const { return error.code.isEmpty(); }
        // What the server's handler answers.
        QAutomationServer::HandlerReply toReply() const;
        // The result object, or the error's object.
        QJsonObject toJson() const { return ok() ? result : error.toJson(); }
    };

    // What the grid shows, read afresh from its properties.
    struct DisplayState {
        QString activeViewId;
        QString activeCameraId;
        QString activeLayoutId;
        QString activeLayoutChannelsKey;
        QString activeDropTempLayoutId;
        QString activeEmapId;
        bool createAnimationRunning = false;
        int itemCount = 0;
        // The animation flag takes no part.
        bool operator==(const DisplayState& other) const;
        bool operator!=(const DisplayState& other) const { return !(*this == other); }
        QString toLogText() const;
        bool isTargetAssigned(const QString& type, const QString& id) const;
    };

    // One grid item, with its 1-based position in reading order.
    struct GridTile {
        QString guid;
        QString channelId;
        QString itemType;
        int windowIndex = 0;
        double x = 0;
        double y = 0;
        bool isActive = false;
        bool visible = false;
    };

    explicit QAutomationBridge(QAutomationServer* server);
    ~QAutomationBridge() override;

    // ---- lookups of the running UI (each clears `error` first) ----
    static QQuickWindow* requireApplicationWindow(QAutomationServer::ErrorPayload* error);
    static QObject* requireMainFrame(QAutomationServer::ErrorPayload* error);
    static ZoltDynamicGridView* requireDynamicGridView(QAutomationServer::ErrorPayload* error);
    static QQuickItem* requireActiveTarget(QAutomationServer::ErrorPayload* error);

    // ---- shared functions ----
    static QString screenNameOfWindow(QWindow* window);
    static QString absoluteCleanPath(const QString& path);
    static bool parseBoolParam(const QString& text, bool* flag);

    // ---- grid records ----
    static DisplayState readDisplayState(ZoltDynamicGridView* grid);
    static QList<GridTile> collectGridTiles(ZoltDynamicGridView* grid);
    // Load waits now running, nested ones included.
    static int loadWaitDepth();

    // ---- display loading (load.view, load.camera, load.emap, load.layout,
    // load.dropLayout); answers pending while it waits for the grid ----
    OperationResult loadContent(const QString& requestId, const QAutomationParams& params);

    // ---- grid and inventories (windows.*, views.list, emaps.list, cameras.list) ----
    OperationResult listWindows(const QString& requestId);
    OperationResult listViews(const QString& requestId);
    OperationResult listEmaps(const QString& requestId);
    OperationResult listCameras(const QString& requestId);
    // Words of the camera list.
    static QString cameraTypeName(int type);
    static QString fisheyeBrandName(int brand);
    // cameras.add; only "camera", "fisheye" and "roi" tiles take a camera.
    OperationResult addCamera(const QString& requestId, const QAutomationParams& params);
    static bool isCameraAssignableItemType(const QString& itemType);
    OperationResult activateWindowByGuid(const QString& requestId, const QString& guid);
    OperationResult activateWindowByChannelId(const QString& requestId, const QString& channelId);

    // ---- screenshots (screenshot.window and .layout, .active, .channel) ----
    OperationResult captureWindow(const QString& requestId, const QAutomationParams& params);
    OperationResult captureActiveItem(const QString& requestId, const QAutomationParams& params);
    OperationResult captureChannel(const QString& requestId, const QAutomationParams& params);
    // The file mode's directory, made when missing; empty with `error` set.
    static QString prepareOutputDirectory(const QAutomationParams& params, QAutomationServer::ErrorPayload* error);
    // The most PNG bytes an inline picture may carry.
    static constexpr qint64 kMaxScreenshotPngBytes = 10485760;
    // `image` as PNG in Base64 into `result` (its savedPath removed); refuses
    // more than `maxPngBytes` of PNG.
    static bool encodeScreenshotPayload(QJsonObject* result, const QImage& image,
                                        QAutomationServer::ErrorPayload* error,
                                        qint64 maxPngBytes = kMaxScreenshotPngBytes);

    // ---- playback (playback.start/live/play/stop/speed/seek, playback.timeRange) ----
    // `action` is one of play, pause, live, seek, speed, next-frame, prev-frame.
    OperationResult playbackAction(const QString& requestId, const QAutomationParams& params);
    OperationResult playbackTimeRange(const QString& requestId, const QAutomationParams& params);
    // The sync controller's function of each action word.
    static const QHash<QString, QString>& playbackSyncFunction();
    // The speed applied for `requested` (0.1 to 32 on a 0.1 step); `accepted`
    // false outside the range.
    static double snapPlaybackSpeed(double requested, bool* accepted);
    // A synchronised tile's command, applied to its whole group; false when a
    // player refused it.
    static bool fanOutSyncAction(ZoltSyncController* controller, const QString& requestId, const QString& action,
                                 double param);

    // ---- profiles (profile.list, profile.current, profile.login, profile.logout) ----
    OperationResult listProfiles(const QString& requestId);
    OperationResult currentProfile(const QString& requestId);
    // Signs in with a stored profile member; answers pending while the
    // session starts after the authentication.
    OperationResult loginProfile(const QString& requestId, const QAutomationParams& params);
    OperationResult logoutProfile(const QString& requestId, const QAutomationParams& params);
    // The member a sign-in uses, as read from its stored row.
    struct ProfileMemberEndpoint {
        QString memberGuid;
        QString ip;
        quint32 port = 0;
        quint32 securePort = 0;
        bool ssl = false;
        QString serverType;
        QString user;
        QString pwd;
    };
    static QString apiPrefixForServerType(const QString& serverType);
    // Empty when the optional targetIp and targetProfileGuid match the session.
    static QAutomationServer::ErrorPayload checkSessionTarget(ZoltDataService* data, const QAutomationParams& params);
    // The member to sign in with; refuses one without a stored user and
    // password before anything is written to the data service.
    static bool selectProfileMember(GlobalData* global, const QString& profileGuid, const QString& profileMemberGuid,
                                    ProfileMemberEndpoint* member, QAutomationServer::ErrorPayload* error);
    // Starts the session and calls `done` once with an empty error when its
    // first data arrived, else with the connection's or the time-out's error.
    void waitForSessionReady(ZoltDataService* data, std::function<void(const QAutomationServer::ErrorPayload&)> done);
    // How long the session start may take after the authentication.
    int sessionWaitMs = 30000;

    // ---- people counting (search.humanCount) ----
    // The subject on which search.humanCount last opened the Human counting
    // panel; empty until it first does. GUI thread only; shared so that a
    // count resolving after the bridge is gone still has it.
    std::shared_ptr<QString> lastSyncedHumanSubject = std::make_shared<QString>();

    // ---- PTZ (ptz.move/zoom/focus, ptz.stop, ptz.preset, ptz.position, ptz.patrol) ----
    // Moves and stops answer pending: the camera command runs on the pool.
    OperationResult ptzMove(const QString& requestId, const QString& channelId, const QString& word, int speed,
                            int holdMs);
    OperationResult ptzStop(const QString& requestId, const QString& channelId);
    OperationResult ptzPreset(const QString& requestId, const QString& channelId, const QString& word, int index,
                              const QString& name);
    OperationResult ptzPosition(const QString& requestId, const QString& channelId, int x, int y);
    OperationResult ptzPatrol(const QString& requestId, const QString& channelId, const QString& word, int index);
    // The action code of a PTZ word (compared lower-cased, not trimmed).
    static bool parsePtzAction(const QString& word, int* code);
    static QArdunChannel* requirePtzChannel(const QString& channelId, QAutomationServer::ErrorPayload* error);
    bool isPtzChannelBusy(const QString& channelId);
    // The frame ptz.position addresses, whatever the stream's size.
    static constexpr int kPtzFrameWidth = 640;
    static constexpr int kPtzFrameHeight = 480;

private:
    bool acquirePtzLock(const QString& channelId, QAutomationServer::ErrorPayload* error);
    void releasePtzLock(const QString& channelId);
    void startPtzHoldTimer(const QString& channelId, int holdMs, int code);
    void cleanupPtzHoldTimer(const QString& channelId);

    class LoadWait;

    // PTZ moves in progress, their hold timers and last actions by channel.
    std::mutex ptzMutex;
    QHash<QString, bool> ptzBusyChannels;
    QHash<QString, QTimer*> ptzHoldTimers;
    QHash<QString, int> ptzLastActions;
};
