// The face-profile operation controller over a scripted transport: a
// subclass whose answers come later from the event loop, as a real
// transport's do, either by a script or held until the test releases them.
// Discovery, the selection it offers, starting and pumping operations (three
// stores in flight), background operations after a session reset, retries,
// re-arming, and each store's pipeline: groups, photos, the stranger's crop,
// the request bodies and the server codes.
#include "aiservices/qaiservice.h"
#include "aiservices/qfaceprofileoperationcontroller.h"
#include "appstate/globaldata.h"
#include "clienttestsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Phase = QFaceProfileTargetModel::Phase;

// One transport call as the controller made it. The kind decides what is filled in: commands have
// a path and a body, images a profile and face id, uploads a file name and bytes. Just one
// callback is set, bytesDone for images and commandDone for the other two. Scripted records these
// in order and answers them by its script or when the test says so; the shared pointer keeps a
// callback usable after the request has left the controller's hands.
struct Request {
    QString kind; // "command", "image", "upload"
    QString channelId, subject, path, method;
    QJsonObject body;
    QString fileName, profileId, faceId;
    QByteArray bytes;
    QFaceProfileOperationController::CommandCallback commandDone;
    QFaceProfileOperationController::BytesCallback bytesDone;
    // Set as soon as an answer is queued, not when it is delivered. held() filters on it, and
    // answer() refuses a second answer unless a test resets it on purpose.
    bool answered = false;
};
using RequestPtr = std::shared_ptr<Request>;

// ok false stands for a request that failed in transport. A store that refuses is ok true with a
// nonzero "error_code" in the reply, and the controller treats the two differently. Images use
// bytes, everything else uses reply.
struct Answer {
    Answer(bool ok = true, const QJsonObject& reply = {}, const QByteArray& bytes = {}) : ok(ok), reply(reply), bytes(bytes) {}
    bool ok;
    QJsonObject reply;
    QByteArray bytes;
};

class Scripted : public QFaceProfileOperationController {
public:
    // Read whenever the controller asks for the services, so a test can take a store away between
    // discovery and apply.
    QJsonArray services;
    QHash<QString, QString> owners; // channel -> server id
    // The answer of a request, or none to hold it for the test.
    std::function<std::optional<Answer>(const Request&)> script;
    // Everything sent so far, answered or not. Tests clear it to look at one phase alone.
    QList<RequestPtr> requests;
    int queued = 0; // answers not yet delivered

    // Delivery waits for the event loop, so a callback never runs inside the call that sent the
    // request. queued drops before the callback runs, and scripted requests made by that callback
    // raise it again before the loop goes on. A waiter that sees 0 therefore knows no scripted
    // answer is still on its way.
    void answer(const RequestPtr& r, const Answer& a)
    {
        ASSERT_FALSE(r->answered) << r->path.toStdString();
        r->answered = true;
        ++queued;
        QTimer::singleShot(0, this, [this, r, a] {
            --queued;
            if (r->commandDone)
                r->commandDone(a.ok, a.reply);
            else
                r->bytesDone(a.ok, a.bytes);
        });
    }
    // Returns a copy in sending order, so a caller can walk it while its answers lead to new
    // requests.
    QList<RequestPtr> held() const
    {
        QList<RequestPtr> out;
        for (const RequestPtr& r : requests) {
            if (!r->answered)
                out << r;
        }
        return out;
    }
    // Images and uploads are found under the made-up methods "IMAGE" and "UPLOAD". They have no
    // path, so they are looked up without a prefix.
    QList<RequestPtr> sent(const QString& method, const QString& pathPrefix = QString()) const
    {
        QList<RequestPtr> out;
        for (const RequestPtr& r : requests) {
            if (r->method == method && r->path.startsWith(pathPrefix))
                out << r;
        }
        return out;
    }

protected:
    QJsonArray faceServices() override { return services; }
    // Leaves found false and the name empty for an unknown channel, which is how a test gets a
    // store that belongs to no server.
    QFaceProfileStoreCatalog::OwnerInfo ownerInfo(const QString& channelId) override
    {
        QFaceProfileStoreCatalog::OwnerInfo o;
        o.found = owners.contains(channelId);
        o.id = owners.value(channelId);
        o.name = o.found ? QStringLiteral("Server ") + o.id : QString();
        return o;
    }
    void sendCommand(const QString& channelId, const QString& subject, const QString& path, const QString& method,
                     const QJsonObject& body, CommandCallback callback) override
    {
        auto r = std::make_shared<Request>();
        r->kind = QStringLiteral("command");
        r->channelId = channelId, r->subject = subject, r->path = path, r->method = method, r->body = body;
        r->commandDone = std::move(callback);
        push(r);
    }
    void fetchProfileImage(const QString& channelId, const QString& subject, const QString& profileId,
                           const QString& faceId, BytesCallback callback) override
    {
        auto r = std::make_shared<Request>();
        r->kind = QStringLiteral("image");
        r->method = QStringLiteral("IMAGE");
        r->channelId = channelId, r->subject = subject, r->profileId = profileId, r->faceId = faceId;
        r->bytesDone = std::move(callback);
        push(r);
    }
    void uploadPhoto(const QString& channelId, const QString& subject, const QString& fileName,
                     const QByteArray& bytes, CommandCallback callback) override
    {
        auto r = std::make_shared<Request>();
        r->kind = QStringLiteral("upload");
        r->method = QStringLiteral("UPLOAD");
        r->channelId = channelId, r->subject = subject, r->fileName = fileName, r->bytes = bytes;
        r->commandDone = std::move(callback);
        push(r);
    }

private:
    // The request is recorded before the script sees it. Without a script, or when the script
    // returns nothing, it stays unanswered until the test takes it from held().
    void push(const RequestPtr& r)
    {
        requests << r;
        if (script) {
            if (std::optional<Answer> a = script(*r))
                answer(r, *a);
        }
    }
};

// The address matters only for a channel with no owner, where it forms the store id. A status of
// "disable" makes the store listed but not eligible.
QJsonObject face(const QString& channel, const QString& subject, const QString& address = QString(),
                 const QString& status = QStringLiteral("enable"))
{
    return {{"channel_guid", channel},
            {"subj_name", subject},
            {"data", QJsonObject{{"address", address}, {"hardware_info", "AI"}, {"status", status}}}};
}

