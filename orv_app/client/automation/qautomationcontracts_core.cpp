// Contracts of the runtime, trust, profile, task, UI-state and docs methods.
#include "automation/qautomationcatalogue.h"

namespace {
MethodContract contract(const char* name, const char* summary, bool readOnly)
{
    MethodContract c;
    c.name = QString::fromUtf8(name);
    c.summary = QString::fromUtf8(summary);
    c.readOnly = readOnly;
    return c;
}

const DocError kDocsUnavailable{"DOCS_UNAVAILABLE", 503, "Runtime docs backend unavailable"};
const DocError kDocsInternal{"DOCS_INTERNAL_ERROR", 500, "Unexpected docs generation failure"};
const DocError kUiNotReady{"UI_NOT_READY", 503, "Main frame is not available"};

MethodContract health()
{
    MethodContract c = contract("health", "Return automation endpoint liveness metadata.", true);
    c.response = {{"status", "string", "Health status."}, {"apiVersion", "string", "Automation API version."}};
    c.errors = {kDocsInternal};
    return c;
}

MethodContract self()
{
    MethodContract c = contract("self", "Return local runtime identity for trust verification.", true);
    c.response = {{"instanceId", "string", "Runtime instance identifier."},
                  {"pid", "number", "Local orv_client process id."},
                  {"startedAt", "string", "Runtime start timestamp."},
                  {"port", "number", "Automation websocket port."}};
    c.errors = {{"SELF_RUNTIME_NOT_READY", 503, "Automation runtime is not ready"},
                {"SELF_INTERNAL_ERROR", 500, "Unexpected self query failure"}};
    return c;
}

MethodContract state()
{
    MethodContract c = contract("state", "Return process and data readiness summary.", true);
    c.response = {{"ready", "object", "Readiness booleans."}, {"runtime", "object", "Runtime connection status fields."}};
    c.errors = {{"MARSHAL_TIMEOUT", 504, "GUI marshal timeout"}, {"MARSHAL_ERROR", 503, "GUI marshal unavailable"}};
    return c;
}

MethodContract log()
{
    MethodContract c = contract("log", "Return active log file location metadata.", true);
    c.response = {{"log", "object", "Current/dir log path info."}};
    c.errors = {{"LOG_DIR_NOT_FOUND", 500, "Log directory not found"},
                {"LOG_DIR_NOT_READABLE", 500, "Log directory is not readable"},
                {"LOG_FILE_NOT_FOUND", 404, "Active log file not found"}};
    return c;
}

MethodContract trustHandshake()
{
    MethodContract c = contract("trust.handshake", "Establish trusted connection before secret-bearing methods.", false);
    c.required = {
        {"instanceId", "string", "Runtime instance id from the self method (and the discovery instance.list)."},
        {"pid", "number", "Runtime process id from the self method."},
        {"startedAt", "string", "Runtime start timestamp from the self method."},
        {"port", "number", "Runtime websocket port from the self method."},
        {"automationSecret", "string",
         "Trust secret from the Agent registry instance.list entry (not returned by self/state)."}};
    // The answer is {"status": "ok", "trusted": true}: document what it holds.
    c.response = {{"trusted", "boolean", "Whether trust is established."},
                  {"status", "string", "Trust result status (\"ok\")."}};
    c.errors = {{"TRUST_HANDSHAKE_INVALID_ARGUMENT", 400, "Missing trust handshake fields"},
                {"TRUST_HANDSHAKE_IDENTITY_MISMATCH", 403, "Trust handshake identity mismatch"},
                {"TRUST_RUNTIME_NOT_READY", 503, "Automation runtime not ready"}};
    c.preconditions = {{"P1", "Request must include full identity fields and automationSecret"}};
    c.invariants = {{"I1", "Trust is fail-closed and remains untrusted on mismatch/failure"}};
    return c;
}

MethodContract profileLogin()
{
    MethodContract c = contract("profile.login",
                                "Log in a stored-credential profile after trust handshake. Only profiles that already "
                                "have a saved username/password are supported; this method never accepts credentials.",
                                false);
    c.trustRequired = true;
    c.required = {{"profileGuid", "string", "GUID (from profile.list) of the stored-credential profile to log in."}};
    c.optional = {{"profileMemberGuid", "string",
                   "Member GUID within the profile; needed when the profile has several members (a profile with one "
                   "member takes it)."},
                  {"targetIp", "string", "Guard: refused unless it equals the current server address (any case)."},
                  {"targetProfileGuid", "string", "Guard: refused unless it equals the current profile GUID."}};
    c.response = {{"operation", "string", "\"profile.login\"."},
                  {"target", "object", "{instanceId, ip}: this client's automation instance and the server signed in to."},
                  {"sessionState", "string", "\"authenticated\" once the session's first data has arrived."}};
    c.errors = {{"TRUST_REQUIRED", 403, "Trust handshake required before secret-bearing method"},
                {"INVALID_ARGUMENT", 400, "profile.login does not support %1"},
                {"TARGET_MISMATCH", 409, "Requested targetIp does not match current active server context"},
                {"TARGET_MISMATCH", 409, "Requested targetProfileGuid does not match current active profile context"},
                {"SESSION_ALREADY_ACTIVE", 409, "Session is already authenticated"},
                {"MISSING_PROFILE_GUID", 400, "profileGuid is required for profile login"},
                {"PROFILE_MEMBER_NOT_FOUND", 404, "No server member configured for this profile"},
                {"MEMBER_REQUIRED", 409, "Profile has multiple members, specify profileMemberGuid"},
                {"PROFILE_MEMBER_NOT_FOUND", 404, "Requested profile member does not exist"},
                {"PROFILE_MEMBER_INVALID", 400, "Profile member endpoint is incomplete"},
                {"NO_STORED_CREDENTIALS", 400, "Profile has no stored username/password; profile login is not supported"},
                {"AUTH_FAILED", 401, "Login request failed"},
                {"TWO_FACTOR_REQUIRED", 401, "Second-factor verification is required"},
                {"AUTH_FAILED", 401, "Authentication rejected by server"},
                {"CONNECTION_FAILED", 502, "Server connection failed after authentication"},
                {"CONNECTION_LOST", 502, "Server disconnected during session setup"},
                {"SESSION_TIMEOUT", 504, "Session setup timed out waiting for data sync"}};
    c.preconditions = {
        {"P1", "Caller must complete trust.handshake before profile login"},
        {"P2", "The target profile must already have a stored username/password (see profile.list hasStoredPassword)"}};
    c.invariants = {
        {"I1", "Untrusted socket is always rejected with TRUST_REQUIRED"},
        {"I2", "Credentials are never accepted as parameters; they are resolved from the stored profile only"}};
    return c;
}

MethodContract profileList()
{
    MethodContract c = contract("profile.list", "List available profiles.", true);
    c.response = {{"items", "array", "Available profile entries."}, {"count", "number", "Profile entry count."}};
    c.errors = {{"PROFILE_LIST_FAILED", 500, "Failed to query profile list"}};
    return c;
}

MethodContract profileCurrent()
{
    MethodContract c = contract("profile.current", "Return currently selected profile metadata.", true);
    c.response = {{"profile", "object",
                   "The session the client runs: {profileGuid, ip, port, username, isLoggedIn}. Never a password."}};
    c.errors = {{"PROFILE_NOT_SELECTED", 404, "No active profile selected"},
                {"NOT_READY", 503, "Data service is not available"}};
    return c;
}

MethodContract taskList()
{
    MethodContract c = contract("task.list", "List background tasks.", true);
    c.response = {{"items", "array", "Background task list."}};
    c.errors = {{"TASK_LIST_FAILED", 500, "Failed to query task list"}};
    return c;
}

MethodContract taskStatus()
{
    MethodContract c = contract("task.status", "Query one background task status.", true);
    c.required = {{"taskId", "string", "Task identifier to query."}};
    c.response = {{"status", "string", "Task status value."}, {"progress", "number", "Task progress percentage."}};
    c.errors = {{"TASK_NOT_FOUND", 404, "Task not found"}};
    return c;
}

MethodContract taskUnfinishedCount()
{
    MethodContract c = contract("task.unfinishedCount", "Query unfinished background task count.", true);
    c.response = {{"count", "number", "Number of unfinished tasks."}};
    c.errors = {{"TASK_QUERY_FAILED", 500, "Failed to query unfinished task count"}};
    return c;
}

MethodContract uiGetActiveTab()
{
    MethodContract c =
        contract("ui.getActiveTab", "Query current active tab in the main frame for UI state verification.", true);
    c.response = {{"activeTab", "string", "Current active tab identifier (main, eventSearch, faceSearch)."},
                  {"validTabs", "array", "List of valid tab identifiers."}};
    c.errors = {kUiNotReady};
    return c;
}

MethodContract uiGetFaceSearchState()
{
    MethodContract c = contract("ui.getFaceSearchState",
                                "Query current Face Search tab UI state for API/UI comparison validation.", true);
    c.response = {
        {"tabLoaded", "boolean", "Whether Face Search tab loader exists."},
        {"tabReady", "boolean", "Whether Face Search tab item is ready."},
        {"uiTotalResultCount", "number", "Total result count displayed in UI (from resultLoader.totalResultCount)."},
        {"uiCurrentPage", "number", "Current page number in UI pagination."},
        {"uiNumPerPage", "number", "Items per page in UI pagination."},
        {"uiTotalPage", "number", "Total pages in UI pagination."},
        {"uiIsLoading", "boolean", "Whether UI is currently loading search results."}};
    c.errors = {kUiNotReady};
    return c;
}

MethodContract docsGuide()
{
    MethodContract c = contract("docs.guide",
                                "Return the binding session guide: SOP, transport policy, capability tiers, compliance "
                                "checklist, common pitfalls, error-handling, and task routing.",
                                true);
    c.response = {{"docsVersion", "string", "Docs contract version string."},
                  {"sop", "array", "Ordered standard-operating-procedure phases."},
                  {"commonPitfalls", "array", "Front-line warnings for the most-misused methods."}};
    c.errors = {kDocsUnavailable, kDocsInternal};
    c.notes = {QStringLiteral("Fetch once at bootstrap. Its sop/compliance/commonPitfalls are mandatory execution rules "
                              "for the session, not optional reference material.")};
    return c;
}

MethodContract docsIndex()
{
    MethodContract c = contract("docs.index", "List available methods with lightweight discovery metadata.", true);
    c.response = {{"docsVersion", "string", "Docs contract version string."},
                  {"methods", "array", "Method discovery entries."}};
    c.errors = {kDocsUnavailable, kDocsInternal};
    return c;
}

MethodContract docsMethod()
{
    MethodContract c =
        contract("docs.method", "Resolve one method contract by name, or several at once with names[].", true);
    c.required = {{"name", "string", "Method name to resolve. Omit when passing names[] instead."}};
    c.optional = {{"names", "array",
                   "Method names to resolve in one call; answers results[] with one entry per name. An unknown name "
                   "yields DOCS_METHOD_NOT_FOUND inside its own entry rather than failing the batch. Mutually "
                   "exclusive with name."},
                  {"fields", "array", "Section names to keep, e.g. [\"request\",\"warnings\"]; omit for every section."}};
    c.response = {{"name", "string", "Resolved method name."},
                  {"request", "object", "Required/optional request schema."},
                  {"response", "object", "Success response schema."},
                  {"errors", "array", "Machine-readable error catalog."}};
    c.errors = {{"DOCS_INVALID_ARGUMENT", 400, "Invalid docs.method lookup argument"},
                {"DOCS_METHOD_NOT_FOUND", 404, "Requested method is not documented"},
                kDocsUnavailable,
                kDocsInternal};
    return c;
}
} // namespace

QList<MethodContract> buildCoreContracts()
{
    return {health(),   self(),       state(),          log(),          trustHandshake(),
            profileLogin(), profileList(), profileCurrent(), taskList(),  taskStatus(),
            taskUnfinishedCount(), uiGetActiveTab(), uiGetFaceSearchState(), docsGuide(), docsIndex(), docsMethod()};
}
