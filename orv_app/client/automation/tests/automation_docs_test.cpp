// The documentation catalogue: contract forms, the shared builder, the derived
// tables, docs.index / docs.method lookups and the usage guide.
#include "automation/qautomationcatalogue.h"
#include "automation/qautomationserver.h"

#include <QJsonDocument>

#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

namespace {
// Builds the set of dispatched method names that the docs.index and docs.method tests hand over. A
// set drops the order of its arguments and merges duplicates, so any order in an expected result
// comes from the function under test and not from the call.
QSet<QString> set(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* name : names)
        out.insert(QString::fromUtf8(name));
    return out;
}

// Keeps the declared order and keeps repeated codes, so comparing the result with a literal list
// checks position and multiplicity as well as presence. profile.login, for example, must show
// TARGET_MISMATCH twice in a row.
QStringList errorCodes(const MethodContract& contract)
{
    QStringList codes;
    for (const DocError& error : contract.errors)
        codes.append(error.code);
    return codes;
}

// Reads one string member from each JSON object. An entry whose member is missing or not a string
// still adds an empty string, so the result has as many elements as the input and positions stay
// comparable. Several tests rely on this to tell the string "1" from the number 1, which would
// come out empty.
QStringList names(const QJsonArray& entries, const char* key = "name")
{
    QStringList out;
    for (const QJsonValue& entry : entries)
        out.append(entry.toObject().value(QLatin1String(key)).toString());
    return out;
}
} // namespace

// Pins the order of the whole catalogue first, then walks the list for the flags of the methods
// that no later test covers, and last looks at a few contracts by name. A method added, removed or
// moved in the builder has to be changed here too, in both the count and the list.
TEST(AutomationCatalogue, ContractsInOrderWithTheirFlags)
{
    // The list form is used for the order, because the map form is a QHash and has no dependable
    // iteration order.
    const QList<MethodContract> list = buildContractList();
    QStringList order;
    for (const MethodContract& c : list)
        order.append(c.name);
    // The catalogue's fixed order: the searches follow docs.method, the
    // bookmark edits follow ptz.stop.
    ASSERT_EQ(74, order.size());
    // This comparison is on the exact sequence. The count is asserted before it, so a forgotten or
    // extra method ends the test with two numbers rather than with two long lists to compare by
    // eye.
    EXPECT_EQ(order, (QStringList{"health", "self", "state", "log", "trust.handshake", "profile.login",
                                  "profile.list", "profile.current", "task.list", "task.status",
                                  "task.unfinishedCount", "ui.getActiveTab", "ui.getFaceSearchState", "docs.guide",
                                  "docs.index", "docs.method", "search.face", "search.event", "export.start",
                                  "search.licensePlate", "search.deep", "search.humanTasks", "search.humanCount",
                                  "search.faceByPhoto", "search.faceProfiles", "search.bookmark", "views.list",
                                  "cameras.list", "emaps.list", "load.view", "load.camera", "load.emap",
                                  "load.layout", "ptz.move", "ptz.zoom", "ptz.focus", "ptz.preset", "ptz.patrol",
                                  "ptz.position", "ptz.stop", "bookmark.add", "bookmark.remove",
                                  "playback.timeRange", "playback.speed", "windows.activate.byName",
                                  "windows.activate.byId", "windows.activate.byIndex", "cameras.add",
                                  "eventRule.list", "eventRule.get", "eventRule.create", "eventRule.update",
                                  "eventRule.delete", "eventRule.setEnabled", "eventRule.wizard.open",
                                  "eventRule.wizard.openEdit", "eventRule.wizard.openEventSelector",
                                  "eventRule.wizard.openActionSelector", "eventRule.wizard.listTypes",
                                  "eventRule.wizard.selectType", "eventRule.wizard.screenshot",
                                  "eventRule.wizard.close", "schedule.list", "schedule.get", "schedule.create",
                                  "schedule.update", "schedule.delete", "bookmark.goto", "search.export", "task.add",
                                  "task.run", "ui.tree", "input.mouse", "input.key"}));
    // The loop is over the list and not over named lookups, so a new method outside the groups
    // excluded below is held to the plain rules automatically: read-only unless named here, no
    // aliases, no preconditions.
    for (const MethodContract& c : list) {
        // Fifteen methods get past this filter: health, self, state, log, trust.handshake,
        // profile.login, profile.current, the three readable task methods, the two ui.get ones and
        // the three docs ones. The ".list" clause on its own drops profile.list, views.list and
        // emaps.list, while task.list is let through by name. The unavailable flag drops task.add
        // and task.run, which no prefix matches.
        if (c.name.startsWith("load.") || c.name.startsWith("windows.") || c.name.startsWith("cameras.") ||
            c.name.startsWith("playback.") || c.name.startsWith("ptz.") || c.name.startsWith("input.") ||
            c.name.startsWith("bookmark.") || c.name.startsWith("search.") || c.name.startsWith("export.") ||
            c.name == "ui.tree" || c.name.startsWith("eventRule.") || c.name.startsWith("schedule.") ||
            c.unavailable || (c.name.endsWith(".list") && c.name != "task.list"))
            continue; // their own tests below
        SCOPED_TRACE(c.name.toStdString());
        // The expectation is computed from the name, so it works in both directions: the two named
        // methods must not be read-only, and the other methods reaching this line must be.
        EXPECT_EQ(c.readOnly, c.name != "trust.handshake" && c.name != "profile.login");
        // trust.handshake changes state but does not itself require trust; of the methods reaching
        // this line, only profile.login does.
        EXPECT_EQ(c.trustRequired, c.name == "profile.login");
        EXPECT_FALSE(c.deprecated);
        EXPECT_TRUE(c.aliases.isEmpty());
        // None of these needs an account right: no permission entries.
        EXPECT_FALSE(hasErrorCode(c, "PERMISSION_DENIED"));
        // Compares two booleans, so a precondition appearing on another method fails just as a
        // missing one on these two does.
        EXPECT_EQ(!c.preconditions.isEmpty(), c.name == "trust.handshake" || c.name == "profile.login");
    }
    // value() on a QHash gives a default-constructed contract for an unknown name. A method
    // missing from the map therefore shows up below as empty field and code lists and not as a
    // crash.
    const QHash<QString, MethodContract> map = buildContractMap();
    QStringList handshakeFields;
    for (const DocField& f : map.value("trust.handshake").required)
        handshakeFields.append(f.name + ":" + f.type);
    // Name and type are joined into one string so that a single comparison covers both, together
    // with the order of the fields.
    EXPECT_EQ(handshakeFields, (QStringList{"instanceId:string", "pid:number", "startedAt:string", "port:number",
                                            "automationSecret:string"}));
    // Codes are compared as whole lists: health may declare this one code and nothing else.
    EXPECT_EQ(errorCodes(map.value("health")), QStringList{"DOCS_INTERNAL_ERROR"});
    EXPECT_EQ(errorCodes(map.value("docs.method")),
              (QStringList{"DOCS_INVALID_ARGUMENT", "DOCS_METHOD_NOT_FOUND", "DOCS_UNAVAILABLE", "DOCS_INTERNAL_ERROR"}));
}

// search.event documents what its operation answers (items and total, the
// rest-api-logs mode) and its codes, read-only, behind the log right.
TEST(AutomationCatalogue, SearchEventContract)
{
    const MethodContract c = buildContractMap().value("search.event");
    // A name missing from the map would give a default contract with an empty name. Asserting the
    // name first ends the test there, before the checks below fail one after another for that
    // single cause.
    ASSERT_EQ("search.event", c.name);
    EXPECT_TRUE(c.readOnly);
    // isReadOnlyMethod answers from the method name, apart from the flag inside the contract. Both
    // are checked because they are separate answers that have to agree for this method.
    EXPECT_TRUE(isReadOnlyMethod("search.event"));
    QStringList required, response;
    for (const DocField& f : c.required)
        required.append(f.name);
    for (const DocField& f : c.response)
        response.append(f.name);
    EXPECT_EQ(required, (QStringList{"startTime", "endTime", "category"}));
    EXPECT_EQ(response, (QStringList{"items", "count", "offset", "limit", "total", "appliedFilter"}));
    // The last response field is appliedFilter, as the list above requires. Its text is where a
    // caller learns of the rest-api-logs mode, so a field added after it would break this line as
    // well.
    EXPECT_TRUE(c.response.last().description.contains("mode=rest-api-logs"));
    // Here the codes are checked for presence only, so their order is free and further codes may
    // be added. Contracts compared through errorCodes() are stricter.
    for (const char* code : {"MISSING_PARAMETER", "INVALID_ARGUMENT", "INVALID_PARAMS", "CHANNEL_NOT_FOUND",
                             "NETWORK_ERROR", "INVALID_RESPONSE", "PERMISSION_DENIED"})
        EXPECT_TRUE(hasErrorCode(c, code)) << code;
    EXPECT_EQ(3, c.warnings.size());
    ASSERT_EQ(1, c.examples.size());
    // Parses the example, because a syntax error gives a null document and isObject() is then
    // false. A valid JSON array would fail as well, since a request has to be an object.
    EXPECT_TRUE(QJsonDocument::fromJson(c.examples.first().requestJson.toUtf8()).isObject());
}

