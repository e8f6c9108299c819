/*
 * Holds what the client knows of one server and reacts as that changes. The constructors and the
 * updateFrom methods fill the same fields from the sign-in session, a connect record or a
 * quick-data entry; the updates return whether the session id changed. updateServiceSupport turns
 * the server's list of services into action: it switches searches on or off and starts or ends the
 * NATS link. Health state comes from the Center's verdict plus the storage and disk error lists.
 * resetConnection takes the object out of use by cutting signals, pending replies, polling and
 * NATS.
 */
#include "serverautonomy/qardunautonomy.h"
#include "aiservices/aiservicetypes.h"
#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"

#include "aiservices/aiservicetypes.h"
#include "appstate/zolthttp1nam.h"
#include "nats/natsclient.h"
#include "dataservice/zoltdataservice.h"
#include "ifederatebox.h"
#include "serverobjects/qardunaccessright.h"
#include "settings/treemodel.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {

// Returns true only if the value differed. The setters emit on that result, so a repeated update
// stays silent, and a handler already reads the new value.
template <typename T> bool assign(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The property is read by name, so a missing service, control or property gives false and not an
// error.
bool localMultiServer(ZoltDataService* ds)
{
    QObject* control = ds ? ds->localMultiServerControl() : nullptr;
    return control && control->property("isLocalMultiServer").toBool();
}

int cameraRows(ZoltDataService* ds)
{
    QAbstractItemModel* model = ds ? ds->cameraModel() : nullptr;
    return model ? model->rowCount() : 0;
}

} // namespace

// Disconnecting comes first because abort() makes the reply emit finished at once, which would run
// the receiver's handler for a request it has given up. An already deleted reply leaves the
// QPointer null, and the call does nothing but clear it.
void dropPendingReply(QPointer<QNetworkReply>& reply, QObject* receiver)
{
    if (QNetworkReply* r = reply.data()) {
        QObject::disconnect(r, nullptr, receiver, nullptr);
        r->abort();
        r->deleteLater();
    }
    reply.clear();
}

