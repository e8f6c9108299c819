/*
 * Converts views, e-maps and bookmark metadata between server JSON and shared records, in both
 * directions. The Notice functions parse text, walk to server.user_added_resource and pass the
 * found part down through list, object and item parsers. The Build functions go the other way and
 * let a Write function make the JSON value that BuildListBodyJson puts under a list name. For
 * views and cells the parser also keeps raw JSON text, which the writer merges in after its own
 * keys, so parser and writer have to be changed together. Results are 0 or a failure code, and no
 * state is shared between calls.
 */
#include "useraddedresource.h"
#include "serverdataresult.h"

#include <charconv>

using namespace ServerDataResult;

namespace ArdunAgentData {
namespace UserAddedResource {

namespace {

// serverOk reports whether the server object was there, separately from the returned resource
// pointer. That pointer refers into doc, so doc has to outlive it.
const JsonValue* UserAddedResourceOf(const JsonDocument& doc, bool& serverOk)
{
    const JsonValue* server = JsonNoticeServer(doc);
    serverOk = server != nullptr;
    return JsonObjGetNoCase(server, "user_added_resource");
}

// JSON true sets true, JSON false sets false, anything else leaves the field.
void ReadBoolIfBool(const JsonValue* obj, const char* key, bool& field)
{
    JsonReadBool(obj, key, field);
}

// Always set: false only for the JSON value false.
bool FalseOnlyForFalse(const JsonValue* obj, const char* key)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    return !(v && v->IsFalse());
}

// A missing member and one that is not a number, such as the string "45", both give fallback.
// Callers assign the result either way, so an older value of the field does not survive.
double NumberOr(const JsonValue* obj, const char* key, double fallback)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    return (v && v->IsNumber()) ? v->GetDouble() : fallback;
}

// Decides for both ParseCellObj and WriteCellObjJson which cell types carry the camera keys, so a
// type added here is read and written alike. ROI, DZ, Fisheye and VendorFisheye pass this test and
// also get blocks of their own afterwards.
bool IsCameraCell(int32_t t)
{
    return t == View::Normal || t == View::ROI || t == View::Fisheye || t == View::VendorFisheye || t == View::DZ ||
           t == View::HideOriginalFisheye;
}

JsonValue Str(const std::string& s, JsonDocument& doc)
{
    return JsonStr(s, doc);
}

// "%.15g" as the C locale prints it, whatever the process locale is.
std::string FormatG15(double value)
{
    // Room for the longest results, such as "-1.23456789012345e-308" with 22 characters. to_chars
    // writes no terminating zero, so the string is built up to the returned end pointer. Fifteen
    // digits hide the noise of binary fractions, so 0.1 + 0.2 gives "0.3", but they can also lose
    // the last bits of a double.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

// Every object element of an array read into a new record and appended;
// elements of other kinds are skipped.
template <typename Obj>
void ParseObjectList(const JsonValue* value, std::vector<std::shared_ptr<Obj>>& list,
                     void (*parse)(const JsonValue*, Obj&))
{
    if (!value || !value->IsArray())
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        // The record is appended whatever parse made of it, so an element without a guid still
        // ends up in the list. Cells and icons have loops of their own because they are filtered
        // after parsing.
        auto obj = std::make_shared<Obj>();
        parse(&e, *obj);
        list.push_back(std::move(obj));
    }
}

// The records of server.user_added_resource.<group>.<listKey> into a new
// resource: badCode + 1 without text, badCode when the text, the resource
// object or the group is missing.
template <typename Resource, typename Obj>
uint32_t ParseResourceListNotice(const char* text, const char* group, const char* listKey, uint32_t noTextCode,
                                 uint32_t badCode, std::shared_ptr<Resource>& out,
                                 std::vector<std::shared_ptr<Obj>> Resource::*member,
                                 void (*list)(const JsonValue*, std::vector<std::shared_ptr<Obj>>&))
{
    if (!text)
        return noTextCode;
    // From here on the caller's old resource is gone. Without text it is kept, while a later
    // failure leaves out pointing at a new, empty resource.
    out = std::make_shared<Resource>();
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return badCode;
    bool serverOk = false;
    const JsonValue* uar = UserAddedResourceOf(doc, serverOk);
    if (!uar || !uar->IsObject())
        return badCode;
    const JsonValue* g = JsonObjGetNoCase(uar, group);
    if (!g)
        return badCode;
    // member selects the vector of the resource to fill. A group without the list member still
    // succeeds with an empty list, because the list parsers return at once on null.
    list(JsonObjGetNoCase(g, listKey), (*out).*member);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Views

void ParseCellObj(const JsonValue* value, View::CellObj& c)
{
    if (!value || !value->IsObject())
        return;
    // The type is read before the guid so that ParseCellList can recognise a view-property cell
    // that has no guid. With type -1 parsing stops before the guid is read, and ParseCellList then
    // drops the cell because its guid is empty.
    JsonReadInt(value, "cell_type", c.cell_type);
    if (c.cell_type == -1)
        return;
    JsonReadString(value, "guid", c.guid);
    // A cell without a guid gets no position and no properties, and ParseCellList does not add it
    // to the view.
    if (c.guid.empty())
        return;
    JsonReadInt(value, "col", c.col);
    JsonReadInt(value, "col_span", c.col_span);
    JsonReadInt(value, "row", c.row);
    JsonReadInt(value, "row_span", c.row_span);

    // A cell needs no properties to count: without versatile_prop it keeps its guid and grid
    // position, and the type-specific fields stay as they were.
    const JsonValue* vp = JsonObjGetNoCase(value, "versatile_prop");
    if (!vp)
        return;
    // Kept as text so that WriteCellObjJson can merge it in after the keys it knows. This is how
    // properties without a field in the record can travel back to the server.
    if (vp->IsObject())
        JsonCompactText(*vp, c.versatile_prop_raw);

    const int32_t t = c.cell_type;
    if (IsCameraCell(t)) {
        JsonReadInt(vp, "camera_source", c.camera_source);
        JsonReadString(vp, "channel_guid", c.channel_guid);
        JsonReadInt(vp, "stream_idx", c.stream_idx);
        ReadBoolIfBool(vp, "keep_aspect_ratio", c.keep_aspect_ratio);
        // auto_stream and showMetaDataOSD turn off only for an explicit false, so a cell whose
        // sender leaves them out has both on.
        c.auto_stream = FalseOnlyForFalse(vp, "auto_stream");
        JsonReadString(vp, "ai_service_subject", c.ai_service_subject);
        c.show_face_list = JsonReadTrueOnly(vp, "show_face_list");
        c.showMetaDataOSD = FalseOnlyForFalse(vp, "showMetaDataOSD");
        // Set first, so that 0 is the result when the read below stores nothing.
        c.dewarp_type = 0;
        JsonReadInt(vp, "dewarp_type", c.dewarp_type);
        // Without usable numbers the three values become 0, 0 and 90, whatever the record held
        // before.
        c.yaw = NumberOr(vp, "yaw", 0.0);
        c.pitch = NumberOr(vp, "pitch", 0.0);
        c.fov = NumberOr(vp, "fov", 90.0);
        // The icons are held as compact JSON text, not as records, and the writer parses that text
        // again. A value that is not an array is ignored.
        if (const JsonValue* icons = JsonObjGetNoCase(vp, "action_icons"); icons && icons->IsArray())
            JsonCompactText(*icons, c.action_icons);
    }
    // ROI and DZ cells share these four numbers, but only ROI also names a parent under
    // parent_guid. The fisheye types below use a different key, parent_cell_guid.
    if (t == View::ROI || t == View::DZ) {
        JsonReadReal(vp, "h", c.h);
        JsonReadReal(vp, "w", c.w);
        JsonReadReal(vp, "x", c.x);
        JsonReadReal(vp, "y", c.y);
    }
    if (t == View::ROI)
        JsonReadString(vp, "parent_guid", c.parent_guid);
    if (t == View::EMap)
        JsonReadString(vp, "emap_guid", c.emap_guid);
    if (t == View::Fisheye || t == View::VendorFisheye) {
        JsonReadInt(vp, "fisheye_view_type", c.fisheye_view_type);
        JsonReadInt(vp, "active_camera", c.active_camera);
        if (const JsonValue* ptz = JsonObjGetNoCase(vp, "ptz_list"); ptz && ptz->IsArray() && !ptz->Empty()) {
            // At most four entries are used, which keeps i within slots 0 to 3. With six entries
            // sent n is 4; with two it is 2, and slots 2 and 3 keep their values.
            const rapidjson::SizeType n = ptz->Size() < 4 ? ptz->Size() : 4;
            for (rapidjson::SizeType i = 0; i < n; ++i) {
                const JsonValue& e = (*ptz)[i];
                // The slot number follows the array position, so skipping an entry that is not an
                // object leaves its slot as it was and does not shift the later ones.
                if (!e.IsObject())
                    continue;
                JsonReadReal(&e, "pan", c.ptz_list[i].pan);
                JsonReadReal(&e, "tilt", c.ptz_list[i].tilt);
                JsonReadReal(&e, "zoom", c.ptz_list[i].zoom);
            }
        }
        JsonReadString(vp, "parent_cell_guid", c.parent_cell_guid);
    }
    if (t == View::VendorFisheye)
        JsonReadInt(vp, "dewarp_method", c.dewarp_method);
    // The flags here change only when a JSON boolean was sent, so the defaults of the record
    // decide for keys that are absent.
    if (t == View::WebBrowser) {
        JsonReadString(vp, "url", c.url);
        ReadBoolIfBool(vp, "isCustomizeTitle", c.isCustomizeTitle);
        JsonReadString(vp, "customizeTitle", c.customizeTitle);
        JsonReadReal(vp, "zoomFactor", c.zoomFactor);
        ReadBoolIfBool(vp, "mute", c.mute);
        JsonReadInt(vp, "retryCount", c.retryCount);
        ReadBoolIfBool(vp, "keepAspectRatio", c.keepAspectRatio);
        ReadBoolIfBool(vp, "displayOnly", c.displayOnly);
        ReadBoolIfBool(vp, "scaleByRealSize", c.scaleByRealSize);
        JsonReadString(vp, "customHeaders", c.customHeaders);
    }
}

// Parsed cells go two ways: a view-property cell feeds the view itself and is not listed, and the
// others are listed if they have a guid. An array with two normal cells and one property cell
// therefore gives two entries in cell_list.
void ParseCellList(const JsonValue* value, View::ViewObj& view)
{
    if (!value || !value->IsArray())
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto cell = std::make_shared<View::CellObj>();
        ParseCellObj(&e, *cell);
        if (cell->cell_type == View::ViewProperty) {
            if (const JsonValue* vp = JsonObjGetNoCase(&e, "versatile_prop")) {
                // These override what ParseViewObj took from the view's own keys, because it
                // parses the cell list last. is_folder is assigned even when the cell does not
                // mention it.
                JsonReadString(vp, "parent_guid", view.parent_guid);
                view.is_folder = JsonReadTrueOnly(vp, "is_folder");
                // The empty key list means that nothing is left out of this copy. WriteViewObjJson
                // merges it into the property cell it builds.
                view.prop_cell_raw_json = JsonTextWithoutKeys(vp, {});
            }
            continue;
        }
        if (!cell->guid.empty())
            view.cell_list.push_back(std::move(cell));
    }
}

void ParseViewObj(const JsonValue* value, View::ViewObj& v)
{
    if (!value || !value->IsObject())
        return;
    JsonReadString(value, "guid", v.guid);
    JsonReadString(value, "name", v.name);
    JsonReadString(value, "create_time", v.create_time);
    JsonReadString(value, "create_user", v.create_user);
    JsonReadString(value, "description", v.description);
    JsonReadString(value, "modify_time", v.modify_time);
    JsonReadString(value, "modify_user", v.modify_user);
    JsonReadString(value, "parent_guid", v.parent_guid);
    v.is_folder = JsonReadTrueOnly(value, "is_folder");
    v.lock = JsonReadTrueOnly(value, "lock");
    JsonReadInt(value, "cols", v.cols);
    JsonReadInt(value, "rows", v.rows);
    JsonReadInt(value, "retrieve", v.retrieve);
    // cell_list is left out because the writer builds it anew from the records, and retrieve
    // because it is not part of the body that is written. The rest is kept for merging, which
    // covers members such as create_time that WriteViewObjJson does not write itself.
    v.raw_json = JsonTextWithoutKeys(value, {"cell_list", "retrieve"});
    if (const JsonValue* cells = JsonObjGetNoCase(value, "cell_list"))
        ParseCellList(cells, v);
}

// Gives the generic list reader the plain signature that ParseResourceListNotice takes as its list
// argument.
void ParseViewList(const JsonValue* value, std::vector<std::shared_ptr<View::ViewObj>>& list)
{
    ParseObjectList(value, list, &ParseViewObj);
}

uint32_t ParseViewListNotice(const char* text, std::shared_ptr<View>& out)
{
    return ParseResourceListNotice(text, "view", "view_list", kViewListNoText, kViewListBad, out, &View::view_list,
                                   &ParseViewList);
}

// Counterpart of ParseCellObj: the same type tests choose the same keys, so a key added on one
// side belongs on the other as well. A null cell gives JSON null, which WriteViewObjJson leaves
// out of the array.
JsonValue WriteCellObjJson(JsonDocument& doc, const std::shared_ptr<View::CellObj>& cell)
{
    if (!cell)
        return JsonValue();
    const View::CellObj& c = *cell;
    JsonValue obj(rapidjson::kObjectType);
    JsonAdd(obj, "guid", Str(c.guid, doc), doc);
    JsonAdd(obj, "cell_type", JsonValue(c.cell_type), doc);
    JsonAdd(obj, "col", JsonValue(c.col), doc);
    JsonAdd(obj, "col_span", JsonValue(c.col_span), doc);
    JsonAdd(obj, "row", JsonValue(c.row), doc);
    JsonAdd(obj, "row_span", JsonValue(c.row_span), doc);

    JsonValue vp(rapidjson::kObjectType);
    const int32_t t = c.cell_type;
    if (IsCameraCell(t)) {
        JsonAdd(vp, "camera_source", JsonValue(c.camera_source), doc);
        JsonAdd(vp, "channel_guid", Str(c.channel_guid, doc), doc);
        JsonAdd(vp, "stream_idx", JsonValue(c.stream_idx), doc);
        JsonAdd(vp, "keep_aspect_ratio", JsonValue(c.keep_aspect_ratio), doc);
        JsonAdd(vp, "auto_stream", JsonValue(c.auto_stream), doc);
        JsonAdd(vp, "ai_service_subject", Str(c.ai_service_subject, doc), doc);
        JsonAdd(vp, "show_face_list", JsonValue(c.show_face_list), doc);
        JsonAdd(vp, "showMetaDataOSD", JsonValue(c.showMetaDataOSD), doc);
        JsonAdd(vp, "dewarp_type", JsonValue(c.dewarp_type), doc);
        JsonAdd(vp, "yaw", JsonValue(c.yaw), doc);
        JsonAdd(vp, "pitch", JsonValue(c.pitch), doc);
        JsonAdd(vp, "fov", JsonValue(c.fov), doc);
        JsonValue icons(rapidjson::kArrayType);
        // Empty, unreadable or non-array text gives an empty array, so the key is present for
        // camera cells in any case. CopyFrom makes a deep copy in doc's allocator; that is needed
        // because parsed and its memory end with this block.
        if (!c.action_icons.empty()) {
            JsonDocument parsed;
            if (JsonParseText(c.action_icons.c_str(), parsed) && parsed.IsArray())
                icons.CopyFrom(parsed, doc.GetAllocator());
        }
        JsonAdd(vp, "action_icons", std::move(icons), doc);
    }
    if (t == View::ROI)
        JsonAdd(vp, "parent_guid", Str(c.parent_guid, doc), doc);
    if (t == View::ROI || t == View::DZ) {
        JsonAdd(vp, "h", JsonValue(c.h), doc);
        JsonAdd(vp, "w", JsonValue(c.w), doc);
        JsonAdd(vp, "x", JsonValue(c.x), doc);
        JsonAdd(vp, "y", JsonValue(c.y), doc);
    }
    if (t == View::EMap)
        JsonAdd(vp, "emap_guid", Str(c.emap_guid, doc), doc);
    if (t == View::Fisheye || t == View::VendorFisheye) {
        JsonAdd(vp, "parent_cell_guid", Str(c.parent_cell_guid, doc), doc);
        JsonAdd(vp, "active_camera", JsonValue(c.active_camera), doc);
        JsonAdd(vp, "fisheye_view_type", JsonValue(c.fisheye_view_type), doc);
        JsonValue ptz(rapidjson::kArrayType);
        // Writes each slot, including those the server did not send, so the array has the same
        // length however many entries were read.
        for (const auto& p : c.ptz_list) {
            JsonValue entry(rapidjson::kObjectType);
            JsonAdd(entry, "pan", JsonValue(p.pan), doc);
            JsonAdd(entry, "tilt", JsonValue(p.tilt), doc);
            JsonAdd(entry, "zoom", JsonValue(p.zoom), doc);
            // rapidjson moves the value here: entry is null afterwards, which is why a new one is
            // made on each pass.
            ptz.PushBack(entry, doc.GetAllocator());
        }
        JsonAdd(vp, "ptz_list", std::move(ptz), doc);
    }
    if (t == View::VendorFisheye)
        JsonAdd(vp, "dewarp_method", JsonValue(c.dewarp_method), doc);
    if (t == View::WebBrowser) {
        JsonAdd(vp, "url", Str(c.url, doc), doc);
        JsonAdd(vp, "isCustomizeTitle", JsonValue(c.isCustomizeTitle), doc);
        JsonAdd(vp, "customizeTitle", Str(c.customizeTitle, doc), doc);
        JsonAdd(vp, "zoomFactor", JsonValue(c.zoomFactor), doc);
        JsonAdd(vp, "mute", JsonValue(c.mute), doc);
        JsonAdd(vp, "retryCount", JsonValue(c.retryCount), doc);
        JsonAdd(vp, "keepAspectRatio", JsonValue(c.keepAspectRatio), doc);
        JsonAdd(vp, "displayOnly", JsonValue(c.displayOnly), doc);
        JsonAdd(vp, "scaleByRealSize", JsonValue(c.scaleByRealSize), doc);
        JsonAdd(vp, "customHeaders", Str(c.customHeaders, doc), doc);
    }
    // Has to come after the typed keys are in place and before vp is moved into obj, because after
    // the move vp no longer holds the properties.
    MergeJsonText(doc, vp, c.versatile_prop_raw);
    JsonAdd(obj, "versatile_prop", std::move(vp), doc);
    return obj;
}

// The fields for the time and user of creation and change are not written here; for a view that
// came from the server they are held in raw_json. parent_guid and is_folder go into the property
// cell. A null view gives JSON null.
JsonValue WriteViewObjJson(JsonDocument& doc, const std::shared_ptr<View::ViewObj>& view)
{
    if (!view)
        return JsonValue();
    const View::ViewObj& v = *view;
    JsonValue obj(rapidjson::kObjectType);
    JsonAdd(obj, "guid", Str(v.guid, doc), doc);
    JsonAdd(obj, "name", Str(v.name, doc), doc);
    JsonAdd(obj, "description", Str(v.description, doc), doc);
    JsonAdd(obj, "lock", JsonValue(v.lock), doc);
    JsonAdd(obj, "rows", JsonValue(v.rows), doc);
    JsonAdd(obj, "cols", JsonValue(v.cols), doc);

    JsonValue cells(rapidjson::kArrayType);
    for (const auto& cell : v.cell_list) {
        JsonValue c = WriteCellObjJson(doc, cell);
        if (!c.IsNull())
            cells.PushBack(c, doc.GetAllocator());
    }
    // The folder of the view travels in a trailing view-property cell.
    JsonValue prop(rapidjson::kObjectType);
    // The property cell carries no guid, since ParseCellList knows it by its type. It is added
    // even when the view has no parent folder, so a view with two cells sends a cell_list of
    // three.
    JsonAdd(prop, "cell_type", JsonValue(static_cast<int32_t>(View::ViewProperty)), doc);
    JsonValue vp(rapidjson::kObjectType);
    JsonAdd(vp, "parent_guid", Str(v.parent_guid, doc), doc);
    JsonAdd(vp, "is_folder", JsonValue(v.is_folder), doc);
    MergeJsonText(doc, vp, v.prop_cell_raw_json);
    JsonAdd(prop, "versatile_prop", std::move(vp), doc);
    cells.PushBack(prop, doc.GetAllocator());
    JsonAdd(obj, "cell_list", std::move(cells), doc);

    // raw_json was stored without cell_list, so this merge brings in no old cells beside the ones
    // just built.
    MergeJsonText(doc, obj, v.raw_json);
    return obj;
}

uint32_t BuildViewListJson(std::string& body, const std::shared_ptr<View::ViewObj>& view)
{
    // Refused before body is touched. Otherwise the writer and list name are those of
    // BuildViewListPatchJson, so a change to WriteViewObjJson affects both requests.
    if (!view)
        return kViewBodyNoRecord;
    return BuildListBodyJson(body, "view_list", WriteViewObjJson, view, kViewBodyNotWritten);
}

uint32_t BuildViewListPatchJson(std::string& body, const std::shared_ptr<View::ViewObj>& view)
{
    if (!view)
        return kViewBodyNoRecord;
    // Differs from BuildViewListJson in the code passed for a body that could not be written, so a
    // caller can tell which of the two failed.
    return BuildListBodyJson(body, "view_list", WriteViewObjJson, view, kViewPatchNotWritten);
}

// ---------------------------------------------------------------------------
// E-maps

void ParseEmapIconObj(const JsonValue* value, EMap::EMapIconObj& icon)
{
    if (!value || !value->IsObject())
        return;
    // The guid is read before the type, the reverse of ParseCellObj. An icon with a guid but type
    // -1 therefore stays in the list of ParseEmapIconList, without position or properties.
    JsonReadString(value, "icon_guid", icon.icon_guid);
    if (icon.icon_guid.empty())
        return;
    JsonReadInt(value, "icon_type", icon.icon_type);
    if (icon.icon_type == -1)
        return;
    JsonReadReal(value, "x", icon.x);
    JsonReadReal(value, "y", icon.y);
    // Without versatile_prop the plain x and y read above stand, and no type-specific field is
    // read.
    const JsonValue* vp = JsonObjGetNoCase(value, "versatile_prop");
    if (!vp)
        return;
    // Types not listed read no properties of their own but still reach the position keys below,
    // which apply to all icon types.
    switch (icon.icon_type) {
    case EMap::CameraIcon:
        JsonReadString(vp, "channel_guid", icon.channel_guid);
        JsonReadReal(vp, "rotation", icon.rotation);
        icon.show_video = JsonReadTrueOnly(vp, "show_video");
        JsonReadInt(vp, "video_h", icon.video_h);
        JsonReadInt(vp, "video_w", icon.video_w);
        JsonReadInt(vp, "video_x", icon.video_x);
        JsonReadInt(vp, "video_y", icon.video_y);
        JsonReadString(vp, "detect_lines", icon.detect_lines);
        JsonReadString(vp, "calibration_json", icon.calibration_json);
        JsonReadString(vp, "ai_service_json", icon.ai_service_json);
        break;
    case EMap::EMapLinkIcon:
    case EMap::EMapTreeLinkIcon: JsonReadString(vp, "emap_guid", icon.emap_guid); break;
    case EMap::ViewLinkIcon: JsonReadString(vp, "view_guid", icon.view_guid); break;
    default: break;
    }
    // Street-map positions come as decimal text with full precision.
    if (const JsonValue* lon = JsonObjGetNoCase(vp, "geo_lon"); lon && lon->IsString())
        icon.x = ParseDecimalReal(std::string_view(lon->GetString(), lon->GetStringLength()));
    // The two axes are replaced independently. An x of 12.3 with geo_lon "12.3456789" becomes
    // 12.3456789, while y keeps its plain number if geo_lat is missing or not a string.
    if (const JsonValue* lat = JsonObjGetNoCase(vp, "geo_lat"); lat && lat->IsString())
        icon.y = ParseDecimalReal(std::string_view(lat->GetString(), lat->GetStringLength()));
}

void ParseEmapIconList(const JsonValue* value, EMap::EMapObj& emap)
{
    if (!value || !value->IsArray())
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto icon = std::make_shared<EMap::EMapIconObj>();
        ParseEmapIconObj(&e, *icon);
        // An icon without a guid holds nothing else, because its parser stopped there, so it is
        // dropped.
        if (!icon->icon_guid.empty())
            emap.icon_list.push_back(std::move(icon));
    }
}

