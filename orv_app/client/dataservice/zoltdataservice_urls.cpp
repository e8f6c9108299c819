// The URLs QML and the feature classes use to reach a recording server or a
// Center: host text, the server a channel or an autonomy lives on, AI result
// pictures; the redaction of secrets before a URL is logged; the unsaved
// view and e-map checks the main window asks before it closes.

#include "dataservice/zoltdataservice.h"
#include "urlhost.h"

#include "appstate/globaldata.h"
#include "dataservice/centeroauthsetting.h"

#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// Session ids and tokens are opaque texts from a peer: encoded once, so an
// "&" or "#" in one cannot end the query value. Unreserved characters stay as
// they are, so the common Base64-url and hex forms reach the server unchanged.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The client id may already be stored in its encoded form (the one this
// client derives is); it is decoded first so it is encoded exactly once.
QString encodedOnce(const QString& value)
{
    return encoded(QUrl::fromPercentEncoding(value.toLatin1()));
}

QString routingKey(const AutonomyConnectInfo& info)
{
    return QString::fromStdString(info.lid.empty() ? info.serverKey : info.lid);
}

// The record field that names the Center managing an autonomy.
QString managingCenterId(const AutonomyConnectInfo& info)
{
    return QString::fromStdString(info.extraText6);
}

} // namespace

QString ZoltDataService::formatHostForUrl(const QString& host) const
{
    return hostForUrl(host);
}

QVariantMap ZoltDataService::centerOAuthClient() const
{
    QVariantMap out{{QStringLiteral("clientId"), QString()}, {QStringLiteral("clientSecret"), QString()}};
    if (GlobalData* gd = GlobalData::instance()) {
        const CenterOAuthSetting::Client c = CenterOAuthSetting::read(gd->dataDirPath());
        out[QStringLiteral("clientId")] = QString::fromStdString(c.id);
        out[QStringLiteral("clientSecret")] = QString::fromStdString(c.secret);
    }
    return out;
}

QString ZoltDataService::productPathPrefix(int serverType)
{
    switch (serverType) {
    case 2:
    case 3: return QStringLiteral("dirododa");
    case 4:
    case 5: return QStringLiteral("orvsurveillance");
    case 6: return QStringLiteral("zuzavoruru");
    case 7: return QStringLiteral("orvcenter");
    default: return QStringLiteral("orvpro");
    }
}

bool ZoltDataService::isCentralized(FederateBoxType::ZOLTServerType type)
{
    using namespace FederateBoxType;
    return type == ORVProCentralized || type == ORVVodizCentralized || type == ORVSurveillanceCentralized;
}

bool ZoltDataService::isLegacy(FederateBoxType::ZOLTServerType type)
{
    return type == FederateBoxType::ORV || type == FederateBoxType::VIVED;
}

bool ZoltDataService::autonomyInfoById(const QString& autonomyID, AutonomyConnectInfo& out) const
{
    IFederateBox* box = m_federateBox.load();
    return box && box->GetAutonomyInfo(autonomyID.toStdString(), &out) == 0;
}

QString ZoltDataService::formatAutonomyUrl(const AutonomyConnectInfo& info, const QString& api, const QString& arg)
{
    const QString prefix = productPathPrefix(info.serverType);
    const QString key = routingKey(info);
    const bool multiLocal = inLocalMultiServerMode();
    QString base;
    if (!key.isEmpty() && m_isFederate && !multiLocal && shouldRouteAutonomyViaProxy(key) &&
        !isLegacy(FederateBoxType::ZOLTServerType(info.serverType))) {
        const QString proxied = getAutonomyBaseUrl(key, false);
        base = QStringLiteral("%1/%2").arg(proxied, prefix);
        if (!m_reportedProxySwitch.contains(key)) {
            m_reportedProxySwitch.insert(key);
            const QString line =
                QStringLiteral("[AutonomyProxy] URL switch lid=%1 prefix=%2 base=%3 connMethod=%4 centerEntry=%5:%6 "
                               "(direct %7:%8 was unreachable)")
                    .arg(key, prefix, proxied,
                         m_connectingMethod.isEmpty() ? QStringLiteral("direct") : m_connectingMethod,
                         formatHostForUrl(m_ip), QString::number(m_port), QString::fromStdString(info.host),
                         QString::number(info.port));
            qInfo().noquote() << line;
            writeNetworkLog(QString(), line);
        }
    } else {
        const QString host = formatHostForUrl(QString::fromStdString(info.host));
        const QString s = info.useSSL ? QStringLiteral("s") : QString();
        if ((info.useSSL && info.port == 443) || (!info.useSSL && info.port == 80))
            base = QStringLiteral("http%1://%2/%3").arg(s, host, prefix);
        else
            base = QStringLiteral("http%1://%2:%3/%4").arg(s, host).arg(info.port).arg(prefix);
    }
    QString url = base;
    if (!isCentralized(FederateBoxType::ZOLTServerType(info.serverType))) {
        url += QStringLiteral("%1?sid=%2").arg(api, encoded(QString::fromStdString(info.sid)));
    } else {
        QString token = getSessionId();
        if (multiLocal) {
            AutonomyConnectInfo center;
            token = autonomyInfoById(managingCenterId(info), center) ? QString::fromStdString(center.sid) : QString();
        }
        url += QStringLiteral("%1?orvcenter_token=%2").arg(api, encoded(token));
    }
    if (!arg.isEmpty())
        url += QStringLiteral("&%1").arg(arg);
    if (m_nasOSType == Daros)
        url += QStringLiteral("&refresh_token=%1&client_id=%2").arg(encoded(m_refreshToken), encodedOnce(m_clientId));
    return url;
}

