// Custom action URLs (the "targets" a rule's URL action calls): list, read,
// create, change, delete, the name and reference checks, the server's trial
// call, and the check which rules already use an event URL. The target's
// password travels only in the create and update bodies, the event URL's
// token only in its check's body: no body reaches a log.
#include "serverconfig/configrequest.h"
#include "serverconfig/servererrcode.h"

#include "dataservice/zoltdataservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

using namespace serverconfig;

namespace {

const QString kBasic = QStringLiteral("basic");

// Encodes everything but letters, digits and "-._~", so a value cannot break the query apart:
// "a&b=c" becomes "a%26b%3Dc".
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// On the wire the password is the Base64 of its UTF-8 bytes under basic
// authentication (exact, case-sensitive), else empty.
QString wirePassword(const QString& auth, const QString& password)
{
    // "abc" under "basic" goes out as "YWJj". With another scheme the password is dropped even
    // when the caller passed one.
    return auth == kBasic ? QString::fromLatin1(password.toUtf8().toBase64()) : QString();
}

// The server returns the password as it was sent. The form edits the clear
// text: a value that is the canonical Base64 of valid UTF-8 under basic
// authentication is handed on decoded, so that an untouched edit does not
// store the Base64 text encoded once more.
QString readablePassword(const QString& auth, const QString& stored)
{
    // An empty value or another scheme has nothing to decode. Each later check that fails also
    // hands back the stored text unchanged.
    if (auth != kBasic || stored.isEmpty())
        return stored;
    const QByteArray raw = stored.toLatin1();
    // Characters outside Latin-1 are lost in the conversion, so comparing the way back shows that
    // the text cannot be Base64.
    if (QString::fromLatin1(raw) != stored)
        return stored;
    // Two tests: the decoder refuses foreign characters, and encoding the result again has to give
    // the same text. "YWI" decodes to "ab", but "ab" encodes to "YWI=", so "YWI" is kept as it
    // stands.
    auto result = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok || result.decoded.toBase64() != raw)
        return stored;
    // Stateless, so a character cut off at the end counts as an error at once and is not held back
    // for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(result.decoded);
    return utf8.hasError() ? stored : text;
}

// Makes the body for both create and update. The GUID travels inside it, so neither request needs
// a query, and the password is given here in clear text and encoded on the way.
QByteArray recordBody(const QString& guid, const QString& name, const QString& url, const QString& method,
                      const QString& auth, const QString& username, const QString& password)
{
    const QJsonObject o{{QStringLiteral("name"), name},       {QStringLiteral("GUID"), guid},
                        {QStringLiteral("url"), url},         {QStringLiteral("method"), method},
                        {QStringLiteral("auth"), auth},       {QStringLiteral("username"), username},
                        {QStringLiteral("password"), wirePassword(auth, password)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Reads a target reply with strict parsing but without ReadErrCode: success is judged by
// serverReturnedOk(), which also receives the message. It is asked only if the network and parse
// steps passed, so their messages are not overwritten.
Reading targetReply(ZoltDataService* service, QNetworkReply* reply, const QString& tag)
{
    Reading r = readReply(service, reply, tag, ReadParseStrict);
    if (r.ok)
        r.ok = serverReturnedOk(r.object, r.message);
    return r;
}

} // namespace

// Asks for the list of targets and answers with one urlConfigsFetched, either the entries or a
// message with an empty list.
void ZoltDataService::fetchUrlConfigs(QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/CustomActionURLList");
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = targetReply(this, reply, QStringLiteral("CustomActionURLList"));
        if (!r.ok) {
            emit urlConfigsFetched(false, QVariantList(), r.message);
            return;
        }
        QVariantList configs;
        // A missing "list", or one that is not an array, reads as empty and is reported as success
        // with no entries. Only GUID, name and method are passed on; the other fields come from
        // fetchUrlConfig().
        for (const QJsonValue& v : r.object.value(QLatin1String("list")).toArray()) {
            const QJsonObject t = v.toObject();
            configs.append(QVariantMap{{QStringLiteral("GUID"), t.value(QLatin1String("GUID")).toString()},
                                       {QStringLiteral("name"), t.value(QLatin1String("name")).toString()},
                                       {QStringLiteral("method"), t.value(QLatin1String("method")).toString()}});
        }
        emit urlConfigsFetched(true, configs, QString());
    });
}

