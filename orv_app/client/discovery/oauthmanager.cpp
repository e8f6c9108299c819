/*
 * Signs a user in to the cloud account through the browser, using an authorization code with PKCE,
 * then reads the account's device lists, stores the rows and announces what it found by signals.
 * An interactive sign-in runs from zidLogin through the local receiver to runCodeExchange;
 * loadAllZidAccounts repeats the device part for stored accounts on a pool thread. Both paths end
 * in fetchDevices and parseAndEmitDevices. Requests block in syncRequest, which keeps an event
 * loop running, so an interactive flow compares its generation afterwards to notice a reset. Pool
 * threads reach the database through runOnGuiThread, and m_quitting ends their waits.
 */
#include "oauthmanager.h"

#include "zcoauth2helper.h"

#include "appstate/accountdevicestore.h"
#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "appstate/tlspeertrust.h"
#include "dataservice/zoltdataservice.h"
#include "settings/zoltsetting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// zidLogin tries the first port and falls back to the second when the first cannot be listened on.
// The chosen port and this path become part of the redirect address sent to the account site.
constexpr quint16 kFirstPort = 9243;
constexpr quint16 kSecondPort = 19243;
constexpr auto kCallbackPath = "/oauth2/callback";
// Account and device replies are a few kilobytes; a body beyond this is not
// one of them and is not held in memory.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
// Limits what a log line shows; the parsers still get the whole reply.
constexpr int kLoggedBodyChars = 65536;
// Device rows written per hop to the GUI thread (one transaction each).
constexpr qsizetype kRowsPerHop = 16;

