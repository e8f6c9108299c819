#include "localmultiservercontrol.h"

#include "globaldata.h"
#include "loginprofilestore.h"
#include "serverentities/localmultiservernotice.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "sessionbox/clocalmultisevermanager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Date and time to the second; a zone suffix only when the value has one.
QString isoTime(const QDateTime& t)
{
    return t.toString(Qt::ISODate);
}

QJsonObject cellProps(const QArdunLayoutCell& cell, const ArdunCellObj& r,
                      const std::function<QString(const QString&)>& serverOfChannel)
{
    QJsonObject p;
    const int type = r.cell_type;
    using V = ArdunAgentData::UserAddedResource::View;
    const bool cameraType = type == V::Normal || type == V::ROI || type == V::Fisheye || type == V::VendorFisheye ||
                            type == V::DZ || type == V::WebBrowser;
    if (cameraType && qobject_cast<const QArdunCameraCell*>(&cell)) {
        p["camera_source"] = r.camera_source;
        p["channel_guid"] = qs(r.channel_guid);
        p["stream_idx"] = r.stream_idx;
        p["keep_aspect_ratio"] = r.keep_aspect_ratio;
        p["auto_stream"] = r.auto_stream;
        p["aiServiceSubject"] = qs(r.ai_service_subject);
        p["show_face_list"] = r.show_face_list;
        const QJsonDocument icons = QJsonDocument::fromJson(QByteArray::fromStdString(r.action_icons));
        p["action_icons"] = icons.isArray() ? icons.array() : QJsonArray();
        if (!r.versatile_prop_raw.empty())
            p["versatile_prop_raw"] = qs(r.versatile_prop_raw);
        if (serverOfChannel) {
            const QString server = serverOfChannel(qs(r.channel_guid));
            if (!server.isEmpty())
                p["autonomy_guid"] = server;
        }
    }
    auto rect = [&] {
        p["x"] = r.x;
        p["y"] = r.y;
        p["w"] = r.w;
        p["h"] = r.h;
    };
    switch (type) {
    case V::ROI:
        p["parent_guid"] = qs(r.parent_guid);
        rect();
        break;
    case V::DZ: rect(); break;
    case V::EMap: p["emap_guid"] = qs(r.emap_guid); break;
    case V::Fisheye:
    case V::VendorFisheye: {
        p["fisheye_view_type"] = r.fisheye_view_type;
        p["parent_cell_guid"] = qs(r.parent_cell_guid);
        if (type == V::VendorFisheye)
            p["dewarp_method"] = r.dewarp_method;
        QJsonArray ptz;
        for (const auto& e : r.ptz_list)
            ptz.append(QJsonObject{{"pan", e.pan}, {"tilt", e.tilt}, {"zoom", e.zoom}});
        p["ptz_list"] = ptz;
        break;
    }
    case V::WebBrowser:
        p = QJsonObject{{"url", qs(r.url)},
                        {"isCustomizeTitle", r.isCustomizeTitle},
                        {"customizeTitle", qs(r.customizeTitle)},
                        {"zoomFactor", r.zoomFactor},
                        {"mute", r.mute},
                        {"retryCount", r.retryCount},
                        {"keepAspectRatio", r.keepAspectRatio},
                        {"displayOnly", r.displayOnly},
                        {"scaleByRealSize", r.scaleByRealSize},
                        {"customHeaders", qs(r.customHeaders)}};
        break;
    default: break;
    }
    return p;
}

} // namespace

QLocalMultiServerControl::QLocalMultiServerControl(QObject* parent) : QObject(parent)
{
    m_retryReset.setInterval(kRetryResetIntervalMs);
    connect(&m_retryReset, &QTimer::timeout, this, &QLocalMultiServerControl::resetLocalMultiServerRetrytTimer);
}

ILocalMultiServerManager* QLocalMultiServerControl::box() const
{
    // The box is a QObject; the pointer clears itself when the data service
    // releases it.
    return dynamic_cast<ILocalMultiServerManager*>(m_box.data());
}

ILocalMultiServerManager* QLocalMultiServerControl::boxOrLog() const
{
    ILocalMultiServerManager* b = box();
    if (!b)
        qDebug() << "local server notify fail! federate is null!";
    return b;
}

template <typename F> void QLocalMultiServerControl::keepingSyncState(F change)
{
    const bool was = remoteViewSyncFinished();
    change();
    if (remoteViewSyncFinished() != was)
        emit remoteViewSyncFinishedChanged();
}