void capReplySize(QNetworkReply* reply)
{
    // Checked as soon as the headers announce a length and on every arrival
    // of data, while an abort still fails the reply. The progress signal
    // alone is not enough: Qt sends it at most every 100 ms, so a reply that
    // arrives whole between two of them gets it only once it has finished,
    // when abort() no longer changes it and the reply would be read as
    // a success.
    auto check = [reply] {
        if (reply->isFinished())
            return;
        // A reply without Content-Length yields an invalid variant, which converts to 0, so then
        // the bytes already waiting decide. A reply of exactly MaxReplyBytes passes.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.toLongLong() <= QArdunAutonomy::MaxReplyBytes &&
            reply->bytesAvailable() <= QArdunAutonomy::MaxReplyBytes)
            return;
        // The licence-plate path carries the session in a path segment.
        static const QRegularExpression token(QStringLiteral("(zsauth_token/)[^/]*"));
        QString path = reply->url().path();
        path.replace(token, QStringLiteral("\\1***"));
        qWarning().noquote() << "reply above" << QArdunAutonomy::MaxReplyBytes << "bytes dropped:" << path;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

// ---- construction ----

QArdunAutonomy::QArdunAutonomy(QObject* parent) : QObject(parent)
{
    // Describes the sign-in server. init() runs first because it creates the network manager and
    // the smart-search service; the fields are then read from the data service, and without one
    // the object stays disconnected with no cameras.
    init(true);
    takeLoginServerFields();
    ZoltDataService* ds = ZoltDataService::instance();
    m_status = ds && ds->connectStatus() == ZoltDataService::Connected ? Connected : Disconnected;
    m_nasOSType = ds ? ds->nasOSType() : 0;
    m_channelNumber = cameraRows(ds);
    if (ds)
        setUserName(ds->username());
}

QArdunAutonomy::QArdunAutonomy(const AutonomyConnectInfo& info, QObject* parent) : QObject(parent)
{
    init(true);
    // Of the three constructors this is the one that follows proxy route changes, which are
    // matched by the m_lid set below.
    if (ZoltDataService* ds = ZoltDataService::instance())
        connect(ds, &ZoltDataService::autonomyProxyRouteChanged, this, &QArdunAutonomy::onAutonomyProxyRouteChanged);
    m_type = AutonomyType(info.serverType);
    m_guid = text(info.serverKey);
    m_name = text(info.name);
    m_serverName = text(info.serverName);
    m_ip = text(info.host);
    m_sid = text(info.sid);
    m_port = info.port;
    m_useSSL = info.useSSL;
    m_modelName = text(info.modelName);
    m_version = text(info.version);
    m_status = info.status;
    m_healthCode = info.statusDetail;
    m_isSpare = info.extraByte;
    m_pairedName = text(info.extraText6);
    // Several record fields have general names: extraValue is the camera count, extraByte the
    // spare flag, extraText6 the paired name and extraText5 the federate id. updateFromConnectInfo
    // has to use the same mapping.
    m_channelNumber = info.extraValue;
    setUserName(text(info.userName));
    m_federateID = text(info.extraText5);
    // A record without a lid is known by its server key, so proxy lookups and route changes still
    // have an id to match.
    m_lid = info.lid.empty() ? m_guid : text(info.lid);
    m_nasOSType = nasOSTypeFromText(text(info.nasOSType));
    // Any text but "good", an empty one included, counts as a warning. Both flags are set together
    // so that the first recomputation sees no false change.
    m_centerHealthWarning = info.health != "good";
    m_sysHealthWarning = m_centerHealthWarning;
}

// An entry brings no session id, so this object is made without the session wiring: rights changes
// and reconnects do not reach it.
QArdunAutonomy::QArdunAutonomy(const QuickDataAutonomyEntry& entry) : QObject(nullptr)
{
    init(false);
    m_type = AutonomyType(entry.type);
    m_guid = entry.id;
    m_name = entry.name;
    m_serverName = entry.name;
    m_ip = entry.host;
    m_port = entry.port;
    m_status = entry.status;
    m_channelNumber = entry.channelCount;
    setUserName(entry.userName);
}

// Shared by the constructors. The poll timer is set to 300000 ms, five minutes, but not started
// here.
void QArdunAutonomy::init(bool sessionWiring)
{
    // The manager's certificate checks are the client's own (pins and the
    // trust store); this object ignores no error of its own.
    m_networkManager = new ZoltHttp1Nam(this);
    m_healthPollTimer.setInterval(300000);
    m_healthPollTimer.setSingleShot(false);
    connect(&m_healthPollTimer, &QTimer::timeout, this, &QArdunAutonomy::onHealthPollTimer);
    if (sessionWiring) {
        if (ZoltDataService* ds = ZoltDataService::instance()) {
            if (QArdunAccessRight* right = ds->accessright())
                m_rightConnection = connect(right, &QArdunAccessRight::logManagementRightChanged, this,
                                            &QArdunAutonomy::onPermissionChanged);
            m_connectingConnection = connect(ds, &ZoltDataService::connecting, this, &QArdunAutonomy::onConnecting);
        }
    }
    m_smartSearch = new QSmartSearchService(this);
    // Smart search uses this object's manager, so its requests go through the same certificate
    // checks.
    m_smartSearch->setNetworkManager(m_networkManager);
}

QArdunAutonomy::~QArdunAutonomy()
{
    m_natsToken.clear();
    m_subjectInfos.clear();
    m_taskSubjects.clear();
    releaseNatsClient(false);
}

QObject* QArdunAutonomy::smartSearchObject() const
{
    return m_smartSearch;
}

// The order decides: a federated session is a Center whatever its API prefix says, and the prefix
// is looked at before the Vodiz flag. Without a data service the answer is ORVPro.
QArdunAutonomy::AutonomyType QArdunAutonomy::loginServerType()
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds)
        return ORVPro;
    if (ds->isFederate())
        return ORVCenter;
    if (ds->apiPrefix() == QLatin1String("orvsurveillance"))
        return ORVSurveillance;
    if (ds->isVodiz())
        return ORVVodiz;
    return ORVPro;
}

// Writes the members directly and emits nothing. The guid is one of two fixed words, used exactly
// as spelled here, and is set even without a data service.
void QArdunAutonomy::takeLoginServerFields()
{
    ZoltDataService* ds = ZoltDataService::instance();
    m_type = loginServerType();
    m_guid = ds && ds->isFederate() ? QStringLiteral("center") : QStringLiteral("standlone");
    if (!ds)
        return;
    m_name = ds->hostname();
    m_serverName = ds->hostname();
    m_ip = ds->ip();
    m_port = int(ds->port());
    m_useSSL = ds->useSSL();
    m_modelName = ds->merosModelName();
    m_version = ds->serverVersion();
    m_isSpare = false;
}