// Encodes everything but letters, digits and "-._~", so a value can stand inside a query or form
// body: "a+b&c" becomes "a%2Bb%26c". The result is plain ASCII, which makes the Latin-1 conversion
// lossless.
QString enc(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Also false when no application object exists; runOnGuiThread then refuses the work, since there
// is no thread to hand it to.
bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `fn` on the GUI thread and waits for it. The database connection the
// account rows go through belongs to that thread. False, with `fn` never run,
// when the application quits first.
bool runOnGuiThread(const std::function<void()>& fn, const QAtomicInteger<bool>& quitting)
{
    // Queuing to the own thread and then waiting would block for good, so a call from the GUI
    // thread runs directly.
    if (onGuiThread()) {
        fn();
        return true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || quitting.loadRelaxed())
        return false;
    // Standard primitives: Qt's wait condition relocks its mutex inside the
    // uninstrumented Qt library, which the thread checker cannot follow.
    struct Hop {
        // Held by the GUI thread for the whole run of `fn`. The waiting thread has to take it
        // again before it can cancel or return, so it cannot leave while `fn` still uses variables
        // on its stack.
        std::mutex mutex;
        std::condition_variable doneCondition;
        bool cancelled = false;
        bool done = false;
    };
    // Shared between both threads because a cancelled waiter returns first, while the queued call
    // that still reads `cancelled` may run later.
    auto hop = std::make_shared<Hop>();
    // `fn` is only touched while this thread waits here (not cancelled).
    QMetaObject::invokeMethod(
        app,
        [hop, &fn] {
            std::lock_guard<std::mutex> lock(hop->mutex);
            if (hop->cancelled)
                return;
            fn();
            hop->done = true;
            hop->doneCondition.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(hop->mutex);
    while (!hop->done) {
        // Quitting does not signal the condition, so the wait below ends every 50 ms to look at
        // the flag again. Setting `cancelled` under the lock keeps a late queued call away from
        // `fn`, whose owner is gone by then.
        if (quitting.loadRelaxed()) {
            hop->cancelled = true;
            return false;
        }
        hop->doneCondition.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

// A base URL setting: https only, ending in "/".
QString baseUrl(const QSettings& ini, const QString& key)
{
    QString value = ini.value(key).toString().trimmed();
    // An unset key and a rejected one both give an empty string, which endpoints() later lists as
    // missing.
    if (value.isEmpty())
        return {};
    const QUrl url(value);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qWarning().noquote() << "[oauthManager] app.ini" << key << "is not an https address; ignored";
        return {};
    }
    // Callers append relative paths such as "oauth/token" directly, so the slash has to be there.
    if (!value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    return value;
}

// endpoints() builds these names from a stem and the region, as in "Cloud/accountSite" + "China".
// A key that is not listed here is not read from app.ini, so a new region needs its keys added.
// The alpha site has no account API key because it uses its account site address for both.
const char* const kBaseKeys[] = {
    "Cloud/accountSiteGlobal",      "Cloud/accountSiteChina",      "Cloud/accountApiGlobal",
    "Cloud/accountApiChina",        "Cloud/deviceApiGlobal",       "Cloud/deviceApiChina",
    "Cloud/alphaAccountSiteGlobal", "Cloud/alphaAccountSiteChina", "Cloud/alphaDeviceApiGlobal",
    "Cloud/alphaDeviceApiChina",
};
const char* const kClientKeys[] = {"Cloud/clientId", "Cloud/clientSecret", "Cloud/alphaClientId",
                                   "Cloud/alphaClientSecret"};

// Sets `ok` to true only for a JSON object with at least one key. An empty reply, an array and
// "{}" all give an empty object and false, so callers need no further check before reading fields.
QJsonObject parseObject(const QString& reply, const char* what, bool* ok)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &pe);
    *ok = false;
    if (pe.error != QJsonParseError::NoError) {
        qWarning().noquote() << QStringLiteral("[oauthManager] %1 parse error at").arg(QLatin1String(what))
                             << pe.offset << ":" << pe.errorString() << reply.left(kLoggedBodyChars);
        return {};
    }
    if (!doc.isObject() || doc.object().isEmpty()) {
        qDebug().noquote() << QStringLiteral("[oauthManager] %1 jsonObj is empty").arg(QLatin1String(what));
        return {};
    }
    *ok = true;
    return doc.object();
}

// The decimal major number of a package version ("V3.0.1" -> 3), -1 without one.
int majorVersion(const QString& version)
{
    // Skips to the first digit and takes the text up to the next dot: for "V3.0.1" that is
    // position 1 up to the dot at 2, giving 3. Without a dot the whole rest must be a number, so
    // "V12-7" gives -1.
    const QString v = version.trimmed();
    qsizetype i = 0;
    while (i < v.size() && !v.at(i).isDigit())
        ++i;
    if (i == v.size())
        return -1;
    const qsizetype dot = v.indexOf(QLatin1Char('.'), i);
    bool ok = false;
    const int major = v.mid(i, dot < 0 ? -1 : dot - i).toInt(&ok);
    return ok ? major : -1;
}

// Joins the "ipv4" texts with blanks into the single string the device row holds. A value that is
// not an array gives an empty string; an entry without "ipv4" adds an empty part.
QString addresses(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toObject().value(QLatin1String("ipv4")).toString();
    return out.join(QLatin1Char(' '));
}

} // namespace

QString clientProductName()
{
    return QStringLiteral("ORV Client");
}

// Made on first use. That first call has to come after the application object exists, since the
// constructor otherwise loads no app.ini and does not connect to aboutToQuit.
OauthManager* OauthManager::instance()
{
    static OauthManager manager;
    return &manager;
}

OauthManager::OauthManager()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Pool threads poll this atomic flag in runOnGuiThread, syncRequest and loadPass; it is
        // how a running load learns that it must stop.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_quitting.storeRelaxed(true); });
        loadDeploymentSettings(QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini"));
    }
    // The device API address depends on the region, so the address held by the account device
    // store has to follow a region change.
    if (ZoltSetting* setting = ZoltSetting::instance())
        connect(setting, &ZoltSetting::zidRegionChanged, this, &OauthManager::publishDeviceApiBase);
}

OauthManager::~OauthManager()
{
    // Deleting null does nothing, which covers the case without a running sign-in. A receiver
    // deleted here also leaves this object's child list, so the QObject destructor does not delete
    // it a second time.
    delete m_receiver.data();
}

// Replaces the settings as a whole. Without the file the map stays empty and the alpha switch off,
// so endpoints() reports its required keys as missing and zidLogin refuses to start.
void OauthManager::loadDeploymentSettings(const QString& iniPath)
{
    QHash<QString, QString> values;
    bool alpha = false;
    if (QFileInfo::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        alpha = ini.value(QStringLiteral("cloudAlphaSite/useAlphaSite"), false).toBool();
        qDebug() << "use app.ini, myzoltcloud site isAlpha:" << alpha;
        for (const char* key : kBaseKeys)
            values.insert(QLatin1String(key), baseUrl(ini, QLatin1String(key)));
        for (const char* key : kClientKeys)
            values.insert(QLatin1String(key), ini.value(QLatin1String(key)).toString().trimmed());
    }
    {
        // The new values are built first and swapped in under the lock, so a reader on another
        // thread sees either the old set or the new one. The lock ends before publishing because
        // endpoints() takes it itself.
        QMutexLocker lock(&m_mutex);
        m_useAlphaSite = alpha;
        m_settings = values;
    }
    publishDeviceApiBase();
}

void OauthManager::publishDeviceApiBase()
{
    // The account device store is only touched here from the GUI thread; a call from another
    // thread publishes nothing.
    if (!onGuiThread())
        return;
    if (GlobalData* gd = GlobalData::instance())
        gd->accountDevices().setZIDCloudBaseUrl(endpoints().deviceApi);
}

bool OauthManager::checkIsEnabled(const QString& deviceID, const QString& accessToken, const QString& method)
{
    const QString base = endpoints().deviceApi;
    GlobalData* gd = GlobalData::instance();
    if (base.isEmpty() || !gd) {
        qWarning() << "[oauthManager] checkIsEnabled: no device API address in app.ini";
        return false;
    }
    return gd->accountDevices().checkIsEnabled(base, deviceID, accessToken, method);
}

bool OauthManager::useAlphaSite() const
{
    QMutexLocker lock(&m_mutex);
    return m_useAlphaSite;
}

QString OauthManager::clientId() const
{
    return endpoints().clientId;
}

// Takes a snapshot of the addresses and client data for the current region. Flows pass this copy
// along, so one sign-in or load keeps the same set even if the region or the settings change while
// its requests are out.
OauthManager::Endpoints OauthManager::endpoints() const
{
    const ZoltSetting* setting = ZoltSetting::instance();
    const bool china = setting && setting->zidRegion() == QLatin1String("China");
    const QString region = china ? QStringLiteral("China") : QStringLiteral("Global");
    QMutexLocker lock(&m_mutex);
    Endpoints ep;
    // Looks up a required key and records its name when it is empty, so that the log can tell
    // which settings to add.
    const auto take = [&](const QString& key) {
        const QString value = m_settings.value(key);
        if (value.isEmpty())
            ep.missing << key;
        return value;
    };
    if (m_useAlphaSite) {
        ep.accountSite = take(QStringLiteral("Cloud/alphaAccountSite") + region);
        ep.accountApi = ep.accountSite;
        ep.deviceApi = take(QStringLiteral("Cloud/alphaDeviceApi") + region);
        ep.clientId = take(QStringLiteral("Cloud/alphaClientId"));
        ep.clientSecret = take(QStringLiteral("Cloud/alphaClientSecret"));
        // Read without `take`: the profile address only serves the link on the done page, so its
        // absence must not stop a sign-in.
        ep.profileSite = m_settings.value(QStringLiteral("Cloud/accountSite") + region);
    } else {
        ep.accountSite = take(QStringLiteral("Cloud/accountSite") + region);
        ep.accountApi = take(QStringLiteral("Cloud/accountApi") + region);
        ep.deviceApi = take(QStringLiteral("Cloud/deviceApi") + region);
        ep.clientId = take(QStringLiteral("Cloud/clientId"));
        ep.clientSecret = take(QStringLiteral("Cloud/clientSecret"));
        ep.profileSite = ep.accountSite;
    }
    return ep;
}

// Makes a new PKCE verifier and keeps it together with the redirect address, because the token
// request must repeat both exactly. m_port has to be set before the call; with the first port the
// redirect names 9243.
QString OauthManager::accountSignInUrl()
{
    const Endpoints ep = endpoints();
    m_codeVerifier = generateCodeVerifier();
    const QString challenge = generateCodeChallenge(m_codeVerifier);
    m_redirectUri = QStringLiteral("%1:%2%3").arg(QStringLiteral("http://127.0.0.1"), QString::number(m_port),
                                                  QLatin1String(kCallbackPath));
    const QString authorise = QStringLiteral("/oauth/auth?response_type=code&client_id=") + ep.clientId +
                              QStringLiteral("&code_challenge_method=S256") + QStringLiteral("&code_challenge=") +
                              challenge + QStringLiteral("&redirect_uri=") + m_redirectUri;
    // The whole authorise path travels as the value of `state`, so it is encoded once more. Its
    // own "?" and "&" become "%3F" and "%26" and do not end the outer parameter.
    const QString url = ep.accountSite + QStringLiteral("signin?create=0&state=") + enc(authorise) +
                        QStringLiteral("&hide_signup=true&hide_social=true&hide_forget_password=true"
                                       "&hide_activation_mail=true&switch_account=true");
    qDebug().noquote() << "[oauthManager] accountSignInUrl strUrl =" << ZoltDataService::maskSecretsInUrl(url);
    return url;
}

// Ends an earlier sign-in, starts the local receiver and opens the sign-in page in the browser.
// The rest happens when the browser comes back to the receiver, and results are reported through
// signals.
bool OauthManager::zidLogin()
{
    qDebug() << "[oauthManager] zidLogin";
    // Comes first because it clears the port, verifier and tokens that the steps below set, and
    // releases the port of an earlier receiver.
    resetOauthManager();
    const Endpoints ep = endpoints();
    if (!ep.missing.isEmpty()) {
        qWarning().noquote() << "[oauthManager] zidLogin: the cloud settings are missing in app.ini:"
                             << ep.missing.join(QStringLiteral(", ")) << "- no sign-in started";
        emit zidDevicesAddedFailed();
        return false;
    }
    qDebug() << "[oauthManager] startOauthHelper";
    // Set along with the receiver because accountSignInUrl builds the redirect address from it;
    // both must name the same port.
    m_port = kFirstPort;
    auto* receiver = new ZcOauth2Helper(QLatin1String(kCallbackPath), kFirstPort, this);
    if (!receiver->isListening()) {
        delete receiver;
        m_port = kSecondPort;
        receiver = new ZcOauth2Helper(QLatin1String(kCallbackPath), kSecondPort, this);
    }
    m_receiver = receiver;
    // Direct, so the slot runs inside the receiver's emit, where sender() still names that
    // receiver.
    connect(receiver, &ZcOauth2Helper::onRequestUrlArrived, this, &OauthManager::slotOauthCodeArrived,
            Qt::DirectConnection);
    connect(receiver, &ZcOauth2Helper::onAuthDoneFlowCompleted, this, &OauthManager::onZCloudOauthFlowDone,
            Qt::DirectConnection);
    const QString url = accountSignInUrl();
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->openUrl(url, QString());
    return false;
}

// Ends the running sign-in and clears the current account. A flow already under way is not
// interrupted; it finds out at its next check that the generation has moved on.
void OauthManager::resetOauthManager()
{
    qDebug() << "[oauthManager] resetOauthManager";
    if (ZcOauth2Helper* receiver = m_receiver.data()) {
        // Disconnected before the request is answered, so nothing the receiver emits from then on
        // can start this object's slots.
        receiver->disconnect(this);
        // A browser still waiting on its code request is sent on now: a
        // connection dropped unanswered is sent again by the browser, and
        // would reach the next receiver with the old code.
        receiver->answerCodeRequest();
        // It may be inside its own request handling: deleted later, but its
        // port is given up now for the next sign-in's receiver.
        receiver->stopListening();
        receiver->deleteLater();
        m_receiver.clear();
    }
    // Makes `abandoned` in runCodeExchange true for an exchange that is queued or waiting for a
    // reply, so its result is not taken for the next sign-in.
    ++m_generation;
    m_codeVerifier.clear();
    m_redirectUri.clear();
    m_accessToken.clear();
    m_refreshToken.clear();
    m_userEmail.clear();
    m_userID.clear();
    m_port = -1;
}

void OauthManager::slotOauthCodeArrived()
{
    qDebug() << "[oauthManager] slotOauthCodeArrived";
    // The exchange runs after the receiver's request handling has returned;
    // the receiver holds the browser's request until it is answered.
    QPointer<ZcOauth2Helper> receiver(qobject_cast<ZcOauth2Helper*>(sender()));
    // Captured now and not when the queued call runs: a reset in between then shows as a
    // difference.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation, receiver] { runCodeExchange(generation, receiver); }, Qt::QueuedConnection);
}

// Turns the code into tokens, reads the user, then the device lists, and reports the end by a
// signal. It runs on this object's thread, but the event loop in syncRequest lets other events in,
// including a reset. Each way out answers the browser's request, which the receiver holds open
// until then.
void OauthManager::runCodeExchange(quint64 generation, QPointer<ZcOauth2Helper> receiver)
{
    const auto answer = [&receiver] {
        if (receiver)
            receiver->answerCodeRequest();
    };
    // A new sign-in or a reset while a request was out: this flow is over.
    const auto abandoned = [&] { return generation != m_generation || !receiver; };
    // A redirect without "code", for example when access was refused, ends here without a request
    // to the account server.
    if (abandoned() || !receiver->parameters().contains(QStringLiteral("code"))) {
        answer();
        return;
    }
    const Endpoints ep = endpoints();
    const QString code = receiver->parameters().value(QStringLiteral("code"));
    // A reply without tokens must not go on with those of an earlier
    // exchange (a reloaded redirect brings its used code again).
    m_accessToken.clear();
    m_refreshToken.clear();
    // The values go in with one arg() call, which replaces the markers in a single pass. Chained
    // calls would search the values already inserted, and an encoded "+" (%2B) would be taken for
    // the marker %2.
    const QString body =
        QStringLiteral("grant_type=authorization_code&client_id=%1&client_secret=%2&code=%3&code_verifier=%4"
                       "&redirect_uri=%5")
            .arg(enc(ep.clientId), enc(ep.clientSecret), code, enc(m_codeVerifier), enc(m_redirectUri));
    qDebug() << "[oauthManager] got pkceCode, length:" << code.size();
    const QString reply = syncRequest(ep.accountApi + QStringLiteral("oauth/token"), body.toUtf8(),
                                      QStringLiteral("POST"), QString());
    // Checked before the reply is read, since the members it would fill may already belong to a
    // newer sign-in.
    if (abandoned()) {
        answer();
        return;
    }
    const auto fail = [&](const char* line) {
        if (line)
            qDebug() << line;
        emit zidDevicesAddedFailed();
        answer();
    };
    // syncRequest has already logged why nothing came back, so no line is added.
    if (reply.isEmpty()) {
        fail(nullptr);
        return;
    }
    // A reply that is not a JSON object gives an empty object here, and both tokens stay cleared.
    const QJsonObject tokens = QJsonDocument::fromJson(reply.toUtf8()).object();
    if (tokens.contains(QLatin1String("access_token")))
        m_accessToken = tokens.value(QLatin1String("access_token")).toString();
    if (tokens.contains(QLatin1String("refresh_token")))
        m_refreshToken = tokens.value(QLatin1String("refresh_token")).toString();
    qDebug() << "[oauthManager] received accessToken and refreshToken";
    emit accessTokenReady();
    // getUserInfo must come before currentAccount(), because it fills in the user ID and e-mail
    // that the copy takes.
    if (!getUserInfo(ep, m_accessToken, m_refreshToken) || abandoned()) {
        fail("[oauthManager] getUserInfo return false");
        return;
    }
    // A copy, because a reset during one of the next requests clears the members; the signals then
    // still carry the account the devices were read with.
    const Account account = currentAccount();
    emit zidAccountSigningIn(account.userEmail, account.userID);
    // The account's own device list is required and its failure ends the sign-in. The shared and
    // organization lists below are extras, so their failure is only logged.
    if (!ownedDevices(ep, account, QString()) || abandoned()) {
        fail("[oauthManager] getZOLTCloudNASEntries return false");
        return;
    }
    if (!fetchDevices(ep, account, QStringLiteral("sharedToMe")))
        qWarning() << "[oauthManager] getSharedToMeNASEntries failed (non-fatal)";
    if (!fetchDevices(ep, account, QStringLiteral("organization")))
        qWarning() << "[oauthManager] getOrganizationNASEntries failed (non-fatal)";
    if (abandoned()) {
        answer();
        return;
    }
    emit zidDevicesAddedSucceed(account.userEmail);
    // Checked again because slots of the signal above have run in between. The page is set before
    // the browser's request is answered.
    if (receiver)
        receiver->setAuthDonePage(oauthSignInSuccessMessage(account.userEmail, ep.profileSite + QStringLiteral("#/profile")),
                                  {}, {}, {}, {});
    answer();
}

OauthManager::Account OauthManager::currentAccount() const
{
    return {m_userID, m_userEmail, m_accessToken, m_refreshToken};
}

// Reads the user's ID, e-mail and picture and stores the account row with the tokens. The row is
// written without a hop, so the call belongs on the GUI thread. False for an unusable reply or
// when the row could not be written.
bool OauthManager::getUserInfo(const Endpoints& ep, const QString& accessToken, const QString& refreshToken)
{
    qDebug() << "[oauthManager] getUserInfo starting";
    const QString reply =
        syncRequest(ep.accountApi + QStringLiteral("v1.2/me?access_token=") + enc(accessToken), {},
                    QStringLiteral("GET"), accessToken);
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        qDebug().noquote() << "[oauthManager] getUserInfo parse error at" << pe.offset << ":" << pe.errorString()
                           << reply.left(kLoggedBodyChars);
        return false;
    }
    const QJsonObject o = doc.object();
    if (o.isEmpty()) {
        qDebug() << "[oauthManager] getUserInfo jsonObj is empty";
        return false;
    }
    // A missing "code" or 0 counts as success; other numbers are the server's error codes.
    if (o.contains(QLatin1String("code")) && o.value(QLatin1String("code")).toInt() != 0) {
        qDebug() << "[oauthManager] getUserInfo error code =" << o.value(QLatin1String("code")).toInt();
        return false;
    }
    const QJsonValue resultValue = o.value(QLatin1String("result"));
    if (!resultValue.isObject()) {
        qDebug() << "[oauthManager] getUserInfo error result is not an object:" << resultValue;
        return false;
    }
    const QJsonObject result = resultValue.toObject();
    const QString userID = result.value(QLatin1String("user_id")).toString();
    QString email;
    // The address marked primary is taken, and the last one if several are marked. Without a mark
    // the first entry serves: for two unmarked addresses, the one at index 0. An account without
    // any gets the text "not_set" as its e-mail.
    const QJsonArray emails = result.value(QLatin1String("emails")).toArray();
    for (const QJsonValue& e : emails)
        if (e.toObject().value(QLatin1String("is_primary")).toBool())
            email = e.toObject().value(QLatin1String("email")).toString();
    if (email.isEmpty() && !emails.isEmpty())
        email = emails.first().toObject().value(QLatin1String("email")).toString();
    if (emails.isEmpty()) {
        qDebug() << "[oauthManager] getUserInfo no userEmail";
        email = QStringLiteral("not_set");
    }
    // Set before the row is written, so both members hold the new user even when the write fails
    // and the method returns false.
    m_userEmail = email;
    m_userID = userID;
    QString avatar;
    const QJsonValue avatars = result.value(QLatin1String("avatars"));
    if (avatars.isObject()) {
        const ZoltSetting* setting = ZoltSetting::instance();
        const bool china = setting && setting->zidRegion() == QLatin1String("China");
        // For the China region the picture is read from "small" inside "cn", otherwise from
        // "small" directly. A missing key gives an empty string.
        avatar = china ? avatars[QLatin1String("cn")][QLatin1String("small")].toString()
                       : avatars[QLatin1String("small")].toString();
    } else {
        qDebug() << "[oauthManager] getUserInfo no userAvatar";
    }
    GlobalData* gd = GlobalData::instance();
    const bool written = gd && gd->accountDevices().writeZIDAccountToDB(userID, email, avatar, accessToken, refreshToken);
    // The tokens just stored are new, so an earlier demand to sign in again no longer holds.
    if (written)
        setZidReauthRequired(userID, false);
    return written;
}

