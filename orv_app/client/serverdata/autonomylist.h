// Servers of a Center login (the autonomy list), their add-on packages and
// client capabilities, the federation list and the Center-user-disabled token.
#pragma once

#include "jsonaccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {

struct ThirdPartyFunction {
    std::string name;
    std::string status;
    std::string path; // "path" of a service function in system information
    std::vector<std::string> capabilities;
};

// One add-on package of a server, or the client capability set.
struct ThirdPartySupport {
    std::string name;
    std::string version;
    std::vector<ThirdPartyFunction> functions;
};

struct AutonomyList {
    struct AutonomyListObj {
        std::string autonomy_mode; // "orv_pro", "orv_vodiz", "orv_surveillance", "orv_center"
        std::string auth_data;
        std::string autonomy_address;
        int64_t autonomy_ch_num = 0;
        std::string autonomy_username;
        std::string autonomy_password; // never taken from the notice
        std::string autonomy_firmware;
        std::string autonomy_firmware_date;
        int32_t autonomy_health_status = 0;
        std::string autonomy_lid; // channels carry it as federation_id
        std::string autonomy_lname;
        std::string autonomy_id;
        std::string autonomy_mac;
        std::string autonomy_sid;
        std::string autonomy_token;
        std::string daros_token;
        std::string machine_internal_model;
        std::string machine_model;
        std::string machine_name;
        std::string machine_version;
        std::string os_type;
        // Filled by the login profiles and the local multi-server list.
        std::string device_id;
        std::string cloud_device_name;
        std::string zid_user_id;
        std::string zid_access_token;
        int32_t zid_port = 0; // LAN port of the cloud device
        bool zid_use_ssl = false;
        bool zid_login = false;  // sign in with the cloud account
        std::string zid_account;    // the cloud account the member signs in with
        std::string two_step_token; // stored two-step verification token; empty when none
        std::string security_code;  // the member's security code, sent with its sign-in
        std::string member_guid; // login-profile member the entry came from
        int32_t port = 0;
        bool use_ssl = false;
        bool is_admin = false;
        bool local_view_downloaded = false;
        std::string sys_health = "good";
        std::vector<ThirdPartySupport> thirdparty_support_list;
        int32_t retrieve = -1;
    };

    std::vector<std::shared_ptr<AutonomyListObj>> autonomy_list;
};

using AutonomyListObjs = std::vector<std::shared_ptr<AutonomyList::AutonomyListObj>>;

// One federated server with the credentials to reach it.
struct FederationObj {
    std::string id;
    std::string ip;
    int32_t port = 0;
    int32_t ssl_port = 0;
    std::string username;
    std::string password;
};

// The autonomy-list notice. 0 once "autonomy_list" is found; kAutonomyListBad otherwise.
uint32_t ParseAutonomyListNotice(const char* text, AutonomyListObjs& out);
// Appends one record per object element of an array.
void ReadAutonomyListObjects(const JsonValue* value, AutonomyListObjs* out);
// Center-user-disabled notice: the first of server.tokens replaces token.
// 0 or kTokensBad (token unchanged).
uint32_t ParseTokensNotice(const char* text, std::string& token);
// "federation_list" of the quick-data notice: one record per array element.
void ReadFederationList(const JsonValue* value, std::vector<std::shared_ptr<FederationObj>>& out);

// Builds one service entry from a member of "services" or
// "thirdparty_support_list" (functions, version, and the "cmd" capabilities).
// readPath takes each function's "path" too.
ThirdPartySupport ReadThirdPartySupport(const std::string& name, const JsonValue* value, bool readPath);

} // namespace ArdunAgentData