// export.start documents both routes' parameters, the task id it answers and
// every code of its operations, behind the export right.
TEST(AutomationCatalogue, ExportStartContract)
{
    const MethodContract c = buildContractMap().value("export.start");
    ASSERT_EQ("export.start", c.name);
    // The four flags are folded into one expectation, so a failure tells that one of them is set
    // but not which. export.start writes a file and is therefore not read-only.
    EXPECT_FALSE(c.readOnly || c.trustRequired || c.deprecated || c.unavailable);
    EXPECT_FALSE(isReadOnlyMethod("export.start"));
    // The fields go through docFieldsToJson before their names are read, so this also checks that
    // the JSON form keeps their order and writes the name under the key "name".
    EXPECT_EQ(names(docFieldsToJson(c.required)), (QStringList{"channelID", "startTime", "endTime", "exportPath"}));
    EXPECT_EQ(names(docFieldsToJson(c.optional)),
              (QStringList{"streamType", "format", "resolution", "watermark", "audio", "playbackType", "dest",
                           "filePrefix", "recordingType", "source", "exportByServer"}));
    EXPECT_EQ(names(docFieldsToJson(c.response)), (QStringList{"taskID", "channelID", "warning"}));
    // The full list in order: a code added to the operation has to be added here at the same
    // position.
    EXPECT_EQ(errorCodes(c), (QStringList{"MISSING_PARAMETER", "INVALID_ARGUMENT", "EXPORT_RANGE_TOO_SHORT",
                                          "CHANNEL_NOT_FOUND", "UI_NOT_READY", "EXPORT_CREATE_FAILED",
                                          "EXPORT_SERVER_FAILED", "INVALID_RESPONSE", "NETWORK_ERROR",
                                          "NOT_AUTHENTICATED", "PERMISSION_DENIED", "NOT_READY"}));
    EXPECT_EQ(6, c.warnings.size());
    EXPECT_EQ("Start a client-side recording export to a local file.", c.summary);
    ASSERT_EQ(1, c.examples.size());
    const QJsonObject request = QJsonDocument::fromJson(c.examples.first().requestJson.toUtf8()).object();
    EXPECT_EQ("export-start-ok", request.value("id").toString());
    // Compares the length of the example's range and not its two ends: 1776831000000 -
    // 1776830400000 = 600000 ms, which is ten minutes. The example may move to another day as long
    // as it still spans that time. toInteger() is needed because these millisecond values do not
    // fit in an int.
    EXPECT_EQ(1776831000000 - 1776830400000, request.value("params").toObject().value("endTime").toInteger() -
                                                 request.value("params").toObject().value("startTime").toInteger());
}

// search.deep documents what its operation answers and holds the
// appearance half of the routing rule between search.deep and search.face.
TEST(AutomationCatalogue, SearchDeepContract)
{
    const MethodContract c = buildContractMap().value("search.deep");
    ASSERT_EQ("search.deep", c.name);
    EXPECT_TRUE(c.readOnly);
    EXPECT_TRUE(isReadOnlyMethod("search.deep"));
    // No single parameter is required, so a request can be built from either the question or the
    // attributes. The optional list below is where these inputs must appear, with their types.
    EXPECT_TRUE(c.required.isEmpty());
    QStringList optional, response;
    for (const DocField& f : c.optional)
        optional.append(f.name + ":" + f.type);
    for (const DocField& f : c.response)
        response.append(f.name);
    EXPECT_EQ(optional, (QStringList{"question:string", "attributes:array", "channelID:string", "channelIDs:array",
                                     "startTime:number", "endTime:number", "offset:number", "limit:number",
                                     "timeout:number"}));
    EXPECT_EQ(response, (QStringList{"items", "count", "offset", "limit", "total", "truncated", "partial", "appliedQuery"}));
    // A presence check only, so the permission entries and any further codes may stand beside
    // these without changing the test.
    for (const char* code : {"NOT_READY", "INVALID_PARAMS", "NO_AI_SUBJECT", "DEEP_SEARCH_NOT_SUPPORTED", "SEARCH_TIMEOUT",
                             "AI_SERVICE_ERROR"})
        EXPECT_TRUE(hasErrorCode(c, code)) << code;
    // Asserted, not merely expected, because the next lines index into the notes. The third note
    // is covered by the count alone.
    ASSERT_EQ(3, c.notes.size());
    EXPECT_TRUE(c.notes[0].startsWith("Choosing deep vs face: use search.deep when the request describes HOW someone LOOKS"));
    // The same red-shirt example stands in the last note of search.face, seen from the other side.
    // Both texts have to change together, or the two contracts would route one request to
    // different methods.
    EXPECT_TRUE(c.notes[1].contains("\"a stranger in a red shirt\" is a search.deep query, not search.face."));
    EXPECT_EQ(5, c.warnings.size());
    ASSERT_EQ(1, c.examples.size());
    const QJsonObject example = QJsonDocument::fromJson(c.examples.first().requestJson.toUtf8()).object();
    EXPECT_EQ("search.deep", example.value("method").toString());
    EXPECT_EQ("person in a red jacket", example.value("params").toObject().value("question").toString());
}

// The people-counting pair: read-only, listed first then counted, both
// documenting the "timeout" their operations read.
TEST(AutomationCatalogue, PeopleCountingContracts)
{
    // One map serves both halves of the pair: tasks is checked first, because its summary points
    // the caller on to search.humanCount, and then count, which takes what the first one lists.
    const QHash<QString, MethodContract> map = buildContractMap();
    const MethodContract tasks = map.value("search.humanTasks");
    ASSERT_EQ("search.humanTasks", tasks.name);
    EXPECT_TRUE(tasks.readOnly);
    EXPECT_FALSE(tasks.trustRequired || tasks.deprecated || tasks.unavailable);
    EXPECT_TRUE(tasks.required.isEmpty());
    EXPECT_EQ(names(docFieldsToJson(tasks.optional)), QStringList{"timeout"});
    EXPECT_EQ(names(docFieldsToJson(tasks.response)), (QStringList{"services", "total", "warning"}));
    // The first response field is services. Its description has to warn that the id found there is
    // not the routing channelId, as the two are easy to confuse when filling in search.humanCount.
    EXPECT_TRUE(tasks.response.first().description.contains("NOT the routing channelId"));
    EXPECT_EQ(errorCodes(tasks), (QStringList{"NOT_READY", "HUMAN_NOT_SUPPORTED", "NO_AI_SUBJECT", "AI_SERVICE_ERROR",
                                              "PERMISSION_DENIED"}));
    EXPECT_EQ(2, tasks.warnings.size());
    EXPECT_TRUE(tasks.summary.endsWith("to pass to search.humanCount."));

    const MethodContract count = map.value("search.humanCount");
    ASSERT_EQ("search.humanCount", count.name);
    EXPECT_TRUE(count.readOnly);
    EXPECT_TRUE(count.aliases.isEmpty());
    EXPECT_EQ(names(docFieldsToJson(count.required)), (QStringList{"subject", "channelId", "startTime", "endTime"}));
    // The contract documents the spelling channelId and mentions channelID only inside the
    // description. The alias belongs to a parameter here, while the aliases list of the contract
    // is for method names and is expected to be empty.
    EXPECT_TRUE(count.required[1].description.contains("(alias channelID)"));
    EXPECT_EQ(names(docFieldsToJson(count.optional)), (QStringList{"settingID", "taskName", "interval", "timeout"}));
    // The last optional field is timeout. A new optional field must go before it, or this line
    // reads the wrong description.
    EXPECT_TRUE(count.optional.last().description.endsWith("the automation transport aborts at that deadline."));
    EXPECT_EQ(names(docFieldsToJson(count.response)), (QStringList{"counter", "items", "total", "appliedQuery"}));
    // Compared with search.humanTasks this list adds INVALID_PARAMS and AMBIGUOUS_COUNTER, since
    // only this method takes a range and a counter to choose. The remaining five codes stand in
    // the same relative order in both.
    EXPECT_EQ(errorCodes(count), (QStringList{"NOT_READY", "HUMAN_NOT_SUPPORTED", "INVALID_PARAMS", "NO_AI_SUBJECT",
                                              "AMBIGUOUS_COUNTER", "AI_SERVICE_ERROR", "PERMISSION_DENIED"}));
    EXPECT_EQ(5, count.warnings.size());
    ASSERT_EQ(1, count.examples.size());
    const QJsonObject example = QJsonDocument::fromJson(count.examples.first().requestJson.toUtf8()).object();
    EXPECT_EQ("hc-1", example.value("id").toString());
    const QJsonObject params = example.value("params").toObject();
    // 86400000 ms is 24 x 60 x 60 x 1000, one full day, which matches the "day" interval checked
    // next. Only the difference matters, so the example's dates are free to change.
    EXPECT_EQ(86400000, params.value("endTime").toInteger() - params.value("startTime").toInteger());
    EXPECT_EQ("day", params.value("interval").toString());
    ASSERT_EQ(1, tasks.examples.size());
    // An example that cannot be parsed, or one without params, yields a value that is not an
    // object, so this single check covers both cases.
    EXPECT_TRUE(QJsonDocument::fromJson(tasks.examples.first().requestJson.toUtf8()).object().value("params").isObject());
}