void ParseEmapObj(const JsonValue* value, EMap::EMapObj& m)
{
    // No raw text is kept here, unlike in ParseViewObj, so a member that has no line below is not
    // carried into a body built from this record.
    if (!value || !value->IsObject())
        return;
    JsonReadString(value, "create_time", m.create_time);
    JsonReadString(value, "create_user", m.create_user);
    JsonReadString(value, "description", m.description);
    JsonReadString(value, "guid", m.guid);
    JsonReadString(value, "image_format", m.image_format);
    JsonReadString(value, "image_md5", m.image_md5);
    m.keep_aspect_ratio = JsonReadTrueOnly(value, "keep_aspect_ratio");
    JsonReadString(value, "modify_time", m.modify_time);
    JsonReadString(value, "modify_user", m.modify_user);
    JsonReadString(value, "name", m.name);
    JsonReadInt(value, "retrieve", m.retrieve);
    // Adds to icon_list and does not clear it; ParseObjectList passes a new record for each e-map,
    // so the icons of two maps do not mix.
    if (const JsonValue* icons = JsonObjGetNoCase(value, "icon_list"))
        ParseEmapIconList(icons, m);
}

void ParseEmapList(const JsonValue* value, std::vector<std::shared_ptr<EMap::EMapObj>>& list)
{
    ParseObjectList(value, list, &ParseEmapObj);
}

