#include "qaiservice.h"

#include "appstate/globaldata.h"
#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QDir>
#include <QHash>
#include <QMetaEnum>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>

// ---- QAiDetectArea ----

namespace {
// The types of an area's properties, known by their names from the start
// (as the documents and queued calls may name them).
void registerAreaTypes()
{
    qRegisterMetaType<QAiDetectArea::LineType>("QAiDetectArea::LineType");
    qRegisterMetaType<QList<QPointF>>("QList<QPointF>");
}
Q_CONSTRUCTOR_FUNCTION(registerAreaTypes)
} // namespace

QAiDetectArea::QAiDetectArea(const QString& id, const QString& serviceType, QObject* parent)
    : QObject(parent), m_id(id), m_serviceType(serviceType)
{
}

namespace {
template <typename O, typename T, typename S>
void store(O* self, T& field, const T& value, S signal)
{
    if (field == value)
        return;
    field = value;
    emit(self->*signal)();
}
} // namespace

bool QAiDetectArea::sameLine(const QList<QPointF>& a, const QList<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) // QPointF compares fuzzily
            return false;
    }
    return true;
}

void QAiDetectArea::setName(const QString& v) { store(this, m_name, v, &QAiDetectArea::nameChanged); }
void QAiDetectArea::setLineType(LineType v) { store(this, m_lineType, v, &QAiDetectArea::lineTypeChanged); }
void QAiDetectArea::setColor(const QColor& v) { store(this, m_color, v, &QAiDetectArea::colorChanged); }
void QAiDetectArea::setInbound(int v) { store(this, m_inbound, v, &QAiDetectArea::inboundChanged); }
void QAiDetectArea::setOutbound(int v) { store(this, m_outbound, v, &QAiDetectArea::outboundChanged); }
void QAiDetectArea::setNum(int v) { store(this, m_num, v, &QAiDetectArea::numChanged); }
void QAiDetectArea::setIsAlerted(bool v) { store(this, m_isAlerted, v, &QAiDetectArea::isAlertedChanged); }
void QAiDetectArea::setCounterLabel(const QString& v)
{
    store(this, m_counterLabel, v, &QAiDetectArea::counterLabelChanged);
}
void QAiDetectArea::setServiceName(const QString& v)
{
    store(this, m_serviceName, v, &QAiDetectArea::serviceNameChanged);
}

void QAiDetectArea::setLine(const QList<QPointF>& v)
{
    if (sameLine(m_line, v))
        return;
    m_line = v;
    emit lineChanged();
}

bool QAiDetectArea::applyRttSettings(const QJsonArray& settings)
{
    QStringList lines;
    QStringList keys;
    for (const QJsonValue& v : settings) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(QLatin1String("setting_id")).toString();
        if (id.isEmpty())
            continue;
        const QString name = o.value(QLatin1String("name")).toString();
        keys << id + QLatin1Char('|') + name;
        lines << name + QStringLiteral(": ") + QString::number(o.value(QLatin1String("summary")).toInteger(0));
    }
    const QString key = keys.join(QLatin1Char(';'));
    const bool changed = key != m_rttSettingsKey;
    setCounterLabel(lines.join(QLatin1Char('\n')));
    m_rttSettingsKey = key;
    return changed;
}

// ---- QAiService ----

QAiService::QAiService(QObject* parent) : QObject(parent), m_network(new ZoltHttp1Nam(this))
{
    m_pingTimer.setInterval(PingIntervalMs);
}

