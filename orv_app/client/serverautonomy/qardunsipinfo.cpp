/*
 * Keeps the list of pending intercom calls and runs at most one talk at a time. Notices enter
 * through onSipNotice; startSipTalking turns a listed call into an audio session and takes the
 * call off the list. The session's notifications come back through onTwoWayAudioNotify, which
 * reports results by takeSipNotify and releases ended sessions. A session is held by m_talk while
 * it runs and by m_stopping once stopped, and that split decides how a late notification is
 * treated. Lost rights, a cleared list and a hang-up at the camera all end in stopTalk.
 */
#include "serverautonomy/qardunsipinfo.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "settings/zoltsetting.h"
#include "videoplayer/talk/twowayaudio.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QQmlEngine>
#include <QTime>

namespace {

// The timer starts at the first call, so the value has no meaning by itself; only differences
// count. A change of the system time does not affect them.
qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

QArdunChannel* channelOf(const QString& id)
{
    ZoltDataService* ds = ZoltDataService::instance();
    return ds ? ds->getChannel(id) : nullptr;
}

// Works by exclusion: a kind that is not one of these four counts as a failure, so a newly added
// kind that is harmless must be listed here.
bool isTalkFailure(int kind)
{
    return kind != ITwoWayAudioInterface::eNotifyStreaming && kind != ITwoWayAudioInterface::eNotifyVerifyOK &&
           kind != ITwoWayAudioInterface::eNotifyInputLevel && kind != ITwoWayAudioInterface::eNotifyUploadEnded;
}

} // namespace

// ---- one call notification ----

QArdunSIPObj::QArdunSIPObj(QObject* parent) : QObject(parent), m_received(QDateTime::currentDateTime()) {}

// The status is still SIP_UNKNOW here, so the first setStatus(SIP_CALLING) is a real change from 4
// to 0.
QArdunSIPObj::QArdunSIPObj(const QString& channelID, const QString& notifyID, const QDateTime& received,
                           QObject* parent)
    : QObject(parent), m_channelID(channelID), m_notifyID(notifyID), m_received(received)
{
}