uint32_t ParseEmapListNotice(const char* text, std::shared_ptr<EMap>& out)
{
    return ParseResourceListNotice(text, "emap", "emap_list", kEmapListNoText, kEmapListBad, out, &EMap::emap_list,
                                   &ParseEmapList);
}

// Counterpart of ParseEmapIconObj, with the same choice of keys by icon type. A null icon gives
// JSON null, which WriteEmapObjJson skips.
JsonValue WriteEmapIconObjJson(JsonDocument& doc, const std::shared_ptr<EMap::EMapIconObj>& icon)
{
    if (!icon)
        return JsonValue();
    const EMap::EMapIconObj& i = *icon;
    JsonValue obj(rapidjson::kObjectType);
    JsonAdd(obj, "icon_guid", Str(i.icon_guid, doc), doc);
    JsonAdd(obj, "icon_type", JsonValue(i.icon_type), doc);
    JsonAdd(obj, "x", JsonValue(i.x), doc);
    JsonAdd(obj, "y", JsonValue(i.y), doc);
    JsonValue vp(rapidjson::kObjectType);
    switch (i.icon_type) {
    case EMap::CameraIcon:
        JsonAdd(vp, "channel_guid", Str(i.channel_guid, doc), doc);
        JsonAdd(vp, "rotation", JsonValue(i.rotation), doc);
        JsonAdd(vp, "show_video", JsonValue(i.show_video), doc);
        JsonAdd(vp, "video_h", JsonValue(i.video_h), doc);
        JsonAdd(vp, "video_w", JsonValue(i.video_w), doc);
        JsonAdd(vp, "video_x", JsonValue(i.video_x), doc);
        JsonAdd(vp, "video_y", JsonValue(i.video_y), doc);
        JsonAdd(vp, "detect_lines", Str(i.detect_lines, doc), doc);
        JsonAdd(vp, "calibration_json", Str(i.calibration_json, doc), doc);
        JsonAdd(vp, "ai_service_json", Str(i.ai_service_json, doc), doc);
        break;
    case EMap::EMapLinkIcon:
    case EMap::EMapTreeLinkIcon: JsonAdd(vp, "emap_guid", Str(i.emap_guid, doc), doc); break;
    case EMap::ViewLinkIcon: JsonAdd(vp, "view_guid", Str(i.view_guid, doc), doc); break;
    default: break;
    }
    // The position goes out twice for all icon types, as numbers above and as text here.
    // ParseEmapIconObj prefers the text, so a position that is sent and read back has at most 15
    // significant digits: 12.3456789 travels as "12.3456789", while the double for one third comes
    // back as 0.333333333333333.
    JsonAdd(vp, "geo_lon", Str(FormatG15(i.x), doc), doc);
    JsonAdd(vp, "geo_lat", Str(FormatG15(i.y), doc), doc);
    JsonAdd(obj, "versatile_prop", std::move(vp), doc);
    return obj;
}

