// Session notices turned into client state: the Center token's user code,
// the password-expiry warning, stream changes of cameras, e-map locating and
// the interface tests' hooks; the views of the members of a local server list.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "discovery/localmultiservercontrol.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunview.h"
#include "serverobjects/qardunemap.h"
#include "settings/zoltsetting.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>
#include <set>
#include <string>

namespace {

// The payload of a token part: standard or URL-safe Base64, padding optional.
QByteArray decodeTokenPart(QString part)
{
    while (part.size() % 4 != 0)
        part += QLatin1Char('=');
    const QByteArray bytes = part.toLatin1();
    for (auto encoding : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        auto decoded = QByteArray::fromBase64Encoding(bytes, encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return *decoded;
    }
    return {};
}

// The time suffix of one member's copied views: the time in milliseconds,
// but always later than the previous suffix. Two members handled within one
// millisecond (two members of one server, taken in one batch) otherwise gave
// their copies the same ids, and the second member's views replaced the
// first's, leaving its folder empty. Called on the data service's thread.
std::string nextLocalViewSuffix()
{
    static qint64 last = 0;
    last = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
    return "_" + std::to_string(last);
}

} // namespace

void ZoltDataService::parseSidTokenJson(const QString& token)
{
    QString code;
    const QStringList parts = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() > 2) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(decodeTokenPart(parts.at(1)), &error);
        // An unreadable payload clears the code: an old one would match
        // another session's user-disabled notice.
        if (error.error != QJsonParseError::NoError) {
            qDebug() << "Failed to parse token JSON";
        } else if (!doc.isObject()) {
            qDebug() << "token JSON is not an object";
        } else {
            code = doc.object().value(QStringLiteral("snt")).toString();
            qDebug() << "snt code:" << code;
        }
    } else {
        const QJsonDocument doc = QJsonDocument::fromJson(token.toUtf8());
        if (doc.isObject())
            code = doc.object().value(QStringLiteral("snt")).toVariant().toString();
    }
    QMutexLocker lock(&m_sidMutex);
    m_sntCode = code;
}

QString ZoltDataService::sessionTokenCode() const
{
    QMutexLocker lock(&m_sidMutex);
    return m_sntCode;
}

void ZoltDataService::updatePasswordInfo()
{
    const QDate last = ZoltSetting::instance()->showPasswordWarringDate();
    qDebug() << "update password info. last show warning date:" << last;
    decltype(m_serverInfo.system_information.server.passwd_info) list;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        list = m_serverInfo.system_information.server.passwd_info;
    }
    const QDate today = m_passwordDateClock ? m_passwordDateClock() : QDate::currentDate();
    for (const auto& record : list) {
        if (!record)
            continue;
        const QString user = QString::fromStdString(record->user);
        qDebug() << "recv password info. user:" << user << "min_alert_day:" << record->min_alert_day
                 << "timeout_day:" << record->timeout_day;
        if (user != m_user)
            continue;
        if (record->timeout_day <= 0) {
            qDebug() << "emit password timeout notify form update";
            emit notifyErrorCode(0x960000BF);
        } else if (record->timeout_day <= record->min_alert_day) {
            if (last.isValid() && last >= today) {
                qDebug() << "skip password warning notify form update. lastShowDate:" << last << "current:" << today;
            } else {
                qDebug() << "emit password warning notify form update";
                emit notifyPsswordWarring(record->timeout_day);
            }
        }
        break;
    }
}

void ZoltDataService::locateToEmapTreeActiveItem(QString guid)
{
    qDebug() << "locate emap guid:" << guid;
    QArdunEMap* emap = getEMapById(guid);
    if (!emap) {
        qDebug() << "locate emap not found. guid:" << guid;
        return;
    }
    qDebug() << "locate emap guid:" << guid << "parent:" << emap->parentEmapGuid();
    // The tree expands the parent before it selects the child.
    if (!emap->parentEmapGuid().isEmpty())
        emit notifyEMapLoacte(emap->parentEmapGuid());
    emit notifyEMapLoacte(guid);
}

void ZoltDataService::onNotifyStreamChange()
{
    if (deferWhileChannelsBuild([this] { onNotifyStreamChange(); }))
        return;
    while (const auto change = m_pendingStreamChanges.take()) {
        const QString channelID = QString::fromStdString(change->channel_guid);
        const int code = change->stream_info.multi_stream_ret;
        const auto& streams = change->stream_info.multi_stream_list;
        if (code != 0)
            qDebug() << "update stream info error:" << code << channelID;
        if (streams.empty()) {
            qDebug() << "update stream info error! stream list is empty! ret:" << code << channelID;
            continue;
        }
        if (QArdunChannel* channel = m_channelTable.value(channelID))
            channel->updateStreamInfos(streams);
    }
}