// The match is exact and case-sensitive; unknown or empty text gives 0.
int QArdunAutonomy::nasOSTypeFromText(const QString& t)
{
    if (t == QLatin1String("daros"))
        return 3;
    if (t == QLatin1String("center"))
        return 1;
    return 0;
}

// A number outside the enum has no key, so the log shows the number itself.
QString QArdunAutonomy::statusName(int status)
{
    const char* key = QMetaEnum::fromType<AutonomyStatus>().valueToKey(status);
    return key ? QString::fromLatin1(key) : QString::number(status);
}

// ---- updates ----

bool QArdunAutonomy::updateFromSession()
{
    // The new session id is stored before polling restarts, so the polls begin under the current
    // session. The return value tells the caller whether that id changed.
    ZoltDataService* ds = ZoltDataService::instance();
    takeLoginServerFields();
    m_status = ds && ds->connectStatus() == ZoltDataService::Connected ? Connected : Disconnected;
    if (!ds)
        return false;
    setNasOSType(ds->nasOSType());
    setUserName(ds->username());
    m_federateID.clear();
    setChannelNumber(cameraRows(ds));
    const bool sidChanged = assign(m_sid, ds->getSessionId());
    restartHealthPolling();
    return sidChanged;
}

// Goes through the setters where a field has a change signal and writes the rest directly. As in
// updateFromSession, the session id is taken last, just before polling restarts.
bool QArdunAutonomy::updateFromConnectInfo(const AutonomyConnectInfo& info)
{
    m_type = AutonomyType(info.serverType);
    m_guid = text(info.serverKey);
    setName(text(info.name));
    setServerName(text(info.serverName));
    m_ip = text(info.host);
    m_port = info.port;
    m_useSSL = info.useSSL;
    m_modelName = text(info.modelName);
    m_version = text(info.version);
    setUserName(text(info.userName));
    m_lid = info.lid.empty() ? m_guid : text(info.lid);
    setStatus(info.status);
    setHealthCode(info.statusDetail);
    setClientConnectStatus(info.clientConnectStatus);
    setIsSpare(info.extraByte);
    setPairedName(text(info.extraText6));
    setFederateID(text(info.extraText5));
    setNasOSType(nasOSTypeFromText(text(info.nasOSType)));
    // In local multi-server mode the record's health text is ignored and the earlier Center flag
    // stays as it was.
    if (!localMultiServer(ZoltDataService::instance()))
        setCenterHealthText(text(info.health));
    if (m_type == ORVCenter) {
        setStorageErrorList({});
        setDiskErrorList({});
    }
    setChannelNumber(info.extraValue);
    const bool sidChanged = assign(m_sid, text(info.sid));
    restartHealthPolling();
    return sidChanged;
}

// An entry has no session id, so the answer is false and health polling is left alone.
bool QArdunAutonomy::updateFromQuickData(const QuickDataAutonomyEntry& entry)
{
    m_type = AutonomyType(entry.type);
    m_guid = entry.id;
    setName(entry.name);
    setServerName(entry.name);
    m_ip = entry.host;
    m_port = entry.port;
    setUserName(entry.userName);
    setStatus(entry.status);
    setChannelNumber(entry.channelCount);
    return false;
}

// ---- setters ----

void QArdunAutonomy::setStatus(int s)
{
    if (s == m_status)
        return;
    m_status = s;
    qDebug().noquote() << m_ip << "status:" << statusName(s);
    emit statusChanged();
}

// A server that is still connecting, updating its package or showing a warning counts as
// available; other states do not.
bool QArdunAutonomy::available() const
{
    return m_status == Connected || m_status == Connecting || m_status == UpdatingZPKG || m_status == Warning;
}

void QArdunAutonomy::setUserName(const QString& v)
{
    if (assign(m_userName, v))
        emit userNameChanged();
}

void QArdunAutonomy::setName(const QString& v)
{
    if (assign(m_name, v))
        emit nameChanged();
}