void QLocalMultiServerControl::setIsLocalMultiServer(bool on)
{
    if (m_isLocalMultiServer == on)
        return;
    keepingSyncState([&] {
        m_isLocalMultiServer = on;
        if (on)
            m_retryReset.start();
        else
            m_retryReset.stop();
        emit isLocalMultiServerChanged();
    });
}

void QLocalMultiServerControl::clearRemoteViewSync()
{
    keepingSyncState([&] {
        m_pendingViewSyncMembers.clear();
        m_pendingViewSyncUnnamed = 0;
    });
}

void QLocalMultiServerControl::markViewsAwaited(const ArdunAgentData::AutonomyList::AutonomyListObj& member)
{
    if (member.local_view_downloaded)
        return;
    m_isNeedDownloadViews = true;
    const QString guid = qs(member.member_guid.empty() ? member.autonomy_id : member.member_guid);
    keepingSyncState([&] {
        if (guid.isEmpty())
            ++m_pendingViewSyncUnnamed;
        else
            m_pendingViewSyncMembers.insert(guid);
    });
}

bool QLocalMultiServerControl::noteMemberViewsArrived(const QString& memberGUID)
{
    bool awaited = false;
    keepingSyncState([&] {
        if (memberGUID.isEmpty()) {
            awaited = m_pendingViewSyncUnnamed > 0;
            if (awaited)
                --m_pendingViewSyncUnnamed;
        } else {
            awaited = m_pendingViewSyncMembers.remove(memberGUID);
        }
    });
    return awaited;
}