void ZoltDataService::fetchUrlConfig(QString guid, QString autonomyID)
{
    // Answered at once, without a request: the signal is emitted before this call returns, so a
    // caller has to be connected beforehand.
    if (guid.isEmpty()) {
        emit urlConfigFetched(false, QVariantMap(), QStringLiteral("GUID is empty"));
        return;
    }
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/CustomActionURL");
    request.query = QStringLiteral("GUID=%1").arg(encoded(guid));
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = targetReply(this, reply, QStringLiteral("fetchUrlConfig"));
        if (!r.ok) {
            emit urlConfigFetched(false, QVariantMap(), r.message);
            return;
        }
        QVariantMap config;
        // A key that is missing or not a text becomes an empty string, so the map holds these
        // seven keys on every success.
        for (const char* key : {"GUID", "name", "url", "method", "auth", "username", "password"})
            config.insert(QLatin1String(key), r.object.value(QLatin1String(key)).toString());
        // Runs after the loop because decoding depends on "auth". The insert replaces the stored
        // password with the readable one.
        config.insert(QStringLiteral("password"), readablePassword(config.value(QStringLiteral("auth")).toString(),
                                                                   config.value(QStringLiteral("password")).toString()));
        emit urlConfigFetched(true, config, QString());
    });
}

void ZoltDataService::createUrlConfig(QString name, QString url, QString method, QString auth, QString username,
                                      QString password, QString autonomyID)
{
    // Trimming is only for the test: a name of blanks is refused, but " Door " is sent with its
    // spaces.
    if (name.trimmed().isEmpty() || url.trimmed().isEmpty()) {
        emit urlConfigOperationFailed(QStringLiteral("Name and URL must not be empty"));
        return;
    }
    // The GUID is made on this side: 36 characters with dashes become 32 upper-case hex digits.
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toUpper();
    ConfigRequest request;
    request.verb = "POST";
    request.path = QStringLiteral("/cfg/CustomActionURL");
    request.body = recordBody(made, name, url, method, auth, username, password);
    // Names only the operation, since the body carries the password and must stay out of the log.
    request.sendSuffix = QStringLiteral(" createUrlConfig");
    // `made` is captured by value because this function has returned by the time the reply comes.
    send(this, request, autonomyID, [this, made](QNetworkReply* reply) {
        const Reading r = targetReply(this, reply, QStringLiteral("createUrlConfig"));
        if (!r.ok) {
            emit urlConfigOperationFailed(r.message);
            return;
        }
        const QString guid = r.object.value(QLatin1String("GUID")).toString();
        // The GUID in the server's answer wins. The one made here is reported only when the answer
        // has none.
        emit urlConfigCreated(guid.isEmpty() ? made : guid);
    });
}

// Sends the whole record, not just the changed fields, so the caller has to pass the current value
// of those it leaves alone. The password is expected in clear text, as fetchUrlConfig() hands it
// out, because recordBody() encodes it again.
void ZoltDataService::updateUrlConfig(QString guid, QString name, QString url, QString method, QString auth,
                                      QString username, QString password, QString autonomyID)
{
    // Unlike creation, an update also needs the GUID, which tells the server which record is
    // meant.
    if (guid.isEmpty() || name.trimmed().isEmpty() || url.trimmed().isEmpty()) {
        emit urlConfigOperationFailed(QStringLiteral("GUID, name, and URL must not be empty"));
        return;
    }
    ConfigRequest request;
    request.verb = "PUT";
    request.path = QStringLiteral("/cfg/CustomActionURL");
    request.body = recordBody(guid, name, url, method, auth, username, password);
    request.sendSuffix = QStringLiteral(" updateUrlConfig GUID=%1").arg(guid);
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = targetReply(this, reply, QStringLiteral("updateUrlConfig"));
        if (!r.ok)
            emit urlConfigOperationFailed(r.message);
        else
            emit urlConfigUpdated();
    });
}