QAiService::QAiService(const AiServiceInfo& info, QObject* creator, QObject* parent)
    : QObject(parent),
      m_subject(info.subject),
      m_type(info.type),
      m_channelID(info.channelID),
      m_taskID(info.taskID),
      m_hw(info.hw),
      m_address(info.address),
      m_appName(info.appName),
      m_provider(info.provider),
      m_name(info.name),
      m_network(new ZoltHttp1Nam(this))
{
    const QStringList parts = m_subject.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        m_providerID = parts[2];
        m_serviceID = parts[3];
    }
    m_pingTimer.setInterval(PingIntervalMs);
    if (creator && creator->metaObject()->indexOfSlot("pingAiService(QString)") >= 0) {
        QPointer<QObject> target(creator);
        connect(&m_pingTimer, &QTimer::timeout, this, [this, target] {
            if (target)
                QMetaObject::invokeMethod(target, "pingAiService", Q_ARG(QString, m_subject));
        });
    }
    // A face-recognition service keeps the pictures of its results in a
    // folder of its own, there from the start for the screens that list it.
    if (const QString faces = getFaceCacheDirPath(); !faces.isEmpty())
        QDir().mkpath(faces);
    ZoltDataService* ds = ZoltDataService::instance();
    // Screens follow the face pictures of all services in one place.
    if (ds)
        connect(this, &QAiService::faceImageDownloaded, ds, &ZoltDataService::faceImageDownloaded);
    QObject* server = ds ? ds->getAutonomyByChannelID(m_channelID) : nullptr;
    const QString serverIp = server ? server->property("ip").toString() : QString();
    if (m_address == QLatin1String("127.0.0.1") || m_address == QLatin1String("localhost")) {
        if (server)
            m_address = serverIp;
        m_sameMachine = true;
    } else {
        m_sameMachine = server && serverIp == m_address;
    }
}

bool QAiService::hasSnapshot() const
{
    return m_type == QLatin1String("FaceRecognition") || m_type == QLatin1String("HumanDetection") ||
           m_type == QLatin1String("AreaIntrusion") || m_type == QLatin1String("AreaStay");
}

void QAiService::setFlag(bool& field, bool value, void (QAiService::*signal)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*signal)();
}

void QAiService::setName(const QString& v)
{
    if (m_name == v)
        return;
    m_name = v;
    emit nameChanged();
}

void QAiService::setEnabled(bool on)
{
    if (on && !m_enabled)
        markFisheyeStale();
    setFlag(m_enabled, on, &QAiService::enabledChanged);
}
void QAiService::setIsArea(bool on) { setFlag(m_isArea, on, &QAiService::isAreaChanged); }
void QAiService::setActived(bool on) { setFlag(m_actived, on, &QAiService::activedChanged); }
void QAiService::setUseAPIv2(bool on) { setFlag(m_useAPIv2, on, &QAiService::useAPIv2Changed); }

void QAiService::setFps(double v)
{
    if (m_fps == v)
        return;
    m_fps = v;
    emit fpsChanged();
}

bool QAiService::setStatus(const QString& status)
{
    if (status == m_status)
        return false;
    m_status = status;
    setEnabled(status.compare(QLatin1String("enable"), Qt::CaseInsensitive) == 0);
    emit statusChanged();
    return true;
}

bool QAiService::applyServiceInfo(const AiServiceInfo& info)
{
    bool changed = false;
    if (info.taskStatus != m_taskStatus) {
        m_taskStatus = info.taskStatus;
        emit taskStatusChanged();
        changed = true;
        // A task that (re)connects may come back with other settings.
        if (m_taskStatus == QLatin1String("MS_CONNECTED") || m_taskStatus == QLatin1String("MS_CONNECTING") ||
            m_taskStatus == QLatin1String("waiting"))
            markFisheyeStale();
    }
    QString status = info.status;
    if (!info.taskStatus.isEmpty()) {
        if (info.taskStatus == QLatin1String("MS_CONNECTED") || info.taskStatus == QLatin1String("MS_CONNECTING") ||
            info.taskStatus == QLatin1String("waiting"))
            status = QStringLiteral("enable");
        else if (info.taskStatus.startsWith(QLatin1String("terminat")))
            status = QStringLiteral("disable");
    }
    const bool wasEnable = m_status.compare(QLatin1String("enable"), Qt::CaseInsensitive) == 0;
    const bool statusChanged = setStatus(status);
    if (statusChanged && !wasEnable && m_status.compare(QLatin1String("enable"), Qt::CaseInsensitive) == 0)
        markFisheyeStale();
    return statusChanged || changed;
}