void QArdunAutonomy::setServerName(const QString& v)
{
    if (assign(m_serverName, v))
        emit serverNameChanged();
}

void QArdunAutonomy::setHealthCode(int code)
{
    if (assign(m_healthCode, code))
        emit healthCodeChanged();
}

void QArdunAutonomy::setClientConnectStatus(int s)
{
    if (assign(m_clientConnectStatus, s))
        emit clientConnectStatusChanged();
}

void QArdunAutonomy::setChannelNumber(int n)
{
    if (assign(m_channelNumber, n))
        emit channelNumberChanged();
}

void QArdunAutonomy::setPermission(bool on)
{
    if (assign(m_permission, on))
        emit permissionChanged();
}

void QArdunAutonomy::setLiveviewOnly(bool on)
{
    if (assign(m_liveviewOnly, on))
        emit liveviewOnlyChanged();
}

void QArdunAutonomy::setIsTakeover(bool on)
{
    if (assign(m_isTakeover, on))
        emit isTakeoverChanged();
}

void QArdunAutonomy::setHasReady(bool on)
{
    if (assign(m_hasReady, on))
        emit hasReadyChanged();
}

void QArdunAutonomy::setIsSpare(bool on)
{
    if (assign(m_isSpare, on))
        emit isSpareChanged();
}

void QArdunAutonomy::setPairedName(const QString& v)
{
    if (assign(m_pairedName, v))
        emit pairedNameChanged();
}

void QArdunAutonomy::setFederateID(const QString& v)
{
    if (assign(m_federateID, v))
        emit federateIDChanged();
}

void QArdunAutonomy::setNasOSType(int v)
{
    if (assign(m_nasOSType, v))
        emit nasOSTypeChanged();
}

void QArdunAutonomy::setCpuUsagePercent(int v)
{
    if (assign(m_cpuUsagePercent, v))
        emit cpuUsagePercentChanged();
}

void QArdunAutonomy::setMemoryTotalMB(int v)
{
    if (assign(m_memoryTotalMB, v))
        emit memoryTotalMBChanged();
}

void QArdunAutonomy::setMemoryAvailableMB(int v)
{
    if (assign(m_memoryAvailableMB, v))
        emit memoryAvailableMBChanged();
}

void QArdunAutonomy::setSysHealthWarning(bool val)
{
    if (assign(m_sysHealthWarning, val))
        emit sysHealthWarningChanged();
}

void QArdunAutonomy::setStorageErrorList(const QVariantList& list)
{
    if (assign(m_storageErrorList, list))
        emit storageErrorListChanged();
}

void QArdunAutonomy::setDiskErrorList(const QVariantList& list)
{
    if (assign(m_diskErrorList, list))
        emit diskErrorListChanged();
}

void QArdunAutonomy::setCenterHealthText(const QString& health)
{
    m_centerHealthWarning = health != QLatin1String("good");
    recomputeHealthWarning();
}

// The warning is on if any one of the three sources reports trouble: a "good" Center text with one
// disk error still gives true. The list setters do not call this, whereas setCenterHealthText and
// clearHealthIssues do. It logs and emits only when the result flips.
void QArdunAutonomy::recomputeHealthWarning()
{
    const bool next = m_centerHealthWarning || !m_storageErrorList.isEmpty() || !m_diskErrorList.isEmpty();
    if (next == m_sysHealthWarning)
        return;
    qInfo().noquote() << QStringLiteral("[Health] %1 sysHealthWarning %2 -> %3 (center=%4 storageErr=%5 diskErr=%6)")
                             .arg(m_guid, m_sysHealthWarning ? "true" : "false", next ? "true" : "false",
                                  m_centerHealthWarning ? "true" : "false")
                             .arg(m_storageErrorList.size())
                             .arg(m_diskErrorList.size());
    setSysHealthWarning(next);
}

// The Center's own verdict is kept, so the warning can stay on after both lists are empty.
void QArdunAutonomy::clearHealthIssues()
{
    m_knownDiskNames.clear();
    setStorageErrorList({});
    setDiskErrorList({});
    recomputeHealthWarning();
}

// ---- addresses ----

