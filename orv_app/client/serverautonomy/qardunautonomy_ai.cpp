// The server object's AI services over NATS: the service list turns into the
// channels' QAiService objects, their detection areas and one subscription
// record per AI subject; QML users subscribe and unsubscribe; v2 services are
// told by a ping request whether anybody wants their events; event messages
// become the services' area counters and detection signals.
#include "serverautonomy/qardunautonomy.h"

#include "aiservices/aiserviceinfo.h"
#include "aiservices/qaiservice.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "nats/natsclient.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// Compared with message text in the handlers below: when nobody serves a subject, the answer
// arrives as this text instead of JSON, so it has to be tested before parsing.
const QLatin1String kNoResponders(Nats::Client::NoRespondersText);

// A missing GlobalData instance counts as debug off.
bool debugOn()
{
    GlobalData* g = GlobalData::instance();
    return g && g->enableDebug();
}

// Reads the flag as a dynamic property, so the control's class need not be known here. A null data
// service, a null control or an absent property all give false.
bool localMultiServerMode(ZoltDataService* ds)
{
    QObject* control = ds ? ds->localMultiServerControl() : nullptr;
    return control && control->property("isLocalMultiServer").toBool();
}

// Text is dropped silently when no data service instance exists.
void networkLog(const QString& guid, const QString& text)
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLog(guid, text);
}

// Looks a service up again by channel id and subject, so callers need not keep pointers across
// asynchronous calls. With channelOut a caller can tell a missing channel (null there) from a
// channel without this service (null result, channel set).
QAiService* serviceOf(const QString& channelId, const QString& subject, QArdunChannel** channelOut = nullptr)
{
    ZoltDataService* ds = ZoltDataService::instance();
    QArdunChannel* channel = ds ? ds->getChannel(channelId) : nullptr;
    if (channelOut)
        *channelOut = channel;
    return channel ? qobject_cast<QAiService*>(channel->getAiService(subject)) : nullptr;
}

// A value that is not an array gives an empty list. A missing or non-numeric coordinate becomes 0
// instead of dropping the point, so the positions in the list, which boxOf relies on, stay aligned
// with the JSON.
QList<QPointF> pointsOf(const QJsonValue& value)
{
    QList<QPointF> points;
    for (const QJsonValue& v : value.toArray()) {
        const QJsonObject p = v.toObject();
        points << QPointF(p.value(QLatin1String("x")).toDouble(0), p.value(QLatin1String("y")).toDouble(0));
    }
    return points;
}

// The box of a "position": the rectangle from its first to its third corner.
// An object with fewer corners has no box and is skipped.
bool boxOf(const QJsonValue& position, QRectF* box)
{
    // normalized() makes the result independent of which corner comes first: first corner (4,1)
    // and third corner (1,3) give left 1, top 1, width 3, height 2.
    const QList<QPointF> p = pointsOf(position);
    if (p.size() < 3)
        return false;
    *box = QRectF(p[0], p[2]).normalized();
    return true;
}

// Lines and zones of a "settingData" array onto the service. The service list
// names ids "zone_id" and implies a missing type from the service type; event
// messages name them "id" and ignore untyped elements.
bool applyAreas(QAiService* service, const QJsonArray& settingData, bool fromServiceList, QSet<QString>* seen)
{
    // Collects whether any setDetectArea call reported a change. The |= form matters: it still
    // runs the call on its right once the flag is true, whereas a short-circuiting || would leave
    // the later areas unapplied.
    bool geometryChanged = false;
    const QString idKey = fromServiceList ? QStringLiteral("zone_id") : QStringLiteral("id");
    for (const QJsonValue& v : settingData) {
        const QJsonObject e = v.toObject();
        QString t = e.value(QLatin1String("type")).toString();
        // Only the service list gets an implied type. For a service type outside these four, t
        // stays empty and the element matches no branch below.
        if (t.isEmpty() && fromServiceList) {
            const QString st = service->type();
            if (st == QLatin1String("AreaIntrusion") || st == QLatin1String("DensityCounting") ||
                st == QLatin1String("AreaStay"))
                t = QStringLiteral("zone");
            else if (st == QLatin1String("CrossLineCounting"))
                t = QStringLiteral("line");
        }
        // The detect line carries no id of its own, so it is stored under the fixed id "0",
        // without a name. Its points come from "position", while lines and zones use "points".
        if (t == QLatin1String("detectLine")) {
            seen->insert(QStringLiteral("0"));
            geometryChanged |= service->setDetectArea(QStringLiteral("0"), QString(),
                                                      pointsOf(e.value(QLatin1String("position"))),
                                                      QAiDetectArea::Line, QColor(QStringLiteral("#ff0000")));
        } else if (t == QLatin1String("line")) {
            // An element without an id is skipped, because the id is the key under which the area
            // is updated and later kept or removed. Spaces are stripped from a given colour so
            // that QColor can parse it: "#FF 00 00" becomes "#FF0000". The default applies only
            // when the key is absent.
            const QString id = e.value(idKey).toString();
            QString color = QStringLiteral("#FFA500");
            if (e.contains(QLatin1String("color")))
                color = e.value(QLatin1String("color")).toString().remove(QLatin1Char(' '));
            if (!id.isEmpty()) {
                seen->insert(id);
                geometryChanged |=
                    service->setDetectArea(id, e.value(QLatin1String("name")).toString(),
                                           pointsOf(e.value(QLatin1String("points"))), QAiDetectArea::Line, QColor(color));
            }
        } else if (t == QLatin1String("zone")) {
            const QString id = e.value(idKey).toString();
            if (!id.isEmpty()) {
                // Ids put into seen are the ones the caller passes to removeDetectAreasExcept. An
                // area applied here but not recorded would be removed straight afterwards.
                seen->insert(id);
                // Any other value of "side", or none, means the inside of the zone.
                const bool outside = e.value(QLatin1String("side")).toString() == QLatin1String("outside");
                geometryChanged |= service->setDetectArea(
                    id, e.value(QLatin1String("name")).toString(), pointsOf(e.value(QLatin1String("points"))),
                    outside ? QAiDetectArea::AreaOutside : QAiDetectArea::AreaInside, QColor(QStringLiteral("#00A5FF")));
            }
        }
    }
    return geometryChanged;
}

