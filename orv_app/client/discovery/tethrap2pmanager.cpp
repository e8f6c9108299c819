#include "tethrap2pmanager.h"

#include "appstate/globaldata.h"
#include "discovery/oauthmanager.h"
#include "settings/zoltsetting.h"
#include "videoplayer/threadhandoff.h"

#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QSysInfo>
#include <QThread>

namespace {

// The client's version as the relay service is told it.
constexpr char kRelayAppVersion[] = "2.9.0.1770";
constexpr int kStateConnected = 4;
constexpr int kStateNetworkFailure = 6;
constexpr int kStateAuthFailure = 7;

} // namespace

// --- session ---------------------------------------------------------------

TethraP2PSessionObject::TethraP2PSessionObject(std::shared_ptr<orv::platform::RelayLibrary> library,
                                               const QString& deviceID, const QString& accessToken, int remotePort,
                                               const QString& cloudDeviceName, bool useLocalProxy, int preferredPort)
    : m_library(std::move(library)),
      m_deviceID(deviceID),
      m_remotePort(remotePort),
      m_accessToken(accessToken),
      m_cloudDeviceName(cloudDeviceName),
      m_useLocalProxy(useLocalProxy),
      m_preferredPort(useLocalProxy ? 0 : preferredPort)
{
    const orv::platform::RelaySession handle = m_library->createSession();
    m_handle.store(handle);
    m_library->setStateChangeCallback(handle, &TethraP2PSessionObject::onLibraryState, this);
    const QByteArray device = m_deviceID.toUtf8();
    const QByteArray token = m_accessToken.toUtf8();
    const int connected = m_library->connect(handle, device.constData(), token.constData());
    qDebug() << "[TethraP2PSessionObject] tethrap2p session connect ret =" << connected << ", deviceID:" << m_deviceID
             << ", cloudDeviceName:" << m_cloudDeviceName;
    if (connected != 0) {
        m_result = -1;
        return;
    }
    if (m_useLocalProxy) {
        m_result = m_library->startProxy(handle, 0, 0);
    } else {
        m_result = m_library->startTunnel(handle, m_preferredPort, m_remotePort);
        if (m_result <= 0 && m_preferredPort > 0) {
            qDebug() << "[TethraP2PSessionObject] pinned local port" << m_preferredPort
                     << "unavailable, retrying with auto-assigned port, deviceID:" << m_deviceID;
            m_result = m_library->startTunnel(handle, 0, m_remotePort);
        }
    }
    qDebug() << "[TethraP2PSessionObject] tethrap2p start_tunnel ret =" << m_result << ", deviceID:" << m_deviceID
             << ", cloudDeviceName:" << m_cloudDeviceName << ", useLocalProxy:" << m_useLocalProxy;
}

TethraP2PSessionObject::~TethraP2PSessionObject() = default;

void TethraP2PSessionObject::onLibraryState(unsigned state, void* context)
{
    auto* self = static_cast<TethraP2PSessionObject*>(context);
    if (!self)
        return;
    self->m_state.store(int(state));
    qDebug() << "[TethraP2PSessionObject] tethrap2p state callback state =" << state << ", deviceID:"
             << self->m_deviceID << ", cloudDeviceName:" << self->m_cloudDeviceName;
    if (state == kStateNetworkFailure || state == kStateAuthFailure)
        emit self->sessionFailed(self->m_deviceID);
}

// --- manager ---------------------------------------------------------------

TethraP2PManager* TethraP2PManager::instance()
{
    static TethraP2PManager manager;
    return &manager;
}

TethraP2PManager::TethraP2PManager()
{
    setUpLibrary();
}

TethraP2PManager::~TethraP2PManager()
{
    // At process exit: nothing is left open behind the client's back.
    QMutexLocker lock(&m_mutex);
    for (TethraP2PSessionObject* session : std::as_const(m_sessions)) {
        if (const orv::platform::RelaySession handle = session->takeHandle())
            session->library()->close(handle);
        delete session;
    }
    m_sessions.clear();
}

QString TethraP2PManager::siteName(const QString& region, bool useAlphaSite)
{
    if (useAlphaSite)
        return region == QLatin1String("Global") ? QStringLiteral("GlobalAlpha") : QStringLiteral("ChinaAlpha");
    return region;
}