QByteArray QLocalMultiServerControl::viewDocument(const QVariantMap& views) const
{
    const QString user = m_host.userName ? m_host.userName() : QString();
    QJsonArray list;
    // QVariantMap is ordered by key: ascending view id.
    for (auto it = views.cbegin(); it != views.cend(); ++it) {
        auto* view = qobject_cast<QArdunView*>(it.value().value<QObject*>());
        if (!view)
            continue;
        QJsonArray cells;
        for (const QArdunLayoutCell* cell : view->cells()) {
            if (!cell)
                continue;
            const ArdunCellObjPtr r = cell->toCellObj();
            if (!r)
                continue;
            cells.append(QJsonObject{{"cell_type", r->cell_type},
                                     {"col", r->col},
                                     {"col_span", r->col_span},
                                     {"row", r->row},
                                     {"row_span", r->row_span},
                                     {"guid", qs(r->guid)},
                                     {"versatile_prop", cellProps(*cell, *r, m_host.serverOfChannel)}});
        }
        list.append(QJsonObject{{"guid", view->viewID()},
                                {"name", view->viewName()},
                                {"cols", view->cols()},
                                {"rows", view->rows()},
                                {"lock", view->locked()},
                                {"create_time", isoTime(view->createTime())},
                                {"create_user", view->createUser()},
                                {"description", view->description()},
                                {"modify_time", isoTime(view->lastModifiedTime())},
                                {"modify_user", user},
                                {"is_folder", view->isFolder()},
                                {"is_server_folder", view->property("isServerFolder").toBool()},
                                {"parent_guid", view->parentGUID()},
                                {"cell_list", cells}});
    }
    const QJsonObject reason{{"type", 5}, {"action", 5000}, {"command_id", "localMultiServerViewCommand"}};
    const QJsonObject doc{
        {"server", QJsonObject{{"notice_reason", reason},
                               {"user_added_resource", QJsonObject{{"view", QJsonObject{{"view_list", list}}}}}}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

void QLocalMultiServerControl::buildViewCommand(const QVariantMap& views)
{
    const QString profile = m_host.loginProfileGUID ? m_host.loginProfileGUID() : QString();
    GlobalData* gd = GlobalData::instance();
    if (!gd || profile.isEmpty()) {
        qWarning() << "local multi server views not stored: no login profile";
        return;
    }
    // Changes an existing profile row only.
    gd->updateColumnValue(QStringLiteral("loginProfileInfoTable"), QStringLiteral("profileGUID"), profile,
                          QStringLiteral("viewData"), QString::fromUtf8(viewDocument(views)));
}

void QLocalMultiServerControl::onLocalMultiServerNotice(const LocalMultiServerNotice& n)
{
    if (!box()) {
        qDebug() << "local server notify fail! federate is null!";
        return;
    }
    const QString host = qs(n.host);
    GlobalData* gd = GlobalData::instance();
    if (!n.twoStepToken.empty() && gd) {
        // A credential: kept in the protected form of stored tokens.
        const QString key = QStringLiteral("%1://%2@%3:%4")
                                .arg(n.useSsl ? QStringLiteral("https") : QStringLiteral("http"), qs(n.userName), host,
                                     QString::number(n.port));
        gd->updateDBRecordEncrypt(QStringLiteral("ztoken"), key, qs(n.twoStepToken));
    }
    if (uint32_t(n.code) == ARDCLT_MULTI_SERVER_PLATFORM_CHANGED) {
        const QString member = qs(n.serverId);
        const QString profile = m_host.loginProfileGUID ? m_host.loginProfileGUID() : QString();
        qDebug() << "[localmultiservercontrol] platform changed notify received, ip:" << host << member << profile
                 << qs(n.displayName) << qs(n.webPrefix);
        if (gd) {
            const QString table = QStringLiteral("loginProfileServerMembers"), keyColumn = QStringLiteral("memberGUID");
            gd->updateColumnValue(table, keyColumn, member, QStringLiteral("serverType"), qs(n.displayName));
            gd->updateColumnValue(table, keyColumn, member, QStringLiteral("fwWebUiPrefix"), qs(n.webPrefix));
        }
        QMetaObject::invokeMethod(
            this, [this, profile, member] { loginSelectedLocalMultiServer(profile, member); }, Qt::QueuedConnection);
    }
    emit localMultiServerNotify(host, n.code);
}

bool QLocalMultiServerControl::enterLocalMultiServerMode(const QString& profileGUID)
{
    IFederateBox* made = m_host.makeBox ? m_host.makeBox() : CreateFederateBox(8);
    auto* manager = dynamic_cast<ILocalMultiServerManager*>(made);
    auto* object = dynamic_cast<QObject*>(made);
    if (!manager || !object) {
        qWarning() << "local multi server box not created";
        if (made)
            ReleaseFederateBox(&made);
        return false;
    }
    m_box = object;
    if (m_host.adoptBox)
        m_host.adoptBox(made);
    // The dump folder depends on the mode: set it first.
    setIsLocalMultiServer(true);
    if (m_host.proxy)
        if (auto proxy = m_host.proxy())
            made->SetProxyConfig(proxy);
    if (m_host.applyDumpSetting)
        m_host.applyDumpSetting(made);
    if (m_host.notify)
        if (IFederateBoxNotify* n = m_host.notify())
            made->SetNotify(n);
    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    GlobalData* gd = GlobalData::instance();
    if (!gd || !gd->loginProfiles().loadLoginProfileMembersToAutonomyList(profileGUID, list))
        qWarning() << "local multi server members not loaded, profile" << profileGUID;
    clearRemoteViewSync();
    m_isNeedDownloadViews = false;
    for (const auto& member : list->autonomy_list)
        if (member)
            markViewsAwaited(*member);
    manager->UpdateLocalAllAutonomyList(list);
    return true;
}

void QLocalMultiServerControl::leaveLocalMultiServerMode()
{
    m_box.clear();
    setIsLocalMultiServer(false);
    clearRemoteViewSync();
    m_isNeedDownloadViews = false;
}

bool QLocalMultiServerControl::updateMember(const QString& profileGUID, const QString& memberGUID)
{
    ILocalMultiServerManager* b = boxOrLog();
    if (!b)
        return false;
    auto entry = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    GlobalData* gd = GlobalData::instance();
    if (!gd || !gd->loginProfiles().loadLoginProfileMemberAsAutonomyListObj(profileGUID, memberGUID, entry)) {
        qWarning() << "local multi server member not found" << memberGUID;
        return false;
    }
    markViewsAwaited(*entry);
    return b->UpdateLocalAutonomy(entry) == 0;
}

bool QLocalMultiServerControl::addLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    return updateMember(profileGUID, memberGUID);
}

bool QLocalMultiServerControl::loginSelectedLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    return updateMember(profileGUID, memberGUID);
}

bool QLocalMultiServerControl::removeLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    ILocalMultiServerManager* b = boxOrLog();
    if (!b)
        return false;
    if (GlobalData* gd = GlobalData::instance())
        gd->loginProfiles().removeServerMemberFromLoginProfile(profileGUID, memberGUID);
    return b->RemoveLocalAutonomy(memberGUID.toStdString()) == 0;
}

void QLocalMultiServerControl::resetLocalMultiServerRetrytTimer()
{
    if (ILocalMultiServerManager* b = boxOrLog())
        b->ResetLocalRetryTimer();
}

void QLocalMultiServerControl::reconnectLocalMultiServer()
{
    if (ILocalMultiServerManager* b = boxOrLog())
        b->ReconnectLocalServers();
}