// The face searches document what their operations answer; search.face
// holds the identity half of the routing rule, word for word.
TEST(AutomationCatalogue, FaceSearchContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    // One row per method: the four lists are compared in order, and the three numbers are only the
    // sizes of notes, warnings and examples. The texts that matter are checked after the loop.
    struct Case {
        const char* method;
        QStringList required, optional, response, errors;
        int notes, warnings, examples;
    };
    // The rows are put in a named vector type so that the nested braces can convert to Case. The
    // range-for keeps this temporary alive until the loop ends, so the reference c stays valid. In
    // search.faceByPhoto PERMISSION_DENIED stands third, among the method's own causes, and not
    // near the end as in search.face.
    for (const Case& c : std::vector<Case>{
             {"search.face",
              {"startTime", "endTime"},
              {"page", "sortOrder", "personName", "personID", "channelID", "isStranger", "timeout"},
              {"items", "count", "page", "pageSize", "totalPages", "total", "sortOrder"},
              {"MISSING_PARAMETER", "INVALID_ARGUMENT", "INVALID_PARAMETER", "CHANNEL_NOT_FOUND", "NETWORK_ERROR",
               "INVALID_RESPONSE", "API_ERROR", "PERMISSION_DENIED", "NOT_READY"},
              4, 2, 1},
             {"search.faceByPhoto",
              {"startTime", "endTime", "photoPath"},
              {"channelID", "offset", "limit", "timeout"},
              {"items", "count", "offset", "limit", "total"},
              {"MISSING_PARAMETER", "FILE_NOT_FOUND", "PERMISSION_DENIED", "PAYLOAD_TOO_LARGE", "INVALID_ARGUMENT",
               "CHANNEL_NOT_FOUND", "NOT_READY", "SEARCH_FAILED", "SEARCH_TIMEOUT"},
              0, 1, 0},
             {"search.faceProfiles",
              {},
              {"subjectName", "channelID", "timeout"},
              {"items", "count", "matchedServiceCount", "successfulServiceCount"},
              {"INVALID_ARGUMENT", "NOT_READY", "FACE_SERVICE_NOT_FOUND", "FACE_SERVICE_UNAVAILABLE",
               "PERMISSION_DENIED"},
              2, 2, 0}}) {
        SCOPED_TRACE(c.method);
        const MethodContract contract = map.value(c.method);
        // A failed ASSERT returns from the whole test and not just from this round, so the rows
        // after a missing method are not reached. The trace above names the method.
        ASSERT_EQ(c.method, contract.name);
        EXPECT_TRUE(contract.readOnly);
        EXPECT_FALSE(contract.trustRequired || contract.deprecated || contract.unavailable);
        EXPECT_TRUE(contract.aliases.isEmpty());
        EXPECT_EQ(names(docFieldsToJson(contract.required)), c.required);
        EXPECT_EQ(names(docFieldsToJson(contract.optional)), c.optional);
        EXPECT_EQ(names(docFieldsToJson(contract.response)), c.response);
        EXPECT_EQ(errorCodes(contract), c.errors);
        EXPECT_EQ(c.notes, contract.notes.size());
        EXPECT_EQ(c.warnings, contract.warnings.size());
        EXPECT_EQ(c.examples, contract.examples.size());
    }
    const MethodContract face = map.value("search.face");
    // Repeats the count from the table because an EXPECT in the loop does not stop the test, and
    // the lines below index notes 2 and 3.
    ASSERT_EQ(4, face.notes.size());
    // The texts contain an em dash, so both sides are compared as Unicode after decoding from
    // UTF-8. The comparison is on the full text: any rewording of the rule must be made here too.
    EXPECT_EQ(QString::fromUtf8(
                  "Choosing face vs deep: use search.face when the request names WHO \u2014 a person name or id, "
                  "\"stranger\"/unregistered person (isStranger), a stranger id, or a specific day/time of an "
                  "identity. Use search.deep when the request describes HOW someone LOOKS (clothing, color, "
                  "accessories, bag, hat) or is otherwise vague with no identity. Face matches identity only and "
                  "cannot find people by appearance."),
              face.notes[2]);
    EXPECT_EQ(QString::fromUtf8("\"stranger\" alone (no description) is a face query (isStranger=true). But a "
                                "stranger described by APPEARANCE (color, clothing, accessories \u2014 e.g. \"a "
                                "stranger in a red shirt\") must use search.deep: face has no way to match those "
                                "attributes."),
              face.notes[3]);
    // Only the opening of the summary is fixed; text may be added after it without touching this
    // test.
    EXPECT_TRUE(face.summary.startsWith("Find when a KNOWN or registered person appeared on camera within a time "
                                        "range, by IDENTITY (name, person id, stranger / stranger id) and/or a "
                                        "specific day/time."));
    const QJsonObject example = QJsonDocument::fromJson(face.examples.first().requestJson.toUtf8()).object();
    EXPECT_EQ("search-face-min", example.value("id").toString());
    EXPECT_EQ("DESC", example.value("params").toObject().value("sortOrder").toString());
    // value(0) gives an empty string if there are no warnings, so a lost warning is reported as a
    // mismatch.
    EXPECT_EQ("The required param is photoPath (a local file path), not 'photo' or base64.",
              map.value("search.faceByPhoto").warnings.value(0));
}

// search.bookmark documents the page it answers, read-only.
TEST(AutomationCatalogue, SearchBookmarkContract)
{
    // This contract documents a plain page: the five response names are the same as those of
    // search.licensePlate and search.faceByPhoto, so a caller can page through all three in one
    // way.
    const MethodContract c = buildContractMap().value("search.bookmark");
    ASSERT_EQ("search.bookmark", c.name);
    EXPECT_TRUE(c.readOnly);
    EXPECT_FALSE(c.trustRequired || c.deprecated || c.unavailable);
    EXPECT_EQ(names(docFieldsToJson(c.required)), (QStringList{"startTime", "endTime"}));
    EXPECT_EQ(names(docFieldsToJson(c.optional)), (QStringList{"keyword", "channelID", "offset", "limit", "timeout"}));
    EXPECT_EQ(names(docFieldsToJson(c.response)), (QStringList{"items", "count", "offset", "limit", "total"}));
    EXPECT_EQ(errorCodes(c), (QStringList{"MISSING_PARAMETER", "INVALID_ARGUMENT", "CHANNEL_NOT_FOUND", "NOT_READY",
                                          "SEARCH_TIMEOUT"}));
    // Absence is part of what is checked: adding a note, a warning or an example to this contract
    // has to be reflected here.
    EXPECT_TRUE(c.notes.isEmpty() && c.warnings.isEmpty() && c.examples.isEmpty());
}

// search.licensePlate documents its plate key, the page it answers and the
// warnings about the fetch size, read-only.
TEST(AutomationCatalogue, SearchLicensePlateContract)
{
    const MethodContract c = buildContractMap().value("search.licensePlate");
    ASSERT_EQ("search.licensePlate", c.name);
    EXPECT_TRUE(c.readOnly);
    EXPECT_FALSE(c.trustRequired || c.deprecated || c.unavailable);
    EXPECT_EQ(names(docFieldsToJson(c.required)), (QStringList{"startTime", "endTime"}));
    EXPECT_EQ(names(docFieldsToJson(c.optional)),
              (QStringList{"plateNumber", "channelID", "offset", "limit", "timeout"}));
    EXPECT_EQ(names(docFieldsToJson(c.response)), (QStringList{"items", "count", "offset", "limit", "total"}));
    // Same codes as search.bookmark with PERMISSION_DENIED added at the end. NOT_READY appears
    // once and keeps its earlier place, before SEARCH_TIMEOUT, although in other contracts it
    // follows PERMISSION_DENIED.
    EXPECT_EQ(errorCodes(c), (QStringList{"MISSING_PARAMETER", "INVALID_ARGUMENT", "CHANNEL_NOT_FOUND", "NOT_READY",
                                          "SEARCH_TIMEOUT", "PERMISSION_DENIED"}));
    // Guards the index on the next line. The other four warnings are covered by their number only.
    ASSERT_EQ(5, c.warnings.size());
    EXPECT_EQ("The plate filter param is plateNumber (alias: plate), not licensePlate.", c.warnings[0]);
    ASSERT_EQ(1, c.examples.size());
    const QJsonObject example = QJsonDocument::fromJson(c.examples.first().requestJson.toUtf8()).object();
    EXPECT_EQ("search.licensePlate", example.value("method").toString());
    EXPECT_EQ("search-lp-min", example.value("id").toString());
    // This example is pinned to an absolute time, unlike the one of export.start, where only the
    // span counts. The value is beyond the range of int, hence toInteger().
    EXPECT_EQ(1776301200000, example.value("params").toObject().value("endTime").toInteger());
}