QString QArdunAutonomy::prefix() const
{
    // The centralized types share the path word of their plain type. A type number that matches no
    // case gets orvpro.
    switch (m_type) {
    case ORVVodiz:
    case ORVVodizCentralized: return QStringLiteral("dirododa");
    case ORVSurveillance:
    case ORVSurveillanceCentralized: return QStringLiteral("orvsurveillance");
    case ZUZAvoruru: return QStringLiteral("zuzavoruru");
    case ORVCenter: return QStringLiteral("orvcenter");
    default: return QStringLiteral("orvpro");
    }
}

QString QArdunAutonomy::urlWoPrefix() const
{
    if (ZoltDataService* ds = ZoltDataService::instance()) {
        // A proxied server is reached through the base address the data service gives. If that is
        // empty, the direct address below is used.
        if (ds->shouldRouteAutonomyViaProxy(m_lid)) {
            const QString base = ds->getAutonomyBaseUrl(m_lid, false);
            if (!base.isEmpty())
                return base;
        }
    }
    const QString scheme = m_useSSL ? QStringLiteral("s") : QString();
    // One test covers both default ports: plain HTTP on 80 gives 80 + 363 = 443 and HTTPS on 443
    // gives 443 + 0, so the port is left out. HTTP on 443 gives 806, and the port is written.
    if (m_port + (m_useSSL ? 0 : 363) == 443)
        return QStringLiteral("http%1://%2").arg(scheme, m_ip);
    return QStringLiteral("http%1://%2:%3").arg(scheme, m_ip).arg(m_port);
}

QString QArdunAutonomy::url() const
{
    return urlWoPrefix() + QLatin1Char('/') + prefix();
}

// ---- service support ----

bool QArdunAutonomy::isServiceSupported(QString s, QString f, QString c)
{
    const auto service = m_serviceSupport.constFind(s);
    // A service missing from the list counts as unsupported, except bookmark metadata, which
    // server types from ORV upward are taken to have.
    if (service == m_serviceSupport.constEnd())
        return m_type >= ORV && s == QLatin1String("metadata") && f == QLatin1String("Bookmark");
    const auto function = service->constFind(f);
    if (function == service->constEnd())
        return false;
    // An empty capability asks only whether the function is listed. updateServiceSupport lists
    // uninstalled and disabled functions too, so a caller that needs a working one must name a
    // capability or check the status itself.
    return c.isEmpty() || function->contains(c);
}

bool QArdunAutonomy::supportsDiskCgi()
{
    return isServiceSupported(QStringLiteral("client_capability"), QStringLiteral("DISKCGI"),
                              QStringLiteral("CLIENT_ENABLED"));
}