// What a well-behaved store answers; every other store holds the profile
// "P-7" with that key in group "g-<subject>".
std::optional<Answer> serverLike(const Request& r)
{
    // Counts over the whole program, so uploaded face ids are distinct but depend on which tests
    // ran before. Tests should not expect a fixed "up-1".
    static int uploads = 0;
    if (r.kind == "image")
        return Answer{true, {}, QByteArray("JPEG of ") + r.faceId.toUtf8()};
    if (r.kind == "upload") {
        ++uploads;
        return Answer{true,
                      {{"error_code", 0},
                       {"faces", QJsonArray{QJsonObject{{"face_id", QStringLiteral("up-%1").arg(uploads)},
                                                        {"face_postion", QJsonObject{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}}}}}}};
    }
    // The default group comes second, so taking the first group in the list would show up as
    // "other".
    if (r.path.startsWith("/face/groups"))
        return Answer{true,
                      {{"data", QJsonArray{QJsonObject{{"group_id", "other"}, {"default", false}},
                                           QJsonObject{{"group_id", "def-" + r.subject}, {"default", true}}}}}};
    // The first profile is a near miss with the id "wrong": the caller has to compare the key
    // itself and not trust the filter to return one match.
    if (r.path.startsWith("/face/profiles?from=non_mobile&limit=100"))
        return Answer{true,
                      {{"profiles", QJsonArray{QJsonObject{{"key", "K-1x"}, {"profile_id", "wrong"}},
                                               QJsonObject{{"key", "K 1&2"},
                                                           {"profile_id", "P-" + r.subject},
                                                           {"group", QJsonObject{{"group_id", "g-" + r.subject}}}}}}}};
    // Each source of a group id has its own prefix: "g-" from the profile list, "info-" from the
    // profile's info, "def-" from the groups. A request body thus tells where the controller got
    // its group.
    if (r.path.contains("/info?"))
        return Answer{true, {{"profile", QJsonObject{{"group", QJsonObject{{"group_id", "info-" + r.subject}}}}}}};
    // Creating, changing and deleting a profile all end here and succeed. The subject in the
    // made-up id shows which store's reply was passed on.
    return Answer{true, {{"error_code", 0}, {"profile_id", "made-" + r.subject}}};
}

// Each test starts with five channels owned by five servers and a script that answers at once.
// Tests that need control over timing set the script to nullptr and answer from held().
class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl.owners = {{"chA", "A"}, {"chB", "B"}, {"chC", "C"}, {"chD", "D"}, {"chE", "E"}};
        ctl.script = serverLike;
    }
    // Replaces the service list, for n up to 5: stores(2) gives chA/faceA and chB/faceB. It also
    // undoes a store that was disabled or removed earlier in the test.
    void stores(int n)
    {
        ctl.services = {};
        const char* ids = "ABCDE";
        for (int i = 0; i < n; ++i)
            ctl.services.append(face(QStringLiteral("ch%1").arg(ids[i]), QStringLiteral("face%1").arg(ids[i])));
    }
    const QList<FaceProfileTargetRow>& rows() { return ctl.targets()->rows(); }
    // Every queued answer delivered (the script answers what it is asked
    // meanwhile too).
    void drain()
    {
        // Held requests are not counted, so this returns while some are still open; that is what
        // lets a test stop in the middle of an operation.
        ASSERT_TRUE(orvtest::waitFor([&] { return ctl.queued == 0; }));
    }
    // Also waits for the operation to end, so it times out if a request is held. During discovery
    // alone it amounts to drain().
    bool settled()
    {
        return orvtest::waitFor([&] { return !ctl.running() && ctl.queued == 0; }, 5000);
    }
    // The key holds a space and an ampersand, so a query that is not escaped would break or match
    // the wrong profile.
    QVariantMap snapshot(const QVariantList& photos = {})
    {
        return {{"name", "Ann"}, {"key", "K 1&2"}, {"description", "d"}, {"groupId", "g0"}, {"photos", photos}};
    }
    Scripted ctl;
};

TEST_F(Controller, OneStoreIsNoMultiStoreSession)
{
    stores(1);
    QSignalSpy state(&ctl, &QFaceProfileOperationController::stateChanged);
    QSignalSpy finished(&ctl, &QFaceProfileOperationController::discoveryFinished);
    ctl.beginDiscovery("edit", "chA", "faceA", "K 1&2", "P-1");
    EXPECT_FALSE(ctl.multiStore());
    EXPECT_EQ(ctl.targets()->count(), 0);
    // Both signals come even though there is no session, once each and without the event loop, so
    // a listener is not left waiting for discovery to end.
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(ctl.requests.isEmpty());
    // Without a multi-store session the apply is refused, and the caller sees this from the return
    // value.
    EXPECT_FALSE(ctl.applyOperation(snapshot()));

    stores(3);
    ctl.beginDiscovery("edit", "chZ", "faceZ", "K 1&2", "P-1"); // the initiating store is unknown
    EXPECT_FALSE(ctl.multiStore());
    EXPECT_EQ(ctl.targets()->count(), 0);
}