QQmlListProperty<QAiDetectArea> QAiService::detectAreasList()
{
    return QQmlListProperty<QAiDetectArea>(this, &m_detectAreas);
}

QAiDetectArea* QAiService::detectArea(const QString& id) const
{
    for (QAiDetectArea* a : m_detectAreas) {
        if (a->id() == id)
            return a;
    }
    return nullptr;
}

bool QAiService::setDetectArea(const QString& id, const QString& name, const QList<QPointF>& points,
                               QAiDetectArea::LineType lineType, const QColor& color)
{
    // Set for lines, clear for zones: the overlay draws the two differently.
    setIsArea(lineType == QAiDetectArea::Line);
    if (QAiDetectArea* area = detectArea(id)) {
        const bool changed =
            !QAiDetectArea::sameLine(area->line(), points) || area->lineType() != lineType || area->color() != color;
        area->setName(name);
        area->setLine(points);
        area->setLineType(lineType);
        area->setColor(color);
        area->setServiceName(m_name);
        return changed;
    }
    auto* area = new QAiDetectArea(id, m_type, this);
    area->setName(name);
    area->setLine(points);
    area->setLineType(lineType);
    area->setColor(color);
    area->setServiceName(m_name);
    QQmlEngine::setObjectOwnership(area, QQmlEngine::CppOwnership);
    m_detectAreas.append(area);
    return true;
}

void QAiService::removeDetectAreasExcept(const QSet<QString>& ids, bool notify)
{
    bool removed = false;
    for (qsizetype i = m_detectAreas.size() - 1; i >= 0; --i) {
        if (!ids.contains(m_detectAreas[i]->id())) {
            delete m_detectAreas.takeAt(i);
            removed = true;
        }
    }
    if (removed || notify)
        emit detectAreasChanged();
}

void QAiService::setDetectAreaCounts(const QString& id, int inbound, int outbound, int num)
{
    if (QAiDetectArea* area = detectArea(id)) {
        area->setInbound(inbound);
        area->setOutbound(outbound);
        area->setNum(num);
    }
}

// ---- capability query ----

QList<int> QAiService::parseVersion(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.trimmed().split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || part.isEmpty() || n < 0)
            break;
        out << n;
    }
    return out;
}

bool QAiService::clientTooOld(const QString& client, const QString& minimum)
{
    const QList<int> c = parseVersion(client), m = parseVersion(minimum);
    return !c.isEmpty() && !m.isEmpty() && compareVersions(c, m) < 0;
}