// Replaces the support table and then brings each dependent feature into line with it. A null list
// returns false and changes nothing. The table must be complete before the checks below, since
// they read it through isServiceSupported.
bool QArdunAutonomy::updateServiceSupport(const ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj* list)
{
    if (!list)
        return false;
    // Taken before the table is cleared, for the comparison at the end that spots a change in disk
    // support.
    const bool diskBefore = supportsDiskCgi();
    m_serviceSupport.clear();
    for (const auto& service : list->services) {
        auto& functions = m_serviceSupport[text(service.name)];
        for (const auto& f : service.functions) {
            QStringList& caps = functions[text(f.name)];
            // An enabled function gets its capabilities plus "installed", a disabled one just
            // "installed", and an uninstalled one an empty list. Asking for a real capability thus
            // fails for the last two.
            const bool uninstalled = f.status == "uninstall";
            if (!uninstalled && f.status != "disable")
                for (const auto& c : f.capabilities)
                    caps.append(text(c));
            if (!uninstalled)
                caps.append(QStringLiteral("installed"));
        }
    }

    ZoltDataService* ds = ZoltDataService::instance();
    // Several servers answer for one flag: each keeps its own probe and the
    // data service shows whether any of them can export.
    m_exportByServerProbe = isServiceSupported(QStringLiteral("file_export"), QStringLiteral("server_export_svc"),
                                               QStringLiteral("export_file"));
    if (ds)
        ds->refreshSupportExportByServer();

    // Smart search: a server that starts offering it is asked whether it runs.
    const bool smart = isServiceSupported(QStringLiteral("ai_search"), QStringLiteral("SmartSearch"),
                                          QStringLiteral("motion_search_by_roi"));
    // Acts only on a change, so repeated lists do not ask the server again. The check is queued
    // and runs from the event loop, after this update has finished.
    if (m_smartSearch && smart != m_smartSearch->supported()) {
        m_smartSearch->setSupported(smart);
        if (smart) {
            qDebug() << "smartSearchEnable, check available";
            QMetaObject::invokeMethod(m_smartSearch, &QSmartSearchService::checkStatus, Qt::QueuedConnection);
        } else {
            m_smartSearch->setAvailable(false);
        }
    }

    auto* searches = ds ? qobject_cast<QArdunSearchManager*>(ds->searchManager()) : nullptr;
    // Licence-plate search: in a Center session any server that offers it
    // turns it on and none turns it off; otherwise the server updated last decides.
    const bool plates = isServiceSupported(QStringLiteral("license_plate_verifier"),
                                           QStringLiteral("license_plate_verifier"), QStringLiteral("query_metadata"));
    if (QArdunLicensePlateControl* control = searches ? searches->licensePlateControl() : nullptr) {
        // searches is null without a data service, so a control found here means ds can be used.
        if (!ds->isFederate() || plates)
            control->setIsSupported(plates);
    }

    const bool nats = isServiceSupported(QStringLiteral("nats"), QStringLiteral("nats"), QStringLiteral("nats_server"));
    if (nats) {
        qDebug().noquote() << m_ip << "nats supported";
        m_natsWsPath.clear();
        if (isServiceSupported(QStringLiteral("nats"), QStringLiteral("websocket"), QString())) {
            // The table keeps capabilities but no paths, so the path is looked up in the raw list.
            // The status is tested again because the check above also passes for a disabled
            // websocket function. An empty path leaves m_natsWsPath empty.
            for (const auto& service : list->services) {
                if (service.name != "nats")
                    continue;
                for (const auto& f : service.functions)
                    if (f.name == "websocket" && f.status != "uninstall" && f.status != "disable" && !f.path.empty()) {
                        m_natsWsPath = text(f.path);
                        break;
                    }
                break;
            }
            if (!m_natsWsPath.isEmpty())
                qDebug().noquote() << m_ip << "nats websocket supported, path:" << m_natsWsPath;
        }
        m_natsRetryCount = 0;
        // A token already held is kept. onConnecting empties it, so the first list after a new
        // sign-in fetches a fresh one.
        if (m_natsToken.isEmpty())
            getNatsToken();
    } else {
        qDebug().noquote() << m_ip << "nats not supported";
        m_natsToken.clear();
        m_natsWsPath.clear();
        m_subjectInfos.clear();
        m_taskSubjects.clear();
        cancelNatsSteps();
        releaseNatsClient(true);
        // Clearing through this method also tells the data service that the face and human
        // services are gone.
        clearAiServiceLists();
    }
    // Sessions of several servers ask each for its metadata types.
    if (searches && (ds->isFederate() || ds->inLocalMultiServerMode())) {
        searches->metaDataControl()->queryMetaDataType(m_guid);
        if (isServiceSupported(QStringLiteral("vendra"), QStringLiteral("vendra"), QStringLiteral("logistics")))
            searches->vdMetaDataControl()->queryMetaDataColumn(m_guid);
    }
    // Disk support decides what the health check can ask, so a change either way triggers a
    // refresh, provided there is a session id and polling is allowed.
    if (supportsDiskCgi() != diskBefore && !m_sid.isEmpty() && canPollHealth())
        QMetaObject::invokeMethod(this, &QArdunAutonomy::refreshHealthIssues, Qt::QueuedConnection);
    return true;
}

// ---- reactions ----

void QArdunAutonomy::onAutonomyProxyRouteChanged(QString changedLid, bool useProxy)
{
    // The signal reaches each server made from a connect record, so routes of other servers are
    // ignored here.
    if (changedLid.isEmpty() || changedLid != m_lid)
        return;
    const QString wsUrl = buildNatsWsUrl();
    // A live client whose address would come out the same is left alone, which spares its
    // subscriptions a needless reconnect.
    if (!wsUrl.isEmpty() && wsUrl == m_natsUrl && m_natsClient) {
        qDebug().noquote() << QStringLiteral("[AutonomyProxy] route change for lid=%1 but NATS WS URL unchanged (%2) — "
                                             "keeping live connection")
                                  .arg(m_lid, wsUrl);
        return;
    }
    qInfo().noquote() << QStringLiteral("[AutonomyProxy] route flipped for lid=%1 useProxy=%2 — reconnecting NATS")
                             .arg(m_lid, useProxy ? "true" : "false");
    // Earlier failures belong to the old route, so the count restarts before the reconnect.
    m_natsRetryCount = 0;
    scheduleNatsReconnect();
}

