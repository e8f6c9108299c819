/*
 * Answers a search for people by starting one server job per group of cameras and merging what the
 * jobs return. deepSearchWithClock checks the request and settles the scope before anything is
 * sent, so refusals come back at once; from then on the answer travels through a pending reply.
 * The reply to a submission either holds rows already or names a job, which a DeepSearchJobRunner
 * follows to its end. The callbacks share one DeepSearchRun, which counts the groups still out and
 * settles the pending reply once, with the sorted page or with the first failure.
 */
#include "automationdeepsearch.h"

#include <algorithm>

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include "aiservices/deepsearchprotocol.h"
#include "aiservices/qaiservice.h"
#include "automationdataparams.h"
#include "automationdeepsearchjob.h"
#include "automationhttp.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "settings/zoltsetting.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

// Submissions go to this one HTTP path; the service command, with its own method, travels inside
// the posted envelope.
const QString kCommandPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");
// Upper bound for the rows asked of one job. A job must cover the merged list from row 0, so deep
// offsets run into it.
constexpr qint64 kMaxJobRows = 2000;

OperationResult failed(const QString& code, const QString& message, int status)
{
    OperationResult r;
    r.error = {code, message, status};
    return r;
}

OperationResult failed(const ErrorPayload& e)
{
    return failed(e.code, e.message, e.httpStatus);
}

const char* const kDisabled = "Deep Search is disabled on this client (experimental feature switch is off). Use "
                              "search.face for identity queries instead.";
const char* const kNoQuestionMode =
    "Deep search (semantic/question mode) is not enabled on the in-scope cameras' AI service. Enable ORV Human deep "
    "search, or use attribute mode / search.face instead.";
const char* const kNoAttributeMode =
    "Deep search (attribute/condition mode) is not enabled on the in-scope cameras' AI service. Enable ORV Human deep "
    "search, or use question mode / search.face instead.";

// Text that does not parse, or that holds something other than an array, gives an empty array;
// deepSearchWithClock relies on this to refuse a malformed channel list.
QJsonArray jsonArrayOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// Anything but a number counts as 0, so a row without a usable timestamp sorts as if its time were
// 0.
double numberOf(const QJsonValue& v)
{
    return v.isDouble() ? v.toDouble() : 0;
}

// Ids may arrive as text or as numbers. Seventeen significant digits tell any two doubles apart,
// so 42 becomes "42" and distinct numeric ids stay distinct.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString();
}

// What one call's jobs share while they run.
struct DeepSearchRun {
    // Resolved only by fail() and answer(); `ended` keeps that to one time.
    std::shared_ptr<QAutomationPendingReply> pending;
    QString requestId;
    DeepSearchQuery query;
    // Keyed by channel id, so that a merged row gets its own channel's subject rather than its
    // group's.
    QMap<QString, QString> subjects;
    QStringList searched;
    QList<DeepSearchGroup> groups;
    // Shares its indexes with `groups` and `done`; both lists must have their full size before
    // groupDone is called.
    QList<QJsonArray> rows; // per group
    QList<bool> done;
    // A runner deletes itself when it finishes, so these pointers can turn null and are tested
    // before use.
    QList<QPointer<DeepSearchJobRunner>> runners;
    // Groups that have not delivered yet; the answer is built when this reaches 0.
    int remaining = 0;
    bool ended = false;
    bool truncated = false;
    bool partial = false;

    // The first failure of one group fails the whole call, and rows that other groups have
    // delivered are dropped.
    void fail(const QString& message)
    {
        if (ended)
            return;
        // Set before the runners are stopped, because a stopped runner still reports its outcome
        // and that report must find the run closed.
        ended = true;
        for (const QPointer<DeepSearchJobRunner>& r : std::as_const(runners))
            if (r)
                r->stop();
        pending->resolve(ErrorPayload{QStringLiteral("AI_SERVICE_ERROR"), message, 502}.toJson());
    }
    // A second delivery for the same index is ignored; otherwise `remaining` would drop twice and
    // the answer would go out with a group missing.
    void groupDone(int index, const QJsonArray& groupRows)
    {
        if (ended || done[index])
            return;
        done[index] = true;
        rows[index] = groupRows;
        if (--remaining == 0)
            answer();
    }
    void answer();
};