int QAiService::compareVersions(const QList<int>& a, const QList<int>& b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {
int g_commandTimeoutMs = QAiService::CommandTimeoutMs;
} // namespace

void QAiService::setCommandTimeoutMs(int ms)
{
    g_commandTimeoutMs = ms;
}

QByteArray QAiService::aiEnvelope(const QString& cmd, const QString& subject, const QString& method,
                                  const QJsonObject& body)
{
    const QJsonObject envelope{{QStringLiteral("cmd"), cmd},
                               {QStringLiteral("subject_name"), subject},
                               {QStringLiteral("method"), method},
                               {QStringLiteral("body"), body}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QString QAiService::imageTypeForPath(const QString& path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (lower.endsWith(QLatin1String(".bmp")))
        return QStringLiteral("image/bmp");
    if (lower.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg"); // .jpg, .jpeg and anything else
}

QByteArray QAiService::newUploadBoundary()
{
    QString guid = GlobalData::instance() ? GlobalData::instance()->createGUID() : QUuid::createUuid().toString();
    guid.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return "boundary_.oOo._" + guid.toUpper().toLatin1();
}

QAiService::UploadForm QAiService::uploadForm(const QString& cmd, const QString& subject, const QString& fileName,
                                              const QString& imageType, const QByteArray& bytes,
                                              const QByteArray& boundary)
{
    const QByteArray crlf("\r\n");
    const QByteArray dashes = "--" + boundary + crlf;
    UploadForm form;
    form.contentType = "multipart/form-data; boundary=" + boundary;
    QByteArray& b = form.body;
    b += dashes;
    b += "Content-Disposition: form-data; name=\"CMD\";" + crlf;
    b += "Content-Type: text/plain" + crlf + crlf;
    b += cmd.toUtf8() + crlf;
    b += dashes;
    b += "Content-Disposition: form-data; name=\"sub_name\";" + crlf;
    b += "Content-Type: text/plain" + crlf + crlf;
    b += subject.toUtf8() + crlf;
    b += dashes;
    b += "Content-Disposition: form-data; name=\"files\"; filename=\"" + fileName.toUtf8() + "\"" + crlf;
    b += "Content-Type: " + imageType.toUtf8() + crlf + crlf;
    b += bytes + crlf;
    b += "--" + boundary + "--" + crlf;
    return form;
}

void QAiService::networkLog(const QString& line) const
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(m_channelID, line);
}

QString QAiService::replyErrorText(const QNetworkReply* reply)
{
    // Qt names the URL, session id and all, in its error texts.
    QString text = reply->errorString();
    const QUrl url = reply->request().url();
    for (const QString& form : {url.toString(), url.toDisplayString(), url.toString(QUrl::FullyEncoded)}) {
        if (!form.isEmpty())
            text.replace(form, ZoltDataService::maskSecretsInUrl(form));
    }
    return text;
}

QNetworkReply* QAiService::postAiCommand(const QByteArray& envelope, qint64 maxBytes, const QByteArray& contentType)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const QString url =
        ds ? ds->formatUrlWithChannelID(m_channelID, QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd"), QString())
           : QString();
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(contentType));
    // A server that never answers must not hold a command (and a face
    // picture's in-progress mark) for good.
    request.setTransferTimeout(g_commandTimeoutMs);
    QNetworkReply* reply = m_network->post(request, envelope);
    // A reply far larger than any answer of the command is no answer.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
    });
    return reply;
}

void QAiService::fetchSupports(std::function<void(int)> done)
{
    QNetworkReply* reply =
        postAiCommand(aiEnvelope(QStringLiteral("/orv/supports?from=non_mobile"), m_subject, QStringLiteral("GET")));
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        int result = 1;
        if (reply->error() != QNetworkReply::NoError) {
            qDebug().noquote() << "/orv/supports network error,"
                               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
            result = -1;
        } else {
            const QByteArray body = reply->readAll();
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
            if (body.startsWith("404")) {
                result = 0;
            } else if (body.trimmed().startsWith('<')) {
                qDebug().noquote() << "/orv/supports not available (HTML error page)";
                result = 0;
            } else if (error.error != QJsonParseError::NoError) {
                qDebug().noquote() << "/orv/supports json error," << error.errorString() << body.left(200);
                result = -1;
            } else if (!doc.isObject() || doc.object().isEmpty()) {
                qDebug().noquote() << "/orv/supports empty object";
            } else {
                applySupports(doc.object());
            }
        }
        if (done)
            done(result);
    });
}