// With the log-management right, outside local multi-server mode, the subjects are asked for
// again; without a client nothing happens, and the lists stay. In the other cases the AI services
// and subjects are dropped.
void QArdunAutonomy::onPermissionChanged()
{
    ZoltDataService* ds = ZoltDataService::instance();
    QArdunAccessRight* right = ds ? ds->accessright() : nullptr;
    if (ds && !localMultiServer(ds) && right && right->logManagementRight()) {
        if (m_natsClient)
            m_natsClient->request(QStringLiteral("show.subject"), QStringLiteral("show subject"),
                                  [this](QString m, QString i, QString s) { onSubjectReceived(m, i, s, false); });
        return;
    }
    clearAiServiceLists();
    dropAllSubjects();
}

// A new sign-in makes the old token useless, so NATS steps and health polling stop here. The
// update methods start polling again once the new session is known.
void QArdunAutonomy::onConnecting()
{
    m_natsToken.clear();
    cancelNatsSteps();
    stopHealthPolling();
}

void QArdunAutonomy::clearAiServiceLists()
{
    ZoltDataService* ds = ZoltDataService::instance();
    // The flags are read before clearing, and both lists are empty before the first signal goes
    // out, so a handler does not see one list cleared and the other still full.
    const bool hadFaces = !m_faceServiceList.isEmpty();
    const bool hadHumans = !m_humanServiceList.isEmpty();
    m_faceServiceList.clear();
    m_humanServiceList.clear();
    if (ds && hadFaces)
        emit ds->faceServiceChanged();
    if (ds && hadHumans)
        emit ds->humanServiceChanged();
}

void QArdunAutonomy::setAiServiceLists(const QVariantList& faces, const QVariantList& humans)
{
    ZoltDataService* ds = ZoltDataService::instance();
    // The comparison comes before the assignment, and both lists are stored before either signal,
    // so unchanged lists raise nothing and handlers see the new pair.
    const bool facesChanged = faces != m_faceServiceList;
    const bool humansChanged = humans != m_humanServiceList;
    m_faceServiceList = faces;
    m_humanServiceList = humans;
    if (ds && facesChanged)
        emit ds->faceServiceChanged();
    if (ds && humansChanged)
        emit ds->humanServiceChanged();
}

void QArdunAutonomy::stopHealthPolling()
{
    m_healthPollTimer.stop();
    m_healthPollQueued = false;
    ++m_healthGeneration;
    // Reset by hand because dropPendingReply disconnects this object from the replies, so their
    // handlers will not run to account for them.
    m_pendingHealthReplies = 0;
    dropPendingReply(m_storageReply, this);
    dropPendingReply(m_diskReply, this);
}

// The order matters. Health issues are cleared while this object's signals are still connected, so
// listeners see the warning change; after the disconnect below, its own signals reach nobody. The
// AI service lists can be cleared last because those signals come from the data service.
void QArdunAutonomy::resetConnection()
{
    stopHealthPolling();
    clearHealthIssues();
    dropPendingReply(m_exportTaskReply, this);
    dropPendingReply(m_alprReply, this);
    if (m_smartSearch)
        m_smartSearch->dropPendingReplies();
    dropPendingReply(m_pendingTokenReply, this);
    disconnect(m_rightConnection);
    disconnect(m_connectingConnection);
    // Nothing this object raises from now on reaches the data service or QML
    // handlers, even when QML still calls its methods.
    disconnect(this, nullptr, nullptr, nullptr);
    // Cuts what is left from the data service, such as the proxy route signal, so that a later
    // route change cannot reconnect NATS here.
    if (ZoltDataService* ds = ZoltDataService::instance())
        disconnect(ds, nullptr, this, nullptr);
    m_natsToken.clear();
    m_subjectInfos.clear();
    m_taskSubjects.clear();
    cancelNatsSteps();
    releaseNatsClient(false);
    clearAiServiceLists();
}