// Decides which list entries go into the human service list. This set differs from the one that
// wires the capability signals in onSubjectReceived, so a new type has to be considered in both
// places.
bool isHumanListType(const QString& t)
{
    static const QStringList types{QStringLiteral("PeopleCounting"), QStringLiteral("CrossLineCounting"),
                                   QStringLiteral("AreaDensity"),    QStringLiteral("HumanDetection"),
                                   QStringLiteral("AreaIntrusion"),  QStringLiteral("AreaStay")};
    return types.contains(t);
}

} // namespace

// The pointer refers to the record inside the map, so it must not be kept past dropSubject, which
// erases that record.
const QArdunAutonomy::SubjectInfo* QArdunAutonomy::subjectInfo(const QString& subject) const
{
    auto it = m_subjectInfos.constFind(subject);
    return it == m_subjectInfos.cend() ? nullptr : &it.value();
}

// Widening to 64 bits before the shift and limiting it to 20 keep the product from overflowing:
// 5000 << 20 is 5,242,880,000, too large for an int. The cap is applied before narrowing: with the
// default timing, n = 4 gives 80,000 and returns 60,000.
int QArdunAutonomy::apiCheckRetryDelay(quint64 n)
{
    const NatsTiming& t = natsTiming();
    const qint64 delay = qint64(t.apiRetryBaseMs) << std::min<quint64>(n, 20);
    return int(std::min<qint64>(delay, t.apiRetryMaxMs));
}

// ---- subscriptions ----

void QArdunAutonomy::subscribe(QString subj, bool live)
{
    auto it = m_subjectInfos.find(subj);
    if (!m_natsClient || it == m_subjectInfos.end())
        return;
    // The counts rise before doSubscribe, which derives the needed subscriptions from them. If the
    // API version is still unknown, the counts keep the wish until the check has finished.
    ++it->userCount;
    if (live)
        ++it->liveUserCount;
    doSubscribe(*it, subj);
}

void QArdunAutonomy::unsubscribe(QString subj, bool live)
{
    auto it = m_subjectInfos.find(subj);
    if (!m_natsClient || it == m_subjectInfos.end())
        return;
    // The counts are unsigned, so an unmatched call must not decrement 0: it would wrap to a huge
    // number and the subscriptions would never be released.
    if (it->userCount > 0)
        --it->userCount;
    if (live && it->liveUserCount > 0)
        --it->liveUserCount;
    releaseSubscriptions(*it, subj);
}

// Brings the subscriptions down to what the counts still need. The live stream goes when its last
// live user leaves, while events and ping stay until userCount is 0. With userCount 2 and
// liveUserCount 0, only the live subscription is dropped.
void QArdunAutonomy::releaseSubscriptions(SubjectInfo& info, const QString& subject)
{
    // With nobody waiting any more, clearing the flag makes a running version check store its
    // result without subscribing afterwards.
    if (info.checkPending && info.userCount == 0 && info.liveUserCount == 0)
        info.checkPending = false;
    if (info.liveSid != 0 && info.liveUserCount == 0) {
        if (m_natsClient)
            m_natsClient->unsubscribe(info.liveSid, 0);
        info.liveSid = 0;
        qDebug().noquote() << "live unsubscribe" << subject;
    }
    if (info.userCount != 0)
        return;
    if (m_natsClient) {
        if (info.pingSid != 0)
            m_natsClient->unsubscribe(info.pingSid, 0);
        if (info.eventSid != 0)
            m_natsClient->unsubscribe(info.eventSid, 0);
    }
    // The ids are cleared even without a client, because doSubscribe takes a non-zero id to mean
    // that the subscription exists.
    info.pingSid = 0;
    info.eventSid = 0;
    qDebug().noquote() << "unsubscribe" << subject;
    if (QAiService* service = serviceOf(info.channelId, subject)) {
        // Undoes the activation doSubscribe performed for the first user, so the next first user
        // starts the ping timer again.
        if (service->actived()) {
            service->pingTimer().stop();
            service->setActived(false);
        }
    }
}