int TethraP2PManager::siteCode(const QString& siteName)
{
    if (siteName == QLatin1String("GlobalAlpha"))
        return 3;
    if (siteName == QLatin1String("ChinaAlpha"))
        return 7;
    if (siteName == QLatin1String("Global"))
        return 4;
    return 8;
}

void TethraP2PManager::setUpLibrary()
{
    const std::shared_ptr<orv::platform::RelayLibrary> library = orv::platform::relayLibrary();
    qDebug() << "[TethraP2PManager] tethraP2P SDK version =" << QString::fromStdString(library->version());

    GlobalData* gd = GlobalData::instance();
    if (gd) {
        const QByteArray folder = QDir::toNativeSeparators(QDir(gd->logDirPath()).absolutePath()).toLocal8Bit();
        library->setLogPath(std::string(folder.constData(), size_t(folder.size())));
    }

    OauthManager* oauth = OauthManager::instance();
    const ZoltSetting* setting = ZoltSetting::instance();
    const QString region = setting ? setting->zidRegion() : QStringLiteral("unknown");
    const QString site = siteName(region, oauth->useAlphaSite());
    qDebug() << "[TethraP2PManager] setP2PSite, region:" << site;
    library->setSite(siteCode(site));

    QString digest = gd ? gd->macAddress() : QString();
    if (digest.isEmpty())
        digest = QString::fromLocal8Bit(QSysInfo::machineUniqueId());
    const QString appVersion = QString::fromLatin1(kRelayAppVersion);
    const QString appId = oauth->clientId();
    const QString model = QSysInfo::prettyProductName();
    const QString firmware = QSysInfo::productVersion();
    library->clearRequestProperties();
    const std::pair<const char*, const QString*> properties[] = {{"X-ZOLT-APP-VER", &appVersion},
                                                                 {"X-ZOLT-APP-ID", &appId},
                                                                 {"X-ZOLT-MODEL", &model},
                                                                 {"X-ZOLT-FIRMWARE", &firmware},
                                                                 {"X-ZOLT-DIGEST", &digest}};
    for (const auto& [name, value] : properties)
        library->setRequestProperty(name, value->toUtf8().constData());
    qDebug().noquote() << "[TethraP2PManager] setTethraRequestProperties:"
                       << "APP-VER=" + appVersion << "APP-ID=" + appId << "MODEL=" + model
                       << "FIRMWARE=" + firmware << "DIGEST=" + digest;
}

void TethraP2PManager::dispose(TethraP2PSessionObject* session)
{
    if (const orv::platform::RelaySession handle = session->takeHandle())
        session->library()->close(handle);
    session->deleteLater();
}

int TethraP2PManager::createTethraP2PLocalPort(const QString& deviceID, const QString& accessToken, int remotePort,
                                               const QString& cloudDeviceName, bool useLocalProxy)
{
    int preferredPort = 0;
    {
        QMutexLocker lock(&m_mutex);
        TethraP2PSessionObject* current = m_sessions.value(deviceID);
        if (!useLocalProxy && current && current->handle() != 0 && !current->useLocalProxy() &&
            current->remotePort() == remotePort && current->result() > 0 && current->state() == kStateConnected) {
            qDebug() << "[TethraP2PManager] createTethraP2PLocalPort: reusing healthy session, deviceID:" << deviceID
                     << ", cloudDeviceName:" << cloudDeviceName << ", port:" << current->result();
            return current->result();
        }
        if (current) {
            m_sessions.remove(deviceID);
            qDebug() << "[TethraP2PManager] createTethraP2PLocalPort: closing prior session, deviceID:" << deviceID
                     << ", cloudDeviceName:" << cloudDeviceName;
            dispose(current);
        }
        if (!useLocalProxy)
            preferredPort = m_lastPorts.value(deviceID, 0);
    }

    auto* session = new TethraP2PSessionObject(orv::platform::relayLibrary(), deviceID, accessToken, remotePort,
                                               cloudDeviceName, useLocalProxy, preferredPort);
    // Built on a pool thread, it would be deleted only when that thread
    // ends: it lives on the manager's thread like every other session.
    if (session->thread() != thread())
        session->moveToThread(thread());
    connect(session, &TethraP2PSessionObject::sessionFailed, this, &TethraP2PManager::onSessionFailed,
            Qt::QueuedConnection);
    const int result = session->result();
    {
        QMutexLocker lock(&m_mutex);
        // A create for the same device that ran meanwhile stored its own
        // session: it is replaced, so it is closed rather than left open.
        if (TethraP2PSessionObject* concurrent = m_sessions.value(deviceID)) {
            qDebug() << "[TethraP2PManager] createTethraP2PLocalPort: closing prior session, deviceID:" << deviceID
                     << ", cloudDeviceName:" << concurrent->cloudDeviceName();
            dispose(concurrent);
        }
        m_sessions.insert(deviceID, session);
        if (!useLocalProxy && result > 0)
            m_lastPorts.insert(deviceID, result);
    }
    return result;
}

