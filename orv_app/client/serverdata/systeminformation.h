// A server's description: versions and names, guard state, services and client
// capabilities, password expiry, load figures, time and proxy settings,
// fisheye and projection lens tables, and the notice capabilities.
#pragma once

#include "autonomylist.h"
#include "jsonaccess.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {
namespace SystemInformation {

// A notice type with the action numbers listed for it, in the order sent. action is empty when the
// server listed none.
struct NoticeCapabilityObj {
    int32_t type = 0; // NoticeType number
    std::vector<int32_t> action;
};

// Lens table of one camera brand, nested as brand, models and picture sizes. The inner lists may
// be empty, because the reader stores a brand or model even when its list is missing.
struct FisheyeCameraObj {
    struct SizeUnit {
        int32_t h = 0;
        int32_t w = 0;
        int32_t v = 0;
        double latitude = 0.0;
        double ratio = 0.0;
        double x = 0.0;
        double y = 0.0;
    };
    struct ModelUnit {
        std::string model_id;
        std::string model_name;
        std::vector<SizeUnit> size_list;
    };
    std::string brand_id;
    std::string brand_name;
    std::vector<ModelUnit> model_list;
};

// One reader fills both lists and replaces them separately, so one can come from a newer notice
// than the other.
struct FisheyeSupportObj {
    std::vector<std::shared_ptr<FisheyeCameraObj>> customized_camera_list;
    std::vector<std::shared_ptr<FisheyeCameraObj>> default_camera_list;
};

struct ProjectionCameraObj {
    // Positions and radii in pixels of a w x h picture, angles in degrees.
    struct SizeUnit {
        int32_t h = 0;
        int32_t w = 0;
        double fov = 0.0;
        double left_center_x = 0.0;
        double left_center_y = 0.0;
        double left_orientation = 0.0;
        double left_radius_x = 0.0;
        double left_radius_y = 0.0;
        double right_center_x = 0.0;
        double right_center_y = 0.0;
        double right_orientation = 0.0;
        double right_radius_x = 0.0;
        double right_radius_y = 0.0;
    };
    // One projection name with its sizes. For the nested camera list it is read from a model, for
    // the dynamic list from the array element itself.
    struct ProjectionUnit {
        std::string projection;
        std::vector<SizeUnit> size_list;
    };
    // Exactly one entry for a camera from the dynamic list; otherwise one per model object,
    // possibly none.
    std::vector<ProjectionUnit> projection_list;
};

struct ProjectionSupportObj {
    std::vector<std::shared_ptr<ProjectionCameraObj>> projection_camera_list;
    std::vector<std::shared_ptr<ProjectionCameraObj>> projection_dynamic_camera_list;
};

// A server_gmt_time of 0 means that no numeric time was read or that the server sent 0; the record
// does not tell the two apart.
struct TimeInfoObj {
    bool ntp_enabled = false;
    std::string ntp_server;
    std::string time_zone;
    std::string timezone_path;
    bool daylight_saving = false;
    int64_t server_gmt_time = 0; // epoch seconds
    int32_t dateformatindex = 0;
};

struct ProxyInfoObj {
    bool enabled = false;
    int32_t port = 0;
};

// Status words shared by the guard status and the server status.
enum GuardStatus : int32_t {
    // The default of both status fields and also the result for an unrecognised word. The fields
    // hold these values as int32_t, not as the enum type.
    GUARD_UNKNOWN = 0,
    GUARD_TAKEOVER = 1,
    GUARD_NORMAL = 2,
    GUARD_NO_SET = 3,
    GUARD_WARNING_DISK = 4,
    GUARD_WARNING_NET = 5,
    GUARD_WARNING = 6,
};

// What is read about one server. Strings start empty and numbers have defaults, so a block the
// server left out needs no special case. Reading appends to the vectors, so start each notice with
// a new object.
struct ServerObj {
    struct GuardProtectedUnit {
        std::string ipaddr;
        // Stands until a port is read from the entry.
        int32_t port = 8080;
        bool ssl_on = false;
    };
    struct RecvServerUnit {
        std::string source_id;
        std::string address;
        std::string account;
        std::string source_name;
        std::string type_name;
        int32_t port = 8080;
        int32_t source_app = 0;
        int32_t status = 0;
        int32_t channel_num = 0;
    };
    // value repeats enabled as a number. The reader sets both together, and code that changes one
    // must change the other.
    struct CapabilityState {
        int32_t value = 0; // 1 true, 0 false
        bool enabled = false;
    };
    // The figures arrive as text and are replaced one by one, so a unit read into more than once
    // can mix new figures with old ones.
    struct ServerLoadingUnit {
        float idle_pcnt = 100.0f; // a server that sent nothing shows 0 % CPU
        float iowait_pcnt = 0.0f;
        float steal_pcnt = 0.0f;
        float sys_pcnt = 0.0f;
        float user_pcnt = 0.0f;
        int64_t buffers = 0; // KiB
        int64_t cached = 0;
        int64_t mem_available = 0;
        int64_t mem_free = 0;
        int64_t mem_total = 0;
        int64_t swap_free = 0;
        int64_t swap_total = 0;
        int64_t pgfault = 0;
        int64_t pgmajfault = 0;
    };
    struct PasswordInfoUnit {
        std::string user;
        // With the -1 defaults the test 0 < -1 fails, so a user without these figures gives no
        // warning. With min_alert_day 7, a timeout_day of 5 warns, while 0 and 8 do not.
        int32_t min_alert_day = -1;
        int32_t timeout_day = -1; // a warning is due when 0 < timeout_day <= min_alert_day
    };
    struct ServiceSupportObj {
        std::string server_id;
        std::vector<ThirdPartySupport> services;
    };

