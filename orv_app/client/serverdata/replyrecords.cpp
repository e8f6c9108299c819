#include "replyrecords.h"
#include "serverdataresult.h"

#include "jsonaccess.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <cstdlib>
#include <map>

using namespace ServerDataResult;

namespace ArdunAgentData {

namespace {

// Low 32 bits of strtoll with automatic base ("0x10" is 16, "010" is 8): the
// command replies carry hexadecimal error codes in that form.
int32_t Low32AutoBase(const JsonValue* v)
{
    const std::string s(v->GetString(), v->GetStringLength());
    const long long n = std::strtoll(s.c_str(), nullptr, 0);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(n)));
}

// "ret_code" when present (taken if a number); "errorCode" only when it is absent.
void ReadRetCode(const JsonValue* root, int32_t& field)
{
    if (const JsonValue* v = JsonObjGetNoCase(root, "ret_code")) {
        if (v->IsNumber())
            field = JsonGetInt32(v);
        return;
    }
    JsonReadInt(root, "errorCode", field);
}

} // namespace

uint32_t ParseAuthLoginReply(const char* text, AuthLoginData& login)
{
    if (!text)
        return kLoginNoRecord;
    // Children of the root element by name (first occurrence) with their text.
    std::map<QString, QString> children;
    const QByteArray bytes(text);
    QXmlStreamReader xml(bytes);
    bool haveRoot = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!haveRoot) {
            haveRoot = true;
            continue;
        }
        const QString name = xml.name().toString();
        const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        children.emplace(name, value);
    }
    if (xml.hasError() || !haveRoot)
        return kLoginReplyUnreadable;

    auto child = [&](const char* name) -> const QString* {
        auto it = children.find(QString::fromLatin1(name));
        return it == children.end() ? nullptr : &it->second;
    };
    if (const QString* sid = child("authSid")) {
        login.auth_sid = sid->toStdString();
        const QString* ztoken = child("ztoken");
        login.ztoken = ztoken ? ztoken->toStdString() : std::string();
        const QString* user = child("username");
        login.username = user ? user->toStdString() : std::string();
        return 0;
    }
    if (const QString* f = child("force_2sv"); f && *f == QLatin1String("1"))
        return kTwoStepForced;
    if (const QString* n = child("need_2sv"); n && *n == QLatin1String("1"))
        return kTwoStepNeeded;
    const QString* ret = child("authMessageRet");
    if (!ret)
        return kLoginRejected;
    const long value = std::strtol(ret->toStdString().c_str(), nullptr, 10);
    return value == -7 ? kLoginLocked : 0;
}

uint32_t ParseOAuthTokenReply(const char* text, std::string& authorization, std::string& refreshToken,
                              int32_t& expiresAt)
{
    if (!text)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kTokenReplyUnreadable;
    std::string description;
    if (JsonReadString(&doc, "error_description", description))
        return description == "Invalid credentials given." ? kLoginRejected : kTokenReplyError;
    JsonReadString(&doc, "token_type", authorization);
    std::string access;
    if (JsonReadString(&doc, "access_token", access)) {
        authorization += ' ';
        authorization += access;
    }
    JsonReadString(&doc, "refresh_token", refreshToken);
    JsonReadInt(&doc, "expires_at", expiresAt);
    return authorization.empty() ? kTokenMissing : 0;
}

uint32_t ParseDarosTokenReply(const char* text, DarosTokenData& tokens)
{
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kLoginReplyUnreadable;
    tokens.access_token.clear();
    JsonReadString(&doc, "access_token", tokens.access_token);
    std::string refresh;
    if (JsonReadString(&doc, "refresh_token", refresh) && !refresh.empty())
        tokens.refresh_token = std::move(refresh);
    JsonReadString(&doc, "token_type", tokens.token_type);
    JsonReadInt(&doc, "expires_in", tokens.expires_in);
    return tokens.access_token.empty() ? kLoginRejected : 0;
}

uint32_t ParseCommandReply(const char* text, CommandResult& result)
{
    if (!text)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    if (const JsonValue* v = JsonObjGetNoCase(&doc, "error_code"); v && v->IsString())
        result.error_code = Low32AutoBase(v);
    JsonReadString(&doc, "error_message", result.error_message);
    return 0;
}