QStringList OauthManager::refreshToken(const QString& userID, const QString& accessToken, const QString& refreshToken,
                                       bool skipDbUpdate)
{
    return refreshTokenWith(endpoints(), userID, accessToken, refreshToken, skipDbUpdate);
}

// Trades the refresh token for a new pair and returns {access, refresh}, or an empty list on
// failure. The endpoints come from the caller so that a pool pass can use those read on the GUI
// thread. With skipDbUpdate the caller has to store the pair itself, as loadPass does.
QStringList OauthManager::refreshTokenWith(const Endpoints& ep, const QString& userID, const QString& accessToken,
                                           const QString& refreshToken, bool skipDbUpdate)
{
    qDebug() << "[oauthManager] refreshToken starting, userID =" << userID
             << "hasAccessToken:" << !accessToken.isEmpty() << "hasRefreshToken:" << !refreshToken.isEmpty();
    // Tests just the three values this request needs; a missing device API address, say, does not
    // prevent a refresh.
    if (ep.accountApi.isEmpty() || ep.clientId.isEmpty() || ep.clientSecret.isEmpty()) {
        qWarning().noquote() << "[oauthManager] refreshToken: the cloud settings are missing in app.ini:"
                             << ep.missing.join(QStringLiteral(", "));
        return {};
    }
    // Each value percent-encoded: tokens may hold "+", "&" or "=", which a
    // form body would otherwise read as a blank or a separator.
    const QStringList pairs = {QStringLiteral("grant_type=refresh_token"),
                               QStringLiteral("refresh_token=") + enc(refreshToken),
                               QStringLiteral("client_id=") + enc(ep.clientId),
                               QStringLiteral("client_secret=") + enc(ep.clientSecret)};
    const QString reply = syncRequest(ep.accountApi + QStringLiteral("oauth/token"),
                                      pairs.join(QLatin1Char('&')).toUtf8(), QStringLiteral("POST"), accessToken);
    bool ok = false;
    const QJsonObject o = parseObject(reply, "refreshToken", &ok);
    if (!ok)
        return {};
    if (o.contains(QLatin1String("error"))) {
        const QString error = o.value(QLatin1String("error")).toString();
        qDebug() << "[oauthManager] refreshToken error:" << error
                 << o.value(QLatin1String("error_description")).toString();
        // This OAuth error means the refresh token itself is no longer accepted, so repeating the
        // request cannot help and the user has to sign in again. Other errors and an unusable
        // reply leave the mark as it was.
        if (error == QLatin1String("invalid_grant"))
            setZidReauthRequired(userID, true);
        return {};
    }
    const QString newAccess = o.value(QLatin1String("access_token")).toString();
    const QString newRefresh = o.value(QLatin1String("refresh_token")).toString();
    setZidReauthRequired(userID, false);
    if (!skipDbUpdate) {
        // Stays false when the application quits before the hop runs. A failed write is only
        // logged, and the caller still gets the new pair.
        bool stored = false;
        runOnGuiThread(
            [&] {
                GlobalData* gd = GlobalData::instance();
                stored = gd && gd->accountDevices().updateZIDAccountsTokenToDB(userID, newAccess, newRefresh);
            },
            m_quitting);
        if (!stored)
            qDebug() << "[oauthManager] refreshToken updateZIDAccountTokenToDB failed";
    }
    return {newAccess, newRefresh};
}

