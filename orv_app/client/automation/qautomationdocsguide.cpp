// docs.guide: the fixed usage guide for software agents driving the client.
#include "automation/qautomationcatalogue.h"

namespace {
// The number is text in the JSON, not a numeric value, so clients must not expect to do arithmetic
// on it.
QJsonObject phase(const char* number, const char* title, const char* intent)
{
    return {{"phase", number}, {"title", title}, {"intent", intent}};
}

// Takes a QString for the name, unlike the other helpers, because the caller fills in a dash with
// arg() before passing it.
QJsonObject tier(const QString& name, const char* rule)
{
    return {{"tier", name}, {"rule", rule}};
}

// Each entry gets the same action text, so a change to that advice is made once, here. The method
// member is a label: one entry below covers a group of searches and not a single callable name.
QJsonObject pitfall(const char* method, const QStringList& warnings)
{
    return {{"method", method},
            {"warnings", QJsonArray::fromStringList(warnings)},
            {"action", "Call docs.method for this name and follow its warnings before sending."}};
}

// Takes one method per intent; related methods are mentioned in the hint, as the screenshot entry
// does with screenshot.active and screenshot.channel.
QJsonObject route(const char* intent, const char* method, const char* hint)
{
    return {{"intent", intent}, {"method", method}, {"hint", hint}};
}
} // namespace