void QAiService::applySupports(const QJsonObject& reply)
{
    const QJsonValue codeValue = reply.value(QLatin1String("error_code"));
    const int code = codeValue.isDouble() ? codeValue.toInt() : -1;
    const QString minText = reply.value(QLatin1String("min_client_version")).toString().trimmed();
    const QString client = QString::fromLatin1(GlobalData::kAppVersion);
    const bool unsupported = clientTooOld(client, minText);
    if (unsupported)
        qWarning().noquote() << "/orv/supports min_client_version mismatch subject=" + m_subject << "min=" + minText
                             << "cur=" + client;
    const QString newMin = unsupported ? minText : QString();
    if (unsupported != m_unsupported || newMin != m_minClientVersion) {
        m_unsupported = unsupported;
        m_minClientVersion = newMin;
        emit unsupportedChanged();
    }
    if (code != 0)
        qDebug().noquote() << "/orv/supports error code=" << code;
    const QJsonObject human = reply.value(QLatin1String("human_search")).toObject();
    setFlag(m_humanSearchCondition, human.value(QLatin1String("condition")).toBool(false),
            &QAiService::humanSearchConditionChanged);
    setFlag(m_humanSearchSemantics, human.value(QLatin1String("semantics")).toBool(false),
            &QAiService::humanSearchSemanticsChanged);
    setFlag(m_humanSearchCaptioning, human.value(QLatin1String("captioning")).toBool(false),
            &QAiService::humanSearchCaptioningChanged);
    setFlag(m_humanSearchHasResult, human.value(QLatin1String("has_result")).toBool(true),
            &QAiService::humanSearchHasResultChanged);
    const QString model = human.value(QLatin1String("model_type")).toString();
    if (!model.isEmpty())
        qInfo().noquote() << QStringLiteral("[QTranslator] server %1 human_search.model_type=%2").arg(m_subject, model);
    const QJsonObject image = reply.value(QLatin1String("image_search")).toObject();
    setFlag(m_imageSearchHuman, image.value(QLatin1String("human")).toBool(false), &QAiService::imageSearchHumanChanged);
}

// ---- area stay ----

void QAiStayObject::setBox(const QRectF& v) { store(this, m_box, v, &QAiStayObject::boxChanged); }
void QAiStayObject::setAccumulatedTimeMs(int v)
{
    store(this, m_accumulatedTimeMs, v, &QAiStayObject::accumulatedTimeMsChanged);
}
void QAiStayObject::setIsAlerted(bool v) { store(this, m_isAlerted, v, &QAiStayObject::isAlertedChanged); }
void QAiStayObject::setZoneId(const QString& v) { store(this, m_zoneId, v, &QAiStayObject::zoneIdChanged); }
void QAiStayObject::setIsInsidePolygon(bool v)
{
    store(this, m_isInsidePolygon, v, &QAiStayObject::isInsidePolygonChanged);
}
void QAiStayObject::setTimestamp(double v) { store(this, m_timestamp, v, &QAiStayObject::timestampChanged); }
void QAiStayObject::setLeaveTimestamp(double v)
{
    store(this, m_leaveTimestamp, v, &QAiStayObject::leaveTimestampChanged);
}

QQmlListProperty<QAiStayObject> QAiService::stayObjectsList()
{
    return QQmlListProperty<QAiStayObject>(this, &m_stayObjects);
}

void QAiService::fetchAreaStaySettings()
{
    QNetworkReply* reply =
        postAiCommand(aiEnvelope(QStringLiteral("/v2/tasks?from=non_mobile"), m_subject, QStringLiteral("GET")));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug().noquote() << "fetchAreaStaySettings: network error,"
                               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            qDebug().noquote() << "fetchAreaStaySettings: json error," << error.errorString();
            return;
        }
        applyAreaStayTasks(doc.object());
    });
}

// ---- live counter preference ----

namespace {

// The reply succeeded: it parses and its error_code is 0 or missing.
bool preferenceReplyOk(const QByteArray& body, QJsonObject* out)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return out->value(QLatin1String("error_code")).toInt(0) == 0;
}

} // namespace

