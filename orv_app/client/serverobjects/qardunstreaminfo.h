#pragma once
// One stream a camera offers (codec, resolution class, frame rate), as the
// channel's stream menu and the tiles' stream choice read it.

#include <QObject>
#include <QString>

#include "channelinformation.h"

class QArdunStreamInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(int streamId READ streamId CONSTANT)
    Q_PROPERTY(QString videoCodec READ videoCodec NOTIFY videoCodecChanged)
    Q_PROPERTY(QString audioCodec READ audioCodec NOTIFY audioCodecChanged)
    Q_PROPERTY(int videoFPS READ videoFPS NOTIFY videoFPSChanged)
    Q_PROPERTY(QString resolution READ resolution NOTIFY resolutionChanged)
    Q_PROPERTY(int resolutionCode READ resolutionCode NOTIFY resolutionChanged)
public:
    using StreamRecord = ArdunAgentData::ChannelInformation::ChannelObj::MultiStreamObj;

    explicit QArdunStreamInfo(QObject* parent = nullptr) : QArdunStreamInfo(nullptr, parent) {}
    QArdunStreamInfo(const StreamRecord* record, QObject* parent);

    // Applies a newer record of the same stream; true when the codec or the
    // resolution name changed (frame rate and audio notify only).
    bool updateFromStreamObj(const QString& channelId, const StreamRecord* record);

    int streamId() const { return m_streamId; }
    QString videoCodec() const { return m_videoCodec; }
    QString audioCodec() const { return m_audioCodec; }
    int videoFPS() const { return m_videoFPS; }
    QString resolution() const { return m_resolution; }
    int resolutionCode() const { return m_resolutionCode; }

    // Display name of a video four-character code; "Unknown" (with a debug
    // line) outside the table.
    static QString videoCodecName(const QString& fourcc);
    // Display name of a resolution class code; "Unknown" outside 1..11.
    static QString resolutionName(int code);

signals:
    void videoCodecChanged();
    void audioCodecChanged();
    void videoFPSChanged();
    void resolutionChanged();

private:
    // A stream made without a record (QML, meta-types) has no number: -1.
    int m_streamId = -1;
    QString m_videoCodec;
    QString m_audioCodec;
    int m_videoFPS = -1;
    QString m_resolution;
    int m_resolutionCode = -1;
};