TEST_F(Controller, AddNeedsNoDiscoveryAndSelectsOnlyTheInitiatingStoreWhichComesFirst)
{
    stores(3);
    // chX is not among the owners, so this store gets its id from the address; being disabled, it
    // is listed but cannot be chosen.
    ctl.services.append(face("chX", "faceX", "10.0.0.9", "disable"));
    QSignalSpy finished(&ctl, &QFaceProfileOperationController::discoveryFinished);
    ctl.beginDiscovery("add", "chC", "faceC", "", "");
    EXPECT_TRUE(ctl.requests.isEmpty());
    EXPECT_FALSE(ctl.discovering());
    // Already emitted inside beginDiscovery, as "add" has nothing to ask the stores.
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(rows().size(), 4);
    EXPECT_EQ(rows().at(0).storeId, "server:C"); // last of the servers, moved first
    EXPECT_EQ(rows().at(1).storeId, "server:A");
    EXPECT_EQ(rows().at(2).storeId, "server:B");
    EXPECT_EQ(rows().at(3).storeId, "box:10.0.0.9");
    // Locked keeps the initiating store in the selection; the other stores are offered but start
    // unselected.
    EXPECT_TRUE(rows().at(0).locked && rows().at(0).selected && rows().at(0).eligible);
    EXPECT_TRUE(rows().at(1).eligible && !rows().at(1).selected);
    EXPECT_FALSE(rows().at(3).eligible);
    EXPECT_EQ(rows().at(3).errorText, "This server is currently disabled.");
    // Three of the four rows: the disabled box does not count.
    EXPECT_EQ(ctl.targets()->eligibleCount(), 3);
    EXPECT_EQ(ctl.targets()->selectedCount(), 1);
    EXPECT_TRUE(ctl.canApply());
    EXPECT_EQ(ctl.initiatingStoreId(), "server:C");

    // An empty subject finds the store by channel.
    ctl.beginDiscovery("add", "chB", "", "", "");
    EXPECT_EQ(ctl.initiatingStoreId(), "server:B");
}

TEST_F(Controller, ADisabledInitiatingStoreOrTheWrongApplyMethodStartsNothing)
{
    stores(2);
    ctl.services[0] = face("chA", "faceA", "", "disable");
    ctl.beginDiscovery("add", "chA", "faceA", "", "");
    // A disabled initiating store still gives a session with its rows, but nothing can be applied,
    // even though B is enabled.
    ASSERT_TRUE(ctl.multiStore());
    EXPECT_TRUE(rows().at(0).locked);
    EXPECT_FALSE(rows().at(0).eligible);
    EXPECT_FALSE(ctl.initiatingEligible());
    EXPECT_FALSE(ctl.canApply());
    EXPECT_FALSE(ctl.applyOperation(snapshot()));
    EXPECT_FALSE(ctl.applyDelete());

    // Builds the list anew, which enables A again for the part about the apply methods.
    stores(2);
    ctl.beginDiscovery("edit", "chA", "faceA", "K 1&2", "P-1");
    ASSERT_TRUE(settled());
    drain();
    EXPECT_FALSE(ctl.discovering());
    EXPECT_FALSE(ctl.applyDelete()); // edit is saved, not deleted
    ctl.beginDiscovery("delete", "chA", "faceA", "K 1&2", "P-1");
    drain();
    EXPECT_FALSE(ctl.applyOperation(snapshot()));
    // Two discoveries with one other store each make two requests; the refused applies added none
    // and did not mark the session as applied.
    EXPECT_TRUE(ctl.requests.size() == 2 && !ctl.applied());
}

TEST_F(Controller, DiscoveryFindsTheKeyOnEachStoreAndDropsStaleReplies)
{
    stores(4);
    ctl.services[3] = face("chD", "faceD", "", "disable");
    ctl.script = nullptr; // held
    ctl.beginDiscovery("edit", "chA", "faceA", "K 1&2", "P-1");
    EXPECT_TRUE(ctl.discovering());
    ASSERT_EQ(ctl.requests.size(), 2); // not the initiating, not the disabled store
    // The key "K 1&2" is escaped to K%201%262; a bare ampersand would end the filter value early.
    EXPECT_EQ(ctl.requests.at(0)->path, "/face/profiles?from=non_mobile&limit=100&page=1&filter=K%201%262&filter_field=key");
    EXPECT_EQ(ctl.requests.at(0)->subject, "faceB");
    EXPECT_EQ(rows().at(1).phase, Phase::Discovering);

    // A new discovery: the old replies change nothing.
    const QList<RequestPtr> old = ctl.held();
    ctl.beginDiscovery("edit", "chA", "faceA", "K 1&2", "P-1");
    // The two requests of the first discovery are still open beside the two new ones.
    ASSERT_EQ(ctl.held().size(), 4);
    // These replies hold a matching profile for their store, so if they were not recognised as
    // belonging to the earlier discovery, the rows would turn Ready.
    for (const RequestPtr& r : old)
        ctl.answer(r, *serverLike(*r));
    drain();
    EXPECT_TRUE(ctl.discovering());
    EXPECT_EQ(rows().at(1).phase, Phase::Discovering);

    QSignalSpy finished(&ctl, &QFaceProfileOperationController::discoveryFinished);
    const QList<RequestPtr> fresh = ctl.held();
    ctl.answer(fresh.at(0), *serverLike(*fresh.at(0)));                         // faceB has it
    // The key has a trailing space, so it is not the same key: the match is exact and C ends up
    // not eligible.
    ctl.answer(fresh.at(1), Answer{true, {{"profiles", QJsonArray{QJsonObject{{"key", "K 1&2 "}, {"profile_id", "x"}}}}}});
    drain();
    EXPECT_FALSE(ctl.discovering());
    EXPECT_EQ(finished.count(), 1);
    // Looked up by store id instead of position, so the checks do not rest on the order of the
    // rows.
    const FaceProfileTargetRow& b = rows().at(ctl.targets()->rowIndexOf("server:B"));
    EXPECT_TRUE(b.eligible);
    EXPECT_EQ(b.profileId, "P-faceB");
    // The group comes along with the profile in the discovery reply and is used later by an edit.
    EXPECT_EQ(b.groupId, "g-faceB");
    EXPECT_EQ(b.phase, Phase::Ready);
    const FaceProfileTargetRow& c = rows().at(ctl.targets()->rowIndexOf("server:C"));
    EXPECT_FALSE(c.eligible);
    EXPECT_EQ(c.errorText, "No profile with the same key exists on this server.");
    const FaceProfileTargetRow& d = rows().at(ctl.targets()->rowIndexOf("server:D"));
    EXPECT_EQ(d.errorText, "This server is currently disabled.");

    // A failed check.
    ctl.beginDiscovery("delete", "chA", "faceA", "K 1&2", "P-1");
    // Every earlier request has been answered by now, so held() gives just the checks of this
    // discovery.
    for (const RequestPtr& r : ctl.held())
        ctl.answer(r, Answer{false, {}, {}});
    drain();
    EXPECT_EQ(rows().at(1).errorText, "Unable to check this server.");
    EXPECT_FALSE(rows().at(1).eligible);
}