void QAiService::fetchLiveCounterPreferences()
{
    ZoltDataService* ds = ZoltDataService::instance();
    const QString text =
        QString::fromUtf8(aiEnvelope(QStringLiteral("/v2/preferences"), m_subject, QStringLiteral("GET")));
    if (ds)
        ds->writeNetworkLogByChannelID(m_channelID, QStringLiteral("[SEND] /open_ai/orv_ai_cgi/iva/cmd /v2/preferences\r") + text);
    const qint64 generation = m_preferenceGeneration;
    QNetworkReply* reply = postAiCommand(text.toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        ZoltDataService* ds = ZoltDataService::instance();
        auto log = [&](const QString& line) {
            if (ds)
                ds->writeNetworkLogByChannelID(m_channelID, line);
        };
        if (reply->error() != QNetworkReply::NoError) {
            log(QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /v2/preferences error %1 %2")
                    .arg(int(reply->error()))
                    .arg(replyErrorText(reply)));
            return;
        }
        const QByteArray body = reply->readAll();
        log(QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /v2/preferences\r") + QString::fromUtf8(body));
        if (generation != m_preferenceGeneration) {
            log(QStringLiteral("[INFO] /v2/preferences GET superseded by PATCH; not applying response"));
            return;
        }
        QJsonObject object;
        if (!preferenceReplyOk(body, &object))
            return;
        setFlag(m_showLiveCounterName, object.value(QLatin1String("show_live_counter_name")).toBool(),
                &QAiService::showLiveCounterNameChanged);
    });
}

void QAiService::setShowLiveCounterName(bool val)
{
    ++m_preferenceGeneration;
    const bool previous = m_showLiveCounterName;
    setFlag(m_showLiveCounterName, val, &QAiService::showLiveCounterNameChanged);
    ZoltDataService* ds = ZoltDataService::instance();
    const QString text = QString::fromUtf8(aiEnvelope(QStringLiteral("/v2/preferences"), m_subject,
                                                      QStringLiteral("PATCH"),
                                                      QJsonObject{{QStringLiteral("show_live_counter_name"), val}}));
    if (ds)
        ds->writeNetworkLogByChannelID(m_channelID,
                                       QStringLiteral("[SEND] /open_ai/orv_ai_cgi/iva/cmd /v2/preferences PATCH\r") + text);
    QNetworkReply* reply = postAiCommand(text.toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, reply, previous, val] {
        reply->deleteLater();
        ZoltDataService* ds = ZoltDataService::instance();
        bool ok = false;
        if (reply->error() != QNetworkReply::NoError) {
            if (ds)
                ds->writeNetworkLogByChannelID(m_channelID,
                                               QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /v2/preferences PATCH "
                                                              "error %1 %2")
                                                   .arg(int(reply->error()))
                                                   .arg(replyErrorText(reply)));
        } else {
            const QByteArray body = reply->readAll();
            if (ds)
                ds->writeNetworkLogByChannelID(
                    m_channelID, QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /v2/preferences PATCH\r") +
                                     QString::fromUtf8(body));
            QJsonObject object;
            ok = preferenceReplyOk(body, &object);
        }
        // Undone only when no newer write changed the value since.
        if (!ok && m_showLiveCounterName == val && previous != val)
            setFlag(m_showLiveCounterName, previous, &QAiService::showLiveCounterNameChanged);
    });
}

void QAiService::applyAreaStayTasks(const QJsonObject& reply)
{
    for (const QJsonValue& v : reply.value(QLatin1String("tasks")).toArray()) {
        const QJsonObject task = v.toObject();
        if (task.value(QLatin1String("task_id")).toString() != m_taskID)
            continue;
        bool changed = false;
        auto take = [&](int& field, const char* key, void (QAiService::*signal)()) {
            const int value = task.value(QLatin1String(key)).toInt();
            if (field != value) {
                field = value;
                changed = true;
                emit(this->*signal)();
            }
        };
        take(m_dwellTime, "dwell_time", &QAiService::dwellTimeChanged);
        take(m_gracePeriod, "grace_period", &QAiService::gracePeriodChanged);
        take(m_cooldownPeriod, "cooldown_period", &QAiService::cooldownPeriodChanged);
        if (changed)
            qDebug().noquote() << "fetchAreaStaySettings: taskID=" << m_taskID << "dwellTime=" << m_dwellTime
                               << "gracePeriod=" << m_gracePeriod << "cooldownPeriod=" << m_cooldownPeriod;
        return;
    }
}