// Writes the creation and change fields itself, as there is no raw text that could bring them
// back. retrieve is read by ParseEmapObj but is not sent.
JsonValue WriteEmapObjJson(JsonDocument& doc, const std::shared_ptr<EMap::EMapObj>& emap)
{
    if (!emap)
        return JsonValue();
    const EMap::EMapObj& m = *emap;
    JsonValue obj(rapidjson::kObjectType);
    JsonAdd(obj, "image_md5", Str(m.image_md5, doc), doc);
    JsonAdd(obj, "image_format", Str(m.image_format, doc), doc);
    JsonAdd(obj, "name", Str(m.name, doc), doc);
    JsonAdd(obj, "description", Str(m.description, doc), doc);
    JsonAdd(obj, "guid", Str(m.guid, doc), doc);
    JsonAdd(obj, "create_time", Str(m.create_time, doc), doc);
    JsonAdd(obj, "create_user", Str(m.create_user, doc), doc);
    JsonAdd(obj, "modify_time", Str(m.modify_time, doc), doc);
    JsonAdd(obj, "modify_user", Str(m.modify_user, doc), doc);
    JsonAdd(obj, "keep_aspect_ratio", JsonValue(m.keep_aspect_ratio), doc);
    JsonValue icons(rapidjson::kArrayType);
    for (const auto& icon : m.icon_list) {
        JsonValue i = WriteEmapIconObjJson(doc, icon);
        if (!i.IsNull())
            icons.PushBack(i, doc.GetAllocator());
    }
    JsonAdd(obj, "icon_list", std::move(icons), doc);
    return obj;
}