// Sends the deletion straight away. It does not ask checkUrlConfigRef() first; that is a separate
// call whose answer arrives by its own signal. A failure is reported through
// urlConfigOperationFailed, which create and update use too and which does not say which operation
// it belongs to.
void ZoltDataService::deleteUrlConfig(QString guid, QString autonomyID)
{
    ConfigRequest request;
    request.verb = "DELETE";
    request.path = QStringLiteral("/cfg/CustomActionURL");
    request.query = QStringLiteral("GUID=%1").arg(encoded(guid));
    request.sendSuffix = QStringLiteral(" deleteUrlConfig");
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = targetReply(this, reply, QStringLiteral("deleteUrlConfig"));
        if (!r.ok)
            emit urlConfigOperationFailed(r.message);
        else
            emit urlConfigDeleted();
    });
}

// Asks whether a target name is taken. The signal carries `requestId` back with every outcome, so
// a caller that checks while the user types can tell which question an answer belongs to. Its
// second argument says whether the check worked, and the third counts only if it did.
void ZoltDataService::checkUrlConfigName(QString name, QString excludeGuid, QString requestId, QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/CheckCustomActionURLName");
    request.query = QStringLiteral("name=%1").arg(encoded(name));
    // Added only when given, so that a check for a new target sends the name alone.
    if (!excludeGuid.isEmpty())
        request.query += QStringLiteral("&GUID=%1").arg(encoded(excludeGuid));
    // Removes the default JSON content type; send() then sets no such header on this GET without a
    // body.
    request.contentType.clear();
    request.sendSuffix =
        QStringLiteral(" checkUrlConfigName name=%1 excludeGuid=%2 requestId=%3").arg(name, excludeGuid, requestId);
    send(this, request, autonomyID, [this, requestId](QNetworkReply* reply) {
        // Writes the reason to the network log and emits the failed result. It returns nothing, so
        // `return fail(...)` reports and leaves the handler in one step, and each path emits the
        // signal once.
        const auto fail = [&](const QString& reason, const QString& details) {
            logNetwork(this, QStringLiteral("[EventRule][URLTarget][NameCheck][FAIL] requestId=%1 reason=%2 details=%3")
                                 .arg(requestId, reason, details));
            emit urlConfigNameChecked(requestId, false, false);
        };
        // The reply is judged here and not by readReply(), because err_code 1 is a valid answer to
        // this question and errCodeOk() would take it as a failure.
        const QString network = networkFailure(reply);
        if (!network.isEmpty())
            return fail(QStringLiteral("network_error"), network);
        const QByteArray body = reply->readAll();
        logNetwork(this, QStringLiteral("[RECV] checkUrlConfigName %1 bytes").arg(body.size()));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            return fail(QStringLiteral("json_parse_error"), error.errorString());
        // parseStrict() would turn an array into an empty object; here a root of the wrong kind
        // gets a reason of its own in the log.
        if (!doc.isObject())
            return fail(QStringLiteral("protocol_error"), QStringLiteral("root_is_not_object"));
        const QJsonObject o = doc.object();
        const QJsonValue codeValue = o.value(QLatin1String("err_code"));
        // Refuses a missing code or a text such as "1", so that only a JSON number is converted
        // below.
        if (!codeValue.isDouble())
            return fail(QStringLiteral("protocol_error"), QStringLiteral("invalid_err_code"));
        const int code = int(codeValue.toDouble());
        // Codes 0 and 1 both go on to the result. Another number, such as 2, is a server error and
        // is logged with its err_str if that is a text.
        if (code != 0 && code != 1) {
            const QJsonValue errStr = o.value(QLatin1String("err_str"));
            return fail(QStringLiteral("server_error"),
                        QStringLiteral("err_code=%1 err_str=%2")
                            .arg(code)
                            .arg(errStr.isString() ? errStr.toString() : QStringLiteral("unknown_server_error")));
        }
        // "exist" decides when it is present, and the code only when it is not: code 1 with
        // "exist" false gives false, and code 1 alone gives true.
        const bool exist = o.contains(QLatin1String("exist")) ? o.value(QLatin1String("exist")).toBool(false) : code == 1;
        emit urlConfigNameChecked(requestId, true, exist);
    });
}