// Runs only from groupDone, once the last group is in. Merging comes before paging because offset
// and limit count in the common order, not within a group.
void DeepSearchRun::answer()
{
    ended = true;
    QList<QJsonObject> items;
    for (int g = 0; g < groups.size(); ++g)
        for (const QJsonValue& row : std::as_const(rows[g]))
            items.append(deepSearchItemFromRow(row.toObject(), subjects, groups[g].subject));
    sortDeepSearchItems(items, query.questionMode());
    // Counts the merged rows in hand. Each job is asked for a limited number of rows, so this need
    // not be the number of all matches.
    const qsizetype total = items.size();
    QJsonArray page;
    // Example: offset 40, limit 50 and 60 rows give rows 40 to 59; an offset at or past the total
    // gives an empty page. The sum is 64-bit because an offset near the int maximum plus the limit
    // would overflow.
    for (qsizetype i = query.offset; i < total && i < qint64(query.offset) + query.limit; ++i)
        page.append(items[i]);

    // Asking for further pages does not restart the search in the tab. An error from the frame
    // lookup is dropped, since the result does not depend on the mirror.
    if (query.offset == 0) {
        ErrorPayload ignored;
        mirrorDeepSearch(QAutomationBridge::requireMainFrame(&ignored), query, searched);
    }

    QJsonObject applied{{QStringLiteral("mode"), query.questionMode() ? QStringLiteral("question") : QStringLiteral("attributes")},
                        {QStringLiteral("channelIds"), QJsonArray::fromStringList(searched)}};
    if (query.hasStart)
        applied.insert(QStringLiteral("startTime"), query.startMs);
    if (query.hasEnd)
        applied.insert(QStringLiteral("endTime"), query.endMs);
    QJsonObject result = resultEnvelope(requestId, QStringLiteral("search.deep"));
    result.insert(QStringLiteral("items"), page);
    result.insert(QStringLiteral("count"), page.size());
    result.insert(QStringLiteral("offset"), query.offset);
    result.insert(QStringLiteral("limit"), query.limit);
    result.insert(QStringLiteral("total"), total);
    result.insert(QStringLiteral("truncated"), truncated);
    result.insert(QStringLiteral("partial"), partial);
    result.insert(QStringLiteral("appliedQuery"), applied);
    pending->resolve(result);
}

} // namespace

// search.deep reads "attributes" and "channelIDs" as JSON array text: an
// array becomes one pair of its compact text; a text is kept for the
// operation to parse (a malformed scope is then refused, not widened to
// every camera); any other value is dropped.
QAutomationParams deepSearchParamsFromJson(const QJsonObject& raw)
{
    QAutomationParams params = QAutomationParams::fromJson(raw);
    for (const char* name : {"attributes", "channelIDs"}) {
        const QString key = QString::fromLatin1(name);
        if (!raw.contains(key))
            continue;
        // What the general conversion made of the key goes first, so that a value of another type
        // ends up absent.
        params.remove(key);
        const QJsonValue value = raw.value(key);
        if (value.isArray())
            params.insert(key, QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)));
        else if (value.isString())
            params.insert(key, value.toString());
    }
    return params;
}

QString deepSearchGroupKey(const QString& subject)
{
    // Example: "a.b.c.d" and "a..c" both give "c", while "a.b" is kept whole.
    const QStringList fields = subject.split(QLatin1Char('.'));
    return fields.size() >= 3 ? fields[2] : subject;
}

