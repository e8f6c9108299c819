// AI analytics records: the face-search notice, the photo requests and replies,
// the IVA task notices and the AI metadata, person-name and service queries.
// Photos are Base64 text of the image file, carried unchanged.
#pragma once

#include "noticetype.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {

struct IvaProfileObj {
    double score = 0.0;
    std::string profile_description;
    std::string profile_id;
    std::string profile_key;
    std::string profile_name;
    std::string group_id;
    std::string group_name;
    std::string type; // "unregistered" marks a face without a profile
    std::string photo;
    std::string stranger_id;
    int32_t stranger_num = 0;
};

struct IvaProviderObj {
    std::string provider_id;
    std::string provider_address;
    int32_t provider_port = 0;
    std::string provider_server_site_path;
    std::string provider_api_path;
    std::string provider_connection_protocol;
    std::string provider_message;
    int32_t provider_code = -1;
};

// Notice type 8: action 8001 (face search result) and 8020 (IVA task state).
struct IvaInfoObj {
    int32_t error_code = 0; // action 8001
    std::string error_message;
    std::string command_id; // copied from the notice header by the dispatcher
    int32_t face_number = -1;
    double face_x = 0.0, face_y = 0.0, face_w = 0.0, face_h = 0.0;
    std::vector<double> left_eye, right_eye, nose, left_mouth, right_mouth;
    std::vector<IvaProfileObj> profiles;
    std::vector<IvaProviderObj> providers;
    std::string task_id; // action 8020
    std::string user;
    std::string status;    // pending, running, cancelled, failed, done
    int32_t progress = -1; // -1 until the server reports one
    int32_t failure_code = 0;
    std::string failure_message;
    int32_t notice_action = 8000; // set by the dispatcher
    int32_t task_error_code = 0;  // action 8020
    std::string task_error_message;
};

struct AiAskPhotoRequestData {
    std::string profile_name;
    std::string profile_key; // asked by key when not empty, else by name
    std::string provider_id;
    std::string caller_tag; // the caller's own, not sent
};
struct AiAskResultPhotoRequestData {
    std::string result_id;
    std::string provider_id;
    std::string caller_tag;
};
struct AiAskStrangerPhotoRequestData {
    std::string stranger_id;
    std::string provider_id;
    std::string caller_tag;
};
struct AiAskNameRequestData {
    std::string command_id; // fresh UUID per search, 36 characters
    std::string photo;
    std::string server_id; // picks the server of a Center login; not sent
    bool include_unregistered = false;
};

struct AiAskPhotoResponseData {
    int32_t ret_code = -1;
    std::string mesg;
    std::string photo;
    std::string profile_id;
    std::string name;
    std::string description;
    std::string key;
    std::string create_time;
    std::string group_id;
    std::string group_name;
};
struct AiAskResultPhotoResponseData {
    int32_t ret_code = -1;
    std::string photo_tag; // the caller's key for the photo, not read
    std::string mesg;
    std::string photo;
};
struct AiAskStrangerPhotoResponseData {
    int32_t ret_code = -1;
    std::string mesg;
    std::string photo;
};

// The head that success replies carry ("success", "error_code", "error_message").
struct SuccessReplyHead {
    bool success = false;
    int32_t error_code = -1;
    std::string error_message;
};
struct AiAskNameResponseData : SuccessReplyHead {};

namespace RealtimeEvent {
// Notice type 8, action 8050: an export task that the server runs for the client.
struct ExportByServerResultObj {
    std::string account;
    std::string channel_uuid;
    double created_time = 0.0; // milliseconds since 1970-01-01 UTC
    std::string dest;
    int32_t error = 0;
    double execution_end_time = 0.0;
    double execution_start_time = 0.0;
    int32_t file_count = 0;
    std::string file_name;
    std::string file_prefix;
    std::string folder;
    std::string id;
    std::string log;
    int32_t stream_id = -1;
    int32_t rec_type = -1;
    double start_time = 0.0;
    double end_time = 0.0;
    int32_t av_only = 0;
    int32_t progress = -1;
    int32_t state = -1;
    double total_size = 0.0;
    int32_t notice_action = NoticeAction::kIvaExportByServer;
};
} // namespace RealtimeEvent