// The bookmark edits document the fields and codes their operations answer.
// The wizard methods document what their operations answer and every code
// in check order; the two that only read are read-only.
TEST(AutomationCatalogue, WizardContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    // The two codes that all eight wizard methods share, in the order they are checked. The rows
    // add to it on either side: selectType becomes INVALID_PARAMS, WINDOW_NOT_READY,
    // WIZARD_NOT_FOUND, SELECTOR_NOT_FOUND, so argument errors come before the window checks and
    // the method's own failures after them.
    const QStringList found{"WINDOW_NOT_READY", "WIZARD_NOT_FOUND"};
    struct Row {
        const char* method;
        QStringList required;
        QStringList optional;
        QStringList response;
        QStringList errors;
        bool readOnly;
    };
    // Only listTypes and screenshot are marked read-only; opening, selecting and closing all
    // change what the user sees. The explicit QStringList in front of "+ found" is needed because
    // a bare braced list cannot be an operand.
    const Row rows[] = {
        {"eventRule.wizard.open", {}, {"step", "injectSampleData"}, {"currentStep", "injectSampleData"}, found, false},
        {"eventRule.wizard.openEdit", {"ruleId"}, {}, {"mode", "ruleId", "currentStep"},
         QStringList{"INVALID_PARAMS"} + found, false},
        {"eventRule.wizard.openEventSelector", {}, {}, {"mode"}, found, false},
        {"eventRule.wizard.openActionSelector", {}, {}, {"mode"}, found, false},
        {"eventRule.wizard.listTypes", {}, {}, {"mode", "types", "count"}, found, true},
        {"eventRule.wizard.selectType", {"typeIndex"}, {}, {"typeIndex"},
         QStringList{"INVALID_PARAMS"} + found + QStringList{"SELECTOR_NOT_FOUND"}, false},
        {"eventRule.wizard.screenshot", {}, {}, {"imageBase64", "imageSize", "mimeType"},
         found + QStringList{"WIZARD_NOT_WINDOW", "CAPTURE_FAILED"}, true},
        {"eventRule.wizard.close", {}, {}, {"status"}, found, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        // Asserted first, since value() below would silently turn a missing method into an empty
        // contract.
        ASSERT_TRUE(map.contains(row.method));
        // value() returns a copy; binding it to a const reference keeps that copy alive until the
        // end of the loop body.
        const MethodContract& c = map.value(row.method);
        EXPECT_EQ(c.readOnly, row.readOnly);
        EXPECT_FALSE(c.trustRequired || c.deprecated || c.unavailable);
        EXPECT_EQ(names(docFieldsToJson(c.required)), row.required);
        EXPECT_EQ(names(docFieldsToJson(c.optional)), row.optional);
        EXPECT_EQ(names(docFieldsToJson(c.response)), row.response);
        EXPECT_EQ(errorCodes(c), row.errors);
    }
    EXPECT_EQ(map.value("eventRule.wizard.open").summary,
              "Open the event-rule wizard UI at a step. Call before any other wizard.* method.");
    EXPECT_EQ(map.value("eventRule.wizard.selectType").warnings,
              QStringList{"typeIndex is an index into listTypes, not a type code; open a selector first."});
    // The first required field of openEdit is ruleId. value(0) falls back to an empty field when
    // the list is empty, which fails the comparison cleanly.
    EXPECT_EQ(map.value("eventRule.wizard.openEdit").required.value(0).description,
              "Rule identifier to edit (non-empty).");
}

// The two edits are compared row by row with exact lists. Note the two spellings: the request
// takes channelId and bookmarkId, while the answer gives channelID and bookmarkID. The comparison
// is case-sensitive, so aligning one side with the other breaks this test and callers alike.
TEST(AutomationCatalogue, BookmarkEditContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    struct Row {
        const char* method;
        QStringList required;
        QStringList optional;
        QStringList response;
        QStringList errors;
    };
    const Row rows[] = {
        {"bookmark.add", {"channelId", "timestamp", "name"}, {"description"},
         {"bookmarkID", "channelID", "timestamp", "name", "idResolved"},
         {"INVALID_ARGUMENT", "MISSING_PARAMETER", "CHANNEL_NOT_FOUND", "BOOKMARK_ID_UNAVAILABLE", "PERMISSION_DENIED",
          "NOT_READY"}},
        {"bookmark.remove", {"bookmarkId", "channelId"}, {}, {"status", "bookmarkID", "channelID"},
         {"MISSING_PARAMETER", "BOOKMARK_NOT_FOUND", "BOOKMARK_REMOVE_UNCONFIRMED", "PERMISSION_DENIED", "NOT_READY"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        ASSERT_TRUE(map.contains(row.method));
        const MethodContract& c = map.value(row.method);
        EXPECT_FALSE(c.readOnly || c.trustRequired || c.deprecated || c.unavailable);
        EXPECT_EQ(names(docFieldsToJson(c.required)), row.required);
        EXPECT_EQ(names(docFieldsToJson(c.optional)), row.optional);
        EXPECT_EQ(names(docFieldsToJson(c.response)), row.response);
        EXPECT_EQ(errorCodes(c), row.errors);
        // Both edits carry their guidance in the summary and the error messages alone, so the
        // three free-text lists have to stay empty.
        EXPECT_TRUE(c.notes.isEmpty() && c.warnings.isEmpty() && c.examples.isEmpty());
    }
    EXPECT_EQ(map.value("bookmark.add").summary,
              "Create a bookmark at a timestamp on a camera. channelId from cameras.list; timestamp is Unix milliseconds.");
    // The first error of bookmark.remove is MISSING_PARAMETER. One message names both ids, so it
    // does not tell the caller which of them was missing.
    EXPECT_EQ(map.value("bookmark.remove").errors.at(0).message, "Missing bookmarkId/channelId");
}

// The rule and schedule methods document the members of `data` their
// operations answer and their codes; the reading ones are read-only.
TEST(AutomationCatalogue, RuleAndScheduleContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    // readOnly is part of the row because the table mixes reading and changing methods. It is
    // compared below with two sources: the contract's flag and the lookup by name.
    struct Row {
        const char* method;
        bool readOnly;
        QStringList required;
        QStringList optional;
        QStringList response;
        QStringList errors;
    };
    // No account right is needed: no permission entries.
    const Row rows[] = {
        {"eventRule.list", true, {}, {}, {"rules", "count"}, {"NOT_READY"}},
        {"eventRule.get", true, {"ruleId"}, {}, {"rule"}, {"NOT_FOUND", "MISSING_PARAMETER"}},
        {"eventRule.create", false, {"name", "events", "actions"},
         {"description", "scheduleGuid", "triggerByAllEvents", "enabled", "simultaneousTime", "maskedTime", "actionTime"},
         {"ruleId"},
         {"MISSING_PARAMETER", "INVALID_ARGUMENT", "CREATE_IN_PROGRESS", "CREATE_FAILED"}},
        {"eventRule.update", false, {"ruleId"},
         {"name", "description", "enabled", "scheduleGuid", "triggerByAllEvents", "events", "actions"}, {"ruleId"},
         {"NOT_FOUND", "MISSING_PARAMETER", "INVALID_ARGUMENT", "UPDATE_FAILED"}},
        {"eventRule.delete", false, {"ruleId"}, {}, {"ruleId"}, {"MISSING_PARAMETER", "DELETE_FAILED"}},
        {"eventRule.setEnabled", false, {"ruleId", "enabled"}, {}, {"ruleId", "enabled"},
         {"MISSING_PARAMETER", "SET_ENABLED_FAILED"}},
        {"schedule.list", true, {}, {}, {"profiles", "count"}, {"NOT_READY", "FETCH_FAILED"}},
        {"schedule.get", true, {"profileGuid"}, {}, {"guid", "name", "scheduleData"},
         {"INVALID_ARGUMENT", "FETCH_FAILED"}},
        {"schedule.create", false, {"name", "scheduleData"}, {}, {"profileGuid", "name"},
         {"MISSING_PARAMETER", "INVALID_ARGUMENT", "CREATE_IN_PROGRESS", "CREATE_FAILED"}},
        {"schedule.update", false, {"profileGuid"}, {"name", "scheduleData"}, {"profileGuid"},
         {"INVALID_ARGUMENT", "MISSING_PARAMETER", "FETCH_FAILED", "UPDATE_FAILED"}},
        {"schedule.delete", false, {"profileGuid"}, {}, {"profileGuid"},
         {"INVALID_ARGUMENT", "DELETE_FAILED"}},
    };
    // NOT_READY appears in the two list methods without a PERMISSION_DENIED beside it. It
    // therefore comes from the method itself, and the exact comparison of codes would catch
    // permission entries being added to these methods by mistake.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        ASSERT_TRUE(map.contains(row.method));
        const MethodContract& c = map.value(row.method);
        EXPECT_EQ(c.readOnly, row.readOnly);
        // Keeps the lookup by name in step with the contract: list and get have to answer true,
        // and create, update, delete and setEnabled false.
        EXPECT_EQ(isReadOnlyMethod(row.method), row.readOnly);
        EXPECT_FALSE(c.trustRequired || c.deprecated || c.unavailable);
        // Notes and warnings are left out of this check on purpose of the table: eventRule.create
        // and schedule.create do carry warnings, which are checked after the loop.
        EXPECT_TRUE(c.aliases.isEmpty() && c.preconditions.isEmpty() && c.examples.isEmpty());
        EXPECT_EQ(names(docFieldsToJson(c.required)), row.required);
        EXPECT_EQ(names(docFieldsToJson(c.optional)), row.optional);
        EXPECT_EQ(names(docFieldsToJson(c.response)), row.response);
        EXPECT_EQ(errorCodes(c), row.errors);
    }
    EXPECT_EQ(map.value("eventRule.list").errors.at(0).message, "Data service is not available");
    EXPECT_EQ(map.value("eventRule.get").required.at(0).description, "Rule identifier (alias: ruleID).");
    EXPECT_EQ(map.value("eventRule.create").warnings.size(), 3);
    // The three default names are part of the fixed text, so renaming a default schedule means
    // changing the summary and this line together.
    EXPECT_EQ(map.value("schedule.list").summary,
              "List schedule profiles. Call first to get a profileGuid for get/update/delete or for eventRule "
              "scheduleGuid. Defaults: _ALL_DAY_, _WEEKDAY_, _WEEKEND_.");
    EXPECT_EQ(map.value("schedule.create").warnings,
              QStringList{"scheduleData must be exactly 7 x 24 booleans (7 days, 24 hours each); other shapes are "
                          "rejected."});
}

// The load contracts: the shared entries stand at the same places with the
// same texts; the method's own fields and errors before them.
TEST(AutomationCatalogue, LoadContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    // The lists are compared exactly, while warnings and examples are given as counts. The
    // response is not in the row because all four methods answer the same seven fields.
    struct Row {
        const char* method;
        QStringList required;
        QStringList optional;
        QStringList errors;
        int warnings;
        int examples;
    };
    const Row rows[] = {
        {"load.view", {"viewId"}, {"id", "wait", "timeoutMs"},
         {"VIEW_NOT_FOUND", "INVALID_ARGUMENT", "LOAD_TIMEOUT", "PERMISSION_DENIED", "NOT_READY"}, 1, 1},
        {"load.camera", {"cameraId"}, {"id", "wait", "timeoutMs"},
         {"CHANNEL_NOT_FOUND", "INVALID_ARGUMENT", "LOAD_TIMEOUT", "PERMISSION_DENIED", "NOT_READY"}, 3, 1},
        {"load.emap", {"emapId"}, {"id", "wait", "timeoutMs"},
         {"EMAP_NOT_FOUND", "INVALID_ARGUMENT", "LOAD_TIMEOUT", "PERMISSION_DENIED", "NOT_READY"}, 0, 0},
        // No right needed: no permission entries.
        {"load.layout", {"id"}, {"wait", "timeoutMs"}, {"LAYOUT_INVALID", "LAYOUT_NOT_FOUND", "LOAD_TIMEOUT"}, 2, 0},
    };
    // load.view is the yardstick for the shared texts. Its optional fields are id, wait and
    // timeoutMs, so the shared pair sits at 1 and 2. The loop counts from the end of each list
    // instead, because load.layout has no optional id: there size 2 gives positions 0 and 1, which
    // are compared with 1 and 2 of load.view.
    const MethodContract& view = map.value("load.view");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        ASSERT_TRUE(map.contains(row.method));
        const MethodContract& c = map.value(row.method);
        EXPECT_FALSE(c.readOnly || c.trustRequired || c.deprecated || c.unavailable);
        EXPECT_TRUE(c.aliases.isEmpty());
        EXPECT_EQ(names(docFieldsToJson(c.required)), row.required);
        EXPECT_EQ(names(docFieldsToJson(c.optional)), row.optional);
        EXPECT_EQ(names(docFieldsToJson(c.response)),
                  (QStringList{"status", "completed", "changed", "operation", "target", "wait", "timeoutMs"}));
        EXPECT_EQ(errorCodes(c), row.errors);
        EXPECT_EQ(c.warnings.size(), row.warnings);
        EXPECT_EQ(c.examples.size(), row.examples);
        // The shared entries carry one text in all four.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(c.optional.at(c.optional.size() - 2 + i).description,
                      view.optional.at(1 + i).description);
        // The seven response fields are compared by position with those of load.view. That works
        // because the names were matched in the same order above.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(c.response.at(i).description, view.response.at(i).description);
        // LOAD_TIMEOUT is the third code in all four rows, also in load.layout, where two layout
        // errors precede it in place of a not-found and an argument error. A method with another
        // number of errors before it would need its own index here.
        EXPECT_EQ(c.errors.at(2).message, "Display did not finish switching within timeoutMs; retryable");
        EXPECT_EQ(c.errors.at(2).statusHint, 504);
    }
    // Position 1 of the optional fields and position 5 of the response are both named "wait".
    // Their texts have to differ, so the two cannot be built from one shared entry.
    EXPECT_NE(view.optional.at(1).description, view.response.at(5).description); // request and answer "wait"
    // The example holds a placeholder where the id goes, yet it still has to be valid JSON for
    // params to be readable.
    const QJsonDocument example = QJsonDocument::fromJson(view.examples.first().requestJson.toUtf8());
    EXPECT_EQ(example.object().value("params").toObject().value("viewId").toString(), "<id-from-views.list>");
}

