// Weekly schedules (the server's time profiles): list, read, create, change
// and delete. A week is seven day strings of 288 five-minute slots, Sunday
// first. The client never makes a schedule's GUID; the server does.
#include "serverconfig/configrequest.h"

#include "dataservice/zoltdataservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>

using namespace serverconfig;

namespace {

const QString kAllDay = QString(288, QLatin1Char('1'));

QString guidQuery(const QString& guid)
{
    return QStringLiteral("GUID=%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(guid)));
}

// A list or read reply that carries an err_code must carry 0: a server's
// error object is no schedule (saved back, an all-active week made of it
// would overwrite the real one). Replies without the key are data.
bool replyCarriesNoError(const QJsonObject& reply, QString& message)
{
    if (!reply.contains(QLatin1String("err_code")))
        return true;
    return errCodeOk(reply, message);
}

QJsonObject scheduleBody(const QString& name, const QString& description, const QVariantList& days)
{
    QJsonArray content;
    for (const QVariant& d : days) {
        const QVariantMap day = d.toMap();
        content.append(QJsonObject{{QStringLiteral("name"), day.value(QStringLiteral("name")).toInt()},
                                   {QStringLiteral("content"), day.value(QStringLiteral("content")).toString()}});
    }
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("description"), description.isEmpty() ? name : description},
                       {QStringLiteral("content"), content}};
}

QString firstBytes(const QByteArray& body)
{
    return QString::fromUtf8(body.left(500));
}

} // namespace

void ZoltDataService::fetchSchedules(QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/TimeProfileList");
    request.rule = AuthRule::B;
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = readReply(this, reply, QStringLiteral("ScheduleList"), ReadParseStrict);
        QString message = r.message;
        if (!r.ok || !replyCarriesNoError(r.object, message)) {
            emit schedulesFetched(false, QVariantList(), message);
            return;
        }
        QVariantList entries;
        for (const QJsonValue& v : r.object.value(QLatin1String("profileList")).toArray()) {
            const QJsonObject p = v.toObject();
            entries.append(QVariantMap{{QStringLiteral("guid"), p.value(QLatin1String("GUID")).toString()},
                                       {QStringLiteral("name"), p.value(QLatin1String("name")).toString()},
                                       {QStringLiteral("description"), p.value(QLatin1String("description")).toString()},
                                       {QStringLiteral("index"), p.value(QLatin1String("index")).toInt()},
                                       {QStringLiteral("type"), p.value(QLatin1String("type")).toInt()}});
        }
        emit schedulesFetched(true, entries, QString());
    });
}

void ZoltDataService::fetchSchedule(QString profileGuid, QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/Schedule");
    request.query = guidQuery(profileGuid);
    request.rule = AuthRule::B;
    // A failed read names the GUID it was asked for, so that a caller waiting
    // for one profile can tell its answer from another read's.
    const QVariantMap asked{{QStringLiteral("guid"), profileGuid}};
    send(this, request, autonomyID, [this, asked](QNetworkReply* reply) {
        const Reading r = readReply(this, reply, QStringLiteral("Schedule"), ReadParseStrict);
        QString message = r.message;
        if (!r.ok || !replyCarriesNoError(r.object, message)) {
            emit scheduleFetched(false, asked, message);
            return;
        }
        const QJsonValue content = r.object.value(QLatin1String("content"));
        if (!content.isArray()) {
            // Without its days the reply is no schedule; filling all seven as
            // active would hand the editor a week the server never had.
            emit scheduleFetched(false, asked, QStringLiteral("Schedule reply has no content"));
            return;
        }
        const QJsonArray days = content.toArray();
        QVariantList raw;
        for (int d = 0; d < 7; ++d) {
            // The day number is the position; a day the reply leaves out is
            // active all day.
            const QString text = d < days.size() ? days.at(d).toObject().value(QLatin1String("content")).toString()
                                                 : kAllDay;
            raw.append(QVariantMap{{QStringLiteral("name"), d}, {QStringLiteral("content"), text}});
        }
        const QVariantMap profile{{QStringLiteral("guid"), r.object.value(QLatin1String("GUID")).toString()},
                                  {QStringLiteral("name"), r.object.value(QLatin1String("name")).toString()},
                                  {QStringLiteral("description"), r.object.value(QLatin1String("description")).toString()},
                                  {QStringLiteral("index"), r.object.value(QLatin1String("index")).toInt()},
                                  {QStringLiteral("rawScheduleContent"), raw}};
        emit scheduleFetched(true, profile, QString());
    });
}