    std::string assistpanel_username;
    std::string assistpanel_email;
    std::string meros_build_date;
    std::string meros_model_name;
    std::string meros_server_name;
    std::string meros_version;
    std::string build_date;
    std::string client_version;
    std::string ardun_version;
    std::string version;
    std::string user_avatar;
    bool orv_is_debug_flag_on = false;
    std::string pc_client_required_lower;
    std::string server_ver_range_lower;
    std::string cms_server_required_lower;
    std::string server_required_lower;
    std::string internal_name;
    int32_t guard_status = GUARD_UNKNOWN; // only on a guard server ("ORVGuard")
    std::vector<GuardProtectedUnit> guard_protected_list;
    bool is_protected = false;
    // Taken from orv_status when that is a string; otherwise from guard_status, on a server that
    // is not a guard.
    int32_t server_status = GUARD_UNKNOWN;
    std::string cur_guard_ipaddr;
    int32_t cur_guard_port = 8080;
    bool cur_guard_ssl_on = false;
    std::string guard_server_name;
    std::string guard_model_name;
    std::string guard_meros_version;
    std::string guard_version;
    bool is_support_failover = false;
    std::vector<RecvServerUnit> recv_server_list;
    std::string server_id; // written by the box that forwards the record
    // The services in the order sent, followed by a built one named "client_capability" when at
    // least one capability is enabled.
    std::vector<ThirdPartySupport> services;
    // Group name, then capability name. std::map keeps both sorted, so the service built from it
    // has a stable order. A group can be present and empty.
    std::map<std::string, std::map<std::string, CapabilityState>> client_capability;
    ServerLoadingUnit server_loading;
    std::vector<std::shared_ptr<PasswordInfoUnit>> passwd_info;
};

struct SystemInformationObj {
    // Not filled by ReadSystemInformation, which handles the other members;
    // ReadNoticeCapabilityList reads such a list.
    std::vector<std::shared_ptr<NoticeCapabilityObj>> notice_capability_list;
    FisheyeSupportObj fisheye_support;
    ProjectionSupportObj projection_support;
    ProxyInfoObj proxy_information;
    ServerObj server;
    TimeInfoObj time_information;
};

using NoticeCapabilityList = std::vector<std::shared_ptr<NoticeCapabilityObj>>;

// server.system_information. 0 or kSystemInformationBad.
uint32_t ParseSystemInformationNotice(const char* text, SystemInformationObj& info);
// server.notice_capability_list. 0; kCapabilitiesNoText no text; kCapabilitiesBad.
uint32_t ParseNoticeCapabilityNotice(const char* text, NoticeCapabilityList& list);

// Readers of parsed values; each does nothing for a missing value or target.
void ReadSystemInformation(const JsonValue* value, SystemInformationObj* info);
void ReadServerObj(const JsonValue* value, ServerObj* server);
// Appends, as does the notice capability reader below.
void ReadPasswordInfoList(const JsonValue* value, std::vector<std::shared_ptr<ServerObj::PasswordInfoUnit>>* list);
void ReadNoticeCapabilityList(const JsonValue* value, NoticeCapabilityList* list);
// A list present in the value replaces the old one; an absent list stays.
void ReadFisheyeSupport(const JsonValue* value, FisheyeSupportObj* support);
// Replaces the list with the cameras of the array.
void ReadFisheyeCameraList(const JsonValue* value, std::vector<std::shared_ptr<FisheyeCameraObj>>* list);
void ReadProjectionSupport(const JsonValue* value, ProjectionSupportObj* support);
// Both append.
void ReadProjectionCameraList(const JsonValue* value, std::vector<std::shared_ptr<ProjectionCameraObj>>* list);
void ReadProjectionDynamicCameraList(const JsonValue* value, std::vector<std::shared_ptr<ProjectionCameraObj>>* list);
void ReadTimeInformation(const JsonValue* value, TimeInfoObj* time);
void ReadProxyInformation(const JsonValue* value, ProxyInfoObj* proxy);
// Expects the figures as JSON strings and ignores JSON numbers.
void ReadServerLoading(const JsonValue* value, ServerObj::ServerLoadingUnit* loading);

} // namespace SystemInformation

using SystemInformation::SystemInformationObj;

} // namespace ArdunAgentData