// Keeps the set of users who must sign in again and emits only when a user's state really changes,
// so repeated refreshes do not repeat the signal. An empty user ID is ignored.
void OauthManager::setZidReauthRequired(const QString& userID, bool required)
{
    if (userID.isEmpty())
        return;
    {
        // Released before the signal goes out: a slot may call isZidReauthRequired, which takes
        // the same lock.
        QMutexLocker lock(&m_mutex);
        if (m_reauthRequired.contains(userID) == required)
            return;
        if (required)
            m_reauthRequired.insert(userID);
        else
            m_reauthRequired.remove(userID);
    }
    qDebug() << "[oauthManager] zidReauthRequired changed, userID =" << userID << ", required =" << required;
    emit zidReauthRequiredChanged(userID, required);
}

bool OauthManager::isZidReauthRequired(const QString& userID) const
{
    QMutexLocker lock(&m_mutex);
    return m_reauthRequired.contains(userID);
}

// Looks up one device for a stored account, without refreshing its tokens first. False when the
// account has no access token. It reads the account rows directly, so it belongs on the GUI
// thread.
bool OauthManager::getThisZOLTCloudNASEntry(const QString& userID, const QString& deviceID)
{
    qDebug() << "[oauthManager] getThisZOLTCloudNASEntry starting, userID =" << userID << ", deviceID =" << deviceID;
    GlobalData* gd = GlobalData::instance();
    if (!gd)
        return false;
    Account account;
    account.userID = userID;
    account.accessToken = gd->accountDevices().getZIDAccessToken(userID);
    if (account.accessToken.isEmpty())
        return false;
    account.refreshToken = gd->accountDevices().getZIDRefreshToken(userID);
    // The rows and signals carry the resolved account's own e-mail and
    // tokens, not those of whichever account signed in last.
    for (const QString& row : gd->accountDevices().getZIDAccountsHistory(QString())) {
        // The fields of a history row are separated by colons, the user ID first and the e-mail
        // second.
        const QStringList parts = row.split(QLatin1Char(':'));
        if (parts.size() > 1 && parts.at(0) == userID)
            account.userEmail = parts.at(1);
    }
    m_userID = userID;
    return ownedDevices(endpoints(), account, deviceID);
}