void ZoltDataService::createSchedule(QVariantMap profileData, QString autonomyID)
{
    const QString name = profileData.value(QStringLiteral("name")).toString();
    const QVariantList days = profileData.value(QStringLiteral("rawScheduleContent")).toList();
    if (name.isEmpty()) {
        emit scheduleCreated(false, QString(), QStringLiteral("Name is required"));
        return;
    }
    if (days.size() != 7) {
        emit scheduleCreated(false, QString(), QStringLiteral("rawScheduleContent must have 7 days"));
        return;
    }
    ConfigRequest request;
    request.verb = "POST";
    request.path = QStringLiteral("/cfg/Schedule");
    request.body = QJsonDocument(scheduleBody(name, profileData.value(QStringLiteral("description")).toString(), days))
                       .toJson(QJsonDocument::Compact);
    request.sendSuffix = QStringLiteral(" createSchedule payload=%1").arg(QString::fromUtf8(request.body));
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        QString message = networkFailure(reply);
        if (!message.isEmpty()) {
            logNetwork(this, QStringLiteral("[RECV] Schedule create error: %1").arg(message));
            emit scheduleCreated(false, QString(), message);
            return;
        }
        const QByteArray body = reply->readAll();
        logNetwork(this,
                   QStringLiteral("[RECV] Schedule create response %1 bytes: %2").arg(body.size()).arg(firstBytes(body)));
        QJsonObject object;
        if (!parseStrict(body, object, message) || !errCodeOk(object, message)) {
            emit scheduleCreated(false, QString(), message);
            return;
        }
        emit scheduleCreated(true, object.value(QLatin1String("GUID")).toString(), QString());
    });
}

void ZoltDataService::updateSchedule(QString profileGuid, QVariantMap profileData, QString autonomyID)
{
    const QString name = profileData.value(QStringLiteral("name")).toString().trimmed();
    const QVariantList days = profileData.value(QStringLiteral("rawScheduleContent")).toList();
    if (name.isEmpty()) {
        writeNetworkLog(QString(), QStringLiteral("[updateSchedule] aborted: name is empty (guid=%1)").arg(profileGuid));
        emit scheduleUpdated(false, profileGuid, QStringLiteral("Name is required"));
        return;
    }
    if (days.size() != 7) {
        writeNetworkLog(QString(),
                        QStringLiteral("[updateSchedule] aborted: rawScheduleContent has %1 days, expected 7 (guid=%2, name=%3)")
                            .arg(days.size())
                            .arg(profileGuid, name));
        emit scheduleUpdated(false, profileGuid, QStringLiteral("rawScheduleContent must have 7 days"));
        return;
    }
    ConfigRequest request;
    request.verb = "PUT";
    request.path = QStringLiteral("/cfg/Schedule");
    request.query = guidQuery(profileGuid);
    request.body = QJsonDocument(scheduleBody(name, profileData.value(QStringLiteral("description")).toString(), days))
                       .toJson(QJsonDocument::Compact);
    request.sendSuffix = QStringLiteral(" updateSchedule payload=%1").arg(QString::fromUtf8(request.body));
    send(this, request, autonomyID, [this, profileGuid](QNetworkReply* reply) {
        QString message = networkFailure(reply);
        if (!message.isEmpty()) {
            logNetwork(this, QStringLiteral("[RECV] Schedule update error: %1").arg(message));
            emit scheduleUpdated(false, profileGuid, message);
            return;
        }
        const QByteArray body = reply->readAll();
        logNetwork(this,
                   QStringLiteral("[RECV] Schedule update response %1 bytes: %2").arg(body.size()).arg(firstBytes(body)));
        QJsonObject object;
        if (!parseStrict(body, object, message)) {
            logNetwork(this, QStringLiteral("[RECV] Schedule update %1").arg(message));
            emit scheduleUpdated(false, profileGuid, message);
            return;
        }
        const int code = object.value(QLatin1String("err_code")).toInt(-1);
        if (code != 0) {
            const QString errStr = object.value(QLatin1String("err_str")).toString();
            const QString error = object.value(QLatin1String("error")).toString();
            message = !errStr.isEmpty() ? errStr
                      : !error.isEmpty() ? error
                                         : QStringLiteral("Server error code: %1").arg(code);
            logNetwork(this, QStringLiteral("[RECV] Schedule update failed: errCode=%1 msg=%2").arg(code).arg(message));
            emit scheduleUpdated(false, profileGuid, message);
            return;
        }
        QString guid = object.value(QLatin1String("GUID")).toString();
        if (guid.isEmpty())
            guid = profileGuid;
        logNetwork(this, QStringLiteral("[RECV] Schedule update OK guid=%1").arg(guid));
        emit scheduleUpdated(true, guid, QString());
    });
}

void ZoltDataService::deleteSchedule(QString profileGuid, QString autonomyID)
{
    ConfigRequest request;
    request.verb = "DELETE";
    request.path = QStringLiteral("/cfg/Schedule");
    request.query = guidQuery(profileGuid);
    request.sendSuffix = QStringLiteral(" deleteSchedule");
    send(this, request, autonomyID, [this, profileGuid](QNetworkReply* reply) {
        const Reading r = readReply(this, reply, QStringLiteral("deleteSchedule"),
                                    ReadParseStrict | ReadErrCode | ReadResponseWord);
        emit scheduleDeleted(r.ok, profileGuid, r.message);
    });
}