// A developer aid: one SIP call notice per camera, each handled on a later
// turn of the event loop as a server's would be.
void ZoltDataService::sipTest()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto it = m_channelTable.cbegin(); it != m_channelTable.cend(); ++it) {
        if (!it.value())
            continue;
        ArdunAgentData::SipInfoObj notice;
        notice.status = 0;
        notice.channel_guid = it.value()->channelID().toStdString();
        notice.sip_notify_id = QStringLiteral("%1_%2").arg(it.value()->serverAliasName()).arg(now).toStdString();
        queueSipNotice(notice);
    }
}

void ZoltDataService::testAllStreamInfosChanged()
{
    for (QArdunChannel* channel : std::as_const(m_channelTable))
        if (channel)
            emit channel->streamInfosChanged();
}

void ZoltDataService::removeChannelTest()
{
    {
        QMutexLocker lock(&m_serverInfoMutex);
        m_serverInfo.channel_information.removed_channel_list.clear();
    }
    QMetaObject::invokeMethod(this, "updateRemovedChannel", Qt::QueuedConnection);
}

void ZoltDataService::onNotifyLoaclMultiViewChanged()
{
    auto* control = qobject_cast<QLocalMultiServerControl*>(m_localMultiServerControl.data());
    const bool localMode = control && control->isLocalMultiServer();
    bool created = false;
    while (auto notice = m_pendingLocalViewNotices.take()) {
        const QString member = notice->memberGUID;
        if (localMode)
            control->noteMemberViewsArrived(member);
        // Taken once per login profile and member, even when nothing below
        // can be shown.
        GlobalData::instance()->loginProfiles().updateServerMemberMetaData(
            m_loginProfileGUID, member, QStringLiteral("localViewDownloadedTable"), QStringLiteral("1"));
        AutonomyConnectInfo info;
        if (!getAutonomyInfo(member, info)) {
            qDebug() << "not found autonomy info in local multi mode:" << member;
            continue;
        }
        const QString host = QString::fromStdString(info.host);
        // The name the server gives itself, else the one it is listed by.
        QString serverName = QString::fromStdString(info.serverName);
        if (serverName.isEmpty())
            serverName = QString::fromStdString(info.name);
        if (serverName.isEmpty())
            serverName = host;

        // The member's folder, then copies of its views under ids made
        // unique by a time suffix of this member's own, so neither a later
        // download nor another member of the same server clashes.
        const QDateTime now = QDateTime::currentDateTime();
        auto* folder = new QArdunView(this);
        folder->setViewName(makeUniqueViewName(serverName));
        folder->setCols(1);
        folder->setRows(1);
        folder->setDescription(QString());
        folder->setModified(false);
        folder->setIsLocal(false);
        folder->setCreateUser(m_user);
        folder->setLastModifiedUser(m_user);
        folder->setCreateTime(now);
        folder->setLastModifiedTime(now);
        folder->setIsFolder(true);
        folder->setProperty("isExpand", true);
        const QString folderId = folder->viewID();
        const QString folderName = folder->viewName();
        m_accessright->updateViewShowRight(folderId, true, false);
        m_viewTable.insert(folderId, folder);
        appendToModel(m_viewModel, folder);
        created = true;
        qDebug() << "create view folder in local multi server" << member << host << folderName;

        std::set<std::string> ids;
        for (const auto& rec : notice->views)
            if (rec)
                ids.insert(rec->guid);
        const std::string suffix = nextLocalViewSuffix();
        QString firstId;
        for (const auto& rec : notice->views) {
            if (!rec)
                continue;
            ArdunViewObj copy = *rec;
            copy.parent_guid = copy.parent_guid.empty() || !ids.count(copy.parent_guid)
                                   ? folderId.toStdString()
                                   : copy.parent_guid + suffix;
            copy.guid += suffix;
            auto* view = new QArdunView(&copy, this);
            const QString id = view->viewID();
            qDebug() << "create view in local multi server. view:" << view->viewName() << id << "parentID"
                     << view->parentGUID() << "server folder info:" << member << host << folderName;
            m_accessright->updateViewShowRight(id, true, false);
            m_viewTable.insert(id, view);
            appendToModel(m_viewModel, view);
            if (firstId.isEmpty())
                firstId = id;
        }
        qDebug() << "downloaded local multi server views" << folderName << folderId << "firstViewID" << firstId;
    }
    if (created) {
        updateViewTree();
        handViewsToLocalMultiServer();
        if (control)
            emit control->downloadedServerViews();
    }
    // The view list is rebuilt once, when the last awaited member's views
    // are in.
    if (!(localMode && control->viewSyncRunning()))
        emit viewModelChanged();
}
