// Contracts of the event-rule and schedule methods. Each documents the
// members of `data` its operation answers ({success, data}) and every error
// it gives.
#include "automation/qautomationcatalogue.h"

namespace {
// Copied into the required list of get, delete and setEnabled, so those three show the same
// wording and the same alias. update writes its own ruleId entry, and a change made here does not
// reach it.
const DocField kRuleId{"ruleId", "string", "Rule identifier (alias: ruleID)."};
// Fits get and delete, where ruleId is the one required parameter. update and setEnabled give
// MISSING_PARAMETER for other absent fields too, so they word their own entry; adding this one
// there would list the same code twice.
const DocError kMissingRuleId{"MISSING_PARAMETER", 400, "Missing ruleId"};
// Used by get and update alone. delete and setEnabled report an unknown id through their own 500
// codes, so a caller cannot rely on a 404 from them.
const DocError kRuleNotFound{"NOT_FOUND", 404, "Rule id not found"};
// Begins with a space because writeFailure appends it straight to the caller's sentence; without
// it the two texts would run together.
const char* const kTimedOut = " (the data service's words, or \"Operation timed out\" after 30 s)";

DocError writeFailure(const char* code, const char* what)
{
    return {QLatin1String(code), 500, QLatin1String(what) + QLatin1String(kTimedOut)};
}

// Takes no parameters, so required and optional are left as MethodContract constructs them. The
// ruleId in its entries is what get, update, delete and setEnabled ask for.
MethodContract ruleList()
{
    MethodContract c;
    c.name = QStringLiteral("eventRule.list");
    c.summary = QStringLiteral("List configured event rules. Call first to get a rule's ruleId for get/update/delete.");
    c.readOnly = true;
    c.response = {{"rules", "array", "Event-rule entries; each has ruleId."}, {"count", "number", "Number of rules."}};
    c.errors = {{"NOT_READY", 503, "Data service is not available"}};
    return c;
}

MethodContract ruleGet()
{
    MethodContract c;
    c.name = QStringLiteral("eventRule.get");
    c.summary = QStringLiteral("Get one event rule by ruleId (from eventRule.list).");
    c.readOnly = true;
    c.required = {kRuleId};
    c.response = {{"rule", "object", "The event-rule definition."}};
    // The two failures need different handling: 404 means the id was given but matches no rule, so
    // list again; 400 means the call carried no id.
    c.errors = {kRuleNotFound, kMissingRuleId};
    return c;
}

MethodContract ruleCreate()
{
    MethodContract c;
    c.name = QStringLiteral("eventRule.create");
    c.summary = QStringLiteral("Create an event rule: when events[] fire, run actions[]. Phase-1 supports Motion "
                               "Detection events and Recording/Alarm actions only.");
    // The type codes written here are repeated in this contract's warnings and in the events,
    // actions and warnings of eventRule.update. If the accepted codes change, edit all of these
    // together, or the two methods will document different rules.
    c.required = {{"name", "string", "Rule name (non-empty)."},
                  {"events", "array",
                   "Non-empty event triggers; each {eventTypeCode:536936448, sourceId:<cameraId from cameras.list>}."},
                  {"actions", "array",
                   "Non-empty actions; each {actionTypeCode:1|2, targetId:<cameraId from cameras.list>} (1=Recording, "
                   "2=Alarm)."}};
    // triggerByAllEvents matters once events holds more than one entry: with motion triggers on
    // two cameras, false runs the actions when either fires, true only when both do.
    c.optional = {{"description", "string", "Optional description."},
                  {"scheduleGuid", "string", "Schedule profile guid from schedule.list."},
                  {"triggerByAllEvents", "boolean", "true = all events must fire (AND); false = any (OR, default)."},
                  {"enabled", "boolean", "Enable on create (default true)."},
                  {"simultaneousTime", "number", "Simultaneous window seconds."},
                  {"maskedTime", "number", "Masked/cooldown seconds."},
                  {"actionTime", "number", "Action duration seconds."}};
    c.response = {{"ruleId", "string", "Created rule identifier."}};
    // One create may be pending at a time, so a caller adding several rules must wait for each
    // answer before sending the next; a second call sent too early gets 409.
    c.errors = {{"MISSING_PARAMETER", 400, "Missing name/events/actions"},
                {"INVALID_ARGUMENT", 400,
                 "Invalid type code, scheduleGuid that is no GUID, or enabled/triggerByAllEvents not a boolean"},
                {"CREATE_IN_PROGRESS", 409, "Another eventRule.create is still waiting for its answer"},
                writeFailure("CREATE_FAILED", "The rule was not created")};
    c.warnings = {"Phase-1 only: events[].eventTypeCode MUST be 536936448 (Motion Detection); other codes are rejected.",
                  "actions[].actionTypeCode MUST be 1 (Event Recording) or 2 (Alarm Output); other codes are rejected.",
                  "sourceId/targetId are channel ids from cameras.list; scheduleGuid is from schedule.list."};
    return c;
}

MethodContract ruleUpdate()
{
    MethodContract c;
    c.name = QStringLiteral("eventRule.update");
    c.summary = QStringLiteral("Update an existing event rule by ruleId. Only provided fields change; omitted ones are "
                               "kept from the current rule.");
    // Only the id is required. The optional fields cannot all be left out, though: a call with
    // ruleId alone is answered MISSING_PARAMETER.
    c.required = {{"ruleId", "string", "Rule identifier to update."}};
    // Omitting an array and sending one differ: without events the current triggers stay, with it
    // they are replaced. To add a fourth trigger to a rule that has three, send all four.
    c.optional = {{"name", "string", "New rule name."},
                  {"description", "string", "New description."},
                  {"enabled", "boolean", "Enable/disable."},
                  {"scheduleGuid", "string", "Schedule profile guid."},
                  {"triggerByAllEvents", "boolean", "AND (true) vs OR (false)."},
                  {"events", "array", "Replacement events; each {eventTypeCode:536936448, sourceId:<channelId>}."},
                  {"actions", "array", "Replacement actions; each {actionTypeCode:1|2, targetId:<channelId>}."}};
    c.response = {{"ruleId", "string", "Updated rule identifier."}};
    c.errors = {kRuleNotFound,
                {"MISSING_PARAMETER", 400, "Missing ruleId, or no field to update"},
                {"INVALID_ARGUMENT", 400, "Invalid type code, or enabled/triggerByAllEvents not a boolean"},
                writeFailure("UPDATE_FAILED", "The rule was not updated")};
    c.warnings = {"If you send events/actions, the same Phase-1 type-code rules apply (eventTypeCode 536936448; "
                  "actionTypeCode 1 or 2). Provided arrays replace the existing ones wholesale."};
    return c;
}

MethodContract ruleDelete()
{
    MethodContract c;
    c.name = QStringLiteral("eventRule.delete");
    c.summary = QStringLiteral("Delete an event rule by ruleId (from eventRule.list).");
    c.required = {kRuleId};
    c.response = {{"ruleId", "string", "Deleted rule identifier."}};
    // An unknown ruleId ends in DELETE_FAILED with status 500, so kRuleNotFound is left out;
    // listing it would promise a 404 this method does not give.
    c.errors = {kMissingRuleId, writeFailure("DELETE_FAILED", "The rule was not deleted (an unknown ruleId included)")};
    return c;
}

MethodContract ruleSetEnabled()
{
    MethodContract c;
    c.name = QStringLiteral("eventRule.setEnabled");
    c.summary = QStringLiteral("Enable or disable an event rule without editing it.");
    c.required = {kRuleId, {"enabled", "boolean", "true to enable, false to disable."}};
    // enabled echoes what the call asked for; it is not documented as a value read back from the
    // stored rule.
    c.response = {{"ruleId", "string", "The rule identifier."}, {"enabled", "boolean", "The requested state."}};
    c.errors = {{"MISSING_PARAMETER", 400, "Missing ruleId or enabled"},
                writeFailure("SET_ENABLED_FAILED", "The state was not changed (an unknown ruleId included)")};
    return c;
}

// Shared by the required list of schedule.get only; update and delete word their own entry to say
// what happens to the profile.
const DocField kProfileGuid{"profileGuid", "string", "Schedule profile guid from schedule.list."};
// One code covers both an absent and a malformed guid, unlike ruleId, whose absence is
// MISSING_PARAMETER. Used by get and delete.
const DocError kBadProfileGuid{"INVALID_ARGUMENT", 400, "Missing or malformed profileGuid"};
const char* const kGridShape = "scheduleData must be exactly 7 x 24 booleans (7 days, 24 hours each); other shapes "
                               "are rejected.";

MethodContract scheduleList()
{
    MethodContract c;
    c.name = QStringLiteral("schedule.list");
    c.summary = QStringLiteral("List schedule profiles. Call first to get a profileGuid for get/update/delete or for "
                               "eventRule scheduleGuid. Defaults: _ALL_DAY_, _WEEKDAY_, _WEEKEND_.");
    c.readOnly = true;
    // Entries name the identifier guid, while the other schedule methods take it as profileGuid
    // and the event rules as scheduleGuid. The value is the same; only the key changes.
    c.response = {{"profiles", "array", "Entries {guid, name, isDefault}; pass guid as profileGuid / scheduleGuid."},
                  {"count", "number", "Number of profiles."}};
    c.errors = {{"NOT_READY", 503, "Data service is not available"},
                writeFailure("FETCH_FAILED", "The profiles could not be read")};
    return c;
}

MethodContract scheduleGet()
{
    MethodContract c;
    c.name = QStringLiteral("schedule.get");
    c.summary = QStringLiteral("Get one schedule profile by profileGuid, including its 7x24 scheduleData grid.");
    c.readOnly = true;
    c.required = {kProfileGuid};
    // The grid is coarser than what is stored: an hour has twelve five-minute slots, and one
    // active slot is enough for true. A profile active only from 09:35 to 09:40 reads as true for
    // the whole hour 9.
    c.response = {{"guid", "string", "The profile guid."},
                  {"name", "string", "The profile name."},
                  {"scheduleData", "array",
                   "7 arrays (days) x 24 booleans (hours active); an hour reads active when any of its five-minute "
                   "slots is."}};
    c.errors = {kBadProfileGuid, writeFailure("FETCH_FAILED", "The profile could not be read")};
    return c;
}

MethodContract scheduleCreate()
{
    MethodContract c;
    c.name = QStringLiteral("schedule.create");
    c.summary = QStringLiteral("Create a schedule profile from a name and a 7x24 active-hours grid.");
    // The outer index is the day starting at Sunday, the inner one the hour, 168 values in all.
    // scheduleData[1][9] is therefore Monday from 09:00 to 10:00.
    c.required = {{"name", "string", "Profile name (1-256 chars)."},
                  {"scheduleData", "array", "Exactly 7 arrays (Sun..Sat), each exactly 24 booleans (hour active)."}};
    c.response = {{"profileGuid", "string", "Created profile guid."}, {"name", "string", "The name sent (trimmed)."}};
    c.errors = {{"MISSING_PARAMETER", 400, "Missing name"},
                {"INVALID_ARGUMENT", 400, "Name over 256 characters or malformed scheduleData"},
                {"CREATE_IN_PROGRESS", 409, "Another schedule.create is still waiting for its answer"},
                writeFailure("CREATE_FAILED", "The profile was not created")};
    c.warnings = {kGridShape};
    return c;
}

MethodContract scheduleUpdate()
{
    MethodContract c;
    c.name = QStringLiteral("schedule.update");
    c.summary = QStringLiteral("Update a schedule profile by profileGuid. Omitted fields are kept from the existing "
                               "profile.");
    c.required = {{"profileGuid", "string", "Profile guid to update."}};
    // Sending back a grid from schedule.get with one hour changed does not flatten the others: an
    // hour that still equals what was read keeps its slots, so a lone 09:35 slot survives.
    c.optional = {{"name", "string", "New profile name."},
                  {"scheduleData", "array",
                   "New 7x24 boolean grid (same shape rule as create); hours left as schedule.get read them keep "
                   "their stored five-minute slots."}};
    c.response = {{"profileGuid", "string", "Updated profile guid."}};
    // FETCH_FAILED is written out here because the read that precedes the update has its own 15 s
    // limit and message; writeFailure would state 30 s.
    c.errors = {{"INVALID_ARGUMENT", 400, "Malformed profileGuid or scheduleData"},
                {"MISSING_PARAMETER", 400, "Neither name nor scheduleData given"},
                {"FETCH_FAILED", 500,
                 "The stored profile could not be read first (\"Fetch schedule timed out\" after 15 s)"},
                writeFailure("UPDATE_FAILED", "The profile was not updated")};
    // Worded as a condition because scheduleData is optional here; kGridShape states the shape
    // without one.
    c.warnings = {"If you send scheduleData it must be exactly 7 x 24 booleans, same as schedule.create."};
    return c;
}

MethodContract scheduleDelete()
{
    MethodContract c;
    c.name = QStringLiteral("schedule.delete");
    c.summary = QStringLiteral("Delete a schedule profile by profileGuid (from schedule.list).");
    c.required = {{"profileGuid", "string", "Profile guid to delete."}};
    c.response = {{"profileGuid", "string", "Deleted profile guid."}};
    c.errors = {kBadProfileGuid, writeFailure("DELETE_FAILED", "The profile was not deleted")};
    return c;
}
} // namespace

// The contract functions have internal linkage, so a new event-rule method reaches callers of this
// function only when it is added to this list. The list is built anew on each call, in the order
// written.
QList<MethodContract> buildEventRuleContracts()
{
    return {ruleList(), ruleGet(), ruleCreate(), ruleUpdate(), ruleDelete(), ruleSetEnabled()};
}

// Same rule as buildEventRuleContracts: a schedule contract defined above but not named here is
// not returned.
QList<MethodContract> buildScheduleContracts()
{
    return {scheduleList(), scheduleGet(), scheduleCreate(), scheduleUpdate(), scheduleDelete()};
}