uint32_t BuildEmapListJson(std::string& body, const std::shared_ptr<EMap::EMapObj>& emap)
{
    if (!emap)
        return kEmapBodyNoRecord;
    // Passes the record on only after the null check above, so the writer's JSON null for a
    // missing e-map does not get into a body.
    return BuildListBodyJson(body, "emap_list", WriteEmapObjJson, emap, kEmapBodyNotWritten);
}

// ---------------------------------------------------------------------------
// Metadata and bookmarks

void ParseMetadataList(const JsonValue* value, MetaData& md)
{
    // value is the user_added_resource object, and the entries lie two levels below it, in
    // metadata.metadata_list. If a level is missing, md is left unchanged.
    const JsonValue* metadata = JsonObjGetNoCase(value, "metadata");
    if (!metadata)
        return;
    const JsonValue* list = JsonObjGetNoCase(metadata, "metadata_list");
    if (!list || !list->IsArray())
        return;
    // Counts the entries already present, because new ones are appended: 3 old and 50 new ones
    // reserve 53 places.
    md.metadata_list.reserve(md.metadata_list.size() + list->Size());
    for (const auto& e : list->GetArray()) {
        auto entry = std::make_shared<MetaData::MetaDataObj>();
        if (const JsonValue* channels = JsonObjGetNoCase(&e, "channel_guid_list"); channels && channels->IsArray()) {
            for (const auto& c : channels->GetArray()) {
                auto channel = std::make_shared<MetaData::MetaDataObj::MetaDataChannelObj>();
                JsonReadInt(&c, "channel_index", channel->channel_index);
                JsonReadString(&c, "channel_name", channel->channel_name);
                JsonReadString(&c, "guid", channel->guid);
                entry->channel_guid_list.push_back(std::move(channel));
            }
        }
        if (const JsonValue* meta = JsonObjGetNoCase(&e, "metadata")) {
            // When Description cannot be read as a string, the whole metadata value becomes the
            // description as compact JSON, so its content can still be shown.
            if (!JsonReadString(meta, "Description", entry->Description))
                JsonCompactText(*meta, entry->Description);
            JsonReadString(meta, "Name", entry->Name);
        }
        JsonReadString(&e, "oid", entry->oid);
        JsonReadString(&e, "timezone", entry->timezone);
        // The word itself is kept in type, and three known words are also mapped to 0, 1 and 2.
        // Case has to match, and another word leaves type_code at its default.
        if (JsonReadString(&e, "type", entry->type)) {
            if (entry->type == "GENERIC")
                entry->type_code = 0;
            else if (entry->type == "BOOKMARK")
                entry->type_code = 1;
            else if (entry->type == "IVA")
                entry->type_code = 2;
        }
        // The time is accepted only as a string of decimal digits, the form WriteMetaDataObjJson
        // sends; a JSON number is passed over. The string "3600" becomes 3600.
        if (const JsonValue* t = JsonObjGetNoCase(&e, "utc_time"); t && t->IsString()) {
            uint64_t seconds = 0;
            // A time without digits or beyond 64 bits stays "no time", so the
            // entry cannot be sent back with a made-up time.
            if (ParseDecimalUInt64(std::string_view(t->GetString(), t->GetStringLength()), seconds))
                entry->utc_time = seconds;
        }
        JsonReadString(&e, "zudav_id", entry->zudav_id);
        JsonReadString(&e, "zudav_name", entry->zudav_name);
        JsonReadInt(&e, "retrive", entry->retrive);
        md.metadata_list.push_back(std::move(entry));
    }
}

