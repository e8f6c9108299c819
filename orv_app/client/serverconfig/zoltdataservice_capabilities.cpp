// Event and camera capabilities: the two halves of the server's capability
// list fetched from zcapabilities.cgi and merged into the data service's one
// capability cache, and the dual fetch that reports once both have answered.
// A reply that carries a non-zero err_code is the server's refusal: it fails
// and nothing of it is merged; the judgement's own keys are never merged.
#include "configrequest.h"

#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QJsonValue>
#include <QNetworkReply>

namespace {

const QString kPath = QStringLiteral("/apis/zcapabilities.cgi");

const char* opName(bool eventHalf)
{
    return eventHalf ? "[fetchEventCapability]" : "[fetchCameraCapability]";
}

QString receiveTag(bool eventHalf)
{
    return eventHalf ? QStringLiteral("zcapabilities.cgi (event)") : QStringLiteral("zcapabilities.cgi");
}

} // namespace

void ZoltDataService::fetchEventCapability(QString autonomyID, bool forceRefresh)
{
    sendCapabilityRequest(true, autonomyID, forceRefresh);
}

void ZoltDataService::fetchCameraCapability(QString autonomyID)
{
    sendCapabilityRequest(false, autonomyID, false);
}

void ZoltDataService::sendCapabilityRequest(bool eventHalf, const QString& autonomyID, bool forceRefresh)
{
    serverconfig::ConfigRequest request;
    request.verb = "GET";
    request.path = kPath;
    request.query = !eventHalf     ? QStringLiteral("act=get_camera_capability")
                    : forceRefresh ? QStringLiteral("act=get_event_capability_nocache")
                                   : QStringLiteral("act=get_event_capability");
    request.rule = serverconfig::AuthRule::A;
    qDebug().noquote() << opName(eventHalf) << "Sending GET"
                       << maskUrlSecrets(serverconfig::configUrl(this, autonomyID, request.path, request.query));
    const quint64 epoch = m_capabilities.epoch;
    serverconfig::send(this, request, autonomyID, [this, eventHalf, epoch](QNetworkReply* reply) {
        finishCapabilityReply(reply, eventHalf, epoch);
    });
}

void ZoltDataService::finishCapabilityReply(QNetworkReply* reply, bool eventHalf, quint64 epoch)
{
    const char* op = opName(eventHalf);
    auto done = [this, eventHalf](bool ok) {
        if (eventHalf)
            emit eventCapabilityFetched(ok);
        else
            emit cameraCapabilityFetched(ok);
    };
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << op << "Network error:" << reply->errorString();
        serverconfig::logNetwork(this,
                                 QStringLiteral("[RECV] %1 error: %2").arg(receiveTag(eventHalf), reply->errorString()));
        done(false);
        return;
    }
    const QByteArray body = reply->readAll();
    qDebug().noquote() << op << "Received" << body.size() << "bytes";
    serverconfig::logNetwork(this, QStringLiteral("[RECV] %1 %2 bytes").arg(receiveTag(eventHalf)).arg(body.size()));
    QJsonObject object;
    QString message;
    if (!serverconfig::parseStrict(body, object, message)) {
        qDebug().noquote() << op << message;
        done(false);
        return;
    }
    if (object.isEmpty()) {
        qDebug().noquote() << op << "Empty response object";
        done(false);
        return;
    }
    if (object.contains(QLatin1String("err_code")) && !serverconfig::errCodeOk(object, message)) {
        qDebug().noquote() << op << "Server error:" << message;
        done(false);
        return;
    }
    if (epoch != m_capabilities.epoch) {
        // Asked by a session that has ended since: its servers' keys must
        // not reach the next session's cache.
        qDebug().noquote() << op << "reply of an ended session, not merged";
        done(false);
        return;
    }
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() == QLatin1String("err_code") || it.key() == QLatin1String("err_str") ||
            it.key() == QLatin1String("error"))
            continue;
        m_capabilities.cache.insert(it.key(), it.value());
    }
    qDebug().noquote() << op << "Success, cache keys:" << m_capabilities.cache.keys();
    done(true);
}

void ZoltDataService::fetchCapabilities(QString autonomyID)
{
    CapabilityState& st = m_capabilities;
    st.eventDone = st.cameraDone = st.eventOk = st.cameraOk = false;
    qDebug().noquote() << "[fetchCapabilities] Starting dual fetch for autonomyID:" << autonomyID;
    // One-shot listeners: each fires on the first emission of its half,
    // whichever request that emission answers.
    st.listeners.append(connect(
        this, &ZoltDataService::eventCapabilityFetched, this,
        [this](bool ok) {
            m_capabilities.eventDone = true;
            m_capabilities.eventOk = ok;
            capabilityDualFetchCheck();
        },
        Qt::SingleShotConnection));
    st.listeners.append(connect(
        this, &ZoltDataService::cameraCapabilityFetched, this,
        [this](bool ok) {
            m_capabilities.cameraDone = true;
            m_capabilities.cameraOk = ok;
            capabilityDualFetchCheck();
        },
        Qt::SingleShotConnection));
    fetchEventCapability(autonomyID, false);
    fetchCameraCapability(autonomyID);
}

void ZoltDataService::capabilityDualFetchCheck()
{
    const CapabilityState& st = m_capabilities;
    if (!st.eventDone || !st.cameraDone)
        return;
    const bool success = st.eventOk && st.cameraOk;
    qDebug().noquote() << "[fetchCapabilities] Both fetches complete, success:" << success << "event:" << st.eventOk
                       << "camera:" << st.cameraOk;
    emit capabilitiesFetched(success);
}

void ZoltDataService::clearCameraCapabilityCache()
{
    CapabilityState& st = m_capabilities;
    st.cache = QJsonObject();
    st.eventDone = st.cameraDone = st.eventOk = st.cameraOk = false;
}

void ZoltDataService::resetCapabilitiesForSession()
{
    clearCameraCapabilityCache();
    CapabilityState& st = m_capabilities;
    for (const QMetaObject::Connection& c : std::as_const(st.listeners))
        disconnect(c);
    st.listeners.clear();
    ++st.epoch;
}