// The three lists share one shape: no parameters and the same three response fields. They are
// checked in one loop, and what differs between them is checked after it.
TEST(AutomationCatalogue, InventoryContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    for (const char* method : {"views.list", "cameras.list", "emaps.list"}) {
        SCOPED_TRACE(method);
        const MethodContract& c = map.value(method);
        EXPECT_TRUE(c.readOnly);
        EXPECT_TRUE(c.required.isEmpty() && c.optional.isEmpty());
        EXPECT_EQ(names(docFieldsToJson(c.response)), (QStringList{"items", "count", "filteredCount"}));
        // method is a plain character pointer, and comparing it with a literal directly would
        // compare addresses; the std::string makes it a comparison of text. cameras.list is left
        // out because its filteredCount text need not match the other two.
        if (std::string(method) != "cameras.list") {
            EXPECT_EQ(c.response.at(2).description, map.value("views.list").response.at(2).description);
        }
        // The rights the lists need add the permission entries, NOT_READY once.
        EXPECT_EQ(errorCodes(c).count("NOT_READY"), 1);
        // The first error has to be the service one, so the permission entries must come later in
        // the list and may not replace its message with theirs.
        EXPECT_EQ(c.errors.first().message, "Data service is not available");
    }
    EXPECT_TRUE(map.value("emaps.list").summary.contains("(e.g. \"Black\")"));
    EXPECT_TRUE(map.value("cameras.list").summary.contains("(e.g. \"4F\")"));
    EXPECT_EQ(map.value("cameras.list").warnings.size(), 2);
}

