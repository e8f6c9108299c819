// Contracts of the searches answered by the data operations: search.event.
// Each documents the fields the operation answers and every error it gives.
#include "automation/qautomationcatalogue.h"

namespace {
const char* const kWaitBudget = "Optional wait budget in milliseconds, 1..30000 (default 30000). Values above 30000 "
                                "are rejected: the automation transport aborts at that deadline.";

MethodContract searchEvent()
{
    MethodContract c;
    c.name = QStringLiteral("search.event");
    c.summary = QStringLiteral("Find what events happened (motion, recording, alarms, system events) within a time "
                               "range. Use category=surveillance for camera events, system for client events.");
    c.readOnly = true;
    c.required = {{"startTime", "number", "Range start, Unix timestamp in milliseconds."},
                  {"endTime", "number", "Range end, Unix timestamp in milliseconds."},
                  {"category", "string", "Event category: surveillance or system."}};
    c.optional = {{"keyword", "string", "Text filter applied to event content."},
                  {"channelID", "string", "Filter by channel GUID."},
                  {"limit", "number", "Maximum number of results."},
                  {"offset", "number", "Pagination offset."},
                  {"filter", "object", "Reserved; must be an empty object {} in current runtime."},
                  {"timeout", "number", kWaitBudget}};
    c.response = {{"items", "array",
                   "Matched event entries (eventId, subType, content, timestamp, channelId, channelName, args as the "
                   "server gives them)."},
                  {"count", "number", "Number of entries in items."},
                  {"offset", "number", "The offset used."},
                  {"limit", "number", "The limit used (at most 500)."},
                  {"total", "number", "Total matches on the server."},
                  {"appliedFilter", "object",
                   "Echo of category, mode=rest-api-logs, filterType, filterValue, keyword and channelId."}};
    c.errors = {{"MISSING_PARAMETER", 400, "startTime or endTime is missing or blank"},
                {"INVALID_ARGUMENT", 400, "Invalid startTime, endTime, range, timeout, offset or limit"},
                {"INVALID_PARAMS", 400, "Invalid or rejected event search argument (category, filter, eventType)"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelID"},
                {"NETWORK_ERROR", 502, "The server's event log could not be read (its HTTP status when it answered)"},
                {"INVALID_RESPONSE", 502, "The server's answer was no JSON object"}};
    c.warnings = {"category is required and determines which event ids are queried.",
                  "filter is reserved and must be an empty object {}.",
                  "eventType is rejected in the current runtime contract."};
    c.examples = {{"Minimal event search (category only)",
                   "{\"jsonrpc\":\"2.0\",\"id\":\"search-event-min\",\"method\":\"search.event\",\"params\":{"
                   "\"startTime\":1776297600000,\"endTime\":1776301200000,\"category\":\"surveillance\","
                   "\"filter\":{}}}"}};
    return c;
}
} // namespace

QList<MethodContract> buildSearchContracts()
{
    return {searchEvent()};
}
