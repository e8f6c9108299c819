// Resources that users store on a server: views with their layout cells,
// e-maps with their icons, and metadata entries (bookmarks). Readers of the
// notices that carry them and writers of the request bodies that add or edit
// them. What the client does not model of a view stays on the record as raw
// JSON text and is merged back when the record is written.
#pragma once

#include "jsonaccess.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {
namespace UserAddedResource {

struct View {
    // Layout cell kinds.
    enum CellType : int32_t {
        Unknown = 0,
        Normal = 1,
        ROI = 2,
        EMap = 3,
        Fisheye = 4,
        VendorFisheye = 5,
        DZ = 6,
        HideOriginalFisheye = 7,
        WebBrowser = 8,
        ViewProperty = 9, // folder data of the view; never becomes a cell
    };

    struct CellObj {
        struct PtzEntry {
            double pan = 0.0;
            double tilt = 0.0;
            double zoom = 0.0;
        };

        int32_t cell_type = 0;
        std::string guid;
        std::string description; // carried between the UI object and the record only
        int32_t col = 0;
        int32_t col_span = 0;
        int32_t row = 0;
        int32_t row_span = 0;
        std::string action_icons;       // compact JSON of versatile_prop.action_icons
        std::string versatile_prop_raw; // compact JSON of the whole versatile_prop

        // Camera group (types 1, 2, 4, 5, 6, 7).
        int32_t camera_source = 0;
        std::string channel_guid;
        int32_t stream_idx = 0;
        bool keep_aspect_ratio = false;
        bool auto_stream = false;
        std::string ai_service_subject;
        bool show_face_list = false;
        bool showMetaDataOSD = false;
        int32_t dewarp_type = 0;
        double yaw = 0.0;
        double pitch = 0.0;
        double fov = 0.0;
        // Region group (types 2 and 6): the cropped rectangle of the source picture.
        double h = 0.0;
        double w = 0.0;
        double x = 0.0;
        double y = 0.0;
        std::string parent_guid; // type 2: the cell the region is cut from
        std::string emap_guid;   // type 3
        // Fisheye group (types 4 and 5).
        int32_t fisheye_view_type = 0;
        int32_t active_camera = 0;
        std::array<PtzEntry, 4> ptz_list{};
        std::string parent_cell_guid;
        int32_t dewarp_method = 0; // type 5
        // Web-page group (type 8).
        std::string url;
        bool isCustomizeTitle = false;
        std::string customizeTitle;
        double zoomFactor = 0.0;
        bool mute = false;
        int32_t retryCount = 0;
        bool keepAspectRatio = false;
        bool displayOnly = false;
        bool scaleByRealSize = false;
        std::string customHeaders;
    };

    struct ViewObj {
        std::string guid;
        std::string name;
        int32_t rows = 0;
        int32_t cols = 0;
        bool lock = false;
        std::string create_time; // ISO 8601
        std::string create_user;
        std::string description;
        std::string modify_time;
        std::string modify_user;
        std::string parent_guid; // folder holding the entry; empty at the top level
        bool is_folder = false;
        bool is_server_folder = false;  // set by the local multi-server list
        std::string raw_json;           // the view object without cell_list and retrieve
        std::string prop_cell_raw_json; // versatile_prop of the view-property cell
        std::vector<std::shared_ptr<CellObj>> cell_list;
        int32_t retrieve = -1; // never written back
    };

    std::vector<std::shared_ptr<ViewObj>> view_list;
};

struct EMap {
    // Server numbering of icon_type.
    enum IconType : int32_t {
        CameraIcon = 0,
        EMapLinkIcon = 1,
        ViewLinkIcon = 2,
        EMapTreeLinkIcon = 3,
    };

    struct EMapIconObj {
        double x = 0.0; // position on the map
        double y = 0.0;
        std::string icon_guid;
        int32_t icon_type = 0;
        std::string channel_guid; // camera icons
        std::string emap_guid;    // e-map links and tree links
        std::string view_guid;    // view links
        double rotation = 0.0;
        bool show_video = false;
        int32_t video_h = 0;
        int32_t video_w = 0;
        int32_t video_x = 0;
        int32_t video_y = 0;
        std::string detect_lines;     // Base64 of a JSON text
        std::string calibration_json; // Base64 of a JSON text
        std::string ai_service_json;  // Base64 of a JSON text
    };

    struct EMapObj {
        std::string description;
        std::string guid;
        std::string name;
        std::string create_time;
        std::string create_user;
        std::string modify_time;
        std::string modify_user;
        bool keep_aspect_ratio = true;
        std::string image_base64; // a new map picture to upload, set by the UI
        std::string image_format; // lower-case extension, or "osm"
        std::string image_md5;
        std::vector<std::shared_ptr<EMapIconObj>> icon_list;
        int32_t retrieve = -1; // never written back
    };

    std::vector<std::shared_ptr<EMapObj>> emap_list;
};

struct MetaData {
    struct MetaDataObj {
        struct MetaDataChannelObj {
            int32_t channel_index = -1;
            std::string guid;
            std::string channel_name;
        };

