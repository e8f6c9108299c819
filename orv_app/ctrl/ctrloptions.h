// The parsed command line of orv_ctrl and its grammar.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// One orv_ctrl command line (or one interactive line). Built with these
// defaults right before each parse and filled only by parseCtrlArguments.
// Strings: empty = unset; integers: the default given = unset.
struct CtrlOptions
{
    QString username, password, legacyCommand, legacyValue;
    QString instanceId;
    qint64 pid = -1;
    int port = -1;
    bool listInstances = false, querySelf = false, queryState = false, queryLog = false;
    int screenshotKind = 0; // 1 window, 2 active tile, 3 cameras
    QString outputDir, snapshotScope;
    bool json = false, interactive = false;
    bool listWindows = false, listCameras = false, listViews = false, listEmaps = false;
    QString activateGuid, activateChannelId;
    QStringList screenshotChannelIds;
    bool addCamera = false;
    int windowIndex = -1, tileRow = -1, tileCol = -1;
    QString cameraId, cameraName;
    QString loadKind, loadId; // kind: view, camera, layout, drop-layout, emap
    bool wait = true;
    bool waitGiven = false;
    int timeoutMs = -1;
    // play, pause, live, seek, speed, timeRange, next-frame, prev-frame
    QString playbackAction, playbackGuid, playbackChannelId;
    qint64 timestampMs = -1;
    double speed = -1.0;
    bool profileLogin = false, profileLogout = false, profileReconnect = false, profileTwoStepAuth = false,
         profileList = false, profileCurrent = false, profileAdd = false, profileUpdate = false,
         profileDelete = false;
    QString profileGuid, profileName, profileType, profileMemberGuid;
    bool isFavoriteGiven = false, isFavorite = false;
    QString pinCode;
    bool pinCodeFromStdin = false;
    QString targetIp, targetProfileGuid;
    bool twoStepModeCode = true; // false: "answer"
    QString twoStepValue;
    bool passwordFromStdin = false, twoStepValueFromStdin = false, passwordInArgv = false,
         twoStepValueInArgv = false, pinCodeInArgv = false;
    QString ptzOperation, ptzChannelId, ptzAction; // operation: control, stop, preset, position, cruise
    int ptzSpeed = -1, ptzHoldMs = -1, ptzIndex = -1;
    QString ptzPresetName;
    int ptzX = INT32_MIN, ptzY = INT32_MIN; // INT32_MIN = unset
    int ptzActionType = -1;
    bool exportCreate = false, exportCreateServer = false, exportList = false, exportCancel = false,
         bookmarkAdd = false, bookmarkRemove = false, bookmarkQuery = false, searchMetadata = false,
         searchFace = false, searchFaceProfiles = false, searchFaceByPhoto = false, searchLicensePlate = false,
         searchBookmark = false, searchNextPage = false, taskList = false, taskStatus = false,
         taskCancel = false, taskUnfinishedCount = false;
    QString dataChannelId, startTime, endTime, timeout, offset, limit, exportPath, format, resolution, watermark,
        audio, streamType, playbackType, recordingType, dest, filePrefix, timestamp, name, description,
        bookmarkId, category, keyword, eventType, personName, personId, faceGroupId, isStranger, plateNumber,
        photoPath, searchType, taskId;

    bool isDataCommand() const;
    bool isProfileCommand() const;
    // Any command field set (what the driver asks before it builds a request).
    bool namesCommand() const;
};

// Parses args (args[0] is the program name and is skipped) into options,
// which must hold the defaults. Returns 0 when accepted, -22 otherwise. May
// read one line of the ctrl input stream (second factor or PIN code) and may
// write one line to the error stream.
int parseCtrlArguments(const QStringList& args, CtrlOptions& options);

// "7" -> "7_0"; other values trimmed and kept.
QString normalizeLayoutId(const QString& value);

// One line of the ctrl input stream without its trailing carriage return;
// false at the end of input (line left alone).
bool readStdinLine(QString& line);