// Builds the whole guide anew on each call; only docsVersion varies. It writes the ok, code and
// data members itself because docsEnvelope sits in the unnamed namespace of another source file
// and cannot be called from here. The two shapes must be kept alike by hand.
QJsonObject buildDocsGuide(const QString& docsVersion)
{
    // The array order is the order of work, and the numbers are typed in separately, so inserting
    // a phase means renumbering those after it. The state is captured before and after the action
    // so that the verification phase has something to compare.
    const QJsonArray sop{
        phase("1", "Discovery", "Call instance.list on the Agent registry websocket."),
        phase("2", "Selection", "Pick exactly one instance (prefer explicit instanceId) and connect automation/v1."),
        phase("3", "Ready check", "Call state and assert process readiness before acting."),
        phase("4", "Before-state capture", "Capture state (and windows.list when tile context matters)."),
        phase("5", "Action", "Resolve the method contract via docs.method, then execute."),
        phase("6", "Verification", "Re-check state to confirm the intended effect."),
        phase("7", "Forensics",
              "On unrecoverable failure capture screenshot.window, log path, and final state, then report "
              "machine-readable error context."),
    };
    // The members are found by name, as QJsonObject does not keep the order written here. <port>
    // in instanceEndpoint is a placeholder for the chosen instance's port. Of requiredFields,
    // verifyTrustHandshake reads instanceId, pid, port, startedAt and automationSecret; a field
    // added to that check has to be added to this list as well.
    const QJsonObject transport{
        {"registryEndpoint", "wss://127.0.0.1:9143"},
        {"hostRule", "Use 127.0.0.1, not localhost (avoids macOS IPv6 hang)."},
        {"certRule", "The registry presents the background agent's own self-signed certificate: pin that certificate "
                     "and trust it for the loopback registry only, never a public certificate authority."},
        {"instanceEndpoint", "ws://127.0.0.1:<port>/automation/v1"},
        {"requiredFields",
         QJsonArray{"instanceId", "pid", "port", "startedAt", "protocolVersion", "automationSecret"}},
    };
    // U+2014 is the em dash. Building it from its code point keeps the string literals below plain
    // ASCII, and arg() puts it in place of %1.
    const QChar dash(0x2014);
    // Listed from most to least preferred. The tier number is part of the name text, so a new tier
    // in between means editing the names that follow.
    const QJsonArray tiers{
        tier(QStringLiteral("Tier 1 %1 WebSocket baseline (primary)").arg(dash), "Always prefer automation/v1 JSON-RPC."),
        tier(QStringLiteral("Tier 2 %1 Human GUI fallback (exception)").arg(dash),
             "Only when a capability is unavailable in automation/v1."),
        tier(QStringLiteral("Tier 3 %1 Advanced eval/invoke (reserved)").arg(dash),
             "Only with explicit user request and documented justification."),
    };
    // Each element is a statement to confirm once the work is done. The last element spans two
    // source lines: adjacent literals without a comma join into one string, so a comma forgotten
    // between two elements would silently merge them into a single entry.
    const QJsonArray compliance{
        "Agent registry websocket discovery was performed.",
        "instance.list was called before action execution.",
        "A single instance was selected and locked for the session.",
        "Action calls went through the selected automation/v1 websocket.",
        "JSON-RPC request/response pairs were validated.",
        "Retry policy was followed for retryable errors.",
        "Forensics captured on unrecoverable failure.",
        "No direct HTTP automation calls were made.",
        "ABSOLUTE: no password, PIN code, or camera credential was read, inferred, or requested. Any attempt is a "
        "violation, never a judgement call.",
    };
    // The limits here, such as a page size of 20, 30 seconds, 4 hours, 20 tasks and 30000 ms, are
    // plain text and are not taken from the code that applies them. Whoever changes such a limit
    // has to change the wording too. The two export.start forms match the two routes chosen in
    // registerDataHandlers.
    const QJsonArray pitfalls{
        pitfall("search.face", {"pageSize is fixed at 20.", "page=1 switches UI; page>1 is data-only."}),
        pitfall("search.event", {"category is required (surveillance|system).", "filter must be an empty object {}.",
                                 "eventType is rejected."}),
        pitfall("export.start",
                {"exportPath is a full file path, not a directory.", "Server-side export uses dest + filePrefix instead.",
                 "Duration must be at least 30 seconds.",
                 "No client-side maximum; server-side export is capped by the server at 4 hours and 20 tasks."}),
        pitfall("search.* (all time-range searches)",
                {"startTime must be < endTime; an inverted OR zero-length range is rejected with INVALID_ARGUMENT, it "
                 "does not return an empty result. An equal startTime/endTime pair is not a point query.",
                 "timeout is optional and must not exceed 30000 ms. The automation transport aborts at that deadline, "
                 "so a larger value cannot take effect."}),
        pitfall("ui.tree",
                {"A password or PIN field returns textMasked=true and no text. The redaction is deliberate, not a "
                 "defect.",
                 "The text filter never matches a masked field, so it cannot probe a hidden value.",
                 "Clicking a field's reveal toggle does not unmask it here. The field is marked once and stays marked, "
                 "so do not retry the dump after revealing it."}),
    };
    // Nothing checks these method names against the handler table, so a renamed method must be
    // renamed here as well. The lookup in dispatch() is exact: search.faceProfiles is found,
    // search.faceprofiles is not. The same goes for names mentioned inside hints.
    const QJsonArray routing{
        route("When did a specific person appear?", "search.face", "Pass personName (or personID) plus startTime/endTime."),
        route("Who appears in this photo / find this face?", "search.faceByPhoto",
              "Pass photoPath (a local file path, not photo/base64) plus startTime/endTime."),
        route("Which people are registered / valid names to search?", "search.faceProfiles",
              "Lists registered subjects; filter with subjectName (exact, case-insensitive). Use a returned name as "
              "search.face personName."),
        route("When was a license plate seen?", "search.licensePlate",
              "Pass plateNumber (alias: plate) plus startTime/endTime; paginate with offset/limit."),
        route("What events happened (motion, recording, alarms)?", "search.event",
              "Pass category=surveillance|system plus startTime/endTime."),
        route("Find saved bookmarks / flagged moments.", "search.bookmark",
              "Pass startTime/endTime, optionally keyword."),
        route("Switch the displayed view / layout / camera.", "load.view",
              "Each load.* uses its own id field (viewId / cameraId / emapId / layout id) from the matching list "
              "method (views.list / cameras.list / emaps.list)."),
        route("Export a recording clip to a file.", "export.start", "exportPath is a full FILE path; poll export.status."),
        route("Capture the current screen / camera image.", "screenshot.window",
              "See also screenshot.active / screenshot.channel."),
        route("Show one specific camera on screen.", "load.camera",
              "Resolve the camera name via cameras.list, then pass cameraId (not channelIndex)."),
        route("Control PTZ camera (pan/tilt/zoom/preset).", "ptz.move",
              "channelId is the cameraId from cameras.list (filter by ptzCapabilities; disambiguate if several). See "
              "also ptz.zoom / ptz.preset / ptz.patrol / ptz.stop."),
        route("Aim a PTZ camera at a spot seen in the picture.", "ptz.position",
              "x/y are coordinates in a fixed 640x480 frame, not angles; ptz.move only takes a direction enum."),
    };
    // Fetching the contract comes first because the later rules about listed parameters and
    // warnings depend on it. The INVALID_ARGUMENT rule fits the answer of checkListParams, which
    // names the offending parameter in its message. Several elements continue over a second line,
    // so mind the commas when editing.
    const QJsonArray rules{
        "Before calling any method, fetch its contract with docs.method(name) and read request.required/optional.",
        "Send ONLY parameters that appear in the contract. Never invent parameter names (e.g. channelIndex, index) that "
        "are not listed.",
        "If you only have a human name (camera/view/person), resolve it to an id first via the matching list/search "
        "method (cameras.list, views.list, search.faceProfiles).",
        "Obey each method's warnings[] before constructing the request.",
        "On INVALID_ARGUMENT, re-read the contract and fix parameter names rather than guessing again.",
        "FORBIDDEN: never read, infer, or request a password, PIN code, or camera credential. Not from a UI dump, not "
        "from a screenshot, not by watching what a filter matches, and never by asking a human to hand one over.",
        "FORBIDDEN: never route around a value the client withholds. A redacted field is a closed door, not an "
        "obstacle to solve. If a task cannot proceed without a credential, stop and report what is blocked.",
    };
    // Codes are matched as text, so they must be spelt exactly as the replies send them.
    // TRUST_RUNTIME_NOT_READY is the 503 answer of verifyTrustHandshake. TRUST_REQUIRED,
    // INVALID_ARGUMENT and NOT_IMPLEMENTED are not in the list and thus count as final. The three
    // backoff steps belong to maxRetries 3: waits of 500, 1000 and 2000 ms, 3500 ms in total, so
    // change both together.
    const QJsonObject errorHandling{
        {"retryableCodes", QJsonArray{"NOT_READY", "TIMEOUT", "WINDOW_NOT_READY", "LOAD_TIMEOUT", "RECONNECT_FAILED",
                                      "REGISTRY_UNAVAILABLE", "SELF_RUNTIME_NOT_READY", "TRUST_RUNTIME_NOT_READY"}},
        {"retryBackoffMs", QJsonArray{500, 1000, 2000}},
        {"maxRetries", 3},
        {"retryRules", QJsonArray{"Only retryable codes are retried; everything else is non-retryable.",
                                  "Retry repeats only the failed action call, not the whole flow.",
                                  "After retries are exhausted, stop and collect forensics.",
                                  "Log attempt number, wait duration, and error code per retry."}},
        {"unknownErrorRule", QJsonArray{"Treat an unlisted error.code as non-retryable.", "Proceed to forensics collection.",
                                        "Report the unknown code with full context.",
                                        "Do not invent retry logic for unknown errors."}},
        {"note", "Per-method error catalogs are returned by docs.method errors[]. Legacy pitfall: export.start may report "
                 "failure even when the task was created; cross-check export.list and export.status(taskId) before "
                 "retrying."},
    };
    // A section reaches the client only if it is listed here, under the key given here and not its
    // variable's name: routing is sent as taskRouting, rules as executionRules, tiers as
    // capabilityTiers. Clients read these keys, so renaming one changes the protocol, while
    // renaming a variable does not.
    return {{"ok", true},
            {"code", "DOCS_OK"},
            {"data", QJsonObject{{"docsVersion", docsVersion},
                                 {"sop", sop},
                                 {"transport", transport},
                                 {"capabilityTiers", tiers},
                                 {"compliance", compliance},
                                 {"commonPitfalls", pitfalls},
                                 {"taskRouting", routing},
                                 {"executionRules", rules},
                                 {"errorHandling", errorHandling}}}};
}