void ParseMetadataTypeList(const JsonValue* value, std::vector<std::shared_ptr<MetaData::tagMetaDataType>>& list)
{
    // Starts at the user_added_resource object and walks metadata.metadata_type.zudav_list. A gap
    // at one of the levels ends in the single test below, with list unchanged.
    const JsonValue* zudavs =
        JsonObjGetNoCase(JsonObjGetNoCase(JsonObjGetNoCase(value, "metadata"), "metadata_type"), "zudav_list");
    if (!zudavs || !zudavs->IsArray())
        return;
    for (const auto& e : zudavs->GetArray()) {
        auto t = std::make_shared<MetaData::tagMetaDataType>();
        JsonReadString(&e, "type", t->type);
        JsonReadString(&e, "zudav_id", t->zudav_id);
        JsonReadString(&e, "zudav_name", t->zudav_name);
        list.push_back(std::move(t));
    }
}

uint32_t ParseMetadataResourceNotice(const char* text, std::shared_ptr<MetaData>& out)
{
    if (!text)
        return kMetadataBad;
    // Null text returns before this point and leaves out as it was. It shares its code with the
    // later failures, but those leave out holding a new, empty MetaData.
    out = std::make_shared<MetaData>();
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kMetadataBad;
    bool serverOk = false;
    const JsonValue* uar = UserAddedResourceOf(doc, serverOk);
    if (!uar)
        return kMetadataBad;
    ParseMetadataList(uar, *out);
    // count is the server's own figure. It is not compared with the number of entries read, so the
    // two can differ.
    if (const JsonValue* meta = JsonObjGetNoCase(uar, "metadata"); meta && meta->IsObject())
        JsonReadInt(meta, "count", out->count);
    return 0;
}

