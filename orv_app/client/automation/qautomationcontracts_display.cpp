// Contracts of the inventories views.list, cameras.list and emaps.list and of the display
// loading methods load.view, load.camera, load.emap and load.layout
// and of windows.activate.* (load.dropLayout and windows.list have contracts
// by rule).
#include "automation/qautomationcatalogue.h"

namespace {
MethodContract displayContract(const char* name, const char* summary)
{
    MethodContract c;
    c.name = QString::fromUtf8(name);
    c.summary = QString::fromUtf8(summary);
    return c;
}

// The entries every load contract shares, with identical texts.
DocField waitOption()
{
    return {"wait", "boolean",
            "Wait for the display to finish switching before answering. Default true; false returns as soon as the "
            "switch is requested and reports completed=false."};
}
DocField timeoutOption()
{
    return {"timeoutMs", "number",
            "How long to wait for the switch to finish, in milliseconds. Default 5000. Must be a positive integer; "
            "ignored when wait is false."};
}
DocField completedField()
{
    return {"completed", "boolean",
            "True when the display finished switching. False when wait=false, because the switch was not awaited."};
}
DocField changedField()
{
    return {"changed", "boolean",
            "False when the target was already displayed and the call did nothing. Use this, not status, to tell a "
            "real switch from a no-op. With wait=false it reflects only what had changed by the time the call "
            "returned."};
}
DocField operationField()
{
    return {"operation", "string", "The load operation that ran, as load.<type>."};
}
DocField targetField()
{
    return {"target", "object", "The resolved target as {type, id}, after the documented id param was mapped."};
}
DocField waitField()
{
    return {"wait", "boolean", "The wait setting this call applied."};
}
DocField timeoutField()
{
    return {"timeoutMs", "number", "The completion timeout this call applied, in milliseconds."};
}
DocError loadTimeout()
{
    return {"LOAD_TIMEOUT", 504, "Display did not finish switching within timeoutMs; retryable"};
}

QList<DocField> loadResponse()
{
    return {{"status", "string", "Operation status."}, completedField(), changedField(), operationField(),
            targetField(), waitField(), timeoutField()};
}

const char kWithheldText[] = "How many entries were withheld because the signed-in account may not see them. "
                             "Non-zero means this list is NOT the full inventory; the missing entries are a "
                             "permission result, not an empty system.";

MethodContract viewsList()
{
    MethodContract c = displayContract("views.list", "List available views (saved multi-camera layouts). Call first to get "
                                              "a view's id, then pass it as load.view viewId.");
    c.readOnly = true;
    c.response = {{"items", "array", "View entries; each has id (pass as load.view viewId), name, isFolder."},
                  {"count", "number", "Number of view entries."},
                  {"filteredCount", "number", kWithheldText}};
    c.errors = {{"NOT_READY", 503, "Data service is not available"}};
    return c;
}

MethodContract camerasList()
{
    MethodContract c = displayContract("cameras.list", "List available cameras. Call first to resolve a camera name (e.g. "
                                                "\"4F\") to its cameraId, then pass that cameraId to load.camera.");
    c.readOnly = true;
    c.response = {
        {"items", "array",
         "Camera entries; each has cameraId (pass to load.camera), cameraName, displayName, channelIndex, cameraType, "
         "vendor, model, capabilitiesLoaded, ptzSupport, ptzCapability (raw bitmask), ptzCapabilities (decoded flags: "
         "pan, tilt, zoom, focus, preset, homePos, setPos, tracking, continuousMove, continuousMoveX, autofocus), "
         "presets (the PTZ presets the camera actually has: an array of {index, name}, where index is the 1-based "
         "value to pass to ptz.preset and name is what the user called the preset; unconfigured slots are omitted, so "
         "indices can have gaps, and the array is empty for a camera with no presets) and fisheye (supported, plus "
         "type, mountType and brand when supported). capabilitiesLoaded=false means the camera's capabilities have "
         "not arrived yet, so ptzSupport, ptzCapability and ptzCapabilities are NOT final and read as if the camera "
         "had no PTZ; retry until it is true before concluding that a camera lacks PTZ."},
        {"count", "number", "Number of camera entries."},
        {"filteredCount", "number",
         "How many cameras were withheld because the signed-in account may not view them. Non-zero means this list "
         "is NOT every camera on the system; the missing ones are a permission result."}};
    c.errors = {{"NOT_READY", 503, "Data service is not available"}};
    c.warnings = {"The camera identifier field is cameraId (not id); pass it as load.camera cameraId.",
                  "Camera capabilities load asynchronously AFTER profile.login reports dataReady=true. An entry with "
                  "capabilitiesLoaded=false reports ptzSupport=false and ptzCapability=0 even for a real PTZ camera, "
                  "so it cannot be told from a fixed camera; retry until capabilitiesLoaded is true instead of giving "
                  "up on PTZ. During that window ptz.* calls answer NOT_READY (retryable), not PTZ_NOT_SUPPORTED."};
    return c;
}

MethodContract emapsList()
{
    MethodContract c = displayContract("emaps.list", "List available e-maps. Call first to resolve an e-map name (e.g. "
                                              "\"Black\") to its id, then pass that id to load.emap as emapId.");
    c.readOnly = true;
    c.response = {{"items", "array", "E-map entries; each has id (pass as load.emap emapId) and name."},
                  {"count", "number", "Number of e-map entries."},
                  {"filteredCount", "number", kWithheldText}};
    c.errors = {{"NOT_READY", 503, "Data service is not available"}};
    return c;
}

// The activations answer `success`, not `status`.
MethodContract activateBy(const char* name, const char* summary, DocField required, QList<DocError> errors)
{
    MethodContract c = displayContract(name, summary);
    c.required = {std::move(required)};
    c.response = {{"success", "boolean", "Operation status."}};
    c.errors = std::move(errors);
    return c;
}

QList<MethodContract> windowActivations()
{
    return {activateBy("windows.activate.byName",
                       "Activate the tile whose camera GUID matches name. Use the GUID, not a display name.",
                       {"name", "string", "Target window/camera GUID."},
                       {{"TILE_NOT_FOUND", 404, "No tile matches the name"}}),
            activateBy("windows.activate.byId", "Activate the tile showing a given channel id. Get ids from windows.list.",
                       {"id", "string", "Target channel id."}, {{"TILE_NOT_FOUND", 404, "No tile matches the id"}}),
            activateBy("windows.activate.byIndex", "Activate the tile at a zero-based grid index.",
                       {"index", "number", "Zero-based tile index."},
                       {{"INVALID_PARAMS", 400, "Index below 0 or not a whole number"},
                        {"WINDOW_INDEX_OUT_OF_RANGE", 404, "Index out of range"}})};
}

MethodContract camerasAdd()
{
    MethodContract c = displayContract("cameras.add", "Add a camera to a window tile. Provide cameraId OR cameraName (one is "
                                               "required); target a tile via windowIndex or row+col.");
    c.optional = {{"cameraId", "string", "Camera id (preferred; from cameras.list)."},
                  {"cameraName", "string", "Camera display name (alternative to cameraId)."},
                  {"windowIndex", "number", "Target window index."},
                  {"row", "number", "Target row index."},
                  {"col", "number", "Target column index."}};
    c.response = {{"status", "string", "Operation status."}};
    c.errors = {{"CAMERA_NOT_FOUND", 404, "No camera matches cameraId/cameraName"}};
    c.warnings = {"Exactly one of cameraId or cameraName is required even though both are listed optional."};
    return c;
}

MethodContract loadView()
{
    MethodContract c = displayContract("load.view", "Switch the display to a saved view (multi-camera layout). Get viewId "
                                             "from views.list first.");
    c.required = {{"viewId", "string", "View identifier from views.list."}};
    c.optional = {{"id", "string", "Alias of viewId."}, waitOption(), timeoutOption()};
    c.response = loadResponse();
    c.errors = {{"VIEW_NOT_FOUND", 404, "View id not found"}, {"INVALID_ARGUMENT", 400, "Missing viewId"},
                loadTimeout()};
    c.warnings = {"Pass viewId (the documented param). Do not invent channelIndex/index."};
    c.examples = {{"Load a view by id", "{\"jsonrpc\":\"2.0\",\"id\":\"load-view\",\"method\":\"load.view\","
                                        "\"params\":{\"viewId\":\"<id-from-views.list>\"}}"}};
    return c;
}

MethodContract loadCamera()
{
    MethodContract c = displayContract("load.camera",
                                "Show a single camera on screen. Resolve the camera name to a cameraId via "
                                "cameras.list first, then pass cameraId (NOT channelIndex).");
    c.required = {{"cameraId", "string", "Camera identifier from cameras.list."}};
    c.optional = {{"id", "string", "Alias of cameraId."}, waitOption(), timeoutOption()};
    c.response = loadResponse();
    c.errors = {{"CHANNEL_NOT_FOUND", 404, "Channel id not found"},
                {"INVALID_ARGUMENT", 400, "Missing required parameter: cameraId"}, loadTimeout()};
    c.warnings = {"Pass cameraId (the documented param). channelIndex/channelId/index are NOT accepted.",
                  "If you only know the camera name, call cameras.list to resolve its cameraId first.",
                  "On CHANNEL_NOT_FOUND: the parameter name is correct, so do not swap params. Confirm the cameraId "
                  "is present in cameras.list; if it is, the runtime may not be ready yet, so re-check state and "
                  "retry once before treating it as a real error."};
    c.examples = {{"Load a camera by id", "{\"jsonrpc\":\"2.0\",\"id\":\"load-camera\",\"method\":\"load.camera\","
                                          "\"params\":{\"cameraId\":\"<id-from-cameras.list>\"}}"}};
    return c;
}

MethodContract loadEmap()
{
    MethodContract c = displayContract("load.emap", "Switch the display to an e-map. Get emapId from emaps.list first.");
    c.required = {{"emapId", "string", "E-map identifier from emaps.list."}};
    c.optional = {{"id", "string", "Alias of emapId."}, waitOption(), timeoutOption()};
    c.response = loadResponse();
    c.errors = {{"EMAP_NOT_FOUND", 404, "E-map id not found"}, {"INVALID_ARGUMENT", 400, "Missing emapId"},
                loadTimeout()};
    return c;
}

MethodContract loadLayout()
{
    MethodContract c = displayContract("load.layout", "Apply a grid layout (e.g. 2x2, 3x3) to the display by layout id.");
    c.required = {{"id", "string",
                   "Layout identifier, <type>_<page>: type selects one of the layouts this client provides, page is "
                   "the 0-based page within it (e.g. 4_0). How many pages exist depends on how many cameras are "
                   "visible now, so start at 4_0 unless a page was given to you."}};
    c.optional = {waitOption(), timeoutOption()};
    c.response = loadResponse();
    c.errors = {{"LAYOUT_INVALID", 400, "Layout format invalid"},
                {"LAYOUT_NOT_FOUND", 404, "No layout with that <type>"}, loadTimeout()};
    c.warnings = {"The two failures are different: LAYOUT_INVALID means the id is not <type>_<page>, "
                  "LAYOUT_NOT_FOUND means it is well-formed but addresses nothing -- either a layout this client does "
                  "not provide, or a page past the last one. Neither changes the display, so the layout on screen "
                  "before the call is still there.",
                  "A LAYOUT_NOT_FOUND naming the page reports how many pages the layout currently has; that count "
                  "follows the visible cameras, so it changes as cameras come and go."};
    return c;
}
} // namespace

QList<MethodContract> buildDisplayContracts()
{
    return {viewsList(), camerasList(), emapsList(), loadView(), loadCamera(), loadEmap(), loadLayout()};
}

// The window activations and cameras.add stand later in the catalogue, after
// the playback contracts.
QList<MethodContract> buildWindowContracts()
{
    QList<MethodContract> list = windowActivations();
    list.append(camerasAdd());
    return list;
}
