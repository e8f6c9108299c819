#pragma once
// A tile's snapshot: the file name built from the session's host name and
// the camera's index and name, and the captioned picture written into the
// chosen folder.

#include <QDateTime>
#include <QImage>
#include <QString>

namespace tilesnapshot {

// `text` usable as part of one file name: path separators and characters
// that file names may not hold become "_"; ordinary names are unchanged.
QString fileNamePart(const QString& text);

// host "_Ch" index+1 "_" name "_" date "_" hh-mm-ss "." format, with the
// session's date format ("/" and "." as "-") and the format in lower case.
QString fileName(const QString& host, int channelIndex, const QString& channelName, const QDateTime& time,
                 const QString& dateFormat, const QString& format);

// The caption under the picture: date and time, empty for a time at or
// before the epoch.
QString caption(const QDateTime& time, const QString& dateFormat);

struct Result {
    bool ok = false;
    QString folder;
    QString name;
};

// Writes the picture with its caption; a missing folder is a failure.
Result save(const QImage& image, const QString& folder, const QString& name, const QString& serverAlias,
            const QString& cameraName, const QString& captionText, const QString& format);

} // namespace tilesnapshot