QList<DeepSearchGroup> groupDeepSearchChannels(const QList<DeepSearchChannel>& channels)
{
    QList<DeepSearchGroup> groups;
    for (const DeepSearchChannel& c : channels) {
        const QString key = deepSearchGroupKey(c.subject);
        // Server and key must both match, as a job runs on one server. Channel 1 on server A, 2 on
        // B and 3 on A, all with key x, give the groups [1, 3] and [2].
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const DeepSearchGroup& g) { return g.server == c.server && g.key == key; });
        if (it == groups.end()) {
            groups.append({c.server, key, c.subject, {c.channelId}});
        } else {
            it->subject = c.subject;
            it->channels.append(c.channelId);
        }
    }
    return groups;
}

QJsonObject deepSearchBody(const DeepSearchQuery& query, const QStringList& channels)
{
    // After merging, one group may fill the whole page, so each job is asked for the rows from 0
    // to the page's end: offset 100 with limit 50 asks for 150, offset 1990 for 2000. The duration
    // rounds up: 1500 ms becomes 2 s, and 1 ms becomes 1 s rather than 0.
    QJsonObject body{{QStringLiteral("guids"), QJsonArray::fromStringList(channels)},
                     {QStringLiteral("limit"), std::min<qint64>(qint64(query.offset) + query.limit, kMaxJobRows)},
                     {QStringLiteral("max_duration_sec"), (query.timeoutMs + 999) / 1000}};
    if (query.hasStart)
        body.insert(QStringLiteral("start_time"), query.startMs);
    if (query.hasEnd)
        body.insert(QStringLiteral("end_time"), query.endMs);
    if (query.questionMode())
        body.insert(QStringLiteral("question"), query.question);
    else
        body.insert(QStringLiteral("attributes"), query.attributes);
    return body;
}

QJsonObject deepSearchItemFromRow(const QJsonObject& row, const QMap<QString, QString>& subjects,
                                  const QString& groupSubject)
{
    // Brought to text because it is the key into `subjects`, whether the server sent a number or a
    // string.
    const QString channel = textOf(row.value(QStringLiteral("channel_id")));
    // A field missing from the row yields an undefined value, which QJsonObject leaves out, so the
    // item then lacks that key. A missing "similarity" is filled in as -1 instead, which sorts
    // below scores of 0 and more in question mode.
    return QJsonObject{
        {QStringLiteral("channelId"), channel},
        {QStringLiteral("subject"), subjects.value(channel, groupSubject)},
        {QStringLiteral("timestamp"), row.value(QStringLiteral("timestamp"))},
        {QStringLiteral("score"), row.contains(QStringLiteral("similarity")) ? row.value(QStringLiteral("similarity"))
                                                                           : QJsonValue(-1)},
        {QStringLiteral("position"), row.value(QStringLiteral("position"))},
        {QStringLiteral("resultId"), row.contains(QStringLiteral("frame_id")) ? row.value(QStringLiteral("frame_id"))
                                                                            : row.value(QStringLiteral("id"))},
        {QStringLiteral("thumbPath"), row.value(QStringLiteral("thumb_path"))}};
}

void sortDeepSearchItems(QList<QJsonObject>& items, bool questionMode)
{
    // The keys are read once per item, not once per comparison.
    struct Key {
        double score, ts;
        QString channel, result;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject& o = items[i];
        keys.push_back({numberOf(o.value(QStringLiteral("score"))), numberOf(o.value(QStringLiteral("timestamp"))),
                        o.value(QStringLiteral("channelId")).toString(), textOf(o.value(QStringLiteral("resultId"))), i});
    }
    // Each level decides only when those above it tie. In question mode a score of 0.9 beats 0.8
    // even when it is older; in attribute mode scores are ignored. Result ids compare as text, so
    // "10" comes before "9". Rows equal in every key keep their merge order.
    std::stable_sort(keys.begin(), keys.end(), [questionMode](const Key& a, const Key& b) {
        if (questionMode && a.score != b.score)
            return a.score > b.score;
        if (a.ts != b.ts)
            return a.ts > b.ts;
        if (a.channel != b.channel)
            return a.channel < b.channel;
        return a.result < b.result;
    });
    QList<QJsonObject> sorted;
    sorted.reserve(items.size());
    // Each index occurs once among the keys, so no item is read again after it was moved out.
    for (const Key& k : keys)
        sorted.append(std::move(items[k.index]));
    items = std::move(sorted);
}