void QArdunSIPObj::setStatus(int status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

QString QArdunSIPObj::timeText() const
{
    // The date format becomes part of the format string: "yyyy-MM-dd" gives "yyyy-MM-dd hh:mm:ss".
    // Without a data service the text is the time after a leading space.
    ZoltDataService* ds = ZoltDataService::instance();
    return m_received.toString(QStringLiteral("%1 hh:mm:ss").arg(ds ? ds->dateFormat() : QString()));
}

void QArdunSIPObj::setMuteRing(bool on)
{
    if (m_muteRing == on)
        return;
    m_muteRing = on;
    emit muteRingChanged();
}

void QArdunSIPObj::onChannelRemoved(bool)
{
    // Passes on the notification id instead of the flag, because the manager finds its entries by
    // that id.
    emit channlRemoved(m_notifyID);
}

// ---- the call manager ----

QArdunSIPInfo::QArdunSIPInfo(QObject* parent) : QObject(parent), m_clock(&monotonicMs) {}

QArdunSIPInfo::~QArdunSIPInfo()
{
    // Runs first because it stops a running talk and so moves it into m_stopping, where the loop
    // below releases it.
    clearAllSipNotify();
    // Only this manager's talks: another instance (QML may create one) must
    // not end the talks the data service's manager still holds.
    for (ITwoWayAudioInterface* talk : std::as_const(m_stopping))
        ReleaseTwoWayAudio(talk);
    m_stopping.clear();
}

QQmlListProperty<QArdunSIPObj> QArdunSIPInfo::sipInfoList()
{
    // The property refers to m_list itself, not to a copy, so QML reads the current entries.
    return QQmlListProperty<QArdunSIPObj>(this, &m_list);
}

QString QArdunSIPInfo::channelName(const QString& channelID) const
{
    QArdunChannel* ch = channelOf(channelID);
    return ch ? ch->channelName() : QString();
}

void QArdunSIPInfo::setTalkingChannelID(const QString& id)
{
    if (m_talkingChannelID == id)
        return;
    m_talkingChannelID = id;
    emit talkingChannelIDChanged();
}

void QArdunSIPInfo::setTalkingTimetext(const QString& text)
{
    if (m_talkingTimetext == text)
        return;
    m_talkingTimetext = text;
    emit talkingNotifyTimeChanged();
}

QArdunSIPObj* QArdunSIPInfo::getSipObj(QString notifyID)
{
    for (QArdunSIPObj* o : m_list)
        if (o->notifyID() == notifyID)
            return o;
    return nullptr;
}

void QArdunSIPInfo::onSipNotice(const ArdunAgentData::SipInfoObj& entry)
{
    const QString notifyID = QString::fromStdString(entry.sip_notify_id);
    const QString channelID = QString::fromStdString(entry.channel_guid);
    QArdunSIPObj* existing = getSipObj(notifyID);
    if (existing) {
        // A repeated notice for a listed call changes its status and adds no second entry.
        existing->setStatus(entry.status);
    } else if (entry.status != QArdunSIPObj::SIP_CALLING) {
        qDebug().noquote() << "get sip object error. notifyID:" << notifyID;
    } else {
        auto* obj = new QArdunSIPObj(channelID, notifyID, QDateTime::currentDateTime(), this);
        obj->setStatus(entry.status);
        // The entry is the receiver, so the connection ends by itself when either the channel or
        // the entry is destroyed.
        if (QArdunChannel* ch = channelOf(channelID))
            connect(ch, &QArdunChannel::removed, obj, &QArdunSIPObj::onChannelRemoved);
        // Keeps the JavaScript engine from destroying an entry that is still in m_list; entries go
        // through deleteLater in this class.
        QQmlEngine::setObjectOwnership(obj, QQmlEngine::CppOwnership);
        m_list.prepend(obj);
        connect(obj, &QArdunSIPObj::channlRemoved, this, &QArdunSIPInfo::onChannlRemoved);
        emit sipInfoListChanged();
        // The entry stays listed even when its channel is unknown; the listener then gets SIP_FAIL
        // with an empty name.
        if (QArdunChannel* ch = channelOf(channelID)) {
            emit takeSipNotify(SIP_CALLING, ch->channelName());
        } else {
            qDebug().noquote() << "get sip channel object error. channel id:" << channelID;
            emit takeSipNotify(SIP_FAIL, QString());
        }
    }
    // The camera side hung up during the talk.
    if (!m_talkingChannelID.isEmpty() && channelID == m_talkingChannelID &&
        entry.status == QArdunSIPObj::SIP_MISSING) {
        // Matched by channel, because startSipTalking has already taken the accepted call off the
        // list. The result goes out before the stop, so a listener can still read
        // talkingChannelID.
        if (QArdunChannel* ch = channelOf(channelID))
            emit takeSipNotify(SIP_CAMERA_USER_DENY, ch->channelName());
        stopSipTalking();
    }
}

void QArdunSIPInfo::startSipTalking(QString notifyID)
{
    // Comes before every check, so a running talk ends even when the new call cannot be started.
    // The call stays listed on each early return below.
    stopSipTalking();
    emit closeAnoterTwoWayAudio();
    QArdunSIPObj* obj = getSipObj(notifyID);
    if (!obj) {
        qDebug() << "sip talking error! can't find sip object.";
        return;
    }
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds) {
        qDebug() << "sip talking error! dataservice is null.";
        return;
    }
    QArdunChannel* ch = ds->getChannel(obj->channelID());
    if (!ch) {
        qDebug().noquote() << "sip talking error! can't find channel object." << obj->channelID();
        return;
    }
    QArdunManufacturerInfo* maker = ch->manufacturerInfo();
    if (!maker) {
        qDebug() << "sip talking error! can't find channel manufacturer info.";
        return;
    }
    // The server of the camera: without it there is nobody to talk to.
    AutonomyConnectInfo server;
    if (!ds->getAutonomyInfoByChannelID(obj->channelID(), server)) {
        qDebug().noquote() << "sip talking error! can't find server of channel." << obj->channelID();
        return;
    }
    ITwoWayAudioInterface* talk = CreateTwoWayAudio(ds->getSessionId().toLatin1().toStdString());
    if (!talk) {
        qDebug().noquote() << "sip talking error! can't cerate two way audio interface." << obj->channelID();
        return;
    }
    // The session may outlive this manager, so the callback tests a guarded pointer. It passes the
    // created session along, which the handler compares with m_talk and m_stopping.
    QPointer<QArdunSIPInfo> self(this);
    talk->SetNotifyCallback([self, talk](ITwoWayAudioInterface::eTwoWayAudioNotify kind, int code,
                                         ITwoWayAudioInterface*) {
        if (self)
            self->onTwoWayAudioNotify(kind, code, talk);
    });
    GlobalData* gd = GlobalData::instance();
    talk->SetDebugMode(gd && gd->enableDebug());
    const std::string notify = obj->notifyID().toLatin1().toStdString();
    talk->Init(maker->cameraBrand().toLatin1().toStdString(), maker->cameraModel().toLatin1().toStdString(),
               server.host, server.port, server.userName, server.password, obj->channelID().toStdString(),
               server.useSSL, ch->audioOutFormat(), true, notify, server.webPrefix,
               server.nasOSType == "daros" ? 3 : 0, false, ds->proxyConfig());
    ZoltSetting* setting = ZoltSetting::instance();
    const bool noise = setting && setting->enableNoiseReduction();
    talk->SetNoiseReductionEnabled(noise);
    qInfo() << "Two Way Audio (SIP): Noise reduction" << (noise ? "enabled" : "disabled") << "by user setting";
    m_talk = talk;
    // Both values are copied first, because removeSipNotify schedules the entry for deletion.
    const QString channelID = obj->channelID();
    const QString timeText = obj->timeText();
    removeSipNotify(notifyID);
    // m_talk is already set, so a listener of this change finds isTalking() true.
    setTalkingChannelID(channelID);
    setTalkingTimetext(timeText);
    qDebug().noquote() << "start sip talking ch:" << channelID;
    m_talkStartMs = m_clock();
}