// Uses the signed-in account with the caller's access token in place of the stored one; the user
// ID, e-mail and refresh token in the signals remain those of the current account.
bool OauthManager::getZOLTCloudNASEntries(const QString& accessToken, const QString& deviceID)
{
    Account account = currentAccount();
    account.accessToken = accessToken;
    return ownedDevices(endpoints(), account, deviceID);
}

bool OauthManager::getSharedToMeNASEntries(const QString& accessToken)
{
    Account account = currentAccount();
    account.accessToken = accessToken;
    return fetchDevices(endpoints(), account, QStringLiteral("sharedToMe"));
}

bool OauthManager::getOrganizationNASEntries(const QString& accessToken)
{
    Account account = currentAccount();
    account.accessToken = accessToken;
    return fetchDevices(endpoints(), account, QStringLiteral("organization"));
}

void OauthManager::testCGI(const QString& userID, const QString& deviceID)
{
    getThisZOLTCloudNASEntry(userID, deviceID);
}

// Reads the account's own devices, or a single one when deviceID is set. A single device that
// cannot be read as owned may be shared or belong to an organization, so those lists are tried
// next. Without a deviceID there is no fallback and the first result stands.
bool OauthManager::ownedDevices(const Endpoints& ep, const Account& account, const QString& deviceID)
{
    qDebug() << "[oauthManager] getZOLTCloudNASEntries starting" << ", deviceID =" << deviceID;
    const bool parsed = fetchDevices(ep, account, QStringLiteral("myDevice"), deviceID);
    if (parsed || deviceID.isEmpty())
        return parsed;
    qDebug() << "[oauthManager] getZOLTCloudNASEntries: device" << deviceID
             << "not resolved as owned device, falling back to shared-to-me / organization";
    // Both lists are fetched before the results are combined, so the second is also read and
    // announced when the first succeeds. True means that a list could be read; it does not say
    // that the device was in it.
    const bool shared = fetchDevices(ep, account, QStringLiteral("sharedToMe"));
    const bool organization = fetchDevices(ep, account, QStringLiteral("organization"));
    return shared || organization;
}