TEST_F(Controller, FiveStoresRunThreeAtATime)
{
    stores(5);
    ctl.beginDiscovery("delete", "chA", "faceA", "K 1&2", "P-1");
    drain();
    ctl.targets()->selectAll();
    ctl.script = nullptr;
    QSignalSpy completed(&ctl, &QFaceProfileOperationController::operationCompleted);
    // Discovery has already sent requests of its own, so the operation's are counted from here.
    const int before = ctl.requests.size();
    ASSERT_TRUE(ctl.applyDelete());
    EXPECT_TRUE(ctl.running());
    EXPECT_TRUE(ctl.targets()->selectionLocked());
    QList<RequestPtr> held = ctl.held();
    ASSERT_EQ(held.size(), 3);
    // The initiating store uses the profile id given to beginDiscovery, the others the id
    // discovery found for them.
    EXPECT_EQ(held.at(0)->path, "/face/profiles/P-1?from=non_mobile");
    EXPECT_EQ(held.at(1)->path, "/face/profiles/P-faceB?from=non_mobile");
    // Stores waiting for a free place count as running too: three in flight and two waiting make
    // 5.
    EXPECT_EQ(ctl.targets()->runningCount(), 5);
    ctl.answer(held.at(1), Answer{true, {{"error_code", 0}}, {}});
    drain();
    ASSERT_EQ(ctl.held().size(), 3);
    // B's answer freed one place, which D took. A, C and D are now open, and D is last because it
    // was sent last.
    EXPECT_EQ(ctl.held().at(2)->subject, "faceD");
    EXPECT_EQ(ctl.requests.size() - before, 4);
    // The first round answers A, C and D and lets E start, the second answers E. The bound stops
    // the test from looping forever if requests keep coming.
    for (int round = 0; round < 3 && !ctl.held().isEmpty(); ++round) {
        for (const RequestPtr& r : ctl.held())
            ctl.answer(r, Answer{true, {{"error_code", 0}}, {}});
        drain();
    }
    ASSERT_EQ(completed.count(), 1);
    // The arguments are the number of stores that succeeded, the number that failed, and whether
    // the session is still the one shown.
    EXPECT_EQ(completed.at(0).at(1).toInt(), 5);
    EXPECT_EQ(completed.at(0).at(2).toInt(), 0);
    EXPECT_TRUE(completed.at(0).at(3).toBool());
    EXPECT_EQ(ctl.targets()->succeededCount(), 5);
}

TEST_F(Controller, AStoreThatFailsWhileStartingLetsTheNextStartWithinTheLimit)
{
    stores(5);
    ctl.beginDiscovery("delete", "chA", "faceA", "K 1&2", "P-1");
    drain();
    ctl.targets()->selectAll();
    ctl.script = nullptr;
    // Removed after discovery, so B is selected and Ready but is looked up in vain when its work
    // starts. It fails without sending anything, while applyDelete is still starting stores.
    ctl.services.removeAt(1); // B is gone when its work starts
    ASSERT_TRUE(ctl.applyDelete());
    // B's failure gives its place to D during that same start. If the nested start and the outer
    // one both filled the place, E would be in flight as well.
    EXPECT_EQ(ctl.held().size(), 3); // A, C, D: never four
    const FaceProfileTargetRow& b = rows().at(ctl.targets()->rowIndexOf("server:B"));
    EXPECT_EQ(b.phase, Phase::Failed);
    EXPECT_EQ(b.errorText, "This server is no longer available.");
    // The store may come back, so this failure can be tried again.
    EXPECT_TRUE(b.retryable);
    EXPECT_TRUE(ctl.sent("DELETE", "/face/profiles/P-faceB").isEmpty());
}

TEST_F(Controller, AClearedSessionLetsItsOperationFinishInTheBackground)
{
    stores(3);
    ctl.beginDiscovery("delete", "chA", "faceA", "K 1&2", "P-1");
    drain();
    ctl.targets()->selectAll();
    ctl.script = nullptr;
    QSignalSpy completed(&ctl, &QFaceProfileOperationController::operationCompleted);
    ASSERT_TRUE(ctl.applyDelete());
    // Clearing empties the rows at once but leaves the three open requests and their operation
    // alone, so a dialog can close while deletes are under way.
    ctl.clearSession();
    EXPECT_EQ(ctl.targets()->count(), 0);
    EXPECT_TRUE(ctl.running());
    EXPECT_EQ(ctl.operationCount(), 1);
    for (const RequestPtr& r : ctl.held())
        ctl.answer(r, Answer{true, {{"error_code", 0}}, {}});
    drain();
    ASSERT_EQ(completed.count(), 1);
    EXPECT_FALSE(completed.at(0).at(3).toBool()); // not visible
    // An operation in the background is dropped as soon as it ends. One whose session is still
    // shown stays, as its failed stores may be retried.
    EXPECT_EQ(ctl.operationCount(), 0);
    EXPECT_FALSE(ctl.running());
}