void TethraP2PManager::createTethraP2PLocalPortAsync(int requestId, const QString& deviceID,
                                                     const QString& accessToken, int remotePort,
                                                     const QString& cloudDeviceName, bool useLocalProxy)
{
    videoplayer::startOnPool([this, requestId, deviceID, accessToken, remotePort, cloudDeviceName, useLocalProxy] {
        const int port = createTethraP2PLocalPort(deviceID, accessToken, remotePort, cloudDeviceName, useLocalProxy);
        videoplayer::postTo(this, [this, requestId, port] { emit tethraP2PLocalPortCreated(requestId, port); });
    });
}

void TethraP2PManager::closeP2PConnection(const QString& deviceID)
{
    QMutexLocker lock(&m_mutex);
    TethraP2PSessionObject* session = m_sessions.take(deviceID);
    if (!session) {
        qDebug() << "[TethraP2PManager] closeP2PConnection, sessionObj is nullptr, deviceID:" << deviceID;
        return;
    }
    qDebug() << "[TethraP2PManager] closeP2PConnection, deviceID:" << deviceID
             << ", cloudDeviceName:" << session->cloudDeviceName();
    lock.unlock();
    dispose(session);
}

void TethraP2PManager::onSessionFailed(const QString& deviceID)
{
    bool current = false;
    {
        QMutexLocker lock(&m_mutex);
        current = sender() && m_sessions.value(deviceID) == sender();
    }
    if (!current) {
        qDebug() << "[TethraP2PManager] onSessionFailed, session already replaced, deviceID:" << deviceID;
        return;
    }
    qDebug() << "[TethraP2PManager] onSessionFailed, tearing down failed session, deviceID:" << deviceID;
    closeP2PConnection(deviceID);
}

int TethraP2PManager::getP2PConnectionState(const QString& deviceID) const
{
    orv::platform::RelaySession handle = 0;
    std::shared_ptr<orv::platform::RelayLibrary> library;
    {
        QMutexLocker lock(&m_mutex);
        TethraP2PSessionObject* session = m_sessions.value(deviceID);
        if (!session) {
            qDebug() << "[TethraP2PManager] getP2PConnectionState, sessionObj is nullptr, deviceID:" << deviceID;
            return -1;
        }
        handle = session->handle();
        library = session->library();
    }
    return library->state(handle);
}

int TethraP2PManager::getP2PConnectionMode(const QString& deviceID) const
{
    orv::platform::RelaySession handle = 0;
    std::shared_ptr<orv::platform::RelayLibrary> library;
    {
        QMutexLocker lock(&m_mutex);
        TethraP2PSessionObject* session = m_sessions.value(deviceID);
        if (!session) {
            qDebug() << "[TethraP2PManager] getP2PConnectionMode, sessionObj is nullptr, deviceID:" << deviceID;
            return -1;
        }
        handle = session->handle();
        library = session->library();
    }
    return library->connectionMode(handle);
}

QPointer<TethraP2PSessionObject> TethraP2PManager::sessionObject(const QString& deviceID) const
{
    QMutexLocker lock(&m_mutex);
    return QPointer<TethraP2PSessionObject>(m_sessions.value(deviceID));
}