void QArdunSIPInfo::stopTalk()
{
    if (!m_talk)
        return;
    // The session moves to m_stopping instead of being released, since its closing notification is
    // still to come. A second call finds m_talk null and does nothing.
    m_talk->Stop();
    m_stopping.append(m_talk);
    m_talk = nullptr;
}

void QArdunSIPInfo::stopSipTalking()
{
    setTalkingTimetext(QString());
    setTalkingChannelID(QString());
    stopTalk();
}

// Sorts a notification by its session first: one that is not m_talk can at most be released. For
// the running talk the kind then decides between reporting success, ending and reporting a
// failure.
void QArdunSIPInfo::onTwoWayAudioNotify(int kind, int code, ITwoWayAudioInterface* talk)
{
    qDebug().noquote() << "Sip onTwoWayAudioNotify:" << kind << code
                       << " Time:" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    if (!talk)
        return;
    if (talk != m_talk) {
        // A stopped talk: gone at its end, or at a failure (no upload ran,
        // so no end follows).
        if (m_stopping.contains(talk) && (kind == ITwoWayAudioInterface::eNotifyUploadEnded || isTalkFailure(kind))) {
            // Taken out before the release, so neither a further notification nor the destructor
            // releases it a second time.
            m_stopping.removeAll(talk);
            ReleaseTwoWayAudio(talk);
        }
        return;
    }
    QArdunChannel* ch = channelOf(m_talkingChannelID);
    const QString name = ch ? ch->channelName() : QString();
    switch (kind) {
    // Input level reports count as success too, so SIP_SUCCESS is emitted repeatedly during a talk
    // and listeners must accept repeats.
    case ITwoWayAudioInterface::eNotifyStreaming:
    case ITwoWayAudioInterface::eNotifyInputLevel:
        if (ch) {
            emit takeSipNotify(SIP_SUCCESS, name);
        } else {
            qDebug().noquote() << "get sip channel object error in two way audio response ok. channel id:"
                               << m_talkingChannelID;
            emit takeSipNotify(SIP_FAIL, QString());
            // Returns with the session left in m_stopping, because this talk was streaming and its
            // end is still expected.
            stopSipTalking();
        }
        return;
    case ITwoWayAudioInterface::eNotifyUploadEnded:
        // The server or the network ended the upload: the talk is over.
        m_talk = nullptr;
        // With m_talk already null the session does not pass through m_stopping; it is released
        // directly below.
        setTalkingTimetext(QString());
        setTalkingChannelID(QString());
        ReleaseTwoWayAudio(talk);
        return;
    case ITwoWayAudioInterface::eNotifyVerifyOK: return;
    case ITwoWayAudioInterface::eNotifyNoInputDevice:
        emit takeSipNotify(SIP_AUDIO_DEVICE_ERROR, name);
        stopSipTalking();
        break;
    default:
        // The occupied result needs both this code and a known channel; every other case here
        // becomes SIP_FAIL.
        if (code == -10001 && ch) {
            emit takeSipNotify(SIP_OCCUPIED, name);
        } else {
            qDebug().noquote() << "get sip channel object error in two way audio response fail. channel id:"
                               << m_talkingChannelID;
            emit takeSipNotify(SIP_FAIL, name);
        }
        // Puts the session into m_stopping, from where the lines after the switch take and release
        // it at once. That also works when a listener of takeSipNotify has already stopped the
        // talk.
        stopSipTalking();
        break;
    }
    // A failed talk reports no end of its own: release it now.
    if (m_stopping.removeAll(talk))
        ReleaseTwoWayAudio(talk);
}