void mirrorDeepSearch(QObject* frame, const DeepSearchQuery& query, const QStringList& channels)
{
    if (!frame)
        return;
    const QString tab = QStringLiteral("humanSearch");
    if (auto* tabs = frame->property("addTabLoader").value<QObject*>()) {
        QVariant exists;
        const bool called = QMetaObject::invokeMethod(tabs, "isTabExist", Q_RETURN_ARG(QVariant, exists),
                                                      Q_ARG(QVariant, tab));
        // A failed lookup counts as a missing tab, so creating it is still tried.
        if (!called || !exists.toBool())
            QMetaObject::invokeMethod(tabs, "createHumanSearchTab", Q_ARG(QVariant, true));
    }
    frame->setProperty("activeTab", tab);
    // Read only after the tab was created and made active. The mode not in use is passed as an
    // empty question or an empty list, and an absent time bound as 0.
    if (auto* loader = frame->property("humanSearchLoader").value<QObject*>())
        QMetaObject::invokeMethod(loader, "searchByAutomation", Q_ARG(QVariant, query.question),
                                  Q_ARG(QVariant, query.questionMode() ? QVariantList() : query.attributes.toVariantList()),
                                  Q_ARG(QVariant, channels), Q_ARG(QVariant, query.hasStart ? query.startMs : 0),
                                  Q_ARG(QVariant, query.hasEnd ? query.endMs : 0));
}

OperationResult deepSearch(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    // With an empty clock each runner falls back to the shared system clock.
    return deepSearchWithClock(service, requestId, params, {});
}