TEST_F(Controller, RetriesAndTheirLimits)
{
    stores(3);
    ctl.beginDiscovery("add", "chA", "faceA", "", "");
    ctl.targets()->selectAll();
    // Set after discovery, which in "add" sends nothing. B reports a key that exists already and C
    // that it is busy, the first being final and the second worth a retry. C's "error_message" is
    // there to show that the text for a known code wins over it.
    ctl.script = [](const Request& r) -> std::optional<Answer> {
        if (r.method == "POST" && r.subject == "faceB")
            return Answer{true, {{"error_code", double(0xC0040901)}}, {}};
        if (r.method == "POST" && r.subject == "faceC")
            return Answer{true, {{"error_code", double(0xC004094F)}, {"error_message", "x"}}, {}};
        return serverLike(r);
    };
    QSignalSpy completed(&ctl, &QFaceProfileOperationController::operationCompleted);
    ASSERT_TRUE(ctl.applyOperation(snapshot()));
    ASSERT_TRUE(settled());
    // Copies, so later changes to the rows cannot alter what is checked here.
    const FaceProfileTargetRow b = rows().at(ctl.targets()->rowIndexOf("server:B"));
    const FaceProfileTargetRow c = rows().at(ctl.targets()->rowIndexOf("server:C"));
    EXPECT_EQ(b.errorText, "This profile key already exists.");
    EXPECT_FALSE(b.retryable);
    EXPECT_EQ(c.errorText, "The system is busy, please try again later.");
    EXPECT_TRUE(c.retryable);
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(completed.at(0).at(2).toInt(), 2);

    const int posts = ctl.sent("POST").size();
    // B's failure is not retryable, so the call does nothing: no further POST and no running
    // operation.
    ctl.retryTarget("server:B"); // not retryable
    EXPECT_EQ(ctl.sent("POST").size(), posts);
    EXPECT_FALSE(ctl.running());

    ctl.script = serverLike;
    ctl.retryAllFailed();
    EXPECT_TRUE(ctl.running());
    ASSERT_TRUE(settled());
    drain();
    // One more POST, for C alone: A has already succeeded and B is not retryable.
    EXPECT_EQ(ctl.sent("POST").size(), posts + 1);
    // The retry does not go on from the failed step; it asks for the groups again before it posts.
    EXPECT_EQ(ctl.sent("GET", "/face/groups").back()->subject, "faceC"); // its work starts over
    ASSERT_EQ(completed.count(), 2);
    // A and C now count as succeeded and B as failed, although the retry touched only C.
    EXPECT_EQ(completed.at(1).at(1).toInt(), 2); // counts over all targets
    EXPECT_EQ(completed.at(1).at(2).toInt(), 1);
}

TEST_F(Controller, ARepliedEarlierAttemptIsIgnored)
{
    stores(2);
    ctl.beginDiscovery("delete", "chA", "faceA", "K 1&2", "P-1");
    drain();
    ctl.targets()->selectAll();
    ctl.script = nullptr;
    ASSERT_TRUE(ctl.applyDelete());
    // Keeps the first attempt's requests, and with them their callbacks, for use after the retry.
    QList<RequestPtr> first = ctl.held();
    ASSERT_EQ(first.size(), 2);
    ctl.answer(first.at(0), Answer{true, {{"error_code", 0}}, {}});
    ctl.answer(first.at(1), Answer{false, {}, {}});
    drain();
    EXPECT_EQ(ctl.targets()->failedCount(), 1);
    // The failed store's request is retried; a late second answer of the
    // first attempt (a transport that called back twice) must not count.
    ctl.retryTarget("server:B");
    ASSERT_EQ(ctl.held().size(), 1);
    const RequestPtr second = ctl.held().at(0);
    // Gets round the guard in answer(), so the old callback can be called a second time.
    first.at(1)->answered = false;
    ctl.answer(first.at(1), Answer{true, {{"error_code", 0}}, {}});
    drain();
    // Had the late success counted, B would be done and the operation over. B has to stay Applying
    // until the second attempt's own answer arrives.
    EXPECT_TRUE(ctl.running());
    EXPECT_EQ(rows().at(1).phase, Phase::Applying);
    ctl.answer(second, Answer{true, {{"error_code", 0}}, {}});
    drain();
    EXPECT_FALSE(ctl.running());
    EXPECT_EQ(ctl.targets()->succeededCount(), 2);
}

TEST_F(Controller, EditSendsTheDiscoveredKeyAndResolvesGroupsOnlyWhenUnknown)
{
    stores(3);
    // C's discovery names no group: its profile info is asked.
    ctl.script = [](const Request& r) -> std::optional<Answer> {
        // The id contains a slash, so it has to be escaped in a path: "P/C" becomes P%2FC. With no
        // group in the reply, the group must be asked for before C can be patched.
        if (r.subject == "faceC" && r.path.startsWith("/face/profiles?"))
            return Answer{true, {{"profiles", QJsonArray{QJsonObject{{"key", "K 1&2"}, {"profile_id", "P/C"}}}}}};
        return serverLike(r);
    };
    ctl.beginDiscovery("edit", "chA", "faceA", "K 1&2", "P-1");
    drain();
    ASSERT_FALSE(ctl.discovering());
    ctl.targets()->selectAll();
    QVariantMap snap = snapshot();
    // The edited key must not reach the stores: each PATCH is expected to carry the key discovery
    // searched for.
    snap["key"] = "changed";
    QSignalSpy crud(&ctl, &QFaceProfileOperationController::initiatingCrudSucceeded);
    ASSERT_TRUE(ctl.applyOperation(snap));
    ASSERT_TRUE(settled());
    drain();
    const QList<RequestPtr> patches = ctl.sent("PATCH");
    ASSERT_EQ(patches.size(), 3);
    for (const RequestPtr& p : patches)
        EXPECT_EQ(p->body["key"].toString(), "K 1&2") << p->subject.toStdString();
    EXPECT_EQ(patches.at(0)->path, "/face/profiles/P-1?from=non_mobile&");
    EXPECT_EQ(patches.at(0)->body["group_id"].toString(), "g0"); // the snapshot's, for the initiating store
    const RequestPtr b = ctl.sent("PATCH", "/face/profiles/P-faceB").value(0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->body["group_id"].toString(), "g-faceB"); // from discovery, not asked again
    const RequestPtr c = ctl.sent("PATCH", "/face/profiles/P%2FC").value(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->body["group_id"].toString(), "info-faceC");
    // The slash at the end of the prefix leaves out the profile lists, whose path goes on with a
    // question mark. Only C's info request remains.
    const QList<RequestPtr> infos = ctl.sent("GET", "/face/profiles/");
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos.at(0)->path, "/face/profiles/P%2FC/info?from=non_mobile&task_type=live");
    EXPECT_TRUE(ctl.sent("GET", "/face/groups").isEmpty());
    // Emitted for the initiating store alone, though three stores succeeded, and with that store's
    // own reply.
    ASSERT_EQ(crud.count(), 1);
    EXPECT_EQ(crud.at(0).at(0).toString(), "edit");
    EXPECT_EQ(crud.at(0).at(1).toMap().value("profile_id").toString(), "made-faceA");
}