void QAiService::updateStayObjects(const QJsonArray& objects, double timestamp)
{
    QSet<QString> seen;
    for (const QJsonValue& v : objects) {
        const QJsonObject o = v.toObject();
        const QString id = o.value(QLatin1String("objectId")).toString();
        if (id.isEmpty())
            continue;
        QRectF box;
        const QJsonArray position = o.value(QLatin1String("position")).toArray();
        if (position.size() >= 3) {
            const QJsonObject a = position.at(0).toObject(), c = position.at(2).toObject();
            box = QRectF(QPointF(a.value(QLatin1String("x")).toDouble(), a.value(QLatin1String("y")).toDouble()),
                         QPointF(c.value(QLatin1String("x")).toDouble(), c.value(QLatin1String("y")).toDouble()));
        }
        const bool inside = o.value(QLatin1String("isInsidePolygon")).toBool();
        const QJsonObject zone = o.value(QLatin1String("insideZones")).toArray().at(0).toObject();
        const int accumulated = zone.value(QLatin1String("accumulatedTimeMs")).toInt();
        const bool alerted = zone.value(QLatin1String("isAlerted")).toBool();
        const QString zoneId = zone.value(QLatin1String("zoneId")).toString();

        seen.insert(id);
        auto it = std::find_if(m_stayObjects.begin(), m_stayObjects.end(),
                               [&](const QAiStayObject* s) { return s->objectId() == id; });
        QAiStayObject* stay = nullptr;
        if (it == m_stayObjects.end()) {
            stay = new QAiStayObject(id, this);
            QQmlEngine::setObjectOwnership(stay, QQmlEngine::CppOwnership);
            m_stayObjects.append(stay);
        } else {
            stay = *it;
        }
        stay->setBox(box);
        stay->setAccumulatedTimeMs(accumulated);
        stay->setIsAlerted(alerted);
        stay->setZoneId(zoneId);
        stay->setTimestamp(timestamp);
        if (inside && !stay->isInsidePolygon())
            stay->setLeaveTimestamp(0);
        else if (!inside && stay->isInsidePolygon())
            stay->setLeaveTimestamp(timestamp);
        stay->setIsInsidePolygon(inside);
        const double progress = m_dwellTime >= 1 ? std::min(accumulated / (m_dwellTime * 1000.0), 1.0) : 0.0;
        if (inside)
            emit areaStayDetect(id, box, alerted, progress, accumulated, timestamp);
    }
    bool removed = false;
    for (int i = int(m_stayObjects.size()) - 1; i >= 0; --i) {
        if (seen.contains(m_stayObjects[i]->objectId()))
            continue;
        delete m_stayObjects.takeAt(i);
        removed = true;
    }
    QHash<QString, bool> zoneAlerted;
    for (const QAiStayObject* stay : m_stayObjects) {
        if (stay->zoneId().isEmpty())
            continue;
        if (stay->isAlerted())
            zoneAlerted.insert(stay->zoneId(), true);
        else if (!zoneAlerted.contains(stay->zoneId()))
            zoneAlerted.insert(stay->zoneId(), false);
    }
    bool areasChanged = false;
    for (QAiDetectArea* area : m_detectAreas) {
        const bool before = area->isAlerted();
        area->setIsAlerted(zoneAlerted.value(area->id(), false));
        areasChanged |= before != area->isAlerted();
    }
    if (removed || !objects.isEmpty())
        emit stayObjectsChanged();
    if (areasChanged)
        emit detectAreasChanged();
}