// Asks whether a target is still in use and returns the GUID with the answer, so that the caller
// can match the two.
void ZoltDataService::checkUrlConfigRef(QString guid, QString currentActionId, QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/CheckCustomActionURLRef");
    request.query = QStringLiteral("GUID=%1").arg(encoded(guid));
    // Sent only when the caller names an action; otherwise the query holds the GUID alone.
    if (!currentActionId.isEmpty())
        request.query += QStringLiteral("&current_action_id=%1").arg(encoded(currentActionId));
    request.contentType.clear();
    request.sendSuffix = QStringLiteral(" checkUrlConfigRef guid=%1 currentActionId=%2").arg(guid, currentActionId);
    send(this, request, autonomyID, [this, guid](QNetworkReply* reply) {
        // An unclear answer counts as "in use": deleting a target a rule
        // still calls would break that rule.
        const Reading r = readReply(this, reply, QStringLiteral("checkUrlConfigRef"), ReadParseStrict);
        // toInt(-1) also turns a missing or textual err_code into a failure, which is reported as
        // "in use" without a message.
        if (!r.ok || r.object.value(QLatin1String("err_code")).toInt(-1) != 0) {
            emit urlConfigRefChecked(guid, true);
            return;
        }
        bool used = false;
        // "exist" is looked at first, and "is_used" counts only when "exist" is absent.
        if (r.object.contains(QLatin1String("exist")))
            used = r.object.value(QLatin1String("exist")).toBool();
        else if (r.object.contains(QLatin1String("is_used")))
            used = r.object.value(QLatin1String("is_used")).toBool();
        emit urlConfigRefChecked(guid, used);
    });
}

// Asks which rules already use an event URL. The answer signal carries a flag, the rule names and
// a message, and the flag alone is not enough: it is false both for "no conflict" and for a failed
// check.
void ZoltDataService::checkEventUrlUsed(QString urlName, QString urlToken, QString ruleGuid, QString autonomyID)
{
    // The token goes into the body only. The send line below names the URL and the rule but leaves
    // the token out.
    QJsonObject body{{QStringLiteral("url_name"), urlName}, {QStringLiteral("url_token"), urlToken}};
    if (!ruleGuid.isEmpty())
        body.insert(QStringLiteral("rule_guid"), ruleGuid);
    ConfigRequest request;
    request.verb = "POST";
    request.path = QStringLiteral("/rule_operation.cgi");
    request.query = QStringLiteral("func=rules_with_same_url_event");
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.sendSuffix = QStringLiteral(" checkEventUrlUsed urlName=%1 ruleGuid=%2").arg(urlName, ruleGuid);
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        // A failed check is reported as such (a message), never as "no
        // conflict": the wizard must not save on an answer it did not get.
        const Reading r = readReply(this, reply, QStringLiteral("checkEventUrlUsed"), ReadParseStrict);
        // An absent err_code is the server's plain answer.
        bool ok = r.ok;
        QString message = r.message;
        // errCodeOk() is asked only when the key is there, because it would take a missing
        // err_code as a failure.
        if (ok && r.object.contains(QLatin1String("err_code")))
            ok = errCodeOk(r.object, message);
        if (!ok) {
            // err_str may be an empty text, which errCodeOk() passes on as it is. The fallback
            // keeps the message filled, since that is what sets a failure apart from "no
            // conflict".
            emit eventUrlUsedChecked(false, QStringList(), message.isEmpty() ? QStringLiteral("Unknown error") : message);
            return;
        }
        QStringList names;
        for (const QJsonValue& v : r.object.value(QLatin1String("rules")).toArray()) {
            const QString name = v.toObject().value(QLatin1String("name")).toString();
            if (!name.isEmpty())
                names.append(name);
        }
        // The flag follows from the list: two named rules give true with both names, an empty
        // "rules" array gives false with an empty message.
        emit eventUrlUsedChecked(!names.isEmpty(), names, QString());
    });
}

void ZoltDataService::testCustomActionUrl(QVariantMap params, QString autonomyID)
{
    // The callback only passes the outcome on to the signal; making the request and judging its
    // reply are left to sendTrial().
    sendTrial(this, QStringLiteral("/cfg/TestCustomActionURL"), QStringLiteral("TestCustomActionURL"), params,
              autonomyID, [this](bool ok, const QString& message) { emit testCustomActionUrlFinished(ok, message); });
}
