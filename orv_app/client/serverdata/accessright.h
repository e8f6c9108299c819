// Rights of the signed-in user: groups, roles, per-channel, e-map, view and
// server rights and management rights.
#pragma once

#include "jsonaccess.h"

#include <string>
#include <vector>

namespace ArdunAgentData {

struct AccessRightObj {
    // Every flag starts true: what the server does not restrict is allowed.
    struct ChannelRightUnit {
        std::string channel_guid;
        bool playback = true;
        bool video = true;
        bool audio = true;
        bool ptz = true;
        bool export_ = true;
        bool export_supported = true;
        bool bookmark = true;
        bool alarm = true;
    };
    // An e-map or view permission.
    struct ResourceRightUnit {
        std::string guid;
        bool permission = true;
    };
    struct AutonomyRightUnit {
        std::string autonomy_lid;
        std::string autonomy_lname;
        bool permission = false;
        std::vector<ChannelRightUnit> channel_right_list;
        bool is_centralized = false;
        bool liveview_only = false;
        bool liveview_only_given = false;
    };

    std::vector<std::string> group_list;     // "administrators" added when all_permission is 1
    std::vector<std::string> privilege_list; // role names
    std::vector<std::string> username_list;
    bool is_domain_user = false;
    bool emap_management = false;
    bool view_management = false;
    bool channel_management = false;
    bool log_management = false;
    std::vector<ChannelRightUnit> channel_right_list;
    std::vector<ResourceRightUnit> emap_right_list;
    std::vector<ResourceRightUnit> view_right_list;
    std::vector<AutonomyRightUnit> autonomy_right_list;
    std::string final_updater_name;
    bool final_updater_is_domain_user = false;
};

// Fills record from the "access_right" object; false when the value or the
// record is missing or the value has no "account" member.
bool ReadAccessRight(const JsonValue* value, AccessRightObj* record);

} // namespace ArdunAgentData