// Name and id fail in one way, with TILE_NOT_FOUND, while an index can be malformed or out of
// range and so has two codes. All three take exactly one required field, which is why the row
// holds a single name.
TEST(AutomationCatalogue, WindowActivationContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    struct Row {
        const char* method;
        const char* field;
        QStringList errors;
    };
    const Row rows[] = {
        {"windows.activate.byName", "name", {"TILE_NOT_FOUND"}},
        {"windows.activate.byId", "id", {"TILE_NOT_FOUND"}},
        {"windows.activate.byIndex", "index", {"INVALID_PARAMS", "WINDOW_INDEX_OUT_OF_RANGE"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        const MethodContract& c = map.value(row.method);
        EXPECT_FALSE(c.readOnly);
        EXPECT_EQ(names(docFieldsToJson(c.required)), QStringList{row.field});
        EXPECT_EQ(names(docFieldsToJson(c.response)), QStringList{"success"});
        EXPECT_EQ(errorCodes(c), row.errors);
    }
    // Position 1 is WINDOW_INDEX_OUT_OF_RANGE. It is answered with 404 like something not found,
    // although the cause is a number outside the range.
    EXPECT_EQ(map.value("windows.activate.byIndex").errors.at(1).statusHint, 404);
    const MethodContract& add = map.value("cameras.add");
    // Nothing is required on its own: the camera can be given by id or by name, and the tile by
    // index or by row and column, so all five fields are optional.
    EXPECT_TRUE(add.required.isEmpty());
    EXPECT_EQ(names(docFieldsToJson(add.optional)), (QStringList{"cameraId", "cameraName", "windowIndex", "row", "col"}));
    EXPECT_EQ(errorCodes(add), (QStringList{"CAMERA_NOT_FOUND", "PERMISSION_DENIED", "NOT_READY"}));
    EXPECT_EQ(add.warnings.size(), 1);
}

// The playback contracts: flags, types, codes and the texts a caller learns
// the speed range and the time-range cache from.
TEST(AutomationCatalogue, PlaybackContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    const MethodContract range = map.value("playback.timeRange");
    const MethodContract speed = map.value("playback.speed");
    EXPECT_TRUE(range.readOnly);
    EXPECT_FALSE(speed.readOnly);
    EXPECT_TRUE(range.aliases.isEmpty() && speed.aliases.isEmpty());
    // Joins name and type so that one comparison covers both. A type may list alternatives, as in
    // "startTime:number|string" or "range:object|null", and those are compared as plain text, so
    // their order matters.
    auto typed = [](const QList<DocField>& fields) {
        QStringList out;
        for (const DocField& f : fields)
            out.append(f.name + ":" + f.type);
        return out;
    };
    EXPECT_EQ(typed(range.required), (QStringList{"startTime:number|string", "endTime:number|string"}));
    EXPECT_EQ(typed(range.optional), (QStringList{"guid:string", "channelId:string", "timeoutMs:number"}));
    EXPECT_EQ(typed(range.response), (QStringList{"window:object", "range:object|null", "intervals:array",
                                                  "intervalCount:number", "coverage:object|null", "pending:boolean"}));
    // The builder's own NOT_READY stands alone; PERMISSION_DENIED follows.
    EXPECT_EQ(errorCodes(range), (QStringList{"INVALID_ARGUMENT", "TILE_NOT_FOUND", "ACTIVE_TARGET_NOT_FOUND",
                                              "CHANNEL_NOT_FOUND", "NOT_READY", "PERMISSION_DENIED"}));
    EXPECT_EQ(range.preconditions.size(), 1);
    // value(0) yields an empty clause when there are no invariants, and the id comparison then
    // fails without reading past the list.
    EXPECT_EQ(range.invariants.value(0).id, "read-only");
    EXPECT_EQ(range.examples.size(), 2);

    EXPECT_EQ(typed(speed.required), QStringList{"value:number"});
    // The accepted value is rounded to one decimal, and the description has to tell the caller so,
    // by this very example: 1.05 becomes 1.1.
    EXPECT_TRUE(speed.required.first().description.contains("1.05 is applied as 1.1"));
    EXPECT_EQ(errorCodes(speed),
              (QStringList{"INVALID_ARGUMENT", "INVALID_SPEED", "PLAYBACK_MODE_REQUIRED", "TILE_NOT_FOUND",
                           "AMBIGUOUS_CHANNEL", "ACTIVE_TARGET_NOT_FOUND", "ACTIVE_TARGET_NOT_READY",
                           "PLAYBACK_ACTION_FAILED", "PERMISSION_DENIED", "NOT_READY"}));
    // Collects the HTTP hints in the order of the codes above, so the two lists are read in pairs:
    // INVALID_SPEED 400, PLAYBACK_MODE_REQUIRED 409, ACTIVE_TARGET_NOT_READY 503,
    // PLAYBACK_ACTION_FAILED 500. Moving a code means moving its hint as well.
    QList<int> hints;
    for (const DocError& e : speed.errors)
        hints.append(e.statusHint);
    EXPECT_EQ(hints, (QList<int>{400, 400, 409, 404, 409, 404, 503, 500, 403, 503}));
    EXPECT_TRUE(speed.errors.at(2).message.startsWith("the tile is live"));
    // Both positions are ACTIVE_TARGET_NOT_FOUND, index 5 in one contract and 2 in the other, and
    // they share one text. The next line is the opposite case: TILE_NOT_FOUND has a different
    // message in each contract.
    EXPECT_EQ(speed.errors.at(5).message, range.errors.at(2).message);
    EXPECT_NE(speed.errors.at(3).message, range.errors.at(1).message);
    EXPECT_TRUE(speed.notes.first().contains("0.1, 0.2, 0.5, 1, 2, 4, 8, 16, 32"));
    // This example shows two requests joined by the word "then", so as a whole it is not one JSON
    // document. It is searched as text and must not be parsed like the single-request examples.
    EXPECT_TRUE(speed.examples.first().requestJson.contains("} then {"));
    // The documentation form leaves the clauses to the two trusted methods.
    const QJsonObject json = contractToJson(range, {});
    EXPECT_FALSE(json.contains("contracts"));
}

// The PTZ contracts: their codes and hints, the recurring camera-id text,
// the builders' own NOT_READY where they have one.
TEST(AutomationCatalogue, PtzContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    // Used as a prefix: each method must open its channelId description with these words and may
    // add its own after them.
    const QString cameraText = "PTZ camera id; the cameraId from cameras.list (cameraId is accepted as an alias).";
    for (const char* name : {"ptz.move", "ptz.zoom", "ptz.focus", "ptz.preset", "ptz.patrol", "ptz.position", "ptz.stop"}) {
        SCOPED_TRACE(name);
        const MethodContract c = map.value(name);
        EXPECT_FALSE(c.readOnly || c.trustRequired || c.deprecated);
        EXPECT_TRUE(c.aliases.isEmpty() && c.notes.isEmpty());
        EXPECT_EQ(c.required.first().name, "channelId");
        EXPECT_TRUE(c.required.first().description.startsWith(cameraText));
        // Counts the entries by adding a boolean per error. The total must be exactly one: a
        // builder that brings its own NOT_READY must not get a second one together with the
        // permission entries, and a builder without one must still end up with it.
        int notReady = 0;
        for (const DocError& e : c.errors) {
            notReady += e.code == "NOT_READY";
            // The hint is checked only where a method lists this code, so a method without it
            // passes.
            if (e.code == "PTZ_NOT_SUPPORTED") {
                EXPECT_EQ(e.statusHint, 400);
            }
        }
        EXPECT_EQ(notReady, 1);
    }
    EXPECT_EQ(errorCodes(map.value("ptz.focus")),
              (QStringList{"INVALID_SPEED", "INVALID_CHANNEL_ID", "CHANNEL_NOT_FOUND", "PTZ_NOT_SUPPORTED", "PTZ_BUSY",
                           "PTZ_COMMAND_FAILED", "PERMISSION_DENIED", "NOT_READY"}));
    // The entries of ptz.preset are addressed by position, so a code inserted before any of them
    // shifts these checks. Its NOT_READY is the builder's own, which is why the message speaks of
    // capabilities still loading.
    EXPECT_EQ(map.value("ptz.preset").errors.at(8).message, "PTZ capabilities have not loaded yet; retry");
    EXPECT_EQ(map.value("ptz.preset").errors.at(7).statusHint, 501);
    // preset and position describe a bad channelId in different words, and only the text of
    // position also covers a missing one. The two messages are separate and cannot be merged
    // without changing this test.
    EXPECT_EQ(map.value("ptz.preset").errors.at(3).message, "channelId is not a 32-character hex string");
    EXPECT_EQ(map.value("ptz.position").errors.at(2).message, "channelId is missing or not a 32-hex camera id");
    QStringList positionResponse;
    for (const DocField& f : map.value("ptz.position").response)
        positionResponse.append(f.name);
    EXPECT_EQ(positionResponse, (QStringList{"accepted", "channelId", "x", "y", "frameWidth", "frameHeight"}));
    EXPECT_TRUE(map.value("ptz.focus").required.at(1).description.contains("NOT a distance or a step count"));
    EXPECT_TRUE(map.value("ptz.zoom").warnings.first().contains("(including 5 or -5) zooms IN"));
    // Compared as raw text and not parsed, so spacing and key order count. The third example gives
    // the point as row and col, while the response names of this method are x and y.
    EXPECT_EQ(map.value("ptz.position").examples.at(2).requestJson,
              "{\"method\":\"ptz.position\",\"params\":{\"channelId\":\"<32-hex>\",\"row\":480,\"col\":360}}");
}

// The sign-in and logout contracts: the members the operations read, what
// they answer, and every code they raise in the order they check.
TEST(AutomationCatalogue, ProfileSessionContracts)
{
    // Login and logout are reached in different ways: profile.login stands in the catalogue,
    // whereas profile.logout is not in its list and comes from the shared builder.
    const QHash<QString, MethodContract> map = buildContractMap();
    const auto fieldNames = [](const QList<DocField>& fields) {
        QStringList out;
        for (const DocField& f : fields)
            out.append(f.name);
        return out;
    };
    const MethodContract login = map.value("profile.login");
    EXPECT_EQ(fieldNames(login.required), QStringList{"profileGuid"});
    EXPECT_EQ(fieldNames(login.optional), (QStringList{"profileMemberGuid", "targetIp", "targetProfileGuid"}));
    EXPECT_EQ(fieldNames(login.response), (QStringList{"operation", "target", "sessionState"}));
    // Entries stand for causes, not for distinct codes, so TARGET_MISMATCH,
    // PROFILE_MEMBER_NOT_FOUND and AUTH_FAILED each occur twice, with further checks between some
    // of the pairs. Removing the duplicates would lose the order of checks that this list
    // documents.
    EXPECT_EQ(errorCodes(login),
              (QStringList{"TRUST_REQUIRED", "INVALID_ARGUMENT", "TARGET_MISMATCH", "TARGET_MISMATCH",
                           "SESSION_ALREADY_ACTIVE", "MISSING_PROFILE_GUID", "PROFILE_MEMBER_NOT_FOUND", "MEMBER_REQUIRED",
                           "PROFILE_MEMBER_NOT_FOUND", "PROFILE_MEMBER_INVALID", "NO_STORED_CREDENTIALS", "AUTH_FAILED",
                           "TWO_FACTOR_REQUIRED", "AUTH_FAILED", "CONNECTION_FAILED", "CONNECTION_LOST",
                           "SESSION_TIMEOUT"}));
    // Counting from zero, 12 is TWO_FACTOR_REQUIRED and 16 is SESSION_TIMEOUT, the last of the
    // seventeen entries.
    EXPECT_EQ(login.errors.at(12).message, "Second-factor verification is required");
    EXPECT_EQ(login.errors.at(16).statusHint, 504);
    const MethodContract logout = buildSharedContract("profile.logout");
    EXPECT_EQ(fieldNames(logout.response), (QStringList{"status", "apiVersion", "operation", "sessionState"}));
    EXPECT_EQ(errorCodes(logout), (QStringList{"TARGET_MISMATCH", "TARGET_MISMATCH", "SESSION_NOT_FOUND"}));
    EXPECT_EQ(fieldNames(map.value("profile.current").response), QStringList{"profile"});
    EXPECT_EQ(errorCodes(map.value("profile.current")), (QStringList{"PROFILE_NOT_SELECTED", "NOT_READY"}));
}

// The UI-tree and input contracts: flags, the shared window error, fields.
TEST(AutomationCatalogue, InputContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    EXPECT_TRUE(map.value("ui.tree").readOnly);
    EXPECT_FALSE(map.value("input.mouse").readOnly || map.value("input.key").readOnly);
    EXPECT_TRUE(map.value("input.mouse").response.isEmpty());
    EXPECT_EQ(errorCodes(map.value("ui.tree")), (QStringList{"UI_NOT_READY", "WINDOW_NOT_FOUND"}));
    EXPECT_EQ(errorCodes(map.value("input.key")), (QStringList{"INVALID_PARAMS", "UNKNOWN_KEY", "WINDOW_NOT_FOUND"}));
    for (const char* name : {"ui.tree", "input.mouse", "input.key"}) {
        // Copied by value, because map.value() gives a temporary contract and a reference into its
        // error list would dangle after this statement. The window error has to be last, so a new
        // code goes before it.
        const DocError last = map.value(name).errors.last();
        EXPECT_EQ(last.statusHint, 500) << name;
        EXPECT_EQ(last.message, "Main window not available") << name;
    }
    QStringList mouse;
    // The two lists are joined, so this pins the names and their order across both but not where
    // the required part ends.
    for (const DocField& f : map.value("input.mouse").required + map.value("input.mouse").optional)
        mouse.append(f.name);
    EXPECT_EQ(mouse, (QStringList{"x", "y", "action", "button", "modifiers", "x2", "y2"}));
    EXPECT_TRUE(map.value("ui.tree").warnings.last().startsWith("A credential field stays masked after its reveal"));
}

// The listed methods that are not built: no fields, the one NOT_IMPLEMENTED
// error, and only bookmark.goto names another way.
TEST(AutomationCatalogue, UnavailableContracts)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    // Each row holds only what may differ between these methods. What they share, the empty lists
    // and the single 501 error, is written out once in the loop.
    const struct {
        const char* name;
        bool readOnly;
        const char* summary;
        const char* warning;
    } rows[] = {
        {"bookmark.goto", false,
         "[UNAVAILABLE] Navigate playback to a bookmark. Not implemented in the current build.",
         "Do not call: returns NOT_IMPLEMENTED. Use playback.seek to a bookmark timestamp instead."},
        {"search.export", true,
         "[UNAVAILABLE] Export a search result snapshot. Not implemented in the current build.",
         "Do not call: returns NOT_IMPLEMENTED."},
        {"task.add", false, "[UNAVAILABLE] Create a background task. Not implemented in the current build.",
         "Do not call: returns NOT_IMPLEMENTED."},
        {"task.run", false, "[UNAVAILABLE] Run a background task. Not implemented in the current build.",
         "Do not call: returns NOT_IMPLEMENTED."},
    };
    // Being listed does not mean being callable: the names stay in the catalogue with the
    // unavailable flag, a marked summary and a warning against calling them. The day one is built,
    // it must leave this table and get its own checks.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(map.contains(row.name));
        const MethodContract c = map.value(row.name);
        EXPECT_TRUE(c.unavailable);
        EXPECT_EQ(c.readOnly, row.readOnly);
        EXPECT_FALSE(c.trustRequired || c.deprecated);
        EXPECT_TRUE(c.aliases.isEmpty());
        EXPECT_EQ(c.summary, row.summary);
        EXPECT_TRUE(c.required.isEmpty() && c.optional.isEmpty() && c.response.isEmpty());
        ASSERT_EQ(c.errors.size(), 1);
        EXPECT_EQ(c.errors[0].code, "NOT_IMPLEMENTED");
        EXPECT_EQ(c.errors[0].statusHint, 501);
        EXPECT_EQ(c.errors[0].message, "Not implemented in current bridge version");
        EXPECT_EQ(c.warnings, QStringList{row.warning});
        EXPECT_TRUE(c.preconditions.isEmpty() && c.invariants.isEmpty() && c.notes.isEmpty() && c.examples.isEmpty());
        // The default passed to value() is the opposite of what is expected, so a name missing
        // from the flag map fails here and cannot pass by luck.
        EXPECT_EQ(readOnlyFlagMap().value(row.name, !row.readOnly), row.readOnly);
    }
    // The JSON forms carry the flag.
    EXPECT_TRUE(contractIndexEntry(map.value("task.add"), true).value("unavailable").toBool());
    // The index entry leaves the key out altogether when the method can be called; it does not
    // write false. A reader has to treat a missing key as available.
    EXPECT_FALSE(contractIndexEntry(map.value("task.list"), true).contains("unavailable"));
}