// Brings the subscriptions up to what the counts need, and may be called repeatedly: existing ids
// are not subscribed again. It works in two stages. While the API version is unknown it only
// starts a check and returns; the check's callback calls it again to subscribe. Callers are
// subscribe, the retry timer, the service list and that callback.
void QArdunAutonomy::doSubscribe(SubjectInfo& info, const QString& subject)
{
    QArdunChannel* channel = nullptr;
    QAiService* service = serviceOf(info.channelId, subject, &channel);
    if (!channel) {
        qWarning().noquote() << m_ip << "subscribe channel not existed" << subject;
        return;
    }
    if (!service) {
        qWarning().noquote() << m_ip << "subscribe ai service not existed" << subject;
        return;
    }
    if (!m_natsClient)
        return;
    // The version decides which subjects are used, so nothing is subscribed until it is known. A
    // disabled service is not asked and keeps needApiCheck, so a later call can start the check.
    if (info.needApiCheck) {
        if (!service->enabled()) {
            qDebug().noquote() << subject << "zpkg disabled, skip checkAPIVersion";
        } else if (!info.checkPending) {
            // Set before the request goes out, so further subscribe calls during the check do not
            // start a second one.
            info.checkPending = true;
            // The answer may come after this object or the service is gone. The record is looked
            // up again by subject for the same reason; the info reference must not be captured,
            // since the list may have dropped it.
            QPointer<QArdunAutonomy> self(this);
            QPointer<QAiService> weakService(service);
            service->fetchSupports([self, weakService, subject](int result) {
                if (!self)
                    return;
                auto it = self->m_subjectInfos.find(subject);
                if (it == self->m_subjectInfos.end())
                    return;
                // A result of -1 means undetermined and is retried up to ten times. Once
                // apiRetryCount is 10, a further -1 falls through and, not being greater than 0,
                // settles the service as v1.
                if (result == -1 && it->apiRetryCount < 10) {
                    // Without this reset the retry would see a check as still running and do
                    // nothing.
                    it->checkPending = false;
                    // Incremented first, so the first retry uses n = 1 and waits 10 s with the
                    // default timing, not 5 s.
                    const int delay = apiCheckRetryDelay(++it->apiRetryCount);
                    qDebug().noquote() << subject << "API version undetermined; retry doSubscribe in" << delay << "ms";
                    // Parented to this object, so a pending retry ends with it. The subject
                    // travels as a property because the timeout signal carries no arguments.
                    auto* timer = new QTimer(self);
                    timer->setSingleShot(true);
                    timer->setProperty("subject", subject);
                    connect(timer, &QTimer::timeout, self, &QArdunAutonomy::retryDoSubscribe);
                    timer->start(delay);
                    return;
                }
                it->useV2 = result > 0;
                // The record is settled even if the service object has gone; only the copy of the
                // flag on the service is skipped.
                if (weakService)
                    weakService->setUseAPIv2(it->useV2);
                it->needApiCheck = false;
                qDebug().noquote() << subject << (it->useV2 ? "use v2 api" : "use v1 api");
                // The flag is still set unless the last user left meanwhile. As needApiCheck is
                // now false, this call passes the check stage and makes the subscriptions.
                if (it->checkPending) {
                    it->checkPending = false;
                    self->doSubscribe(*it, subject);
                }
            });
        }
        return;
    }

    // Remembers that a new event subscription needs a ping, but delays it until the ping and live
    // subscriptions below are in place. When events and live start together, the live branch pings
    // once and returns, so one request covers both.
    bool pingDue = false;
    if (info.userCount > 0) {
        if (!service->actived()) {
            // The periodic ping belongs to v2; for v1 a timer that may still run is stopped.
            if (service->useAPIv2())
                service->pingTimer().start();
            else
                service->pingTimer().stop();
            service->setActived(true);
        }
        // A v1 service delivers its results on the AI subject itself. Of the v2 services only
        // FaceRecognition gets an event subscription here; the other types deliver through the
        // live subject and are kept informed by pings.
        const bool wantsEvents = !info.useV2 || info.type == QLatin1String("FaceRecognition");
        if (wantsEvents && info.eventSid != 0) {
            qDebug().noquote() << m_ip << (info.useV2 ? "already event subscribe" : "already subscribe") << subject
                               << "usrCnt" << info.userCount;
        } else if (wantsEvents) {
            const QString target = info.useV2 ? info.eventSubject : subject;
            info.eventSid = m_natsClient->subscribe(
                target, [this](QString m, QString i, QString s) { onTaskMessageReceived(m, i, s); });
            qDebug().noquote() << m_ip << (info.useV2 ? "event subscribe" : "subscribe") << subject << info.eventSid;
            pingDue = info.useV2 && info.eventSid != 0;
        }
    }
    // Live and ping subjects are used with v2 only.
    if (!info.useV2)
        return;
    // A v2 service announces itself on its ping subject, and each such message is answered with
    // the current interest. This lets a service that was not ready at the first ping learn later
    // that it has users.
    if (info.userCount > 0 && info.pingSid == 0) {
        QPointer<QArdunAutonomy> self(this);
        // The captured subject is the AI subject, which pingAiService needs to find the record; s
        // is the subject of the received message and serves only the log.
        info.pingSid = m_natsClient->subscribe(info.pingSubject, [self, subject](QString m, QString, QString s) {
            if (!self)
                return;
            if (m == kNoResponders)
                qDebug().noquote() << self->m_ip << s << "not ready";
            else if (m.startsWith(QLatin1String("ping")))
                self->pingAiService(subject);
            else
                qDebug().noquote() << self->m_ip << "ai service ping:" << m;
        });
    }
    if (info.liveUserCount > 0) {
        if (info.liveSid == 0) {
            info.liveSid = m_natsClient->subscribe(
                info.liveSubject, [this](QString m, QString i, QString s) { onTaskMessageReceived(m, i, s); });
            qDebug().noquote() << m_ip << "live subscribe" << subject << info.liveSid;
            // The service is told after the live subscription exists, so that its first live
            // messages find a subscriber.
            pingAiService(subject);
            return;
        }
        qDebug().noquote() << m_ip << "already live subscribe" << subject << "usrCnt" << info.liveUserCount;
    }
    if (pingDue)
        pingAiService(subject);
}