uint32_t ParseMetadataTypesNotice(const char* text, std::shared_ptr<MetaData>& out)
{
    if (!text)
        return kMetadataTypesBad;
    out = std::make_shared<MetaData>();
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kMetadataTypesBad;
    const JsonValue* server = JsonObjGetNoCase(&doc, "server");
    if (!server)
        return kMetadataBad;
    const JsonValue* uar = JsonObjGetNoCase(server, "user_added_resource");
    if (!uar)
        return kMetadataTypesBad;
    // Fills just zudav_list of the new resource; its metadata_list and count are the business of
    // ParseMetadataResourceNotice.
    ParseMetadataTypeList(uar, out->zudav_list);
    return 0;
}

// The form sent differs from the form ParseMetadataList reads: oid goes out as GUID inside
// metadata, and type and the zudav fields are not sent. A null entry gives JSON null.
JsonValue WriteMetaDataObjJson(JsonDocument& doc, const std::shared_ptr<MetaData::MetaDataObj>& entry)
{
    if (!entry)
        return JsonValue();
    const MetaData::MetaDataObj& m = *entry;
    JsonValue obj(rapidjson::kObjectType);
    JsonAdd(obj, "utc_time", Str(std::to_string(m.utc_time), doc), doc);
    JsonAdd(obj, "timezone", Str(m.timezone, doc), doc);
    JsonValue channels(rapidjson::kArrayType);
    // A null channel is skipped, so the array can be shorter than the list. An entry without
    // channels still sends an empty array.
    for (const auto& c : m.channel_guid_list) {
        if (!c)
            continue;
        JsonValue ch(rapidjson::kObjectType);
        JsonAdd(ch, "channel_index", JsonValue(c->channel_index), doc);
        JsonAdd(ch, "guid", Str(c->guid, doc), doc);
        JsonAdd(ch, "channel_name", Str(c->channel_name, doc), doc);
        channels.PushBack(ch, doc.GetAllocator());
    }
    JsonAdd(obj, "channel_guid_list", std::move(channels), doc);
    JsonValue meta(rapidjson::kObjectType);
    JsonAdd(meta, "GUID", Str(m.oid, doc), doc);
    JsonAdd(meta, "Name", Str(m.Name, doc), doc);
    JsonAdd(meta, "Description", Str(m.Description, doc), doc);
    JsonAdd(obj, "metadata", std::move(meta), doc);
    return obj;
}