// Checks the two published shapes: the full form with its optional field filter, and the short
// index entry. Some keys are written even when there is nothing in them and others are left out,
// and readers depend on which is which.
TEST(AutomationCatalogue, JsonForms)
{
    const QHash<QString, MethodContract> map = buildContractMap();
    const QJsonObject full = contractToJson(map.value("health"), {});
    EXPECT_EQ(full.value("aliases").toArray(), QJsonArray());
    // isArray() is false for a missing member, so both keys have to be written as arrays and may
    // not be dropped.
    EXPECT_TRUE(full.value("request").toObject().value("required").isArray());
    EXPECT_TRUE(full.value("request").toObject().value("optional").isArray());
    EXPECT_EQ(names(full.value("response").toObject().value("success").toObject().value("fields").toArray()),
              (QStringList{"status", "apiVersion"}));
    // health has no notes and its form must not carry the key, while docs.guide, checked below,
    // has notes and must.
    EXPECT_FALSE(full.contains("notes"));
    EXPECT_FALSE(full.contains("contracts"));
    EXPECT_TRUE(contractToJson(map.value("docs.guide"), {}).contains("notes"));

    struct FilterCase {
        QSet<QString> filter;
        QStringList present;
        QStringList absent;
    };
    // A filter names the sections to keep, and the basic members stay in any case: asking for
    // errors still gives name, summary, readOnly, aliases and contracts but drops request and
    // response. An unknown word such as "bogus" is no error; it just matches no section. An empty
    // filter set means no filtering, so all sections are present.
    const FilterCase filters[] = {
        {{"errors"}, {"name", "summary", "readOnly", "aliases", "errors", "contracts"}, {"request", "response"}},
        {{""}, {"name", "contracts"}, {"request", "response", "errors"}},
        {{"bogus"}, {"unavailable"}, {"request", "errors"}},
        {{}, {"request", "response", "errors", "contracts"}, {}},
    };
    for (const FilterCase& c : filters) {
        // profile.login is the sample because it has clauses, so the "contracts" member is there
        // to be seen surviving each filter.
        const QJsonObject json = contractToJson(map.value("profile.login"), c.filter);
        for (const QString& key : c.present)
            EXPECT_TRUE(json.contains(key)) << key.toStdString();
        for (const QString& key : c.absent)
            EXPECT_FALSE(json.contains(key)) << key.toStdString();
    }

    // The whole object is compared, so an extra key fails too: an index entry for a method without
    // aliases has no aliases member. The second argument decides between "rich", for a contract
    // written by hand, and "auto", for one derived by rule.
    const QJsonObject entry = contractIndexEntry(map.value("health"), true);
    EXPECT_EQ(entry, (QJsonObject{{"name", "health"}, {"summary", "Return automation endpoint liveness metadata."},
                                  {"readOnly", true}, {"trustRequired", false}, {"documented", "rich"}}));
    const QJsonObject shared = contractIndexEntry(buildSharedContract("playback.start"), false);
    EXPECT_EQ(shared.value("documented").toString(), "auto");
    EXPECT_EQ(shared.value("aliases").toArray(), (QJsonArray{"playback.live", "playback.play"}));
}

// The shared builder derives a contract from the method name. These checks show which parts come
// from the general rule and which are filled in for particular names.
TEST(AutomationCatalogue, SharedContractsAndPermissionEntries)
{
    const MethodContract windows = buildSharedContract("windows.list");
    EXPECT_EQ(windows.summary, "Runtime automation method for windows list.");
    EXPECT_TRUE(windows.readOnly);
    EXPECT_EQ(names(docFieldsToJson(windows.response)), (QStringList{"success", "apiVersion"}));
    EXPECT_TRUE(windows.errors.isEmpty());
    // Only separators are turned into spaces: the dot becomes one, but the camel-case word stays
    // whole. The builder gives this general text even though the catalogue has its own contract
    // for the method. A name no one defines, as on the next line, gets a contract too, with the
    // hyphen also replaced.
    EXPECT_EQ(buildSharedContract("ui.getFaceSearchState").summary,
              "Runtime automation method for ui getFaceSearchState.");
    EXPECT_EQ(buildSharedContract("a-b.c").summary, "Runtime automation method for a b c.");

    const MethodContract seek = buildSharedContract("playback.seek");
    EXPECT_EQ(errorCodes(seek), (QStringList{"INVALID_ARGUMENT", "PLAYBACK_MODE_REQUIRED", "TILE_NOT_FOUND",
                                             "AMBIGUOUS_CHANNEL", "ACTIVE_TARGET_NOT_FOUND", "PLAYBACK_ACTION_FAILED",
                                             "PERMISSION_DENIED", "NOT_READY"}));
    // Positions 6 and 7 are the permission pair that follows the method's own six codes. The
    // message names the right that is needed, and the hints are 403 for the refusal and 503 for
    // the state not being ready.
    EXPECT_EQ(seek.errors.at(6).message, "The signed-in account does not have playback permission for the target camera");
    EXPECT_EQ(seek.errors.at(6).statusHint, 403);
    EXPECT_EQ(seek.errors.at(7).statusHint, 503);
    EXPECT_EQ(names(docFieldsToJson(seek.optional)), (QStringList{"guid", "channelId", "timestampMs", "frame"}));

    // The description says where a task id can be got from, and that depends on the method: task
    // methods point to task.list, export methods to export.start and export.list.
    EXPECT_EQ(buildSharedContract("task.status").required.first().description, "Task identifier (from task.list).");
    EXPECT_EQ(buildSharedContract("export.cancel").required.first().description,
              "Task identifier (from export.start / export.list).");
    EXPECT_TRUE(buildSharedContract("export.list").required.isEmpty());
    EXPECT_EQ(names(docFieldsToJson(buildSharedContract("screenshot.layout").optional)),
              (QStringList{"format", "outputDir"}));
    EXPECT_EQ(names(docFieldsToJson(buildSharedContract("playback.pause").optional)), (QStringList{"guid", "channelId"}));
    // The logout contract names the members the operation reads.
    EXPECT_EQ(names(docFieldsToJson(buildSharedContract("profile.logout").optional)),
              (QStringList{"targetIp", "targetProfileGuid", "nextProfileGUID"}));

    EXPECT_EQ(permissionWording(3), "PTZ permission for the target camera");
    EXPECT_EQ(permissionWording(11), "");
    // The lookup is case-sensitive, so a capital letter makes the same method count as not
    // read-only. It also answers false for docs.guide, although that contract and the flag map
    // both say read-only; the sources are not interchangeable.
    EXPECT_TRUE(isReadOnlyMethod("screenshot.window"));
    EXPECT_FALSE(isReadOnlyMethod("Screenshot.window"));
    EXPECT_FALSE(isReadOnlyMethod("docs.guide"));
}

// A method that needs an account right says so in its PERMISSION_DENIED
// entry, also where the operation gives that code for a cause of its own.
TEST(AutomationCatalogue, RightsNamedWhereAMethodNeedsOne)
{
    for (const MethodContract& c : buildContractList()) {
        // The right is asked with empty parameters, so this is what the method needs before any
        // argument is looked at. Zero means no right is needed, and the method is skipped.
        const int kind = QAutomationServer::methodPermission(c.name, {}).requiredRight;
        if (kind == 0)
            continue;
        SCOPED_TRACE(c.name.toStdString());
        // Finds the first entry with the code. Where the operation already has a PERMISSION_DENIED
        // of its own, as in search.faceByPhoto, that entry has to name the right, since a second
        // one further down would not be looked at.
        const auto denied = std::find_if(c.errors.begin(), c.errors.end(),
                                         [](const DocError& e) { return e.code == "PERMISSION_DENIED"; });
        // Must stop the test, because the iterator is dereferenced right after.
        ASSERT_NE(denied, c.errors.end());
        EXPECT_EQ(403, denied->statusHint);
        EXPECT_TRUE(denied->message.contains(permissionWording(kind))) << denied->message.toStdString();
    }
}

// The task, export-record and bookmark-list methods documented by rule: the
// summary, one required task id naming where it comes from, nothing
// optional; bookmark.list's filters and its live-view permission entries.
TEST(AutomationCatalogue, SharedTaskAndBookmarkListContracts)
{
    // from is the part of the id's description that varies. The summary is kept apart from it
    // because the two may word the same origin differently, as in export.status.
    const struct {
        const char* method;
        const char* summary;
        const char* from;
    } rows[] = {
        {"export.status", "Query export progress by taskId (the taskId returned by export.start, or from export.list).",
         "export.start / export.list"},
        {"export.download", "Resolve a finished export by taskId (from export.start / export.list).",
         "export.start / export.list"},
        {"task.stop", "Stop a background task by taskId (from task.list).", "task.list"},
        {"task.remove", "Remove a background task by taskId (from task.list).", "task.list"},
    };
    for (const auto& row : rows) {
        const MethodContract c = buildSharedContract(row.method);
        EXPECT_EQ(c.summary, row.summary) << row.method;
        ASSERT_EQ(c.required.size(), 1) << row.method;
        EXPECT_EQ(c.required.first().name, "taskId") << row.method;
        EXPECT_EQ(c.required.first().type, "string") << row.method;
        EXPECT_EQ(c.required.first().description, QStringLiteral("Task identifier (from %1).").arg(row.from))
            << row.method;
        EXPECT_TRUE(c.optional.isEmpty()) << row.method;
        EXPECT_TRUE(c.errors.isEmpty()) << row.method << ": no right needed";
        EXPECT_FALSE(c.trustRequired) << row.method;
    }
    const MethodContract list = buildSharedContract("bookmark.list");
    EXPECT_EQ(list.summary, "List bookmarks, optionally filtered by channelId (from cameras.list) and a time range.");
    EXPECT_TRUE(list.required.isEmpty());
    EXPECT_EQ(names(docFieldsToJson(list.optional)), (QStringList{"startTime", "endTime", "channelId"}));
    // The time filters are declared as strings here, unlike playback.timeRange, which takes a
    // number or a string. bookmark.list also has no codes of its own, so just the permission pair
    // remains.
    for (const DocField& f : list.optional)
        EXPECT_EQ(f.type, "string") << f.name.toStdString();
    EXPECT_EQ(errorCodes(list), (QStringList{"PERMISSION_DENIED", "NOT_READY"})) << "live-view right";
}