// Runs when a version check was undetermined. The list may have dropped the subject during the
// delay, so the record is looked up again and a missing one ends the retries.
void QArdunAutonomy::retryDoSubscribe()
{
    auto* timer = qobject_cast<QTimer*>(sender());
    if (!timer)
        return;
    const QString subject = timer->property("subject").toString();
    // deleteLater rather than delete, because the timer is still emitting the signal that called
    // this slot.
    timer->deleteLater();
    auto it = m_subjectInfos.find(subject);
    if (it != m_subjectInfos.end())
        doSubscribe(*it, subject);
}

// Sends the present interest, not a change, so repeating it does no harm. With userCount 2 and
// liveUserCount 0 the text holds "event":true and "live":false.
void QArdunAutonomy::pingAiService(QString subject)
{
    auto it = m_subjectInfos.constFind(subject);
    if (!m_natsClient || it == m_subjectInfos.cend())
        return;
    QAiService* service = serviceOf(it->channelId, subject);
    if (!service)
        return;
    // QJsonObject writes its keys in alphabetical order, as the services expect.
    const QJsonObject interest{{QStringLiteral("event"), it->userCount > 0},
                               {QStringLiteral("live"), it->liveUserCount > 0},
                               {QStringLiteral("provider_id"), service->providerID()},
                               {QStringLiteral("service_id"), service->serviceID()}};
    const QString text = QString::fromUtf8(QJsonDocument(interest).toJson(QJsonDocument::Compact));
    // Copied out of the record for the reply callback, which may run after the record has been
    // erased. The callback does not capture this object either, so it does not depend on its
    // lifetime.
    const QString pingSubject = it->pingSubject;
    if (debugOn())
        qDebug().noquote() << "ping" << pingSubject << text;
    m_natsClient->request(pingSubject, text, [pingSubject](QString m, QString, QString) {
        // Not an error: the subscription on the ping subject brings a message once the service is
        // up, and that triggers another ping.
        if (m == kNoResponders) {
            qDebug().noquote() << pingSubject << "not ready, wait sub ping message";
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(m.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qWarning().noquote() << "ping ai service parse error at" << error.offset << ":" << error.errorString();
            qDebug().noquote() << m;
            return;
        }
        const QJsonObject o = doc.object();
        // A missing "error_code" reads as 0, so a reply without one counts as success. Codes are
        // logged in hexadecimal: 255 appears as 0xff.
        const int code = o.value(QLatin1String("error_code")).toInt(0);
        if (!o.isEmpty() && code != 0)
            qWarning().noquote() << "ping ai service error" << "0x" + QString::number(uint(code), 16)
                                 << o.value(QLatin1String("error_message")).toString();
    });
}

// Drops a subject whatever its user counts are; they are lost with the record. If the list names
// the subject again later, its users have to subscribe anew.
void QArdunAutonomy::dropSubject(const QString& subject)
{
    auto it = m_subjectInfos.find(subject);
    if (it == m_subjectInfos.end())
        return;
    QArdunChannel* channel = nullptr;
    serviceOf(it->channelId, subject, &channel);
    if (channel)
        channel->removeAiService(subject);
    if (m_natsClient) {
        for (quint64 sid : {it->liveSid, it->eventSid, it->pingSid}) {
            if (sid != 0)
                m_natsClient->unsubscribe(sid, 0);
        }
    }
    // The routes are removed before erase, which invalidates the iterator the two subject names
    // are read through.
    m_taskSubjects.remove(it->liveSubject);
    m_taskSubjects.remove(it->eventSubject);
    m_subjectInfos.erase(it);
}

void QArdunAutonomy::dropAllSubjects()
{
    // Works on a copy of the keys, since dropSubject erases from the map.
    const QStringList subjects = m_subjectInfos.keys();
    for (const QString& s : subjects)
        dropSubject(s);
}

// ---- service list ----

void QArdunAutonomy::onSubjectReceived(const QString& message, const QString& inbox, const QString& subject,
                                       bool isUpdate)
{
    networkLog(m_guid, (isUpdate ? QStringLiteral("[NATS_RECV] update subject: %1\n")
                                 : QStringLiteral("[NATS_RECV] request subject: %1\n"))
                               .arg(subject) +
                           message + QLatin1Char('\n') + inbox);
    if (message == kNoResponders) {
        // Nobody serves the list yet: a fresh connection asks again.
        qDebug().noquote() << m_ip << "show subject not ready";
        // Queued, so the reconnection starts from the event loop after this message callback has
        // returned.
        QMetaObject::invokeMethod(this, &QArdunAutonomy::natsReconnect, Qt::QueuedConnection);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "subject parse error at" << error.offset << ":" << error.errorString();
        qDebug().noquote() << message;
        return;
    }
    const QJsonObject root = doc.object();
    // An empty object, or JSON that is not an object, changes nothing. An object without
    // "iva_info_list", however, reads as an empty list, and every known subject is dropped below.
    if (root.isEmpty())
        return;
    // A well-formed list means the link works: the back-off starts over.
    m_natsRetryCount = 0;

    ZoltDataService* ds = ZoltDataService::instance();
    QArdunAccessRight* right = ds ? ds->accessright() : nullptr;
    // The right governs only the creation of missing services; those a channel already has are
    // refreshed without it.
    const bool mayAdd = localMultiServerMode(ds) || (right && right->logManagementRight());
    QSet<QString> seen;
    QVariantList faces;
    QVariantList humans;
    for (const QJsonValue& value : root.value(QLatin1String("iva_info_list")).toArray()) {
        const QJsonObject entry = value.toObject();
        QJsonObject data;
        const AiServiceInfo info = AiServiceInfo::fromJson(entry, data);
        // Recorded before the channel is looked up, so an entry whose channel is unknown at the
        // moment does not cause an existing record to be dropped at the end.
        seen.insert(info.subject);
        if (info.channelID.isEmpty())
            continue;
        QArdunChannel* channel = ds ? ds->getChannel(info.channelID) : nullptr;
        bool changed = false;
        if (channel && mayAdd && !channel->getAiService(info.subject)) {
            auto* created = new QAiService(info, this, channel);
            changed = channel->addAiService(created);
            // When the channel does not take the new service, it still belongs to this function
            // and is deleted here.
            if (!changed)
                delete created;
        }
        // Fetched again from the channel, so a service just added and one that existed before take
        // the same path.
        QAiService* service = channel ? qobject_cast<QAiService*>(channel->getAiService(info.subject)) : nullptr;
        if (!service)
            continue;
        service->setName(info.name);
        changed |= service->applyServiceInfo(info);

        QSet<QString> areaIds;
        // Here an empty "settingData" still reaches the removal step with no ids to keep, unlike
        // in event messages, where it leaves the areas alone.
        const bool geometryChanged =
            applyAreas(service, data.value(QLatin1String("settingData")).toArray(), true, &areaIds);
        service->removeDetectAreasExcept(areaIds, geometryChanged);

        // Starts from the stored record, so user counts, subscription ids and the state of a
        // running check survive a list update. Building a fresh record would forget live
        // subscriptions and users.
        SubjectInfo record = m_subjectInfos.value(info.subject);
        record.channelId = info.channelID;
        record.type = info.type;
        // For provider "p1" and service "s7" the three subjects are task.p1.event.s7,
        // task.p1.live.s7 and task.p1.ping.s7.
        record.eventSubject = QStringLiteral("task.%1.event.%2").arg(service->providerID(), service->serviceID());
        record.liveSubject = QStringLiteral("task.%1.live.%2").arg(service->providerID(), service->serviceID());
        record.pingSubject = QStringLiteral("task.%1.ping.%2").arg(service->providerID(), service->serviceID());
        // CrossLineDetection is not subject to the version choice: it needs no check and its useV2
        // is not raised here.
        const bool gated = info.type != QLatin1String("CrossLineDetection");
        if (gated) {
            const QList<int> version = QAiService::parseVersion(info.version);
            // The version can only raise useV2, so a service already found to be v2 stays so. At
            // 2.3.0 FaceRecognition passes its limit of 2.2.0, while AreaDensity misses 2.4.0 and
            // has to be asked.
            if (info.type == QLatin1String("FaceRecognition"))
                record.useV2 |= QAiService::compareVersions(version, {2, 2, 0}) >= 0;
            else if (info.type == QLatin1String("CrossLineCounting") || info.type == QLatin1String("AreaDensity") ||
                     info.type == QLatin1String("HumanDetection") || info.type == QLatin1String("AreaIntrusion") ||
                     info.type == QLatin1String("AreaStay"))
                record.useV2 |= QAiService::compareVersions(version, {2, 4, 0}) >= 0;
        }
        // Types without a version rule, such as PeopleCounting, also land here and are asked. A
        // service settled as v1 is asked again after each list, which lets an upgraded one move to
        // v2.
        record.needApiCheck = gated && !record.useV2;
        SubjectInfo& stored = m_subjectInfos[info.subject];
        stored = record;
        // These routes let onTaskMessageReceived get from a v2 live or event subject back to the
        // AI subject that keys the record.
        m_taskSubjects.insert(stored.liveSubject, info.subject);
        m_taskSubjects.insert(stored.eventSubject, info.subject);
        service->setUseAPIv2(stored.useV2);
        // On an update only services with an open version question are handled here. After the
        // first list, the loop near the end runs doSubscribe for every subject.
        if (isUpdate && stored.needApiCheck && service->enabled())
            doSubscribe(stored, info.subject);

        if (info.type == QLatin1String("HumanDetection") || info.type == QLatin1String("AreaIntrusion") ||
            info.type == QLatin1String("CrossLineCounting") || info.type == QLatin1String("PeopleCounting") ||
            info.type == QLatin1String("AreaDensity")) {
            if (ds) {
                // The list can arrive many times for the same service; UniqueConnection keeps one
                // change from calling the data service repeatedly.
                connect(service, &QAiService::humanSearchConditionChanged, ds,
                        &ZoltDataService::humanServiceCapabilityChanged, Qt::UniqueConnection);
                connect(service, &QAiService::humanSearchSemanticsChanged, ds,
                        &ZoltDataService::humanServiceCapabilityChanged, Qt::UniqueConnection);
                connect(service, &QAiService::humanSearchHasResultChanged, ds,
                        &ZoltDataService::humanServiceCapabilityChanged, Qt::UniqueConnection);
                connect(service, &QAiService::imageSearchHumanChanged, ds,
                        &ZoltDataService::humanServiceCapabilityChanged, Qt::UniqueConnection);
            }
            // Refreshes the search capabilities of a service known to be v2.
            if (stored.useV2 && !stored.needApiCheck)
                service->fetchSupports({});
        }
        if (info.type == QLatin1String("AreaStay"))
            service->fetchAreaStaySettings();
        else if (info.type == QLatin1String("CrossLineCounting"))
            service->fetchLiveCounterPreferences();
        // The raw entries are collected, and only for entries whose service exists, since the
        // others left the loop earlier. Comparing them below shows whether the list changed.
        if (info.type == QLatin1String("FaceRecognition"))
            faces.append(entry.toVariantMap());
        else if (isHumanListType(info.type))
            humans.append(entry.toVariantMap());
        // Emitted after the record is stored, so a listener that calls subscribe at once finds it.
        if (changed)
            emit channel->aiServicesChanged(info.subject, isUpdate);
    }

    // Subjects absent from this list are gone from the server. The keys are copied because
    // dropSubject erases while the loop runs.
    const QStringList known = m_subjectInfos.keys();
    for (const QString& s : known) {
        if (!seen.contains(s))
            dropSubject(s);
    }
    qDebug().noquote() << m_ip << "nats subjects #:" << seen.size();
    // After the first list of a link, this starts the outstanding version checks and makes the
    // subscriptions for records that have users. Each record is looked up again, so a subject
    // dropped in between is skipped.
    if (!isUpdate) {
        const QStringList subjects = m_subjectInfos.keys();
        for (const QString& s : subjects) {
            auto it = m_subjectInfos.find(s);
            if (it != m_subjectInfos.end())
                doSubscribe(*it, s);
        }
    }
    // The new list is stored before the signal, so listeners read the new value. The comparison is
    // by order too: the same entries in another order count as a change.
    if (faces != m_faceServiceList) {
        m_faceServiceList = faces;
        if (ds)
            emit ds->faceServiceChanged();
    }
    if (humans != m_humanServiceList) {
        m_humanServiceList = humans;
        if (ds)
            emit ds->humanServiceChanged();
    }
}

// ---- event messages ----

void QArdunAutonomy::onTaskMessageReceived(const QString& message, const QString& inbox, const QString& subject)
{
    Q_UNUSED(inbox)
    const QString aiSubject = m_subjectInfos.contains(subject) ? subject : m_taskSubjects.value(subject);
    // A v1 message arrives on the AI subject itself, a v2 message on a live or event subject that
    // is first mapped back. A message for a dropped subject finds neither and is logged as
    // unknown.
    auto it = m_subjectInfos.constFind(aiSubject);
    if (aiSubject.isEmpty() || it == m_subjectInfos.cend()) {
        qWarning().noquote() << "Unknown subject received" << subject;
        return;
    }
    if (message == kNoResponders) {
        qDebug().noquote() << aiSubject << "not ready";
        return;
    }
    // Copied, because the signals emitted below may lead to code that changes the map and
    // invalidates the iterator.
    const QString channelId = it->channelId;
    QAiService* service = serviceOf(channelId, aiSubject);
    if (!service)
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << aiSubject << "msg parse error at" << error.offset << ":" << error.errorString();
        qDebug().noquote() << message;
        return;
    }
    const QJsonObject root = doc.object();
    if (root.isEmpty())
        return;
    const QJsonObject function = root.value(QLatin1String("function")).toObject();
    const QString funcName = function.value(QLatin1String("funcName")).toString();
    // Applied before the result is examined, so a message that carries only settings still updates
    // the rate and the areas.
    service->setFps(root.value(QLatin1String("outputFps")).toDouble(1.0));

    const QJsonArray settingData = function.value(QLatin1String("settingData")).toArray();
    // Messages without settings leave the areas as they are; treating the absence as an empty list
    // would remove them all.
    if (!settingData.isEmpty()) {
        QSet<QString> ids;
        const bool changed = applyAreas(service, settingData, false, &ids);
        service->removeDetectAreasExcept(ids, changed);
    }
    const QJsonObject result = function.value(QLatin1String("funcResult")).toObject();
    if (result.isEmpty())
        return;
    const double timestamp = root.value(QLatin1String("timestamp")).toDouble();
    const QJsonArray objects = result.value(QLatin1String("objects")).toArray();
    // Marks messages worth logging raw. The branches below may override it.
    bool logRaw = !objects.isEmpty();
    // Shared by the branches that report people. Objects without a usable box are passed over and
    // the rest are still reported.
    auto emitHumans = [&] {
        for (const QJsonValue& v : objects) {
            QRectF box;
            if (boxOf(v.toObject().value(QLatin1String("position")), &box))
                emit service->humanDetect(box, timestamp);
        }
    };

    if (funcName == QLatin1String("CAM_CrossLineDetection")) {
        const QString action = result.value(QLatin1String("action")).toString();
        const QString objectType = result.value(QLatin1String("objectType")).toString();
        const int objectId = result.value(QLatin1String("objectID")).toInt();
        QList<QPointF> corners;
        QRectF box;
        // A stop refers to its object by id only and needs no box; every other action must bring
        // one.
        if (action != QLatin1String("stop")) {
            for (const QJsonValue& v : result.value(QLatin1String("boundingBox")).toArray()) {
                const QJsonArray pair = v.toArray();
                if (pair.size() == 2 && pair[0].isDouble() && pair[1].isDouble())
                    corners << QPointF(pair[0].toDouble(), pair[1].toDouble());
            }
            // Malformed pairs were skipped above, so a count other than four means a damaged box,
            // and the whole detection is dropped.
            if (corners.size() != 4)
                return;
            // The corners may come in any order: (6,9), (2,5), (6,5), (2,9) give left 2, top 5,
            // right 6, bottom 9.
            qreal l = corners[0].x(), r = l, t = corners[0].y(), b = t;
            for (const QPointF& p : corners) {
                l = std::min(l, p.x());
                r = std::max(r, p.x());
                t = std::min(t, p.y());
                b = std::max(b, p.y());
            }
            box = QRectF(QPointF(l, t), QPointF(r, b));
        }
        qDebug().noquote() << channelId << funcName << action << objectType << objectId << timestamp << corners;
        // A point is a single event without an object id, while start and stop are paired through
        // objectId.
        if (action == QLatin1String("point"))
            emit service->detectOccurred(box, timestamp);
        else if (action == QLatin1String("start"))
            emit service->detectStart(objectId, box, timestamp);
        else if (action == QLatin1String("stop"))
            emit service->detectEnd(objectId, timestamp);
        else
            qDebug().noquote() << "Unknown detect action:" << action;
        logRaw = true;
    } else if (funcName == QLatin1String("FaceRecognition")) {
        // Chooses the id by object type: "register" yields the profile id, "detect" an empty
        // string as no identity is given, and anything else the stranger id.
        auto identity = [](const QJsonObject& o, bool* registered) {
            const QString type = o.value(QLatin1String("objectType")).toString();
            *registered = type == QLatin1String("register");
            if (type == QLatin1String("detect"))
                return QString();
            return o.value(*registered ? QLatin1String("profileId") : QLatin1String("strangerId")).toString();
        };
        for (const QJsonValue& v : objects) {
            const QJsonObject o = v.toObject();
            QRectF box;
            if (!boxOf(o.value(QLatin1String("position")), &box))
                continue;
            bool registered = false;
            const QString id = identity(o, &registered);
            // Going through a variant accepts the id as a JSON number or a string; 42 and "42"
            // both give "42".
            emit service->faceDetect(o.value(QLatin1String("objectId")).toVariant().toString(), registered, id,
                                     o.value(QLatin1String("profileName")).toString(), box, timestamp);
        }
        const QJsonArray tubes = result.value(QLatin1String("tubes")).toArray();
        // Replaces the value taken from objects: face messages that carry positions but no tubes
        // are not logged raw.
        logRaw = !tubes.isEmpty();
        ZoltDataService* ds = ZoltDataService::instance();
        for (const QJsonValue& v : tubes) {
            const QJsonObject tube = v.toObject();
            // A tube is reported when it starts; its other states are ignored, so one recognition
            // does not raise the signal and fetch the picture again.
            if (tube.value(QLatin1String("status")).toString() != QLatin1String("start"))
                continue;
            QRectF box;
            if (!boxOf(tube.value(QLatin1String("position")), &box))
                continue;
            bool registered = false;
            const QString id = identity(tube, &registered);
            const QString json = QString::fromUtf8(QJsonDocument(tube).toJson(QJsonDocument::Compact));
            const QString name = tube.value(QLatin1String("profileName")).toString();
            const QString key = tube.value(QLatin1String("profileKey")).toString();
            const QString resultId = tube.value(QLatin1String("resultId")).toString();
            const double score = tube.value(QLatin1String("score")).toDouble();
            emit service->recognizedFaceDetectStart(registered, id, name, key, resultId, score, box, timestamp, json);
            // The data service gets the same result with subject and channel added, for listeners
            // that are not tied to one service object.
            if (ds)
                emit ds->activeServiceFaceDetect(aiSubject, channelId, registered, id, name, key, resultId, score, box,
                                                 timestamp, json);
            // On the server's own machine the result picture is a local file.
            const QString resultPath = tube.value(QLatin1String("resultPath")).toString();
            // Without a path the picture is downloaded even on the same machine.
            if (service->sameMachine() && !resultPath.isEmpty())
                service->cropFaceImage(resultId, resultPath, box);
            else
                service->downloadFaceImage(resultId, box, 0);
        }
    } else if (funcName == QLatin1String("DensityCounting") || funcName == QLatin1String("CrossLineCounting")) {
        const bool density = funcName == QLatin1String("DensityCounting");
        // The zones lie at the root of the message, not in "funcResult", yet a message with an
        // empty "funcResult" has already returned above.
        for (const QJsonValue& v : root.value(QLatin1String("zones")).toArray()) {
            const QJsonObject z = v.toObject();
            const QString zoneId = z.value(QLatin1String("zone_id")).toString();
            if (density) {
                // The same three counters carry different meanings: number, maximum and percentage
                // for density, but in, out and a fixed 0 for line crossing.
                service->setDetectAreaCounts(zoneId, z.value(QLatin1String("num")).toInt(),
                                             z.value(QLatin1String("max")).toInt(),
                                             z.value(QLatin1String("percentage")).toInt());
                continue;
            }
            service->setDetectAreaCounts(zoneId, z.value(QLatin1String("in")).toInt(),
                                         z.value(QLatin1String("out")).toInt(), 0);
            QAiDetectArea* area = service->detectArea(zoneId);
            const QJsonArray rtt = z.value(QLatin1String("rtt_settings")).toArray();
            // The zone may be unknown to the service, hence the null test. The log line is written
            // only when applyRttSettings returns true, not for every message.
            if (area && area->applyRttSettings(rtt))
                networkLog(m_guid, QStringLiteral("[NATS_RECV][CrossLine] subject=%1 zone=%2 rtt_settings=%3")
                                       .arg(aiSubject, zoneId,
                                            QString::fromUtf8(QJsonDocument(rtt).toJson(QJsonDocument::Compact))));
        }
        emitHumans();
    } else if (funcName == QLatin1String("HumanDetection") || funcName == QLatin1String("AreaIntrusion")) {
        emitHumans();
    } else if (funcName == QLatin1String("AreaStay")) {
        service->updateStayObjects(objects, timestamp);
    } else {
        qDebug().noquote() << "Unknown func:" << funcName;
        logRaw = false;
    }
    // Raw messages go to the network log in debug mode only.
    if (logRaw && debugOn())
        networkLog(m_guid, QStringLiteral("[NATS_RECV] subject: %1\n").arg(aiSubject) + message);
}
