// Short replies of the login, token, command and watermark operations, the
// command-result and access-right notices.
#pragma once

#include "accessright.h"
#include "airecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {

struct AuthLoginData {
    bool remember_me = false;
    std::string auth_sid; // extra login parameters in; the session id ("authSid") out
    std::string ztoken;
    std::string username;
    bool use_token_login = false;
    int32_t access_token_ret = 0;
};

struct DarosTokenData {
    std::string access_token;
    std::string refresh_token;
    std::string token_type;
    int32_t expires_in = 0; // seconds
};

// Command reply, and the notice error record of the dispatcher.
struct CommandResult {
    std::string command_id;
    int32_t error_code = 0; // the caller sets its start value (-1 where needed)
    std::string error_message;
};

struct WatermarkData {
    std::string request_id;
    std::string watermark_id;
    std::string content;
    std::string image;
    std::string text;
    int32_t ret_code = -1;
};

struct WatermarkParamData {
    std::string request_id;
    std::string watermark_id; // id the server gives an inserted watermark
    std::string text;
    std::shared_ptr<WatermarkData> watermark;
    int32_t ret_code = -1;
};

struct WatermarkListData {
    std::vector<std::string> watermark_list;
    int32_t ret_code = -1;
};

struct WatermarkChange {
    int32_t retrieve = -1;
    std::string guid;
};

// XML reply of the storage system's login service. 0; kLoginNoRecord no text;
// kLoginReplyUnreadable not readable; kTwoStepForced two-step verification enforced;
// kTwoStepNeeded two-step code needed; kLoginRejected no "authMessageRet";
// kLoginLocked refused (-7).
uint32_t ParseAuthLoginReply(const char* text, AuthLoginData& login);
// Center OAuth token reply: authorization becomes "<token_type> <access_token>".
// 0; kFeatureReplyNoText no text; kTokenReplyUnreadable not readable; kLoginRejected invalid
// credentials; kTokenReplyError other error; kTokenMissing no token.
uint32_t ParseOAuthTokenReply(const char* text, std::string& authorization, std::string& refreshToken,
                              int32_t& expiresAt);
// 0; kLoginReplyUnreadable not readable (or no text); kLoginRejected no access token.
uint32_t ParseDarosTokenReply(const char* text, DarosTokenData& tokens);
// "error_code" as a string (automatic base). 0; kFeatureReplyNoText; kFeatureReplyBad.
uint32_t ParseCommandReply(const char* text, CommandResult& result);
// server.error. 0; kErrorRecordNoText; kRecordShapeBad.
uint32_t ParseCommandResultNotice(const char* text, CommandResult& result);
// error.errors[0].intra_code and error.message. 0; kReplyNoText; kReplyNotJson; kRecordShapeBad.
uint32_t ParseErrorsReply(const char* text, CommandResult& result);
// success is true only for the string "TRUE". 0; kReplyNoText; kReplyNotJson.
uint32_t ParseSuccessReply(const char* text, SuccessReplyHead* head);
// server.access_right. 0; kAccessRightNoText; kAccessRightBad; kAccessRightUnreadable rights unreadable.
uint32_t ParseAccessRightNotice(const char* text, AccessRightObj* rights);
// "code" as a string (automatic base) and "mesg". 0; kFeatureReplyNoText; kFeatureReplyBad.
uint32_t ParseCodeMesgReply(const char* text, int32_t& code, std::string& message);
// 0; kFeatureReplyNoText; kFeatureReplyBad; kRecordShapeBad no "watermarkList".
uint32_t ParseWatermarkListReply(const char* text, WatermarkListData* list);
uint32_t ParseWatermarkImageReply(const char* text, WatermarkData* watermark);
uint32_t ParseWatermarkResultReply(const char* text, WatermarkParamData* param);
uint32_t ParseRetCodeReply(const char* text, WatermarkParamData* param);
// server.user_added_resource.water_mark.watermark_list. 0; kFeatureReplyNoText; kFeatureReplyBad.
uint32_t ParseWatermarkNotice(const char* text, std::vector<WatermarkChange>& changes);

} // namespace ArdunAgentData
