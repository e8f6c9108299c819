// export.start on both routes, export.list, export.cancel and task.stop on
// the real data service signed in to the simulator's demo server, with the
// real export control behind a main window's timeline panel: the route
// choice and the words as tables, the checks in order, a client export
// answered with its own task (also when the control pulls its end back from
// the last minute) and cancelled, server exports with each id spelling, the
// server's refusals and a 401, the server cancel, the stop's order of
// checks, and the endpoint serving while a server export waits on a server
// that does not answer.
#include "automation_peer.h"
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"

#include <QQuickWindow>
#include <QTimer>

#include "appstate/globaldata.h"
#include "automation/qautomationserver.h"
#include "automation_data/automationexports.h"
#include "serverobjects/qardunchannel.h"
#include "timeline/backgroundtaskobject.h"
#include "timeline/exporthost.h"
#include "timeline/qexportcontrol.h"
#include "timeline/qexportobject.h"

namespace {

// Main hands this pointer to the test runner and nothing else in this file assigns it. The fixture
// and the control helpers dereference it unchecked, so it has to be filled before the suite set-up
// reads its port.
std::unique_ptr<orvsim::Simulator> g_sim;
const QString kLobby = QStringLiteral("5a1c0b3e9d2f4c6a8e7b10d4c2f90003");
// The fault rules name this path. It has to equal the path the data service posts an export to, or
// the 401, slow and silent tests would get an ordinary answer instead of the fault they set up.
const char* const kExportPath = "/orvpro/recording/v1/func/export";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using orvtest::answerOf;
using orvtest::paramsOf;

// An answer without a code gives an empty string, so comparing a successful answer with an
// expected code fails the test instead of crashing it.
QString codeOf(const QJsonObject& answer)
{
    return answer.value("code").toString();
}

QString text(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The reply is dropped, so a control request the simulator turned down shows up later, as a failed
// expectation. The default body goes out as an empty JSON object, not as empty text.
void simControl(const char* method, const char* path, const QJsonObject& body = {})
{
    g_sim->control(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// The bodies the simulator received on the export path, in order.
QJsonArray receivedExportBodies()
{
    // The records sit under received, then nvr1, and are kept when their kind starts with
    // "export-"; that takes in stops as well as starts, which the server cancel test relies on. A
    // missing key on the way gives an empty array, so an unexpected reply looks the same as
    // nothing received.
    const std::string reply = g_sim->control("GET", "/exports");
    QJsonArray bodies;
    const QJsonArray received = QJsonDocument::fromJson(QByteArray::fromStdString(reply))
                                    .object()
                                    .value("received")
                                    .toObject()
                                    .value("nvr1")
                                    .toArray();
    for (const QJsonValue& r : received)
        if (r.toObject().value("kind").toString().startsWith("export-"))
            bodies.append(r.toObject().value("body"));
    return bodies;
}

// The data service's host, except that a run reads no camera: a task stays
// NotStarted until the GUI thread answers its read, then ends in Error.
class NoRunHost final : public ExportHost {
public:
    // Both arguments are ignored and the run gets default-constructed inputs, so no test depends
    // on recordings being present.
    ExportPassInputs passInputs(const QString&, qint64) override { return {}; }
    // The path stops here and does not reach the base host, unlike the list calls below. Those
    // have to go through, because the listing, the cancel and the stop look tasks up in the data
    // service's own list.
    void setExportClientPath(const QString&) override {}
    QObject* sessionNotifier() override { return m_base->sessionNotifier(); }
    QObject* taskOwner() override { return m_base->taskOwner(); }
    void addBackgroundTask(BackgroundTaskObject* t) override { m_base->addBackgroundTask(t); }
    void takeBackgroundTask(BackgroundTaskObject* t) override { m_base->takeBackgroundTask(t); }
    void clearFinishedBackgroundTasks() override { m_base->clearFinishedBackgroundTasks(); }
    void announceUnfinishedTasks() override { m_base->announceUnfinishedTasks(); }

private:
    // Borrowed, not owned. It is read when the object is constructed, which the suite set-up does
    // before it installs this object as the host.
    ExportHost* m_base = defaultExportHost();
};

// A listed export of the data service's kind, made with a creation time of
// the test's choosing.
class TwinTask final : public BackgroundTaskObject {
public:
    // Channel, stream and range are copied so that the twin fits the same request as the original.
    // The creation time is rebuilt from whole seconds: 0 puts both tasks in the same second, 1
    // puts the twin one second later. The number is also part of the id, so TWIN-1 and TWIN-0 can
    // be listed side by side. There is no parent, so whoever receives the twin has to delete it.
    TwinTask(const BackgroundTaskObject* of, qint64 laterSecs)
        : BackgroundTaskObject(QStringLiteral("TWIN-%1").arg(laterSecs), of->channelID(), of->streamId(),
                               of->startTime(), of->endTime(),
                               QDateTime::fromSecsSinceEpoch(of->createdTimeSec() + laterSecs), nullptr)
    {
    }
    QString type() const override { return QStringLiteral("export"); }
};

// A host that lists a twin of the control's first new task (the same channel,
// stream and range) just after it, so at the top of the list: created at the
// same second or `laterSecs` after.
class TwinHost final : public ExportHost {
public:
    TwinHost(ExportHost* base, qint64 laterSecs) : m_base(base), m_later(laterSecs) {}
    ExportPassInputs passInputs(const QString& id, qint64 at) override { return m_base->passInputs(id, at); }
    void setExportClientPath(const QString& path) override { m_base->setExportClientPath(path); }
    QObject* sessionNotifier() override { return m_base->sessionNotifier(); }
    QObject* taskOwner() override { return m_base->taskOwner(); }
    // The original is listed first and the twin right after it, inside the control's own call, so
    // both are there by the time the start looks for its new task. The twin goes straight to the
    // base host, and a set pointer lets later tasks through without another twin.
    void addBackgroundTask(BackgroundTaskObject* t) override
    {
        m_base->addBackgroundTask(t);
        if (twin)
            return;
        twin = new TwinTask(t, m_later);
        m_base->addBackgroundTask(twin);
    }
    void takeBackgroundTask(BackgroundTaskObject* t) override { m_base->takeBackgroundTask(t); }
    void clearFinishedBackgroundTasks() override { m_base->clearFinishedBackgroundTasks(); }
    void announceUnfinishedTasks() override { m_base->announceUnfinishedTasks(); }
    // Null until the first task is added. The host never deletes it; the test moves it to the
    // fixture's list of extra tasks, which does.
    BackgroundTaskObject* twin = nullptr;

private:
    ExportHost* m_base;
    qint64 m_later;
};

// The main window as the bridge finds it: its frame's timeline panel holds
// the export control as "exportControl".
struct MainWindow {
    QQuickWindow window;
    QObject frame;
    QObject panel;
    QExportControl control;
    MainWindow()
    {
        // The objects are linked by dynamic properties and not by parentage, and each value is
        // stored as a plain QObject pointer. A test can therefore break one link at a time by
        // clearing a property, and see which error the lookup gives at that step.
        panel.setProperty("exportControl", QVariant::fromValue<QObject*>(&control));
        frame.setProperty("timelinePanel", QVariant::fromValue<QObject*>(&panel));
        window.setProperty("frame", QVariant::fromValue<QObject*>(&frame));
        // Published last, when the chain from window to control is complete.
        GlobalData::instance()->setMainWindow(&window);
    }
    // The global pointer is cleared in the destructor body, before the members are destroyed, so
    // nobody can reach a half-destroyed window through it. The tests also use this to get the
    // state without a main window.
    ~MainWindow() { GlobalData::instance()->setMainWindow(nullptr); }
};

// Gives decimal text because the parameters carry times as text. A negative offset lies in the
// past: -600 is ten minutes ago.
QString nowMs(qint64 offsetSecs = 0)
{
    return QString::number(QDateTime::currentDateTime().addSecs(offsetSecs).toMSecsSinceEpoch());
}

// The sign-in and the host are shared by the whole suite, while the window and its export control
// are new for each test. The data service and its task list outlive a test, so a test that leaves
// a task there has to take it out again.
class Exports : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static because the export objects keep using this host after the set-up has returned; a
        // plain local would leave them a dangling pointer.
        static NoRunHost host;
        QExportObject::setHost(&host);
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    }
    void SetUp() override { m_main = std::make_unique<MainWindow>(); }
    void TearDown() override
    {
        // The control goes first, while the host and the task list it works with are still there.
        // The call does nothing when a test has already destroyed the window.
        m_main.reset();
        for (BackgroundTaskObject* task : m_extra) {
            // Taken out of the list before it is deleted, so the list never holds a pointer to a
            // freed task.
            ds()->takeBackgroundTask(task);
            delete task;
        }
        // Faults go first so that no new request is caught, then requests still held are let go,
        // then the export records are wiped. Without this a fault that was never used up would hit
        // the next test, and its body counts would start above zero.
        simControl("DELETE", "/faults");
        simControl("POST", "/stalls/release");
        simControl("DELETE", "/exports");
    }
    // A client export of the Lobby from `start` to `end` (ms texts).
    QAutomationParams clientParams(const QString& start, const QString& end,
                                   std::initializer_list<std::pair<QString, QString>> more = {})
    {
        // The defaults pass every parameter check when the range is long enough, so an added pair
        // is the sole reason for a refusal. The file lies in the test's own temporary directory.
        QAutomationParams p = paramsOf({{"channelID", kLobby},
                                        {"startTime", start},
                                        {"endTime", end},
                                        {"exportPath", m_dir.filePath("clip.mp4")}});
        for (const auto& [k, v] : more)
            p.insert(k, v);
        return p;
    }
    QAutomationParams serverParams(std::initializer_list<std::pair<QString, QString>> more = {})
    {
        // The caller's pairs go in before the defaults, and some callers give a name the defaults
        // also hold, such as endTime or channelID. Do not swap the two loops without checking how
        // insert treats a repeated name.
        QAutomationParams p;
        for (const auto& [k, v] : more)
            p.insert(k, v);
        // The range is 60 seconds long. The blanks around share1 are deliberate: the body test
        // expects the server to receive the name trimmed.
        for (const auto& [k, v] : std::initializer_list<std::pair<QString, QString>>{
                 {"channelID", kLobby}, {"startTime", "1700000000000"}, {"endTime", "1700000060000"},
                 {"dest", " share1 "}, {"filePrefix", "clip"}})
            p.insert(k, v);
        return p;
    }
    // Hands the task over to the fixture, which takes it off the list and deletes it at tear-down.
    // The task must be on the heap and have no other owner.
    BackgroundTaskObject* addListed(BackgroundTaskObject* task)
    {
        m_extra.append(task);
        ds()->addBackgroundTask(task);
        return task;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_main;
    QList<BackgroundTaskObject*> m_extra;
};

TEST(ExportWords, RouteAndWordTables)
{
    struct Route {
        const char* params;
        bool server;
    };
    // Having dest or filePrefix at all picks the server route, even when the value is empty or
    // null. The source word is matched without regard to case but must be a string, and
    // exportByServer must be a real JSON true, so the text "true" does not count. One sign is
    // enough: exportByServer false with source Server still goes to the server.
    for (const Route& r : std::vector<Route>{{R"({"dest":""})", true},
                                            {R"({"filePrefix":null})", true},
                                            {R"({"source":"SERVER"})", true},
                                            {R"({"source":"client"})", false},
                                            {R"({"source":1})", false},
                                            {R"({"exportByServer":true})", true},
                                            {R"({"exportByServer":"true"})", false},
                                            {R"({"exportByServer":false,"source":"Server"})", true},
                                            {R"({"channelID":"x","exportPath":"/tmp/a.mp4"})", false}})
        EXPECT_EQ(r.server, automationdata::isServerExportRequest(QJsonDocument::fromJson(r.params).object())) << r.params;

    struct Word {
        int (*read)(const QString&);
        const char* word;
        int value;
    };
    using automationdata::exportFormatWord;
    using automationdata::exportPlaybackTypeWord;
    using automationdata::exportResolutionWord;
    // Words are trimmed and matched without regard to case. A blank word gives the default (MP4,
    // automatic resolution, all recordings) and an unknown word gives -1, which the start turns
    // into an INVALID_ARGUMENT answer.
    for (const Word& w : std::vector<Word>{{exportFormatWord, "", QExportControl::MFF_MP4},
                                           {exportFormatWord, "  MP4 ", QExportControl::MFF_MP4},
                                           {exportFormatWord, "avi", QExportControl::MFF_AVI},
                                           {exportFormatWord, "Auto", QExportControl::MFF_AUTO},
                                           {exportFormatWord, "mkv", -1},
                                           {exportResolutionWord, "", QExportControl::MFVS_AUTO},
                                           {exportResolutionWord, "original", QExportControl::MFVS_AUTO},
                                           {exportResolutionWord, "1080P", QExportControl::MFVS_1080P},
                                           {exportResolutionWord, "144p", QExportControl::MFVS_144P},
                                           {exportResolutionWord, "4k", -1},
                                           {exportPlaybackTypeWord, " ", QExportControl::PRT_ALL},
                                           {exportPlaybackTypeWord, "Alarm", QExportControl::PRT_ALARM_ONLY},
                                           {exportPlaybackTypeWord, "normal", QExportControl::PRT_NORMAL},
                                           {exportPlaybackTypeWord, "motion", -1}})
        EXPECT_EQ(w.value, w.read(QString::fromUtf8(w.word))) << w.word;
    // The flag tells a parameter that was left out from one given blank. The same empty text gives
    // 5, the value of "all", when it was left out, and -1 when it was given, which is why a blank
    // recordingType is refused further down.
    EXPECT_EQ(5, automationdata::serverRecordingType("", false));
    EXPECT_EQ(-1, automationdata::serverRecordingType("", true));
    EXPECT_EQ(1, automationdata::serverRecordingType(" EVENT ", true));
    EXPECT_EQ(4, automationdata::serverRecordingType("regular", true));
    EXPECT_EQ(5, automationdata::serverRecordingType("all", true));
    EXPECT_EQ(-1, automationdata::serverRecordingType("motion", true));
}

TEST_F(Exports, ClientExportChecksInOrder)
{
    struct Case {
        QAutomationParams params;
        const char* code;
        const char* message;
    };
    const QString start = QStringLiteral("1700000000000");
    // Exactly 30 seconds after the start, the shortest range accepted. The case ending at
    // 1700000029999 is one millisecond short, and its message names the 29999 ms.
    const QString end = QStringLiteral("1700000030000");
    // The four refused paths cover a last part without an extension, a trailing slash, a dot that
    // belongs to a directory (/tmp/clips.d/out) and a trailing backslash. The bare name a.mp4
    // passes, since its case gets as far as the camera lookup.
    const char* badPath =
        "exportPath must be a full output file path including filename; directory-only paths such as /tmp are invalid";
    const auto withPath = [&](const QString& path) {
        return paramsOf({{"channelID", kLobby}, {"startTime", start}, {"endTime", end}, {"exportPath", path}});
    };
    // The rows follow the order of the checks, and some break two rules at once to pin it down.
    // The range that is too short also lacks exportPath, yet the range is reported, so it is
    // judged first. The first row spells the name channelId and is told that channelID is missing,
    // so the spelling counts.
    const std::vector<Case> cases{
        {paramsOf({{"channelId", kLobby}, {"startTime", start}, {"endTime", end}}), "MISSING_PARAMETER",
         "Missing required parameter: channelID"},
        {paramsOf({{"channelID", kLobby}, {"endTime", end}}), "MISSING_PARAMETER", "Missing required parameter: startTime"},
        {paramsOf({{"channelID", kLobby}, {"startTime", start}, {"endTime", "1700000029999"}}), "EXPORT_RANGE_TOO_SHORT",
         "Export duration must be at least 30 seconds; requested 29999 ms"},
        {paramsOf({{"channelID", kLobby}, {"startTime", start}, {"endTime", end}}), "MISSING_PARAMETER",
         "Missing required parameter: exportPath"},
        {withPath("/tmp"), "INVALID_ARGUMENT", badPath},
        {withPath("/tmp/"), "INVALID_ARGUMENT", badPath},
        {withPath("/tmp/clips.d/out"), "INVALID_ARGUMENT", badPath},
        {withPath("C:\\exports\\"), "INVALID_ARGUMENT", badPath},
        {paramsOf({{"channelID", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}, {"startTime", start}, {"endTime", end},
                   {"exportPath", "a.mp4"}}),
         "CHANNEL_NOT_FOUND", "No camera found with the specified channelID"},
        {clientParams(start, end, {{"streamType", "1.5"}}), "INVALID_ARGUMENT", "streamType must be an integer"},
        {clientParams(start, end, {{"format", "mkv"}}), "INVALID_ARGUMENT", "format must be mp4, avi, or auto"},
        {clientParams(start, end, {{"resolution", "4k"}}), "INVALID_ARGUMENT", "resolution is not supported"},
        {clientParams(start, end, {{"watermark", "maybe"}}), "INVALID_ARGUMENT", "watermark must be true/false/1/0"},
        {clientParams(start, end, {{"audio", ""}}), "INVALID_ARGUMENT", "audio must be true/false/1/0"},
        {clientParams(start, end, {{"playbackType", "motion"}}), "INVALID_ARGUMENT",
         "playbackType must be all, event, or regular"},
    };
    // Compared with a count taken here and not with zero, because the list is shared with the
    // other tests and may already hold tasks.
    const int before = ds()->backgroundTaskModel()->rowCount();
    for (const Case& c : cases) {
        const QJsonObject answer = answerOf(automationdata::startExport(ds(), "c1", c.params));
        EXPECT_EQ(QString::fromUtf8(c.code), codeOf(answer)) << c.message;
        EXPECT_EQ(QString::fromUtf8(c.message), answer.value("message").toString());
    }
    EXPECT_EQ(before, ds()->backgroundTaskModel()->rowCount()) << "no refused export was queued";

    // Without the timeline panel's control, after every parameter check.
    m_main->panel.setProperty("exportControl", QVariant());
    // These parameters are valid, so the refusal can come from nothing but the broken chain. The
    // test then takes away the panel and at last the window, and each step gives its own message
    // or code.
    const QJsonObject noControl = answerOf(automationdata::startExport(ds(), "c2", clientParams(start, end)));
    EXPECT_EQ("UI_NOT_READY", codeOf(noControl));
    EXPECT_EQ("Export control is not available", noControl.value("message").toString());
    m_main->frame.setProperty("timelinePanel", QVariant());
    EXPECT_EQ("Timeline panel is not available",
              answerOf(automationdata::startExport(ds(), "c3", clientParams(start, end))).value("message").toString());
    // Destroys the window, whose destructor also clears the global pointer.
    m_main.reset();
    EXPECT_EQ("WINDOW_NOT_READY", codeOf(answerOf(automationdata::startExport(ds(), "c4", clientParams(start, end)))));
}

TEST_F(Exports, ClientExportAnsweredWithItsTaskThenCancelled)
{
    // A bare file name is passed on as it is; the words pick the control's
    // enumerators.
    QAutomationParams params = paramsOf({{"channelID", kLobby},
                                         {"startTime", "1700000000000"},
                                         {"endTime", "1700000600000"},
                                         {"exportPath", "  clip.avi "},
                                         {"format", " AVI "},
                                         {"audio", "false"}});
    const QJsonObject answer = answerOf(automationdata::startExport(ds(), "start-1", params));
    ASSERT_EQ("ok", answer.value("status").toString()) << text(answer).toStdString();
    EXPECT_EQ("export.create", answer.value("operation").toString());
    EXPECT_EQ("start-1", answer.value("requestIdEcho").toString());
    EXPECT_EQ(kLobby, answer.value("channelID").toString());
    // One new task matched the request, so there is nothing to warn about; the twin test covers
    // the other case.
    EXPECT_FALSE(answer.contains("warning"));
    const QString id = answer.value("taskID").toString();
    const QList<QExportObject*> queued = m_main->control.tasks();
    ASSERT_EQ(1, queued.size());
    EXPECT_EQ(id, queued.first()->guid());
    // The stream used when the request gives no streamType. The server route sends the same number
    // in its body.
    EXPECT_EQ(255, queued.first()->streamId());
    EXPECT_EQ("clip.avi", queued.first()->exportPath());

    // Listed; cancelled before its run read anything (the GUI thread has not
    // turned since), it leaves the list at once.
    const QJsonObject list = answerOf(automationdata::listExports(ds(), "l1", {}));
    QJsonObject item;
    for (const QJsonValue& v : list.value("items").toArray())
        if (v.toObject().value("id").toString() == id)
            item = v.toObject();
    // The whole object is compared, so an extra or renamed key fails too. If the id was not
    // listed, the item is still empty and the comparison fails as well.
    EXPECT_EQ(QJsonObject({{"id", id}, {"taskID", id}, {"channelID", kLobby}, {"status", "not-started"},
                           {"progress", 0}, {"type", "export"}}),
              item);
    // The id is sent under the name "id" with blanks around it, so this also checks the second
    // accepted spelling and the trimming. The answer calls the operation export.cancel although it
    // came in as a stop.
    const QJsonObject cancelled = answerOf(automationdata::stopTask(ds(), "stop-1", paramsOf({{"id", " " + id + " "}})));
    ASSERT_EQ("ok", cancelled.value("status").toString()) << text(cancelled).toStdString();
    EXPECT_EQ("export.cancel", cancelled.value("operation").toString());
    EXPECT_EQ(id, cancelled.value("taskID").toString());
    EXPECT_TRUE(m_main->control.tasks().isEmpty());
    EXPECT_EQ(nullptr, ds()->backgroundTask(id));
    for (const QJsonValue& v : answerOf(automationdata::listExports(ds(), "l2", {})).value("items").toArray())
        EXPECT_NE(id, v.toObject().value("id").toString());
}

// An end within the last minute is pulled back by the control; the answer
// still names the task the call made (a retry would duplicate it).
TEST_F(Exports, ClampedEndStillAnswersTheNewTask)
{
    // The range is ten minutes long, so about nine are left once the end is moved and the
    // 30-second minimum is not in play. A start that searched for its task by the requested end
    // would find none here.
    const QJsonObject answer = answerOf(
        automationdata::startExport(ds(), "start-2", clientParams(nowMs(-600), nowMs(), {{"streamType", "1"}})));
    ASSERT_EQ("ok", answer.value("status").toString()) << text(answer).toStdString();
    const QList<QExportObject*> queued = m_main->control.tasks();
    ASSERT_EQ(1, queued.size());
    EXPECT_EQ(answer.value("taskID").toString(), queued.first()->guid());
    // 59000 leaves one second of slack on the minute. An end that had not been moved would lie
    // just behind the current time and fail clearly.
    EXPECT_LE(queued.first()->endTime().toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch() - 59000)
        << "the control moved the end";
    // The run ends in Error once the GUI thread answers its read: then the
    // export is no longer cancellable, by either method.
    QExportObject* task = queued.first();
    // The task has not started yet when the start is answered, so the wait is needed before the
    // refusals below can be expected.
    ASSERT_TRUE(orvtest::waitFor([task] { return task->taskState() == BackgroundTaskObject::Error; }, 10000));
    for (const auto& op : {&automationdata::cancelExport, &automationdata::stopTask}) {
        const QJsonObject refused = answerOf(op(ds(), "c", paramsOf({{"taskId", task->guid()}})));
        EXPECT_EQ("TASK_NOT_CANCELLABLE", codeOf(refused));
        EXPECT_EQ("Task is not cancellable in current state", refused.value("message").toString());
    }
    QString listedStatus;
    for (const QJsonValue& v : answerOf(automationdata::listExports(ds(), "l", {})).value("items").toArray())
        if (v.toObject().value("id").toString() == task->guid())
            listedStatus = v.toObject().value("status").toString();
    EXPECT_EQ("error", listedStatus);
    // An ended task can no longer be cancelled, so it is cleared through the control instead.
    m_main->control.clearAllFinishedTasks();
}

// Two new tasks match the request: the one created later is answered, of
// two made in the same second the one in the later row (the list holds the
// newest entry on top), each time with the warning.
TEST_F(Exports, TwoMatchingNewTasksAnswerTheLatestWithAWarning)
{
    ExportHost* const plain = QExportObject::host();
    for (const bool twinLater : {true, false}) {
        // With 1 the twin is created a second after the control's task, with 0 in the same second,
        // so the second pass is decided by the row alone.
        TwinHost host(plain, twinLater ? 1 : 0);
        QExportObject::setHost(&host);
        const QJsonObject answer =
            answerOf(automationdata::startExport(ds(), "start-3", clientParams("1700000000000", "1700000600000")));
        // Put back before any assertion can leave the test, because the twin host lives for one
        // pass of the loop and the export objects would otherwise keep a pointer to it.
        QExportObject::setHost(plain);
        ASSERT_TRUE(host.twin);
        m_extra.append(host.twin); // taken out of the list and freed at the end
        const QList<QExportObject*> queued = m_main->control.tasks();
        ASSERT_EQ(1, queued.size());
        // In the first pass the twin wins by its later creation time. In the second the times are
        // equal: the twin, added last, is in row 0 and the control's task in row 1, so the later
        // row, the control's task, is answered.
        EXPECT_EQ(twinLater ? host.twin->guid() : queued.first()->guid(), answer.value("taskID").toString())
            << text(answer).toStdString();
        EXPECT_EQ("Multiple new export tasks matched; taskID selected by latest createdTime",
                  answer.value("warning").toString());
        // The control is the same in both passes and the next one expects exactly one queued task,
        // so this one has to go. It has not run yet, so it leaves at once.
        automationdata::cancelExport(ds(), "c", paramsOf({{"taskId", queued.first()->guid()}}));
    }
}

TEST_F(Exports, CancelAndStopCheckInTheirOrders)
{
    auto* system = new SystemTaskObject("SYS-RUN", "Backup", "backup", QDateTime::currentDateTime(), nullptr);
    // An ongoing state keeps the stop from refusing on state, so the answer for this task shows
    // the check on its type.
    system->setTaskState(BackgroundTaskObject::Ongoing);
    addListed(system);
    auto* done = new SystemTaskObject("SYS-DONE", "Backup", "backup", QDateTime::currentDateTime(), nullptr);
    done->setTaskState(BackgroundTaskObject::Finished);
    addListed(done);
    struct Case {
        bool stop;
        QAutomationParams params;
        const char* code;
        int status;
    };
    // Requests name the task taskId, and taskID, the spelling used in answers, counts as missing.
    // Ids are matched with their case, so sys-run does not find SYS-RUN.
    for (const Case& c : std::vector<Case>{
             {false, paramsOf({{"taskID", "SYS-RUN"}}), "MISSING_PARAMETER", 400},
             {true, paramsOf({{"taskID", "SYS-RUN"}}), "MISSING_PARAMETER", 400},
             {false, paramsOf({{"taskId", "sys-run"}}), "TASK_NOT_FOUND", 404},
             {true, paramsOf({{"taskId", "NOPE"}}), "TASK_NOT_FOUND", 404},
             {false, paramsOf({{"taskId", "SYS-RUN"}}), "INVALID_TASK_TYPE", 400},
             {true, paramsOf({{"taskId", "SYS-RUN"}}), "TASK_CANCEL_UNSUPPORTED", 501},
             // The cancel judges the type first, the stop the state.
             {false, paramsOf({{"taskId", "SYS-DONE"}}), "INVALID_TASK_TYPE", 400},
             {true, paramsOf({{"taskId", "SYS-DONE"}}), "TASK_NOT_CANCELLABLE", 409}}) {
        // The error is read straight from the result without waiting, since these refusals are
        // made inside the call.
        const auto r = c.stop ? automationdata::stopTask(ds(), "s", c.params) : automationdata::cancelExport(ds(), "s", c.params);
        EXPECT_EQ(QString::fromUtf8(c.code), r.error.code) << c.code << (c.stop ? " stop" : " cancel");
        EXPECT_EQ(c.status, r.error.httpStatus) << c.code;
    }
    EXPECT_EQ("Cancellation is supported only for export/exportByServer tasks",
              automationdata::stopTask(ds(), "s", paramsOf({{"taskId", "SYS-RUN"}})).error.message);
}

TEST_F(Exports, ServerExportIdSpellingsAndBody)
{
    struct Spelling {
        const char* key;
        bool nested;
    };
    for (const Spelling& s : std::vector<Spelling>{{"id", false}, {"task_id", true}, {"taskID", false}, {"guid", true}}) {
        SCOPED_TRACE(s.key);
        // Sets under which key, and whether nested, the simulator returns the new job's id. The
        // records are not wiped between passes, so the four starts add up for the count below.
        simControl("POST", "/exports", QJsonObject{{"server", "nvr1"}, {"id_key", s.key}, {"id_nested", s.nested}});
        const auto r = automationdata::startServerExport(ds(), "srv-1", serverParams({{"recordingType", " Event "}}));
        // Pending means that the checks passed and the answer is still to come; a refused request
        // carries its error right away.
        ASSERT_TRUE(r.pending) << r.error.message.toStdString();
        const QJsonObject answer = answerOf(r);
        ASSERT_EQ("ok", answer.value("status").toString()) << text(answer).toStdString();
        EXPECT_EQ("export.create-server", answer.value("operation").toString());
        EXPECT_EQ(32, answer.value("taskID").toString().size());
        EXPECT_EQ(kLobby, answer.value("channelID").toString());
    }
    const QJsonArray bodies = receivedExportBodies();
    ASSERT_EQ(4, bodies.size());
    // The times go out as JSON numbers although they came in as text, and are written as qint64
    // because milliseconds since 1970 do not fit an int. The word " Event " has become 1, and dest
    // has lost its blanks.
    EXPECT_EQ(QJsonObject({{"dest", "share1"}, {"file_prefix", "clip"}, {"channel_uuid", kLobby}, {"stream_id", 255},
                           {"rec_type", 1}, {"start_time", qint64(1700000000000)}, {"end_time", qint64(1700000060000)}, {"av_only", 0}}),
              bodies.first().toObject());
}

TEST_F(Exports, ServerExportChecksAndRefusals)
{
    struct Check {
        QAutomationParams params;
        const char* message;
    };
    // The first row lacks several parameters and is told about channelID, so that one is checked
    // first. A dest of one blank counts as missing.
    for (const Check& c : std::vector<Check>{
             {paramsOf({{"dest", ""}, {"startTime", "1"}}), "Missing required parameter: channelID"},
             {paramsOf({{"channelID", kLobby}, {"startTime", "1700000000000"}, {"endTime", "1700000060000"}, {"dest", " "}}),
              "Missing required parameter: dest"},
             {paramsOf({{"channelID", kLobby}, {"startTime", "1700000000000"}, {"endTime", "1700000060000"}, {"dest", "d"}}),
              "Missing required parameter: filePrefix"},
             {serverParams({{"streamType", "two"}}), "streamType must be an integer"},
             {serverParams({{"recordingType", ""}}), "recordingType must be all, event, or regular"}}) {
        const auto r = automationdata::startServerExport(ds(), "chk", c.params);
        EXPECT_FALSE(r.pending);
        EXPECT_EQ(QString::fromUtf8(c.message), r.error.message);
    }
    EXPECT_TRUE(receivedExportBodies().isEmpty()) << "nothing sent for a refused request";

    struct Refusal {
        QJsonObject answer; // what the server answers; empty: its own
        QAutomationParams params;
        const char* code;
        const char* message;
    };
    // The first end lies 14400001 ms after the start, one millisecond over four hours. That limit
    // and the unknown camera are judged by the server, unlike on the client route, and its words
    // are passed on. Success must be a JSON true, so the text "true" is a rejection even with an
    // id. An id that is a number or empty does not count as one, and the answer is then
    // INVALID_RESPONSE.
    for (const Refusal& c : std::vector<Refusal>{
             {{}, serverParams({{"endTime", "1700014400001"}}), "EXPORT_SERVER_FAILED",
              "export span must be above 0 and at most 4 hours"},
             {{}, serverParams({{"channelID", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}}), "EXPORT_SERVER_FAILED",
              "no such camera (internal error 0x00000002)"},
             {{{"success", false}}, serverParams(), "EXPORT_SERVER_FAILED", "Server export request was rejected"},
             {{{"success", false}, {"error", 12}}, serverParams(), "EXPORT_SERVER_FAILED", "Server export failed: 12"},
             {{{"success", "true"}, {"id", "T1"}}, serverParams(), "EXPORT_SERVER_FAILED",
              "Server export request was rejected"},
             {{{"success", true}, {"id", 5}}, serverParams(), "INVALID_RESPONSE",
              "Server export response does not include task identifier"},
             {{{"success", true}, {"result", QJsonObject{{"task_id", ""}}}}, serverParams(), "INVALID_RESPONSE",
              "Server export response does not include task identifier"}}) {
        SCOPED_TRACE(text(c.answer).toStdString());
        // Wipes the answer set by the row before, so that a row with an empty answer gets the
        // simulator's own.
        simControl("DELETE", "/exports");
        if (!c.answer.isEmpty())
            simControl("POST", "/exports", QJsonObject{{"server", "nvr1"}, {"answer", c.answer}});
        const QJsonObject answer = answerOf(automationdata::startServerExport(ds(), "srv", c.params));
        EXPECT_EQ(QString::fromUtf8(c.code), codeOf(answer));
        EXPECT_EQ(QString::fromUtf8(c.message), answer.value("message").toString());
        // The status is looked for in the answer's data first and at its top level if it is not
        // there.
        EXPECT_EQ(502, answer.value("data").toObject().value("statusHint").toInt(answer.value("httpStatus").toInt()))
            << text(answer).toStdString();
    }

    // A server that no longer takes the session.
    simControl("POST", "/faults",
               QJsonObject{{"kind", "server_error"}, {"status", 401}, {"path", kExportPath}, {"method", "POST"}, {"count", 1}});
    // The fault is good for one request. A failed HTTP status is reported as NETWORK_ERROR, apart
    // from EXPORT_SERVER_FAILED, which means that the server answered and declined.
    const QJsonObject refused = answerOf(automationdata::startServerExport(ds(), "srv-401", serverParams()));
    EXPECT_EQ("NETWORK_ERROR", codeOf(refused));
    EXPECT_EQ("HTTP request failed with status 401", refused.value("message").toString());
}

// A slow server holds only the answer: the GUI thread goes on turning (a
// timer of its own fires) while the export request waits.
TEST_F(Exports, SlowServerLeavesTheGuiThreadFree)
{
    // Two seconds leave room for about a hundred ticks of the 20 ms timer. The test asks for a
    // single one, so a busy machine does not fail it.
    simControl("POST", "/faults",
               QJsonObject{{"kind", "slow"}, {"delay", 2.0}, {"path", kExportPath}, {"method", "POST"}, {"count", 1}});
    const auto r = automationdata::startServerExport(ds(), "srv-slow", serverParams());
    ASSERT_TRUE(r.pending);
    bool answered = false;
    int ticksBeforeAnswer = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (!answered)
            ++ticksBeforeAnswer;
    });
    heartbeat.start(20);
    // Registered before the event loop turns again, so the flag flips when the answer arrives and
    // the timer stops counting from then on.
    r.pending->onResolved([&answered](const QJsonObject&) { answered = true; });
    EXPECT_FALSE(answered) << "answered inside the call";
    ASSERT_TRUE(orvtest::waitFor([&] { return answered; }, 30000));
    EXPECT_GT(ticksBeforeAnswer, 0);
}

// The export server holds a start unanswered: health (answered by the
// endpoint) and export.list (answered on the GUI thread) still come back
// over the endpoint while the start waits; released, the start is answered
// with its task.
TEST_F(Exports, EndpointServesWhileAServerExportWaitsOnASilentServer)
{
    simControl("POST", "/faults", QJsonObject{{"kind", "silent"}, {"path", kExportPath}, {"method", "POST"}, {"count", 1}});
    // Asks the simulator how many requests it is holding, which is the proof that the start has
    // arrived and is still unanswered.
    const auto held = [] {
        const QByteArray reply = QByteArray::fromStdString(g_sim->control("GET", "/stalls"));
        return QJsonDocument::fromJson(reply).object().value("held").toInt();
    };
    ds()->startAutomationServer();
    ASSERT_TRUE(ds()->automationServer());
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(ds()->automationServer()->port()));
    // Replies are matched by request id, not by order of arrival. An empty object means that no
    // reply has come yet, and the wait below tests for that.
    const auto answered = [&peer](const QString& requestId) {
        for (const QJsonObject& reply : peer.replyObjects())
            if (reply.value("id").toString() == requestId)
                return reply;
        return QJsonObject();
    };
    const auto answeredWithin = [&](const QString& method, const QString& requestId) {
        peer.send(method, {}, requestId);
        return orvtest::waitFor([&] { return !answered(requestId).isEmpty(); }, 10000);
    };
    const auto r = automationdata::startServerExport(ds(), "srv-silent", serverParams());
    ASSERT_TRUE(r.pending) << r.error.message.toStdString();
    // Without this wait the health request could be answered before the start was on its way, and
    // the test would prove nothing about the two overlapping.
    ASSERT_TRUE(orvtest::waitFor([&] { return held() == 1; }, 10000)) << "the start never reached the server";