TEST_F(Controller, AddPutsOtherStoresInTheirDefaultGroupAndCarriesPhotosInOrder)
{
    stores(2);
    QTemporaryDir dir;
    QFile local(dir.filePath("mine.PNG"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("PNG bytes");
    local.close();
    // The stranger's crop lies in the initiating service's face cache.
    const QString cache = QAiService::faceCacheDirPathOf("faceA");
    ASSERT_TRUE(QDir().mkpath(cache));
    const QString crop = cache + "/r-9.jpg";
    QFile cropFile(crop);
    ASSERT_TRUE(cropFile.open(QIODevice::WriteOnly));
    cropFile.write("crop");
    cropFile.close();

    ctl.beginDiscovery("add", "chA", "faceA", "", "");
    ctl.targets()->selectAll();
    ctl.script = serverLike;
    // Four photos that differ in what they carry: f1 a whole rectangle and the key face mark, f2 a
    // rectangle with only x, the third a local file, and f4 no position at all.
    QVariantMap snap = snapshot({QVariantMap{{"face_id", "f1"}, {"source", "database"}, {"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}, {"key_face", true}},
                                 QVariantMap{{"face_id", "f2"}, {"source", "database"}, {"x", 0.5}},
                                 QVariantMap{{"source", "local"}, {"local_path", local.fileName()}},
                                 QVariantMap{{"face_id", "f4"}, {"source", "database"}}});
    snap["strangerId"] = "s-5";
    snap["resultId"] = "r-9";
    snap["strangerImagePath"] = crop;
    // The initiating store has no source profile in "add": photos without a
    // local file cannot be fetched from it.
    ASSERT_TRUE(ctl.applyOperation(snap));
    ASSERT_TRUE(settled());
    drain();
    const FaceProfileTargetRow b = rows().at(1);
    EXPECT_EQ(b.phase, Phase::Failed);
    EXPECT_EQ(b.errorText, "A photo could not be transferred to this server.");
    // Without a source profile there is nowhere to fetch f1 from, and trying again would not
    // change that.
    EXPECT_FALSE(b.retryable);

    // With a source profile (edit of a profile that exists on the initiating
    // store only through discovery of another) the photos are fetched.
    ctl.services = {};
    stores(2);
    ctl.beginDiscovery("edit", "chA", "faceA", "K 1&2", "P-1");
    drain();
    ctl.targets()->selectAll();
    // Drops the discovery requests, so the order below starts with the pipeline itself.
    ctl.requests.clear();
    ASSERT_TRUE(ctl.applyOperation(snap));
    ASSERT_TRUE(settled());
    drain();
    EXPECT_EQ(ctl.targets()->succeededCount(), 2);
    QStringList order;
    for (const RequestPtr& r : ctl.requests) {
        // Images are fetched from the initiating store, so their subject is faceA; they are let in
        // by kind to show how they interleave with B's uploads.
        if (r->subject == "faceB" || r->kind == "image")
            order << r->kind + ":" + (r->kind == "image" ? r->faceId : r->fileName + r->path);
    }
    // Photos are handled one after another, each fetched and uploaded before the next. The number
    // in a name is the place in the list, so f4 is photo_4.jpg although the local file kept its
    // own name. The stranger's crop follows the photos, and the profile is written last, once all
    // face ids are known.
    EXPECT_EQ(order, (QStringList{"image:f1", "upload:photo_1.jpg", "image:f2", "upload:photo_2.jpg",
                                  "upload:mine.PNG", "image:f4", "upload:photo_4.jpg", "upload:r-9.jpg",
                                  "command:/face/profiles/P-faceB?from=non_mobile&"}));
    const RequestPtr image = ctl.sent("IMAGE").value(0);
    EXPECT_EQ(image->channelId, "chA");
    EXPECT_EQ(image->profileId, "P-1");
    // Indexes follow the upload order just checked: 2 is the local file, 4 the stranger's crop.
    EXPECT_EQ(ctl.sent("UPLOAD").value(2)->bytes, "PNG bytes");
    EXPECT_EQ(ctl.sent("UPLOAD").value(4)->bytes, "crop");

    const RequestPtr other = ctl.sent("PATCH", "/face/profiles/P-faceB").value(0);
    ASSERT_TRUE(other);
    const QJsonArray faces = other->body["faces"].toArray();
    ASSERT_EQ(faces.size(), 5);
    // The face id is compared with itself because upload ids depend on earlier tests. The
    // rectangle is the 1, 2, 3, 4 of the upload reply, not the snapshot's 0.1 to 0.4, while the
    // key face mark is kept from the snapshot.
    EXPECT_EQ(faces.at(0).toObject(), (QJsonObject{{"face_id", faces.at(0)["face_id"]}, {"source", "local"}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}, {"key_face", true}}));
    EXPECT_FALSE(faces.at(1).toObject().contains("key_face"));
    const RequestPtr init = ctl.sent("PATCH", "/face/profiles/P-1").value(0);
    ASSERT_TRUE(init);
    const QJsonArray initFaces = init->body["faces"].toArray();
    ASSERT_EQ(initFaces.size(), 5); // four photos and the stranger by id
    EXPECT_EQ(initFaces.at(0).toObject(), (QJsonObject{{"source", "database"}, {"face_id", "f1"}, {"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}, {"key_face", true}}));
    // f2 came with x alone, and a rectangle is sent whole or not at all.
    EXPECT_EQ(initFaces.at(1).toObject(), (QJsonObject{{"source", "database"}, {"face_id", "f2"}})); // no whole rectangle
    // The initiating store knows the stranger, so it gets the ids where B got an uploaded picture.
    EXPECT_EQ(initFaces.at(4).toObject(), (QJsonObject{{"stranger_id", "s-5"}, {"source", "database"}, {"result_id", "r-9"}}));
    EXPECT_EQ(init->body["name"].toString(), "Ann");
    EXPECT_EQ(init->body["description"].toString(), "d");

    // Mode add: the other store's default group.
    ctl.beginDiscovery("add", "chA", "faceA", "", "");
    ctl.targets()->selectAll();
    ctl.requests.clear();
    ASSERT_TRUE(ctl.applyOperation(snapshot({QVariantMap{{"source", "local"}, {"local_path", local.fileName()}}})));
    ASSERT_TRUE(settled());
    drain();
    // The initiating store posts first, so the second POST is B's.
    const RequestPtr post = ctl.sent("POST", "/face/profiles?from=non_mobile&").value(1);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->subject, "faceB");
    EXPECT_EQ(post->body["group_id"].toString(), "def-faceB");
    EXPECT_EQ(post->body["key"].toString(), "K 1&2");
    QFile::remove(crop);
}

TEST_F(Controller, AStrangerCropOutsideTheFaceCacheIsNeverRead)
{
    stores(2);
    QTemporaryDir dir;
    const QString outside = dir.filePath("secret.jpg");
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("private");
    f.close();
    const QString cache = QAiService::faceCacheDirPathOf("faceA");
    ASSERT_TRUE(QDir().mkpath(cache));
    // Named outside, or through ".." out of the folder, or through a link.
    QFile::remove(cache + "/link.jpg");
    ASSERT_TRUE(QFile::link(outside, cache + "/link.jpg"));
    const QStringList paths = {outside, cache + "/../../../" + QDir(cache).relativeFilePath(outside), cache + "/link.jpg"};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        ctl.beginDiscovery("add", "chA", "faceA", "", "");
        ctl.targets()->selectAll();
        ctl.requests.clear();
        QVariantMap snap = snapshot();
        snap["strangerId"] = "s-5";
        snap["strangerImagePath"] = path;
        ASSERT_TRUE(ctl.applyOperation(snap));
        ASSERT_TRUE(settled());
        drain();
        // The snapshot has no photos, so an upload here could only be the stranger's image. A
        // refused path is not an error: both stores still succeed, without the crop.
        EXPECT_TRUE(ctl.sent("UPLOAD").isEmpty());
        EXPECT_EQ(ctl.targets()->succeededCount(), 2);
    }
    QFile::remove(cache + "/link.jpg");
}

TEST_F(Controller, PhotosOverTwentyMebibytesFailTheStoreAsRetryable)
{
    stores(2);
    QTemporaryDir dir;
    QFile big(dir.filePath("big.jpg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing gives a file of the exact size without writing its content. The limit itself is
    // allowed, one byte more is not.
    ASSERT_TRUE(big.resize(QFaceProfileOperationController::MaxPhotoBytes + 1));
    big.close();
    QFile limit(dir.filePath("limit.jpg"));
    ASSERT_TRUE(limit.open(QIODevice::WriteOnly));
    ASSERT_TRUE(limit.resize(QFaceProfileOperationController::MaxPhotoBytes));
    limit.close();
    // fetched is the size of the image the initiating store returns: -1 means a successful reply
    // with no bytes, and 0 marks the local cases, where no image is requested.
    struct Case {
        const char* name;
        QVariantMap photo;
        qint64 fetched;
        bool succeeds;
    } cases[] = {
        {"local above the limit", {{"source", "local"}, {"local_path", big.fileName()}}, 0, false},
        {"local at the limit", {{"source", "local"}, {"local_path", limit.fileName()}}, 0, true},
        {"local missing", {{"source", "local"}, {"local_path", dir.filePath("none.jpg")}}, 0, false},
        {"fetched above the limit", {{"face_id", "f1"}, {"source", "database"}}, QFaceProfileOperationController::MaxPhotoBytes + 1, false},
        {"fetched empty", {{"face_id", "f1"}, {"source", "database"}}, -1, false},
        {"fetched at the limit", {{"face_id", "f1"}, {"source", "database"}}, QFaceProfileOperationController::MaxPhotoBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured by value, because ctl.script outlives this pass of the loop.
        const qint64 fetched = c.fetched;
        ctl.script = [fetched](const Request& r) -> std::optional<Answer> {
            if (r.kind == "image")
                return Answer{true, {}, fetched < 0 ? QByteArray() : QByteArray(fetched, 'j')};
            return serverLike(r);
        };
        // "edit" gives the session a source profile, P-1, which the fetched cases need.
        ctl.beginDiscovery("edit", "chA", "faceA", "K 1&2", "P-1");
        drain();
        ctl.targets()->selectAll();
        ASSERT_TRUE(ctl.applyOperation(snapshot({c.photo})));
        ASSERT_TRUE(settled());
        drain();
        const FaceProfileTargetRow b = rows().at(1);
        if (c.succeeds) {
            EXPECT_EQ(b.phase, Phase::Succeeded);
        } else {
            EXPECT_EQ(b.phase, Phase::Failed);
            EXPECT_EQ(b.errorText, "A photo could not be transferred to this server.");
            // The same text appears when there is no source profile, but there it is final; here
            // the file or the reply may be different next time.
            EXPECT_TRUE(b.retryable);
        }
    }
}

TEST_F(Controller, StoreFailuresAndTheirTexts)
{
    // The scripts are in place during discovery too, so each one changes a single kind of request
    // and leaves the rest to serverLike. Otherwise B would not be eligible and its work would not
    // start.
    struct Case {
        const char* name;
        const char* mode;
        std::function<std::optional<Answer>(const Request&)> script;
        int phase;
        const char* text;
        bool retryable;
    } cases[] = {
        {"delete of a profile already gone", "delete",
         [](const Request& r) -> std::optional<Answer> {
             // The profile is gone, which is the aim of a delete, so the store counts as succeeded
             // and shows no text.
             return r.method == "DELETE" ? Answer{true, {{"error_code", double(0xC0040900)}}, {}} : serverLike(r);
         },
         Phase::Succeeded, "", false},
        {"0xC0040900 on an edit is a failure", "edit",
         [](const Request& r) -> std::optional<Answer> {
             return r.method == "PATCH" ? Answer{true, {{"error_code", double(0xC0040900)}}, {}} : serverLike(r);
         },
         Phase::Failed, "An unexpected error has occurred. (0xc0040900)", true},
        {"a code written as a negative number", "delete",
         [](const Request& r) -> std::optional<Answer> {
             // As an unsigned 32-bit number, -1073477367 is 4294967296 - 1073477367 = 3221489929,
             // or 0xC0040909, so the code has to be converted before it is looked up.
             return r.method == "DELETE" ? Answer{true, {{"error_code", -1073477367}}, {}} : serverLike(r);
         },
         Phase::Failed, "This face has already been added to a profile or is no longer available.", false},
        {"request failed", "delete",
         [](const Request& r) -> std::optional<Answer> {
             return r.method == "DELETE" ? Answer{false, {}, {}} : serverLike(r);
         },
         Phase::Failed, "An unexpected error has occurred.", true},
        {"no default group", "add",
         [](const Request& r) -> std::optional<Answer> {
             // The group is not marked as default, so it must not be taken as a fallback.
             return r.path.startsWith("/face/groups") ? Answer{true, {{"data", QJsonArray{QJsonObject{{"group_id", 1}}}}}, {}}
                                                      : serverLike(r);
         },
         Phase::Failed, "No default group is available on this server.", true},
        {"groups failed", "add",
         [](const Request& r) -> std::optional<Answer> {
             return r.path.startsWith("/face/groups") ? Answer{false, {}, {}} : serverLike(r);
         },
         Phase::Failed, "An unexpected error has occurred.", true},
        {"upload refused", "add",
         [](const Request& r) -> std::optional<Answer> {
             // The reply lists a face, yet the nonzero error code has to win. The next case is the
             // reverse: no error, but no face either.
             return r.kind == "upload" ? Answer{true, {{"error_code", 7}, {"faces", QJsonArray{QJsonObject{}}}}, {}}
                                       : serverLike(r);
         },
         Phase::Failed, "A photo could not be transferred to this server.", true},
        {"upload without a face", "add",
         [](const Request& r) -> std::optional<Answer> {
             return r.kind == "upload" ? Answer{true, {{"error_code", 0}, {"faces", QJsonArray{}}}, {}} : serverLike(r);
         },
         Phase::Failed, "A photo could not be transferred to this server.", true},
    };
    QTemporaryDir dir;
    QFile photo(dir.filePath("p.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg");
    photo.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stores(2);
        ctl.script = c.script;
        // The key is left empty for "add", as that mode does not search for a profile.
        ctl.beginDiscovery(c.mode, "chA", "faceA", c.mode == QLatin1String("add") ? "" : "K 1&2", "P-1");
        drain();
        ctl.targets()->selectAll();
        const bool started = c.mode == QLatin1String("delete")
                                 ? ctl.applyDelete()
                                 : ctl.applyOperation(snapshot({QVariantMap{{"source", "local"}, {"local_path", photo.fileName()}}}));
        ASSERT_TRUE(started);
        ASSERT_TRUE(settled());
        drain();
        // Row 1 is B, the store that is not the initiating one; groups and uploads are part of its
        // pipeline.
        const FaceProfileTargetRow b = rows().at(1);
        EXPECT_EQ(b.phase, c.phase);
        EXPECT_EQ(b.errorText, QString::fromUtf8(c.text));
        EXPECT_EQ(b.retryable, c.retryable);
    }
}

TEST(CrudErrorText, ByCode)
{
    // A code with a text of its own ignores the server's message. Otherwise the message is shown
    // as it is, and if that is empty, a general text with the code in lower-case hex without
    // padding, so 0x1F gives (0x1f). The two rows with 0xC0040999 differ only in the message.
    struct Case {
        quint32 code;
        const char* message;
        const char* text;
    } cases[] = {
        {0xC0040901, "ignored", "This profile key already exists."},
        {0xC0040909, "", "This face has already been added to a profile or is no longer available."},
        {0xC0040960, "", "This face has already been added to a profile or is no longer available."},
        {0xC004094F, "", "The system is busy, please try again later."},
        {0xC0040999, "Server says no", "Server says no"},
        {0xC0040999, "", "An unexpected error has occurred. (0xc0040999)"},
        {0x1F, "", "An unexpected error has occurred. (0x1f)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QFaceProfileOperationController::crudErrorText(c.code, c.message), c.text) << c.code;
}

TEST_F(Controller, RearmingAFinishedSessionAndTheBaseClassWithoutTransport)
{
    stores(2);
    ctl.beginDiscovery("add", "chA", "faceA", "", "");
    ctl.targets()->selectAll();
    ASSERT_TRUE(ctl.applyOperation(snapshot()));
    // The answers are still waiting in the event loop, so the operation is running and must not be
    // thrown away.
    ctl.prepareReapply(); // still running: nothing
    EXPECT_TRUE(ctl.applied());
    ASSERT_TRUE(settled());
    drain();
    EXPECT_FALSE(ctl.applyOperation(snapshot())); // applied
    // The finished operation stays with its session until prepareReapply() lets go of it.
    EXPECT_EQ(ctl.operationCount(), 1);
    ctl.prepareReapply();
    EXPECT_FALSE(ctl.applied());
    EXPECT_FALSE(ctl.targets()->selectionLocked());
    EXPECT_EQ(ctl.operationCount(), 0);
    EXPECT_EQ(rows().at(1).phase, Phase::Ready);
    // Re-arming resets the phases and unlocks the selection but keeps what was chosen, so the same
    // stores can be applied to again.
    EXPECT_TRUE(rows().at(1).selected);
    EXPECT_TRUE(ctl.canApply());

    // The base class fails every request from the event loop.
    struct Base : QFaceProfileOperationController {
        QJsonArray faceServices() override
        {
            return {face("chA", "faceA"), face("chB", "faceB", "10.0.0.2")};
        }
    } base;
    base.beginDiscovery("delete", "chA", "faceA", "K", "P");
    // Still discovering right after the call: the failure comes later, as a real transport's
    // would, and not from inside beginDiscovery.
    EXPECT_TRUE(base.discovering());
    ASSERT_TRUE(orvtest::waitFor([&] { return !base.discovering(); }));
    EXPECT_EQ(base.targets()->rows().at(1).errorText, "Unable to check this server.");
}

} // namespace

int main(int argc, char** argv)
{
    // Created before the tests run, because the zero timers and the waits need an application's
    // event loop.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
