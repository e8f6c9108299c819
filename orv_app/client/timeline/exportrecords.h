#pragma once

// The records a local export hands to the engine's exporter, built from what
// the pass read of the session (ExportPassInputs): the media-source record
// (the 2408-byte export form, or the 2736-byte Center form), the output-file
// record and the file's base name.

#include "timeline/exporthost.h"

#include <zplayer/exporterinterfaces.h>

#include <QByteArray>
#include <QString>

#include <functional>

// What the records take of the task.
struct ExportTaskFacts {
    QString channelID;
    QString creationPath; // folder + "/" + base name
    int pass = 0;         // 0, 1, 2
    int passCount = 1;
    int recordingType = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 utcOffsetMs = 0; // of the system time zone now
    int fileFormat = 0;
    int resolution = 0;
    bool isMute = false;
    bool hasWaterMark = false;
};

namespace exportrecords {

// Servers of kinds 9 and 10 are the first generation (one pass, local times).
bool isFirstGeneration(int serverKind);
// 3 passes (one per recorded stream) unless the server is first-generation
// or the streams are merged into one resolution.
int passCount(int serverKind, const QString& mergeResolution);
// The part of a channel id the server knows: the second "_" part when there
// are two or more, else the whole id.
QString channelPart(const QString& channelID);
// The media-source record of one pass; its size is the form's (2408 or
// 2736). Logs the proxy rewrite (never the token).
QByteArray sourceRecord(const ExportPassInputs& in, const ExportTaskFacts& task);
// The output-file record; folder and baseName as given.
zplayer::MediaFileInfo fileInfo(const ExportTaskFacts& task, const QString& folder, const QString& baseName);
// The base name of a pass: the creation base name, "_S<pass+1>" for servers
// that are not first-generation, and while `taken(name)` says a file of
// that name exists (".mp4" or ".avi"), the creation base name with "(k)".
QString baseName(const QString& creationPath, int pass, bool firstGeneration,
                 const std::function<bool(const QString&)>& taken);
// The folder part of a path, up to and including its last "/".
QString folderOf(const QString& path);
// Width and height of a merge resolution "W x H"; false unless it has
// exactly two parts.
bool mergeSize(const QString& mergeResolution, uint32_t* width, uint32_t* height);
// The engine's audio sub type of a camera audio type.
uint32_t audioSubType(int audioType);

} // namespace exportrecords