    ASSERT_TRUE(answeredWithin("health", "h1"));
    EXPECT_TRUE(answered("h1").contains("result")) << text(answered("h1")).toStdString();
    ASSERT_TRUE(answeredWithin("export.list", "l1"));
    EXPECT_TRUE(answered("l1").contains("result")) << text(answered("l1")).toStdString();
    // Checked after both replies, so they are known to have come back while the start was still
    // open.
    EXPECT_FALSE(r.pending->isResolved());
    EXPECT_EQ(1, held()) << "the start still waits";

    // Lets the held request go on; until then the start could not be answered.
    g_sim->control("POST", "/stalls/release");
    const QJsonObject started = answerOf(r, 30000);
    EXPECT_EQ("export.create-server", started.value("operation").toString()) << text(started).toStdString();
    EXPECT_EQ(32, started.value("taskID").toString().size()) << text(started).toStdString();
    // One body in total, so the start was not sent a second time while it waited.
    ASSERT_EQ(1, receivedExportBodies().size());
    EXPECT_EQ("share1", receivedExportBodies().first().toObject().value("dest").toString());
    ds()->removeExportByServerTask(started.value("taskID").toString());
}

TEST_F(Exports, ServerExportCancelledOnTheServer)
{
    const QJsonObject started = answerOf(automationdata::startServerExport(ds(), "srv-2", serverParams()));
    ASSERT_EQ("ok", started.value("status").toString()) << text(started).toStdString();
    const QString id = started.value("taskID").toString();
    // Listed as the client's task list lists the server's jobs.
    const QDateTime created = QDateTime::currentDateTime();
    // The start's answer alone does not give the test a listed job, so the entry is written here
    // with the id, camera and range of the start. The cancel needs it in order to find the task
    // and see that it is a server export.
    ds()->updateExportByServerTask(id, kLobby, 255, "admin", 5, "clip", "", "share1/clip",
                                   0, QDateTime::fromMSecsSinceEpoch(1700000000000),
                                   QDateTime::fromMSecsSinceEpoch(1700000060000), created,
                                   BackgroundTaskObject::ST_START, 0);
    ASSERT_NE(nullptr, ds()->backgroundTask(id));
    bool listed = false;
    for (const QJsonValue& v : answerOf(automationdata::listExports(ds(), "l", {})).value("items").toArray())
        listed = listed || (v.toObject().value("id").toString() == id &&
                            v.toObject().value("type").toString() == "exportByServer");
    EXPECT_TRUE(listed);

    const QJsonObject cancelled = answerOf(automationdata::cancelExport(ds(), "cancel-1", paramsOf({{"taskId", id}})));
    ASSERT_EQ("ok", cancelled.value("status").toString()) << text(cancelled).toStdString();
    EXPECT_EQ(id, cancelled.value("taskID").toString());
    // The stop goes to the same path as the start and is told apart by its act field. It is the
    // last record because the start came before it.
    EXPECT_EQ(QJsonObject({{"act", "stop"}, {"id", id}}), receivedExportBodies().last().toObject());
    EXPECT_NE(nullptr, ds()->backgroundTask(id)) << "listed until the server's jobs are read again";

    // Stopped already: the server refuses the second stop.
    const QJsonObject again = answerOf(automationdata::stopTask(ds(), "stop-2", paramsOf({{"taskId", id}})));
    EXPECT_EQ("EXPORT_SERVER_FAILED", codeOf(again));
    EXPECT_EQ("task is not running", again.value("message").toString());
    // The cancel leaves the entry in place, so it is taken out here to keep it from the tests that
    // share the list.
    ds()->removeExportByServerTask(id);
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