uint32_t ParseCommandResultNotice(const char* text, CommandResult& result)
{
    if (!text)
        return kErrorRecordNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kRecordShapeBad;
    const JsonValue* error = JsonObjGetNoCase(JsonNoticeServer(doc), "error");
    if (!error || !error->IsObject())
        return kRecordShapeBad;
    if (const JsonValue* v = JsonObjGetNoCase(error, "error_code")) {
        if (v->IsNumber()) {
            result.error_code = JsonGetInt32(v);
        } else if (v->IsString()) {
            // Notice errors are hexadecimal unless negative ("-5").
            const std::string s(v->GetString(), v->GetStringLength());
            const bool negative = !s.empty() && s[0] == '-';
            const unsigned long n = std::strtoul(s.c_str(), nullptr, negative ? 10 : 16);
            result.error_code = static_cast<int32_t>(static_cast<uint32_t>(n));
        }
    }
    JsonReadString(error, "error_message", result.error_message);
    JsonReadString(error, "command_id", result.command_id);
    return 0;
}

uint32_t ParseErrorsReply(const char* text, CommandResult& result)
{
    if (!text)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kReplyNotJson;
    if (!doc.IsObject())
        return kRecordShapeBad;
    const JsonValue* error = JsonObjGetNoCase(&doc, "error");
    if (!error || !error->IsObject())
        return kRecordShapeBad;
    const JsonValue* errors = JsonObjGetNoCase(error, "errors");
    if (!errors)
        return kRecordShapeBad;
    if (errors->IsArray() && !errors->Empty() && (*errors)[0].IsObject())
        JsonReadInt(&(*errors)[0], "intra_code", result.error_code);
    JsonReadString(error, "message", result.error_message);
    return 0;
}

uint32_t ParseSuccessReply(const char* text, SuccessReplyHead* head)
{
    if (!text || !head)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kReplyNotJson;
    std::string success;
    head->success = JsonReadString(&doc, "success", success) && success == "TRUE";
    JsonReadInt(&doc, "error_code", head->error_code);
    JsonReadString(&doc, "error_message", head->error_message);
    return 0;
}

uint32_t ParseAccessRightNotice(const char* text, AccessRightObj* rights)
{
    if (!text)
        return kAccessRightNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kAccessRightBad;
    const JsonValue* access = JsonObjGetNoCase(JsonNoticeServer(doc), "access_right");
    if (!access)
        return kAccessRightBad;
    return ReadAccessRight(access, rights) ? 0 : kAccessRightUnreadable;
}

uint32_t ParseCodeMesgReply(const char* text, int32_t& code, std::string& message)
{
    if (!text)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    // Servers send "code" as text ("0", "0x1f") or as a JSON integer; both
    // must be read, or a refusal in the integer form would pass as success.
    if (const JsonValue* v = JsonObjGetNoCase(&doc, "code")) {
        if (v->IsString())
            code = Low32AutoBase(v);
        else if (v->IsInt64())
            code = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->GetInt64())));
        else if (v->IsUint64())
            code = static_cast<int32_t>(static_cast<uint32_t>(v->GetUint64()));
    }
    JsonReadString(&doc, "mesg", message);
    return 0;
}

uint32_t ParseWatermarkListReply(const char* text, WatermarkListData* list)
{
    if (!text || !list)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    ReadRetCode(&doc, list->ret_code);
    const JsonValue* ids = JsonObjGetNoCase(&doc, "watermarkList");
    if (!ids)
        return kRecordShapeBad;
    list->watermark_list.clear();
    if (ids->IsArray()) {
        for (const auto& e : ids->GetArray()) {
            if (e.IsString())
                list->watermark_list.emplace_back(e.GetString(), e.GetStringLength());
        }
    }
    return 0;
}

uint32_t ParseWatermarkImageReply(const char* text, WatermarkData* watermark)
{
    if (!text || !watermark)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    ReadRetCode(&doc, watermark->ret_code);
    JsonReadString(&doc, "content", watermark->content);
    JsonReadString(&doc, "image", watermark->image);
    return 0;
}

uint32_t ParseWatermarkResultReply(const char* text, WatermarkParamData* param)
{
    if (!text || !param)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    ReadRetCode(&doc, param->ret_code);
    JsonReadString(&doc, "GUID", param->watermark_id);
    return 0;
}

uint32_t ParseRetCodeReply(const char* text, WatermarkParamData* param)
{
    if (!text || !param)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    ReadRetCode(&doc, param->ret_code);
    return 0;
}

uint32_t ParseWatermarkNotice(const char* text, std::vector<WatermarkChange>& changes)
{
    if (!text)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    const JsonValue* list =
        JsonObjGetNoCase(JsonObjGetNoCase(JsonObjGetNoCase(JsonNoticeServer(doc), "user_added_resource"), "water_mark"),
                         "watermark_list");
    if (!list)
        return kFeatureReplyBad;
    if (list->IsArray()) {
        for (const auto& e : list->GetArray()) {
            WatermarkChange change;
            JsonReadString(&e, "guid", change.guid);
            JsonReadInt(&e, "retrieve", change.retrieve);
            changes.push_back(std::move(change));
        }
    }
    return 0;
}

} // namespace ArdunAgentData