uint32_t BuildEventObjectsJson(std::string& body, std::shared_ptr<MetaData::MetaDataObj> entry)
{
    // Both checks come before any JSON is built, so body stays as it was when the record or its
    // time is missing.
    if (!entry)
        return kBookmarkBodyNoRecord;
    // Without a time the server would file the bookmark at 2^64-1 seconds.
    if (entry->utc_time == MetaData::MetaDataObj::kNoTime)
        return kBookmarkNoTime;
    return BuildListBodyJson(body, "eventObjects", WriteMetaDataObjJson, entry, kBookmarkBodyNotWritten);
}

uint32_t ParseReturnStatusReply(const char* text, ReturnStatus& status)
{
    if (!text)
        return kFeatureReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFeatureReplyBad;
    // ReturnStatus is looked up at the top level of the reply, not under a server object. A result
    // of 0 means that the reply could be read; whether the request itself succeeded is for the
    // caller to judge from statusCode.
    const JsonValue* rs = JsonObjGetNoCase(&doc, "ReturnStatus");
    if (!rs || !rs->IsObject())
        return kFeatureReplyBad;
    JsonReadInt(rs, "statusCode", status.statusCode);
    JsonReadString(rs, "statusString", status.statusString);
    return 0;
}

} // namespace UserAddedResource
} // namespace ArdunAgentData