        // utc_time of an entry that was never given a time.
        static constexpr uint64_t kNoTime = ~uint64_t{0};

        std::string type; // "GENERIC", "BOOKMARK", "IVA" or another word
        std::string zudav_id;
        std::string zudav_name;
        int32_t type_code = 1; // 0 generic, 1 bookmark, 2 IVA
        std::vector<std::shared_ptr<MetaDataChannelObj>> channel_guid_list;
        uint64_t utc_time = kNoTime; // seconds since 1970-01-01 UTC
        std::string timezone;
        std::string Name;
        std::string oid; // written back as metadata.GUID
        std::string Description;
        int32_t retrive = -1; // 1 removed; others added or changed
    };

    struct tagMetaDataType {
        std::string type;
        std::string zudav_id;
        std::string zudav_name;
    };

    std::vector<std::shared_ptr<MetaDataObj>> metadata_list;
    std::vector<std::shared_ptr<tagMetaDataType>> zudav_list;
    int32_t count = 0; // total matches on the server; the list holds one page
};

struct ReturnStatus {
    int32_t statusCode = -1;
    std::string statusString;
};

// --- Views ---
// 0; kViewListNoText no text; kViewListBad not JSON or no server.user_added_resource.view.
// out is replaced with a new View first.
uint32_t ParseViewListNotice(const char* text, std::shared_ptr<View>& out);
void ParseViewList(const JsonValue* value, std::vector<std::shared_ptr<View::ViewObj>>& list);
void ParseViewObj(const JsonValue* value, View::ViewObj& view);
void ParseCellList(const JsonValue* value, View::ViewObj& view);
void ParseCellObj(const JsonValue* value, View::CellObj& cell);
JsonValue WriteViewObjJson(JsonDocument& doc, const std::shared_ptr<View::ViewObj>& view);
JsonValue WriteCellObjJson(JsonDocument& doc, const std::shared_ptr<View::CellObj>& cell);
// {"view_list":[<view>]}: 0; kViewBodyNoRecord no record; kViewBodyNotWritten not written.
uint32_t BuildViewListJson(std::string& body, const std::shared_ptr<View::ViewObj>& view);
// The same body for an edit: 0; kViewBodyNoRecord; kViewPatchNotWritten.
uint32_t BuildViewListPatchJson(std::string& body, const std::shared_ptr<View::ViewObj>& view);

// --- E-maps ---
// 0; kEmapListNoText no text; kEmapListBad. out is replaced with a new EMap first.
uint32_t ParseEmapListNotice(const char* text, std::shared_ptr<EMap>& out);
void ParseEmapList(const JsonValue* value, std::vector<std::shared_ptr<EMap::EMapObj>>& list);
void ParseEmapObj(const JsonValue* value, EMap::EMapObj& emap);
void ParseEmapIconList(const JsonValue* value, EMap::EMapObj& emap);
void ParseEmapIconObj(const JsonValue* value, EMap::EMapIconObj& icon);
JsonValue WriteEmapObjJson(JsonDocument& doc, const std::shared_ptr<EMap::EMapObj>& emap);
JsonValue WriteEmapIconObjJson(JsonDocument& doc, const std::shared_ptr<EMap::EMapIconObj>& icon);
// {"emap_list":[<e-map>]}: 0; kEmapBodyNoRecord no record; kEmapBodyNotWritten not written.
uint32_t BuildEmapListJson(std::string& body, const std::shared_ptr<EMap::EMapObj>& emap);

// --- Metadata and bookmarks ---
// NoticeAction::kMetadataResources. 0; kMetadataBad. out is replaced first.
uint32_t ParseMetadataResourceNotice(const char* text, std::shared_ptr<MetaData>& out);
// NoticeAction::kMetadataTypes. 0; kMetadataTypesBad; kMetadataBad. out is replaced first.
uint32_t ParseMetadataTypesNotice(const char* text, std::shared_ptr<MetaData>& out);
void ParseMetadataList(const JsonValue* value, MetaData& metadata);
void ParseMetadataTypeList(const JsonValue* value, std::vector<std::shared_ptr<MetaData::tagMetaDataType>>& list);
JsonValue WriteMetaDataObjJson(JsonDocument& doc, const std::shared_ptr<MetaData::MetaDataObj>& entry);
// {"eventObjects":[<entry>]}: 0; kBookmarkBodyNoRecord no record; kBookmarkNoTime the entry has
// no time (a bookmark must say when it is); kBookmarkBodyNotWritten not written.
uint32_t BuildEventObjectsJson(std::string& body, std::shared_ptr<MetaData::MetaDataObj> entry);
// {"ReturnStatus":{"statusCode","statusString"}}: 0; kFeatureReplyNoText; kFeatureReplyBad.
uint32_t ParseReturnStatusReply(const char* text, ReturnStatus& status);

} // namespace UserAddedResource
} // namespace ArdunAgentData
