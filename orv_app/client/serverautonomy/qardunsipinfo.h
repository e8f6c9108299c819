// SIP intercom calls. A camera with a call button places a SIP call to the
// recording server, which announces each call and each change of its state
// as a SIP notice. `QArdunSIPInfo` (one per data service) lists the pending
// calls as `QArdunSIPObj` entries, newest first, lets the operator accept one
// and then talks to that camera through a two-way audio session in SIP mode.
// GUI thread only.
#pragma once

#include "serverdata/realtimeevent.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>

#include <functional>

class ITwoWayAudioInterface;

class QArdunSIPObj : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString channelID READ channelID CONSTANT)
    Q_PROPERTY(QString notifyID READ notifyID CONSTANT)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString timeText READ timeText CONSTANT)
    Q_PROPERTY(bool muteRing READ muteRing WRITE setMuteRing NOTIFY muteRingChanged)
public:
    enum SIP_STATUS { SIP_CALLING = 0, SIP_TALKING = 1, SIP_MISSING = 2, SIP_TIMEOUT = 3, SIP_UNKNOW = 4 };
    Q_ENUM(SIP_STATUS)

    explicit QArdunSIPObj(QObject* parent = nullptr);
    QArdunSIPObj(const QString& channelID, const QString& notifyID, const QDateTime& received, QObject* parent);

    QString channelID() const { return m_channelID; }
    QString notifyID() const { return m_notifyID; }
    int status() const { return m_status; }
    void setStatus(int status);
    // The receive time as "<the data service's date format> hh:mm:ss".
    QString timeText() const;
    bool muteRing() const { return m_muteRing; }
    void setMuteRing(bool on);

signals:
    void statusChanged();
    void channlRemoved(QString notifyID);
    void muteRingChanged();

public slots:
    void onChannelRemoved(bool notifyByServer);

private:
    QString m_channelID;
    QString m_notifyID;
    int m_status = SIP_UNKNOW;
    QDateTime m_received;
    bool m_muteRing = false;
};

class QArdunSIPInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<QArdunSIPObj> sipInfoList READ sipInfoList NOTIFY sipInfoListChanged)
    Q_PROPERTY(QString talkingChannelID READ talkingChannelID NOTIFY talkingChannelIDChanged)
    Q_PROPERTY(QString talkingTimetext READ talkingTimetext NOTIFY talkingNotifyTimeChanged)
public:
    enum SIP_RESULT {
        SIP_CALLING = 0,
        SIP_SUCCESS = 1,
        SIP_OCCUPIED = 2,
        SIP_NO_PERMISSION = 3,
        SIP_FAIL = 4,
        SIP_CAMERA_USER_DENY = 5,
        SIP_AUDIO_DEVICE_ERROR = 6
    };
    Q_ENUM(SIP_RESULT)

    explicit QArdunSIPInfo(QObject* parent = nullptr);
    ~QArdunSIPInfo() override;

    QQmlListProperty<QArdunSIPObj> sipInfoList();
    QList<QArdunSIPObj*> notifications() const { return m_list; }
    QString talkingChannelID() const { return m_talkingChannelID; }
    QString talkingTimetext() const { return m_talkingTimetext; }
    bool isTalking() const { return m_talk != nullptr; }

    // One SIP notice entry, handed over by the data service.
    void onSipNotice(const ArdunAgentData::SipInfoObj& entry);
    // The talk object's notifications (GUI thread).
    void onTwoWayAudioNotify(int kind, int code, ITwoWayAudioInterface* talk);

    Q_INVOKABLE void clearAllSipNotify();
    Q_INVOKABLE void removeSipNotify(QString notifyID);
    Q_INVOKABLE void startSipTalking(QString notifyID);
    Q_INVOKABLE void stopSipTalking();
    Q_INVOKABLE QString getSipTalkingTime();
    Q_INVOKABLE QArdunSIPObj* getSipObj(QString notifyID);
    Q_INVOKABLE void callingChannelDisconnected(QString notifyID);

    // Milliseconds of a monotonic clock (tests set their own).
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void sipInfoListChanged();
    void talkingChannelIDChanged();
    void talkingNotifyTimeChanged();
    void takeSipNotify(QArdunSIPInfo::SIP_RESULT result, QString channelName);
    void closeAnoterTwoWayAudio();

public slots:
    void onSomeChannelRightChanged();
    void onChannlRemoved(QString notifyID);

private:
    void setTalkingChannelID(const QString& id);
    void setTalkingTimetext(const QString& text);
    // Stops the running talk; it is released once it reports its end.
    void stopTalk();
    QString channelName(const QString& channelID) const;

    QList<QArdunSIPObj*> m_list; // newest first
    QString m_talkingChannelID;
    QString m_talkingTimetext;
    ITwoWayAudioInterface* m_talk = nullptr;
    // Stopped talks not released yet: each goes at its end or failure.
    QList<ITwoWayAudioInterface*> m_stopping;
    qint64 m_talkStartMs = 0;
    Clock m_clock;
};