TEST(AutomationCatalogue, DerivedTables)
{
    const QSet<QString>& keys = listParameterKeySet();
    // Keys are the method name and the parameter name joined by this control character. It does
    // not occur in either, so a dotted method name cannot run into the parameter name.
    const QChar sep(0x1F);
    EXPECT_TRUE(keys.contains("docs.method" + QString(sep) + "names"));
    EXPECT_TRUE(keys.contains("docs.method" + QString(sep) + "fields"));
    EXPECT_TRUE(keys.contains("screenshot.channel" + QString(sep) + "channelId"));
    EXPECT_FALSE(keys.contains("profile.list" + QString(sep) + "items")); // a response field
    // The answer belongs to the pair and not to the parameter name: channelId may be a list for
    // screenshot.channel, but not for screenshot.window.
    EXPECT_FALSE(contractDeclaresList("screenshot.window", "channelId"));

    // A type counts as a list when one of its alternatives is "array" in any letter case, so
    // "String|ARRAY" and "array" are collected and "object" is not. The function adds to the set
    // it is given.
    QSet<QString> collected;
    collectListParameterKeys("m", {{"a", "String|ARRAY", ""}, {"b", "object", ""}, {"c", "array", ""}}, collected);
    EXPECT_EQ(collected, (QSet<QString>{"m" + QString(sep) + "a", "m" + QString(sep) + "c"}));

    const QMap<QString, bool>& flags = readOnlyFlagMap();
    EXPECT_TRUE(flags.value("docs.guide"));
    // With true as the default, a missing entry would read as read-only and fail. The positive
    // checks use the implicit default of false for the same reason.
    EXPECT_FALSE(flags.value("trust.handshake", true));
    EXPECT_TRUE(flags.value("export.list"));
    EXPECT_FALSE(flags.value("playback.seek", true));
}

// Five names go in and five come out, but not the same ones: foo.bar is dropped because nothing
// documents it, and trust.handshake is added although it is not among the dispatched names. The
// result is sorted by name. windows.list is "auto" because its contract comes from the shared
// builder.
TEST(AutomationDocs, IndexListsDispatchedDocumentedMethods)
{
    const QJsonObject index = buildDocsIndex(set({"windows.list", "health", "docs.index", "foo.bar", "docs.method"}),
                                             "9.9");
    EXPECT_TRUE(index.value("ok").toBool());
    EXPECT_EQ(index.value("code").toString(), "DOCS_OK");
    const QJsonObject data = index.value("data").toObject();
    EXPECT_EQ(data.value("docsVersion").toString(), "9.9");
    const QJsonArray methods = data.value("methods").toArray();
    EXPECT_EQ(names(methods), (QStringList{"docs.index", "docs.method", "health", "trust.handshake", "windows.list"}));
    EXPECT_EQ(names(methods, "documented"), (QStringList{"rich", "rich", "rich", "rich", "auto"}));
    for (const QJsonValue& m : methods)
        EXPECT_FALSE(m.toObject().contains("deprecated"));
}

TEST(AutomationDocs, MethodLookups)
{
    // playback.play is left out while playback.start and playback.live are in, so that the cases
    // can show an alias being resolved through its main method.
    const QSet<QString> dispatched = set({"health", "docs.index", "test.reset", "playback.start", "playback.live"});
    // A row gives the request and either the name of the contract that answers or the expected
    // code and HTTP status.
    struct Case {
        QJsonObject params;
        const char* code; // empty: success
        int status;
        const char* name; // the answered contract's name
    };
    // The name is trimmed before the lookup, so "  health " is found, but letter case is kept and
    // "Health" is not. An alias is answered with the contract of its main method: both
    // playback.live and playback.play give playback.start. A value of the wrong type is a 400,
    // while a well-formed name that cannot be served is a 404.
    const Case cases[] = {
        {{{"name", "  health "}}, "", 0, "health"},
        {{{"name", "trust.handshake"}}, "", 0, "trust.handshake"},
        {{{"name", "playback.live"}}, "", 0, "playback.start"},
        {{{"name", "playback.play"}}, "", 0, "playback.start"},
        {{{"name", ""}}, "DOCS_INVALID_ARGUMENT", 400, ""},
        {{{"name", "   "}}, "DOCS_INVALID_ARGUMENT", 400, ""},
        {{{"name", 5}}, "DOCS_INVALID_ARGUMENT", 400, ""},
        {{{"names", "health"}}, "DOCS_INVALID_ARGUMENT", 400, ""},
        {{}, "DOCS_INVALID_ARGUMENT", 400, ""},
        {{{"name", "self"}}, "DOCS_METHOD_NOT_FOUND", 404, ""},      // documented, not dispatched
        {{{"name", "test.reset"}}, "DOCS_METHOD_NOT_FOUND", 404, ""}, // dispatched, no contract here
        {{{"name", "Health"}}, "DOCS_METHOD_NOT_FOUND", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.params).toJson().toStdString());
        QJsonObject data;
        QAutomationServer::ErrorPayload error;
        const bool ok = buildDocsMethod(dispatched, c.params, data, error);
        // The first character of an empty literal is the terminating zero, so the negation is true
        // for exactly the rows that expect success.
        EXPECT_EQ(ok, !*c.code);
        if (ok) {
            EXPECT_EQ(data.value("name").toString(), QString::fromUtf8(c.name));
            // On success data holds the bare contract; the ok flag appears only inside the entries
            // of the batch form below.
            EXPECT_FALSE(data.contains("ok"));
        } else {
            EXPECT_EQ(error.code, QString::fromUtf8(c.code));
            EXPECT_EQ(error.httpStatus, c.status);
            // A failed lookup must leave data untouched, so that nothing half-filled is sent along
            // with the error.
            EXPECT_TRUE(data.isEmpty());
        }
    }
    QJsonObject data;
    QAutomationServer::ErrorPayload error;
    // When both are given, names wins and name is ignored. The call succeeds even though some
    // entries cannot be found, as each one reports its own outcome. The field filter is trimmed,
    // so " errors " selects the errors section.
    ASSERT_TRUE(buildDocsMethod(dispatched, {{"name", "ignored"}, {"names", QJsonArray{"docs.index", 7, " ", "nope", "health", "health"}},
                                             {"fields", QJsonArray{" errors "}}},
                                data, error));
    const QJsonArray results = data.value("results").toArray();
    ASSERT_EQ(results.size(), 6);
    // One result per entry, in request order: health is answered twice, the number 7 comes back
    // with an empty name, and the blank name is echoed untrimmed. A caller can therefore match
    // answers to its request by position.
    EXPECT_EQ(names(results), (QStringList{"docs.index", "", " ", "nope", "health", "health"}));
    EXPECT_TRUE(results.at(0).toObject().value("ok").toBool());
    EXPECT_TRUE(results.at(0).toObject().contains("errors"));
    EXPECT_FALSE(results.at(0).toObject().contains("request"));
    // The objects are compared whole, so a failed entry carries exactly these three members and no
    // message or status.
    for (int i : {1, 2, 3})
        EXPECT_EQ(results.at(i).toObject(),
                  (QJsonObject{{"name", names(results).at(i)}, {"ok", false}, {"code", "DOCS_METHOD_NOT_FOUND"}}));
    // An empty names array is a valid request with no results, unlike a missing one, which is an
    // invalid argument. data still holds the previous answer here, so the comparison also shows
    // that it is replaced and not added to.
    ASSERT_TRUE(buildDocsMethod(dispatched, {{"names", QJsonArray{}}}, data, error));
    EXPECT_EQ(data, (QJsonObject{{"results", QJsonArray{}}}));
}

// Pins the guide's sections, the size of its lists and a few texts that clients read. Changing the
// number of entries in a section has to be followed here.
TEST(AutomationDocs, Guide)
{
    const QJsonObject guide = buildDocsGuide("2.9.0.1770");
    // Built twice with the same version and compared whole, so the guide may not contain anything
    // that changes from call to call, such as a time.
    EXPECT_EQ(guide, buildDocsGuide("2.9.0.1770"));
    EXPECT_TRUE(guide.value("ok").toBool());
    EXPECT_FALSE(guide.contains("httpStatus"));
    const QJsonObject data = guide.value("data").toObject();
    // QJsonObject keeps its keys sorted, so this is the alphabetical list of sections and says
    // nothing about the order in which they are written.
    EXPECT_EQ(data.keys(), (QStringList{"capabilityTiers", "commonPitfalls", "compliance", "docsVersion",
                                        "errorHandling", "executionRules", "sop", "taskRouting", "transport"}));
    // The phases must be strings: names() would return an empty string for a numeric 1. The next
    // line states that directly for the first entry.
    EXPECT_EQ(names(data.value("sop").toArray(), "phase"), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_TRUE(data.value("sop").toArray().first().toObject().value("phase").isString());
    EXPECT_EQ(data.value("capabilityTiers").toArray().first().toObject().value("tier").toString(),
              QString::fromUtf8("Tier 1 \u2014 WebSocket baseline (primary)"));
    EXPECT_EQ(data.value("transport").toObject().value("requiredFields").toArray().size(), 6);
    EXPECT_EQ(data.value("compliance").toArray().size(), 9);
    EXPECT_EQ(data.value("taskRouting").toArray().size(), 12);
    EXPECT_EQ(data.value("executionRules").toArray().size(), 7);
    const QJsonArray pitfalls = data.value("commonPitfalls").toArray();
    ASSERT_EQ(pitfalls.size(), 5);
    // Index 3 stands for a group of methods and not for one name, so a client must not use this
    // member as a key to look up a contract.
    EXPECT_EQ(pitfalls.at(3).toObject().value("method").toString(), "search.* (all time-range searches)");
    for (const QJsonValue& p : pitfalls)
        EXPECT_EQ(p.toObject().value("action").toString(),
                  "Call docs.method for this name and follow its warnings before sending.");
    const QJsonObject errors = data.value("errorHandling").toObject();
    EXPECT_EQ(errors.value("retryableCodes").toArray().size(), 8);
    // Three growing delays in milliseconds, one for each of the three retries allowed on the next
    // line. If one of the two changes, the other has to follow.
    EXPECT_EQ(errors.value("retryBackoffMs").toArray(), (QJsonArray{500, 1000, 2000}));
    EXPECT_EQ(errors.value("maxRetries").toInt(), 3);
    EXPECT_EQ(buildDocsGuide("").value("data").toObject().value("docsVersion").toString(), "");
}