// Chooses the request path by category and passes the reply on. A category other than "sharedToMe"
// and "organization" counts as the account's own devices, and only there does deviceID matter. The
// category text is also handed on in newZidDeviceAdded.
bool OauthManager::fetchDevices(const Endpoints& ep, const Account& account, const QString& category,
                                const QString& deviceID)
{
    if (ep.deviceApi.isEmpty()) {
        qWarning() << "[oauthManager] no device API address in app.ini; category =" << category;
        return false;
    }
    QString path;
    if (category == QLatin1String("sharedToMe")) {
        qDebug() << "[oauthManager] getSharedToMeNASEntries starting";
        path = QStringLiteral("v1.2/device/sharedtome?offset=0&limit=200");
    } else if (category == QLatin1String("organization")) {
        qDebug() << "[oauthManager] getOrganizationNASEntries starting";
        path = QStringLiteral("v1.2/device?organization_id=all");
    } else if (deviceID.isEmpty()) {
        path = QStringLiteral("v1.2/device?limit=200");
    } else {
        // The ID becomes part of the path, so a "/" or "?" in it has to be encoded.
        path = QStringLiteral("v1.2/device/") + enc(deviceID);
    }
    const QString reply = syncRequest(ep.deviceApi + path, {}, QStringLiteral("GET"), account.accessToken);
    return parseAndEmitDevices(reply, category, account);
}

// Works in three passes: pick the devices that run a known product, write their rows, then emit
// one signal per device and product. It may run on a pool thread. An empty list is a valid answer
// and gives true; false means the reply itself was unusable.
bool OauthManager::parseAndEmitDevices(const QString& reply, const QString& category, const Account& account)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        qWarning().noquote() << "[oauthManager] parseAndEmitDevices parse error at" << pe.offset << ":"
                             << pe.errorString() << reply.left(kLoggedBodyChars);
        return false;
    }
    const QJsonObject o = doc.object();
    if (o.isEmpty()) {
        qDebug() << "[oauthManager] parseAndEmitDevices jsonObj is empty, category =" << category;
        return false;
    }
    if (o.contains(QLatin1String("code")) && o.value(QLatin1String("code")).toInt() != 0) {
        qDebug() << "[oauthManager] parseAndEmitDevices error code =" << o.value(QLatin1String("code")).toInt()
                 << ", category =" << category;
        return false;
    }
    QJsonArray entries;
    const QJsonValue result = o.value(QLatin1String("result"));
    // A list request answers with an array, a request for one device with a single object.
    // Wrapping the object lets the loop below treat both alike.
    if (result.isArray()) {
        entries = result.toArray();
    } else if (result.isObject()) {
        entries.append(result);
    } else {
        qDebug() << "[oauthManager] parseAndEmitDevices result is neither array nor object, category =" << category;
        return false;
    }
    // Maps package names to the server type sent in the signal; packages not listed here are
    // ignored.
    static const QHash<QString, QString> kTypes = {{QStringLiteral("ORVCenter"), QStringLiteral("ORV Center")},
                                                   {QStringLiteral("ORVProServer"), QStringLiteral("ORV Pro")},
                                                   {QStringLiteral("ORVVodizServer"), QStringLiteral("ORV Vodiz")},
                                                   {QStringLiteral("Vigmora"), QStringLiteral("ORV Surveillance")}};
    // A device kept from the list: its row, then its emissions.
    struct Device {
        QString userID, name, deviceID, wan, lan, domain, hostName;
        int lanPort = 0, wanPort = 0, lanSecure = 0, wanSecure = 0;
        bool loginEnabled = false;
        QStringList types;
        bool written = false;
    };
    QList<Device> kept;
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        // A key "error" holding null counts as no error. A real one drops this device and keeps
        // the others.
        if (entry.contains(QLatin1String("error")) && !entry.value(QLatin1String("error")).isNull()) {
            qDebug() << "[oauthManager] parseAndEmitDevices skipping device with error, category =" << category;
            continue;
        }
        // The entry's own user ID has priority over the requesting account's, as a shared device
        // can name a different owner.
        const QString userID = entry.contains(QLatin1String("user_id"))
                                   ? entry.value(QLatin1String("user_id")).toString()
                                   : account.userID;
        const QString name = entry.value(QLatin1String("device_name")).toString();
        const QString domain = entry.value(QLatin1String("domain_name")).toString(QStringLiteral("NO_DOMAIN_NAME"));
        // An entry without an ID uses the device name as its ID, both in the row and in the
        // signal.
        const QString deviceID = entry.contains(QLatin1String("device_id"))
                                     ? entry.value(QLatin1String("device_id")).toString()
                                     : name;
        const QJsonObject info = entry.value(QLatin1String("info")).toObject();
        const QString hostName = info.value(QLatin1String("host_name")).toString(QStringLiteral("NO_HOST_NAME"));
        const QString model = info.value(QLatin1String("model_name")).toString();
        const bool loginEnabled = info.value(QLatin1String("zid_login_enabled")).toBool(false);

        QStringList types;
        for (const QJsonValue& p : entry.value(QLatin1String("packages")).toArray()) {
            const QJsonObject package = p.toObject();
            if (!package.contains(QLatin1String("name")))
                continue;
            const QString packageName = package.value(QLatin1String("name")).toString();
            if (!kTypes.contains(packageName))
                continue;
            // A package without a status counts as enabled. The comparison ignores case and outer
            // blanks, so " Enabled " passes as well.
            if (package.contains(QLatin1String("status"))) {
                const QString status = package.value(QLatin1String("status")).toString();
                if (status.trimmed().compare(QLatin1String("enabled"), Qt::CaseInsensitive) != 0) {
                    qDebug() << "[oauthManager] parseAndEmitDevices skip non-enabled package, deviceName =" << name
                             << ", packageName =" << packageName << ", status =" << status;
                    continue;
                }
            }
            QString type = kTypes.value(packageName);
            if (packageName == QLatin1String("ORVVodizServer")) {
                const QString version = package.value(QLatin1String("version")).toString();
                const QString display = package.value(QLatin1String("display_name")).toString();
                // The same package name stands for two products, told apart by version or display
                // name. Version "3.0.1" gives 3 and is ORV Surveillance; "2.4" stays ORV Vodiz
                // unless the display name says otherwise. An unreadable version gives -1 and
                // leaves the decision to the display name.
                const bool surveillance =
                    majorVersion(version) > 2 ||
                    display.trimmed().compare(QLatin1String("ORV Surveillance"), Qt::CaseInsensitive) == 0;
                qDebug() << "[oauthManager] parseAndEmitDevices ORVVodizServer version =" << version
                         << ", display_name =" << display << ", treat as ORV Surveillance =" << surveillance;
                if (surveillance)
                    type = QStringLiteral("ORV Surveillance");
            }
            // Two packages can end in the same type, for example ORVVodizServer from version 3 on
            // and Vigmora. Kept once, they cause one signal and not two.
            if (!types.contains(type))
                types << type;
        }
        // The model decides alone here: it replaces types found among the packages, and it lets a
        // KDX device without a known package past the empty check below.
        if (!model.isEmpty() && model.startsWith(QLatin1String("KDX")))
            types = {QStringLiteral("KDX")};
        if (types.isEmpty()) {
            qDebug() << "[oauthManager] parseAndEmitDevices deviceName" << name
                     << "is not a surveillance system, category =" << category;
            continue;
        }
        const QString wan = addresses(info.value(QLatin1String("wan_ips")));
        const QString lan = addresses(info.value(QLatin1String("lan_ips")));
        int lanPort = 0, wanPort = 0, lanSecure = 0, wanSecure = 0;
        // A port stays 0 when its service is not listed or gives no number. The internal port is
        // the one on the local network, the external one the port seen from outside.
        for (const QJsonValue& s : entry.value(QLatin1String("local_services")).toArray()) {
            const QJsonObject service = s.toObject();
            const QString serviceName = service.value(QLatin1String("service_name")).toString();
            const int internal = service.value(QLatin1String("internal_port")).toInt();
            const int external = service.value(QLatin1String("external_port")).toInt();
            if (serviceName == QLatin1String("WebAdministration")) {
                lanPort = internal;
                wanPort = external;
            } else if (serviceName == QLatin1String("Secured WebAdministration")) {
                lanSecure = internal;
                wanSecure = external;
            }
        }
        // The values follow the order in which Device declares its fields. Neighbours share types,
        // so a swapped pair would still compile. `written` is left out and starts as false.
        kept.append(Device{userID, name, deviceID, wan, lan, domain, hostName, lanPort, wanPort, lanSecure,
                           wanSecure, loginEnabled, types});
    }
    // The rows go through the GUI thread's database connection, also when
    // the discovery runs on a pool thread: a few rows per hop and per
    // transaction, so neither a commit per row nor a long write holds the
    // GUI thread.
    for (qsizetype first = 0; first < kept.size(); first += kRowsPerHop) {
        // For 40 devices the hops cover rows 0 to 15, 16 to 31 and 32 to 39; std::min keeps the
        // last hop within the list.
        const qsizetype last = std::min<qsizetype>(kept.size(), first + kRowsPerHop);
        runOnGuiThread(
            [&] {
                GlobalData* gd = GlobalData::instance();
                if (!gd)
                    return;
                AccountDeviceStore& store = gd->accountDevices();
                const bool committed = store.writeInOneTransaction([&] {
                    for (qsizetype i = first; i < last; ++i) {
                        Device& d = kept[i];
                        // The store takes the WAN ports before the LAN ports, the reverse of the
                        // order in Device.
                        d.written = store.writeZIDDeviceToDB(d.userID, d.name, d.deviceID, d.wan, d.lan, d.wanPort,
                                                             d.lanPort, d.wanSecure, d.lanSecure, d.domain);
                    }
                });
                // Without a commit the single writes do not count, even those that reported
                // success. A hop dropped because the application quits leaves `written` at its
                // initial false.
                if (!committed)
                    for (qsizetype i = first; i < last; ++i)
                        kept[i].written = false;
            },
            m_quitting);
    }
    // The signals go out after the row writes and on the calling thread. A device with two
    // products is announced twice, once per type, with its LAN ports as text.
    for (const Device& d : std::as_const(kept)) {
        if (!d.written)
            qDebug() << "[oauthManager] writeZIDDevicesToDB failed, deviceName =" << d.name;
        for (const QString& type : d.types) {
            qDebug() << "[oauthManager] newZidDeviceAdded deviceName =" << d.name << ", serverType =" << type
                     << ", zidLoginEnabled =" << d.loginEnabled;
            emit newZidDeviceAdded(d.userID, account.userEmail, account.accessToken, account.refreshToken, d.deviceID,
                                   d.name, d.hostName, QString::number(d.lanPort), QString::number(d.lanSecure), type,
                                   category, d.loginEnabled);
        }
    }
    return true;
}

