#pragma once

// What a local export reads of the session and the settings, as one value
// read on the GUI thread per pass (the data service and the settings'
// database belong to that thread), and the two things it writes back. The
// default host reads the data service, the settings and GlobalData; tests
// install their own with QExportObject::setHost.

#include "sessionbox/ifederatebox.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTimeZone>

#include <optional>

// One picture of the server's visual watermark, its place as fractions of the
// exported picture and its opacity in percent.
struct ExportWatermarkPicture {
    QImage image;
    QRectF rect;
    int opacity = 100;
};

// The watermark in force: on when the watermark is enabled, an item exists
// and it has a picture or a text.
struct ExportWatermark {
    bool enabled = false;
    std::optional<ExportWatermarkPicture> image;
    std::optional<ExportWatermarkPicture> text;
};

// The camera's audio description (type 1 to 6 known).
struct ExportAudioInfo {
    int type = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
};

// The lens values of the camera for one picture size (centre x, centre y,
// field of view, distortion factor).
struct ExportLens {
    QSize size;
    double values[4] = {0.5, 0.5, 45.0, 0.0};
};

struct ExportPassInputs {
    // The camera.
    bool channelFound = false;
    QString channelName;
    std::optional<ExportAudioInfo> audio;
    QList<ExportLens> lens;

    // The server that records it, its host already replaced by the session's
    // host-address table where that has an entry.
    bool serverFound = false;
    AutonomyConnectInfo server;
    // The lid the routing decision and the proxy path use.
    QString lid;
    // A failover spare that recorded the camera at the start (Center
    // sessions with failover in use).
    bool spareOverride = false;
    AutonomyConnectInfo spare;
    // Requests to that server go through the Center's reverse proxy.
    bool viaProxy = false;

    // The session.
    bool centerSession = false;
    bool localMultiServer = false;
    bool archiveEdition = false; // isKeldrum
    bool channelInVodiz = false;
    int nasOSType = 0; // 3: Daros
    QString sessionId;
    QString apiPrefix;
    QString loginHost;
    int loginPort = 0;
    bool loginTls = false;

    // Settings and display.
    bool fat32Limit = false;
    bool showMilliSec = false;
    QString dateFormat = QStringLiteral("yyyy/MM/dd");
    QTimeZone displayZone = QTimeZone::systemTimeZone();
    ExportWatermark watermark;
};

class ExportHost {
public:
    virtual ~ExportHost() = default;
    // GUI thread: what one pass of channelID needs; startMs picks the spare
    // that recorded the camera then.
    virtual ExportPassInputs passInputs(const QString& channelID, qint64 startMs) = 0;
    // GUI thread: stores the folder as the user's export folder.
    virtual void setExportClientPath(const QString& folder) = 0;
    // The object whose sidChanged() tells of a renewed session token, and
    // the data service that owns the tasks (both may be null in tests).
    virtual QObject* sessionNotifier() = 0;
    virtual QObject* taskOwner() = 0;
    // GUI thread: lists a task in the background task list / takes it out
    // (not deleted) / drops the finished exports / re-announces the number
    // of unfinished tasks.
    virtual void addBackgroundTask(class BackgroundTaskObject* task) = 0;
    virtual void takeBackgroundTask(class BackgroundTaskObject* task) = 0;
    virtual void clearFinishedBackgroundTasks() = 0;
    virtual void announceUnfinishedTasks() = 0;
};

// The host over the data service, the settings and GlobalData.
ExportHost* defaultExportHost();