void ZoltDataService::setDarosTokens(const QString& refreshToken, const QString& clientId)
{
    m_refreshToken = refreshToken;
    m_clientId = clientId;
}

bool ZoltDataService::inMultiServerSession() const
{
    return m_isFederate || inLocalMultiServerMode();
}

QString ZoltDataService::formatUrlWithChannelID(QString channelID, QString api, QString arg)
{
    AutonomyConnectInfo info;
    if (inMultiServerSession() && getAutonomyInfoByChannelID(channelID, info))
        return formatAutonomyUrl(info, api, arg);
    return QStringLiteral("%1%2?sid=%3&%4").arg(url(), api, encoded(getSessionId()), arg);
}

QString ZoltDataService::formatUrlWithChannelID2(QString channelID, QString api, QString arg)
{
    AutonomyConnectInfo info;
    if (inMultiServerSession() && getAutonomyInfoByChannelID(channelID, info))
        return formatAutonomyUrl(info, api, arg);
    return QStringLiteral("%1%2?zsauth_type=%3&zsauth_token=%4&%5")
        .arg(url(), api, m_nasOSType == Daros ? QStringLiteral("3") : QStringLiteral("0"), encoded(getSessionId()),
             arg);
}

QString ZoltDataService::formatUrlWithAutonomyID(QString autonomyID, QString api, QString arg)
{
    AutonomyConnectInfo info;
    if (inMultiServerSession() && autonomyInfoById(autonomyID, info))
        return formatAutonomyUrl(info, api, arg);
    QString out = QStringLiteral("%1%2?sid=%3&%4").arg(url(), api, encoded(getSessionId()), arg);
    if (m_nasOSType == Daros)
        out += QStringLiteral("&refresh_token=%1&client_id=%2").arg(encoded(m_refreshToken), encodedOnce(m_clientId));
    return out;
}

QString ZoltDataService::getResultImageUrl(QString channelID, int eventId, QString resultID, QString subject)
{
    static const QString kCmd = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");
    QString picture;
    if (uint(eventId) == 0x27010002u)
        picture = QStringLiteral("/areaintrusion/image/") + encoded(resultID);
    else if (uint(eventId) == 0x27010005u)
        picture = QStringLiteral("/areastay/image/") + encoded(resultID);
    if (picture.isEmpty())
        return formatUrlWithChannelID(
            channelID, kCmd,
            QStringLiteral("act=get_result_image&result_id=%1&sub_name=%2").arg(encoded(resultID), encoded(subject)));
    if (isServiceSupportedByChannelID(channelID, QStringLiteral("open_ai"), QStringLiteral("cmd"),
                                      QStringLiteral("get_result_image_by_url")))
        return formatUrlWithChannelID(
            channelID, kCmd,
            QStringLiteral("act=get_result_image&sub_name=%1&get_img_url=%2").arg(encoded(subject), picture));
    auto* autonomy = qobject_cast<QArdunAutonomy*>(getAutonomyByChannelID(channelID));
    if (!autonomy)
        return QString();
    return autonomy->urlWoPrefix() + QStringLiteral("/zavuzora/apis/v2") + picture + QStringLiteral("?sid=") +
           encoded(autonomy->sid());
}

// ---- redaction ----

QString ZoltDataService::maskUrlSecrets(QString url)
{
    return maskSecretsInUrl(std::move(url));
}

QString ZoltDataService::maskSecretsInUrl(QString url)
{
    static const QRegularExpression re(
        QStringLiteral("([?&])(orvcenter_token|zsauth_token|zid_access_token|access_token|refresh_token|client_secret|"
                       "code_verifier|client_id|security_code|ztoken|token|sid|pwd|passwd|password|s)=([^&]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return url.replace(re, QStringLiteral("\\1\\2=***"));
}

QStringList ZoltDataService::maskUrlSecretsInList(const QStringList& list)
{
    QStringList out;
    out.reserve(list.size());
    for (QString s : list) {
        const qsizetype scheme = s.indexOf(QLatin1String("://"));
        const qsizetype at = s.lastIndexOf(QLatin1Char('@'));
        if (scheme >= 0 && at > scheme + 3)
            s = s.left(scheme + 3) + QStringLiteral("***") + s.mid(at);
        s = maskSecretsInUrl(s);
        // A program argument of the form -password=... carries a secret too.
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (s.startsWith(QLatin1Char('-')) && eq > 0 && isSecretArgumentKey(s.left(eq)))
            s = s.left(eq + 1) + QStringLiteral("***");
        out << s;
    }
    return out;
}

bool ZoltDataService::isSecretArgumentKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("pass|pwd|token|sid|secret|auth|key|cred|code"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(key).hasMatch();
}

// ---- unsaved changes ----

bool ZoltDataService::mayEditViews() const
{
    return inLocalMultiServerMode() || (m_accessright && m_accessright->viewManagementRight());
}

bool ZoltDataService::checkHasUnsaveViewData()
{
    if (!mayEditViews())
        return false;
    for (QArdunView* view : std::as_const(m_viewTable))
        if (view && view->modified())
            return true;
    return false;
}

bool ZoltDataService::checkHasUnsaveData() const
{
    if (mayEditViews()) {
        for (QArdunView* view : std::as_const(m_viewTable)) {
            if (view && view->modified()) {
                qDebug() << "View:" << view->viewName() << "is modified.";
                return true;
            }
        }
    }
    if (inLocalMultiServerMode() || (m_accessright && m_accessright->emapManagementRight())) {
        for (QArdunEMap* emap : std::as_const(m_emapTable)) {
            if (emap && emap->modified()) {
                qDebug() << "Emap:" << emap->name() << "is modified.";
                return true;
            }
        }
    }
    return false;
}