// Prepares the stored accounts on the GUI thread, where their rows and tokens can be read
// directly, and leaves the network work to loadPass on a pool thread. zidAccountsLoadingFinished
// also comes when there is nothing to load, so a waiting view is released; a skipped second call
// emits nothing itself.
void OauthManager::loadAllZidAccounts()
{
    qDebug() << "[oauthManager] loadAllZidAccounts starting (async)";
    // Test and set in one step, so two calls cannot both start a pass. Each way out after this
    // point has to clear the flag, or later loads would be skipped.
    if (!m_loadInProgress.testAndSetOrdered(false, true)) {
        qDebug() << "[oauthManager] loadAllZidAccounts: another load is already in progress, skipping";
        return;
    }
    const auto finish = [this] {
        // Cleared before the signal, so that a slot may start the next load at once.
        m_loadInProgress.storeRelease(false);
        emit zidAccountsLoadingFinished();
    };
    GlobalData* gd = GlobalData::instance();
    const QStringList rows = gd ? gd->accountDevices().getZIDAccountsHistory(QStringLiteral("ORDER BY time DESC"))
                                : QStringList();
    if (rows.isEmpty()) {
        qDebug() << "[oauthManager] loadAllZidAccounts: no accounts in DB";
        finish();
        return;
    }
    QList<Account> work;
    for (const QString& row : rows) {
        const QStringList parts = row.split(QLatin1Char(':'));
        // A usable row has at least five fields, though only the first two are read here; the
        // tokens are fetched by user ID.
        if (parts.size() <= 4) {
            qDebug() << "[oauthManager] loadAllZidAccounts: malformed entry, skipping";
            continue;
        }
        Account a;
        a.userID = parts.at(0);
        a.userEmail = parts.at(1);
        a.accessToken = gd->accountDevices().getZIDAccessToken(a.userID);
        a.refreshToken = gd->accountDevices().getZIDRefreshToken(a.userID);
        if (a.accessToken.isEmpty() || a.refreshToken.isEmpty()) {
            qDebug() << "[oauthManager] loadAllZidAccounts: missing tokens for userID =" << a.userID << ", skipping";
            continue;
        }
        work << a;
    }
    if (work.isEmpty()) {
        qDebug() << "[oauthManager] loadAllZidAccounts: no valid accounts after token check";
        finish();
        return;
    }
    // The settings and the region are read here, on the GUI thread.
    const Endpoints ep = endpoints();
    QThreadPool::globalInstance()->start([this, ep, work] { loadPass(ep, work); });
}