struct AiQueryData {
    std::vector<std::string> person_name;
    std::vector<std::string> person_key;
    std::string function_name;
    std::string gender;
    std::string start_time_stamp;
    std::string end_time_stamp;
    std::string time_diff; // empty: send both stamps; "empty": no time filter
    std::vector<std::string> channel_guid_list;
    int32_t start = 0;
    int32_t limit = 100;
    int32_t age_band = -1; // 0..4 select an age range, others none
    int32_t start_confidence = 0;
    int32_t end_confidence = 100;
    bool registered = false;
};

struct AiPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct AiMetadataObj {
    std::string date;
    std::string person_name;
    std::string person_key;
    std::string app_name;
    std::string version;
    std::string task_name;
    std::string timestamp;
    std::string channel_sid;
    std::string description;
    std::string group_name; // "Uncategorized" is stored as empty
    std::string gender;
    std::string model;
    std::string provider_id;
    std::string stranger_id;
    std::string result_id;
    int32_t age = -1;
    int32_t confidence = -1;
    bool registered = false;
    std::vector<AiPoint> position;
};

struct AiQueryResponseData {
    int32_t status_code = 0;
    int32_t count = 0;
    std::string status_string;
    std::vector<AiMetadataObj> metadata_list;
};

struct AiQueryPresonNameListResponseData {
    int32_t status_code = 0;
    int32_t count = 0;
    std::string status_string;
    std::vector<std::string> person_name_list;
};

struct AiProviderObj {
    std::string app_name;
    std::string service_provider_id;
    std::string address;
    int32_t server_port = 0;
};

struct AiAskPoivderListResponseData {
    int32_t ret_code = -1;
    std::string mesg;
    std::vector<AiProviderObj> provider_list;
};

// NoticeAction::kIvaFace. 0; kReplyNoText no text; kIvaFaceBad not JSON, no server/iva_info,
// or a bad "face_landmark"; kRecordShapeBad "face_postion" not an object.
uint32_t ParseIvaFaceNotice(const char* text, IvaInfoObj& info);
// Flat photo replies. 0; kReplyNoText no text or record; kReplyNotJson not JSON.
uint32_t ParseFaceProfilePhotoReply(const char* text, std::shared_ptr<AiAskPhotoResponseData> reply);
uint32_t ParsePhotoReply(const char* text, std::shared_ptr<AiAskResultPhotoResponseData> reply);
uint32_t ParseStrangerPhotoReply(const char* text, std::shared_ptr<AiAskStrangerPhotoResponseData> reply);

// NoticeAction::kIvaExportByServer: every object of server.iva_info.task into the one record, later
// elements winning. 0; kReplyNoText; kIvaTaskBad.
uint32_t ParseIvaTaskNotice(const char* text, RealtimeEvent::ExportByServerResultObj& record);
// NoticeAction::kIvaTaskResult. 0; kReplyNoText; kIvaTaskResultBad.
uint32_t ParseIvaTaskResultNotice(const char* text, IvaInfoObj& info);
// 0; kReplyNoText; kReplyNotJson; kRecordShapeBad ReturnStatus/extra/list missing.
uint32_t ParseMetadataQueryReply(const char* text, std::shared_ptr<AiQueryResponseData> reply);
uint32_t ParseFacePersonNameReply(const char* text, std::shared_ptr<AiQueryPresonNameListResponseData> reply);
// 0; kReplyNoText; kReplyNotJson.
uint32_t ParseAiServicesReply(const char* text, std::shared_ptr<AiAskPoivderListResponseData> reply);

} // namespace ArdunAgentData