QString QArdunSIPInfo::getSipTalkingTime()
{
    // Whole seconds since the start: 3725400 ms gives 3725 and the text 01:02:05. The remainder by
    // 86400 restarts the display after a day, so 90000 s shows 01:00:00.
    const qint64 seconds = (m_clock() - m_talkStartMs) / 1000;
    return QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("hh:mm:ss"));
}

void QArdunSIPInfo::callingChannelDisconnected(QString notifyID)
{
    QArdunSIPObj* obj = getSipObj(notifyID);
    if (!obj) {
        qDebug().noquote() << "query calling channel fail in disoconnected status." << notifyID;
        return;
    }
    // An accepted call keeps its talking status; another one becomes missed but stays in the list.
    if (obj->status() != QArdunSIPObj::SIP_TALKING && obj->status() != QArdunSIPObj::SIP_MISSING)
        obj->setStatus(QArdunSIPObj::SIP_MISSING);
}

void QArdunSIPInfo::onSomeChannelRightChanged()
{
    ZoltDataService* ds = ZoltDataService::instance();
    QArdunAccessRight* rights = ds ? ds->accessright() : nullptr;
    if (!rights)
        return;
    // Ids are collected first, because removeSipNotify changes m_list and must not run while the
    // loop walks it.
    QStringList gone;
    for (QArdunSIPObj* o : m_list) {
        QArdunChannelRight* r = rights->getArdunChannelRight(o->channelID());
        // Both audio and video rights are required. A channel without a rights object is left
        // alone.
        if (r && (!r->audioRight() || !r->videoRight()))
            gone.append(o->notifyID());
    }
    for (const QString& id : gone)
        removeSipNotify(id);
    if (m_talkingChannelID.isEmpty())
        return;
    QArdunChannelRight* r = rights->getArdunChannelRight(m_talkingChannelID);
    if (r && (!r->audioRight() || !r->videoRight())) {
        qDebug().noquote() << "sip talking channel permission close. ch:" << m_talkingChannelID << r->audioRight()
                           << r->videoRight();
        setTalkingTimetext(QString());
        setTalkingChannelID(QString());
        stopTalk();
        // Emitted after the talk state is cleared, so a listener already sees no talking channel.
        emit takeSipNotify(SIP_NO_PERMISSION, QString());
    }
}

void QArdunSIPInfo::onChannlRemoved(QString notifyID)
{
    qDebug().noquote() << "sip notify channel Removed" << notifyID;
    removeSipNotify(notifyID);
}

void QArdunSIPInfo::removeSipNotify(QString notifyID)
{
    QArdunSIPObj* obj = getSipObj(notifyID);
    if (!obj)
        return;
    m_list.removeAll(obj);
    emit sipInfoListChanged();
    qDebug().noquote() << "sip removed notify" << obj->channelID() << obj->notifyID();
    // Deferred because the call can come from the entry's own channlRemoved signal, and the object
    // must survive until that emission returns.
    obj->deleteLater();
}

void QArdunSIPInfo::clearAllSipNotify()
{
    qDebug() << "sip clear all notify";
    if (!m_talkingChannelID.isEmpty())
        stopSipTalking();
    for (QArdunSIPObj* o : std::as_const(m_list))
        o->deleteLater();
    // Emptied before the signal, so QML does not read entries that are about to be deleted.
    m_list.clear();
    emit sipInfoListChanged();
}