// Handles the accounts one after the other on a pool thread: refresh the tokens, store them, then
// read the three device lists. A failing account or list is logged and the pass goes on. The
// signals are emitted from this thread, so automatic connections to GUI objects deliver them
// queued.
void OauthManager::loadPass(const Endpoints& ep, const QList<Account>& work)
{
    int processed = 0;
    for (const Account& stored : work) {
        // Leaves the loop but not the method: the progress flag is still cleared and the finished
        // signal still sent.
        if (m_quitting.loadRelaxed()) {
            qDebug() << "[oauthManager] loadAllZidAccounts: the application quits; stopped after" << processed
                     << "accounts";
            break;
        }
        ++processed;
        // The database step is skipped here because the hop below stores the pair and sets the
        // current account in one go.
        const QStringList tokens =
            refreshTokenWith(ep, stored.userID, stored.accessToken, stored.refreshToken, true);
        // Covers a failed refresh, which returns an empty list, and a reply that brought no access
        // token.
        if (tokens.size() != 2 || tokens.first().isEmpty()) {
            qDebug() << "[oauthManager] loadAllZidAccounts: token refresh failed for userID =" << stored.userID
                     << ", skipping";
            continue;
        }
        const Account account{stored.userID, stored.userEmail, tokens.at(0), tokens.at(1)};
        // The current-account members are changed on the GUI thread as well, so they are not
        // written from the pool. The device requests below use the local copy and do not depend on
        // them.
        const bool hopped = runOnGuiThread(
            [&] {
                GlobalData* gd = GlobalData::instance();
                if (!gd || !gd->accountDevices().updateZIDAccountsTokenToDB(account.userID, account.accessToken,
                                                                            account.refreshToken))
                    qDebug() << "[oauthManager] refreshToken updateZIDAccountTokenToDB failed";
                m_userEmail = account.userEmail;
                m_userID = account.userID;
                m_accessToken = account.accessToken;
                m_refreshToken = account.refreshToken;
            },
            m_quitting);
        if (!hopped)
            continue; // quitting: the loop ends above
        emit zidAccountSigningIn(account.userEmail, account.userID);
        if (!fetchDevices(ep, account, QStringLiteral("myDevice")))
            qDebug() << "[oauthManager] loadAllZidAccounts: getZOLTCloudNASEntries failed for userID ="
                     << account.userID;
        if (!fetchDevices(ep, account, QStringLiteral("sharedToMe")))
            qDebug() << "[oauthManager] loadAllZidAccounts: getSharedToMeNASEntries failed for userID ="
                     << account.userID;
        if (!fetchDevices(ep, account, QStringLiteral("organization")))
            qDebug() << "[oauthManager] loadAllZidAccounts: getOrganizationNASEntries failed for userID ="
                     << account.userID;
        emit zidDevicesAddedSucceed(account.userEmail);
    }
    qDebug() << "[oauthManager] loadAllZidAccounts finished, processed" << processed << "accounts";
    m_loadInProgress.storeRelease(false);
    emit zidAccountsLoadingFinished();
}

// Sends one request and blocks until it finishes, times out or the application quits. Meanwhile it
// runs an event loop, so on the GUI thread other slots can run before it returns, and callers must
// check their state again. An empty string means nothing usable came back.
QString OauthManager::syncRequest(const QString& url, const QByteArray& body, const QString& method,
                                  const QString& bearer)
{
    const QString masked = ZoltDataService::maskSecretsInUrl(url);
    if (m_quitting.loadRelaxed()) {
        qDebug().noquote() << "[oauthManager][SEND] not sent, the application quits:" << masked;
        return {};
    }
    // Made for each call, because a manager may only be used on the thread it was created on and
    // this method runs on the GUI thread as well as on pool threads.
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    }
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    qDebug().noquote() << "[oauthManager][SEND]" << masked;
    QNetworkReply* reply = nullptr;
    if (method == QLatin1String("POST"))
        reply = nam.post(request, body);
    else if (method == QLatin1String("PUT"))
        reply = nam.put(request, body);
    else
        reply = nam.get(request);
    // Verified against the system's authorities; a certificate that does not
    // verify passes only when pinned for its host and port. The pins are read
    // through the GUI thread's connection.
    const QAtomicInteger<bool>& quitting = m_quitting;
    connect(reply, &QNetworkReply::sslErrors, reply, [reply, &quitting](const QList<QSslError>& errors) {
        if (onGuiThread()) {
            TlsPeerTrust::handleSslErrors(reply, errors);
            return;
        }
        const QUrl u = reply->url();
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        // The refusing value is the default, so a hop that is dropped because the application
        // quits leaves the certificate rejected.
        auto decision = TlsPeerTrust::Decision::RejectedUnpinned;
        runOnGuiThread(
            [&] { decision = TlsPeerTrust::decide(CertificatePinStore(), u.host(), u.port(443), peer, errors); },
            quitting);
        // Takes effect only while the sslErrors signal is being handled. That is why the decision
        // above is waited for and not delivered later.
        if (decision == TlsPeerTrust::Decision::AcceptedByPin)
            reply->ignoreSslErrors(errors);
    });
    bool oversized = false;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &oversized](qint64 received, qint64 total) {
        // `total` is -1 while the server gives no length, so the bytes received are checked too.
        // abort() makes the reply finish, which ends the loop below without waiting for the timer.
        if (received > kMaxReplyBytes || total > kMaxReplyBytes) {
            oversized = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Lets a waiting pool thread return at once when the application quits, without sitting out
    // the timeout.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    timer.start(m_requestTimeoutMs.loadRelaxed());
    // A reply that has already finished does not emit the signal again, and the loop would then
    // run until the timer fires.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    if (!reply->isFinished())
        qDebug().noquote() << "[oauthManager][RECV]" << masked << "no reply in time";
    QString text;
    if (oversized) {
        qDebug().noquote() << "[oauthManager][RECV]" << masked << "reply larger than" << kMaxReplyBytes << "bytes";
    } else {
        // An HTTP error is only logged and its body is still returned. refreshTokenWith depends on
        // this: the account server sends "invalid_grant" in the body of an error reply.
        if (reply->error() != QNetworkReply::NoError)
            qDebug().noquote() << "[oauthManager][RECV]" << masked
                               << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                               << reply->errorString();
        text = QString::fromUtf8(reply->readAll());
        qDebug().noquote() << "[oauthManager][RECV]" << masked << text.left(kLoggedBodyChars);
    }
    // Stops a request that ran into the timeout; for a finished one it does nothing. The reply is
    // deleted here, before the manager and the local variables its handlers refer to go out of
    // scope.
    reply->abort();
    delete reply;
    return text;
}