// Works in a fixed order: parameters, scope, accepted channels, groups, then one submission per
// group. Up to the first submission an error is returned directly; afterwards it can only reach
// the caller through the pending reply.
OperationResult deepSearchWithClock(ZoltDataService* service, const QString& requestId, const QAutomationParams& params,
                                    std::shared_ptr<DeepSearchClock> clock)
{
    if (!service)
        return failed(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
    if (!ZoltSetting::instance()->enableDeepSearch())
        return failed(QStringLiteral("DEEP_SEARCH_NOT_SUPPORTED"), QString::fromLatin1(kDisabled), 400);

    DeepSearchQuery query;
    const QString question = params.value(QStringLiteral("question")).trimmed();
    const QString attributesText = params.value(QStringLiteral("attributes")).trimmed();
    const bool hasAttributes = !attributesText.isEmpty() && attributesText != QLatin1String("[]");
    // The two sides are equal when both filters are given (false and false) or neither is (true
    // and true); only a single filter passes.
    if (question.isEmpty() == !hasAttributes)
        return failed(QStringLiteral("INVALID_PARAMS"),
                      QStringLiteral("search.deep requires exactly one of question or attributes"), 400);
    query.question = question;
    if (hasAttributes)
        query.attributes = jsonArrayOf(attributesText);

    ErrorPayload error;
    QDateTime start, end;
    if (params.contains(QStringLiteral("startTime"))) {
        if (!requireTimestampParam(params, QStringLiteral("startTime"), &start, &error))
            return failed(error);
        query.hasStart = true;
        query.startMs = start.toMSecsSinceEpoch();
    }
    if (params.contains(QStringLiteral("endTime"))) {
        if (!requireTimestampParam(params, QStringLiteral("endTime"), &end, &error) ||
            !requireStartBeforeEnd(start, end, &error))
            return failed(error);
        query.hasEnd = true;
        query.endMs = end.toMSecsSinceEpoch();
    }
    // timeoutParam clears the error record, so it comes after the time checks, which have already
    // returned on failure. The two readers below write only on failure, hence the check after each
    // call.
    query.timeoutMs = timeoutParam(params, &error);
    if (!error.code.isEmpty())
        return failed(error);
    query.offset = nonNegativeIntParam(params, QStringLiteral("offset"), &error);
    if (!error.code.isEmpty())
        return failed(error);
    query.limit = limitParam(params, QStringLiteral("limit"), &error);
    if (!error.code.isEmpty())
        return failed(error);

    // The scope: the listed channels, else the one named, else every camera
    // with a deep-search subject.
    QStringList scope;
    // Tells a scope the caller named from the default one; an empty result is judged differently
    // for the two.
    bool explicitScope = true;
    const QString listed = params.value(QStringLiteral("channelIDs")).trimmed();
    const QString single = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    // A non-blank list wins over a single channel given beside it.
    if (!listed.isEmpty()) {
        for (const QJsonValue& v : jsonArrayOf(listed))
            scope.append(v.toString());
    } else if (!single.isEmpty()) {
        scope.append(single);
    } else {
        explicitScope = false;
        for (const QString& id : service->getChannelIdList()) {
            QArdunChannel* channel = service->getChannel(id);
            if (!channel || channel->isRemoved())
                continue;
            // Either subject type qualifies here; the capability of the AI service behind it is
            // judged in the common loop below, for named and default scopes alike.
            if (!channel->getSubjectByType(QStringLiteral("AreaIntrusion")).isEmpty() ||
                !channel->getSubjectByType(QStringLiteral("CrossLineCounting")).isEmpty())
                scope.append(channel->channelID());
        }
    }
    // A named scope that yields nothing is refused rather than widened. An empty default scope
    // passes here and ends below as NO_AI_SUBJECT.
    if (explicitScope && scope.isEmpty())
        return failed(QStringLiteral("INVALID_PARAMS"), QStringLiteral("search.deep channel scope is empty or invalid"), 400);

    // Decides between the two refusals below: a subject without the wanted mode, or no subject at
    // all.
    bool subjectSeen = false;
    QList<DeepSearchChannel> accepted;
    QMap<QString, QString> subjects;
    QStringList searched;
    // Channels that cannot take part are skipped without an error, so a mixed scope searches those
    // that can; appliedQuery then reports the channels really searched.
    for (const QString& id : std::as_const(scope)) {
        QArdunChannel* channel = service->getChannel(id);
        if (!channel)
            continue;
        // AreaIntrusion is preferred; CrossLineCounting is used only when the channel has no such
        // subject.
        QString subject = channel->getSubjectByType(QStringLiteral("AreaIntrusion"));
        if (subject.isEmpty())
            subject = channel->getSubjectByType(QStringLiteral("CrossLineCounting"));
        if (subject.isEmpty())
            continue;
        subjectSeen = true;
        auto* ai = qobject_cast<QAiService*>(channel->getAiService(subject));
        // The service must offer results at all and also support the mode in use: semantics for a
        // question, condition for attributes.
        if (!ai || !ai->humanSearchHasResult() ||
            !(query.questionMode() ? ai->humanSearchSemantics() : ai->humanSearchCondition()))
            continue;
        // An id named twice in the scope is reported once.
        if (!subjects.contains(id))
            searched.append(id);
        subjects.insert(id, subject);
        accepted.append({id, service->getAutonomyLidByChannelID(id), subject});
    }
    const QList<DeepSearchGroup> groups = groupDeepSearchChannels(accepted);
    if (groups.isEmpty()) {
        if (subjectSeen)
            return failed(QStringLiteral("DEEP_SEARCH_NOT_SUPPORTED"),
                          QString::fromLatin1(query.questionMode() ? kNoQuestionMode : kNoAttributeMode), 400);
        return failed(QStringLiteral("NO_AI_SUBJECT"), QStringLiteral("No channel in scope exposes a deep-search AI subject"),
                      400);
    }

    // Held by every callback below, so it lives until the last submission or runner has let go of
    // it, even after the answer was given.
    auto run = std::make_shared<DeepSearchRun>();
    run->pending = std::make_shared<QAutomationPendingReply>();
    run->requestId = requestId;
    run->query = query;
    run->subjects = subjects;
    run->searched = searched;
    run->groups = groups;
    // Sized, and `remaining` set, before the first submission, because groupDone writes by index
    // and counts down to the answer.
    run->rows = QList<QJsonArray>(groups.size());
    run->done = QList<bool>(groups.size(), false);
    run->remaining = int(groups.size());

    const QString mode = query.questionMode() ? QStringLiteral("semantics") : QStringLiteral("conditions");
    const QString what = kCommandPath + QStringLiteral(" /v2/deepsearch/") + mode;
    // Every group's job at once, each within the call's budget.
    for (int g = 0; g < groups.size(); ++g) {
        const DeepSearchGroup& group = groups[g];
        // All channels of a group share one server, so the first stands for the group in the URL
        // and in the network log.
        const QString first = group.channels.first();
        const QString url = service->formatUrlWithChannelID(first, kCommandPath, QString());
        const QJsonObject envelope{{QStringLiteral("cmd"), QStringLiteral("/v2/deepsearch/%1?from=non_mobile").arg(mode)},
                                   {QStringLiteral("subject_name"), group.subject},
                                   {QStringLiteral("method"), QStringLiteral("POST")},
                                   {QStringLiteral("body"), deepSearchBody(query, group.channels)}};
        service->writeNetworkLogByChannelID(first, networkLogSend(what, envelope));
        // Copied because `group` refers into a local list that is gone by the time the reply
        // arrives.
        const QString subject = group.subject;
        runHttpJsonRequest(
            service->restAccessManager(), HttpPost, QUrl(url), envelope, query.timeoutMs, service,
            [run, g, service, first, url, subject, what, clock](const HttpJsonResult& reply) {
                if (!reply.ok) {
                    service->writeNetworkLogByChannelID(first, networkLogFailure(what, reply.message));
                    run->fail(QStringLiteral("Deep search request failed: ") + reply.message);
                    return;
                }
                service->writeNetworkLogByChannelID(first, networkLogReceived(what, reply.json));
                const QJsonObject data = reply.json.value(QStringLiteral("data")).toObject();
                // After the run has ended a reply matters only if it names a valid job, which must
                // still be released on the server.
                if (run->ended && !isValidDeepSearchJobId(data.value(QStringLiteral("job_id")).toString()))
                    return;
                // Without a job id the rows are in this reply already, so the group is finished
                // and needs no runner.
                if (!data.contains(QStringLiteral("job_id"))) {
                    run->groupDone(g, data.value(QStringLiteral("results")).toArray());
                    return;
                }
                const QString jobId = data.value(QStringLiteral("job_id")).toString();
                // The id becomes part of the path of every later command for this job, so it is
                // checked before a runner gets it.
                if (!isValidDeepSearchJobId(jobId)) {
                    run->fail(QStringLiteral("Deep search returned a malformed job id"));
                    return;
                }
                // Recorded before the runner starts. The runner calls forgetDeepSearchJob once the
                // server has deleted the job or no longer knows it.
                recordDeepSearchJob(first, subject, jobId);
                // A job made after another group failed is still released.
                DeepSearchJobRunner* runner = DeepSearchJobRunner::start(
                    service, first, url, subject, jobId, run->query.timeoutMs,
                    [run, g](const DeepSearchJobOutcome& outcome) {
                        if (!outcome.ok) {
                            run->fail(QStringLiteral("Deep search job failed: 0x%1 %2")
                                          .arg(QString::number(outcome.errorCode, 16), outcome.message));
                            return;
                        }
                        // The flags are merged before groupDone, since the last group's call
                        // builds the answer at once and reads them there. One truncated or partial
                        // job marks the whole result.
                        run->truncated = run->truncated || outcome.truncated;
                        run->partial = run->partial || outcome.partial;
                        run->groupDone(g, outcome.rows);
                    },
                    clock);
                // The runner makes its first pass only from the event loop, so it is registered
                // before it can report. If the run has already ended, it is stopped before its
                // first poll and goes straight to cancel and delete.
                run->runners.append(runner);
                if (run->ended)
                    runner->stop();
            });
    }
    // The caller gets the pending reply now; answer() or fail() resolves it later.
    OperationResult r;
    r.pending = run->pending;
    return r;
}

} // namespace automationdata
