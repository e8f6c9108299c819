// task.list, task.status (export.status, export.download) and
// task.unfinishedCount over the data service's own task list, holding one
// task of every class: the records by class, the lookups, the counts.
#include "dataservice_testsupport.h"

#include "automation_data/automationtasks.h"
#include "timeline/backgroundtaskobject.h"

namespace {

// Passed on by main to runDataServiceTests. The tests below do not touch it, as their tasks go
// straight into the data service.
std::unique_ptr<orvsim::Simulator> g_sim;

// The service is one shared instance, so a task left in it by one test would still be listed in
// the next. That is why TearDown takes out whatever add() put in.
ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Values go in untouched: the spaces in " TL-1 " reach the code under test, which has to trim them
// itself.
QAutomationParams paramsOf(std::initializer_list<std::pair<QString, QString>> pairs)
{
    QAutomationParams params;
    for (const auto& [key, value] : pairs)
        params.insert(key, value);
    return params;
}

// Whole seconds here, milliseconds in the record: 1'700'000'000 s must come back as createdAt
// 1'700'000'000'000.
const QDateTime kCreated = QDateTime::fromSecsSinceEpoch(1'700'000'000);
// The 250 ms here and the 750 ms in kEnd are there to be kept. A record built from whole seconds
// would fail the startTime and endTime checks.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'100'250);
const QDateTime kEnd = QDateTime::fromMSecsSinceEpoch(1'700'000'200'750);

// Puts six tasks into the shared service before each test and removes them afterwards. Between
// them they cover the states not-started, ongoing, canceled, error and finished.
class Tasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Listed on top one after the other: the last added is row 0.
        auto* failedServer = new ExportByServerTaskObject("SRV-FAIL", "CH1", 0, "admin", 0, "pre", "f.mp4", "/exp", 1.0,
                                                          kStart, kEnd, kCreated, 7, nullptr);
        // The 7 given to the constructor comes back as error.code in the record, next to a fixed
        // message, since this task has no failure reason set.
        failedServer->setTaskState(BackgroundTaskObject::Error);
        add(failedServer);
        // Left in its initial state, which is listed as not-started. Its empty strings must still
        // appear as members, while no error member may.
        add(new ExportByServerTaskObject("SRV-OK", "CH1", 0, "admin", 0, "", "", "", 0.0, kStart, kEnd, kCreated, 0,
                                         nullptr));
        auto* lapse = new TimelapseTaskObject("TL-1", "srv-9", "CH2", 1, 8, "/out", "lapse.mp4", kStart, kEnd, kCreated,
                                              nullptr);
        // A failure reason on a task that ends as Finished: the record still carries an error,
        // with a message and no code.
        lapse->setFailureReason("disk full");
        lapse->setTaskState(BackgroundTaskObject::Finished);
        add(lapse);
        // The second and third arguments are joined the other way round in the record: "backup:
        // Nightly backup".
        auto* system = new SystemTaskObject("SYS-1", "Nightly backup", "backup", kCreated, nullptr);
        system->setTaskState(BackgroundTaskObject::Ongoing);
        system->setProgressPercent(40);
        add(system);
        auto* canceled = new SystemTaskObject("SYS-2", "Old", "cleanup", kCreated, nullptr);
        canceled->setTaskState(BackgroundTaskObject::UserCanceled);
        add(canceled);
        // This class gets no id, so its record is found under the empty string. Only one such task
        // can be in the fixture, or the lookup by id would lose one.
        auto* motion = new MotionSearchTaskObject(nullptr);
        motion->setResultNum(3);
        motion->setSearchType(MotionSearchTaskObject::HumanSearch);
        add(motion);
    }
    // The tasks have no parent, so the fixture owns them. Each is taken from the service before it
    // is deleted; the other order would leave the service holding a dangling pointer.
    void TearDown() override
    {
        for (BackgroundTaskObject* task : m_tasks) {
            ds()->takeBackgroundTask(task);
            delete task;
        }
    }
    void add(BackgroundTaskObject* task)
    {
        m_tasks.append(task);
        ds()->addBackgroundTask(task);
    }
    // In order of adding, the reverse of the rows: index 0 is SRV-FAIL and index 3 is SYS-1, while
    // the motion search at index 5 is row 0.
    QList<BackgroundTaskObject*> m_tasks;
};

TEST_F(Tasks, ListHoldsEveryClassWithItsMembers)
{
    const auto list = automationdata::listTasks(ds(), "r1", {});
    ASSERT_TRUE(list.ok()) << list.error.message.toStdString();
    EXPECT_EQ("task.list", list.result.value("operation").toString());
    EXPECT_EQ("automation/v1", list.result.value("apiVersion").toString());
    const QJsonArray items = list.result.value("items").toArray();
    ASSERT_EQ(6, list.result.value("count").toInt());
    ASSERT_EQ(6, items.size());
    // Records are compared by id, so the cases below do not depend on row order. That order is
    // checked once, on the first item.
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue& item : items)
        byId.insert(item.toObject().value("id").toString(), item.toObject());
    EXPECT_EQ("motionsearch", items.at(0).toObject().value("type").toString()) << "row order: the last added first";

    struct Case {
        const char* id;
        QJsonObject expected; // members besides the common ones
        QStringList absent;
    };
    // An expected error is compared as a whole object, so a stray code in the TL-1 error would
    // fail as well as a wrong message.
    const std::vector<Case> cases{
        {"SYS-1", {{"description", "backup: Nightly backup"}}, {"error", "resultNum"}},
        {"SRV-FAIL",
         {{"exportPath", "/exp"},
          {"fileName", "f.mp4"},
          {"filePrefix", "pre"},
          {"error", QJsonObject{{"code", 7}, {"message", "Export-by-server task reported an error"}}}},
         {"description"}},
        {"SRV-OK", {{"exportPath", ""}, {"fileName", ""}, {"filePrefix", ""}}, {"error", "description"}},
        {"TL-1", {{"outputPath", "/out"}, {"outputFilename", "lapse.mp4"}, {"error", QJsonObject{{"message", "disk full"}}}},
         {"description"}},
        {"", {{"resultNum", 3}, {"searchType", 4}}, {"description", "error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(byId.contains(c.id));
        const QJsonObject record = byId.value(c.id);
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(it.value(), record.value(it.key())) << it.key().toStdString();
        // Tests for the key itself: a member present with a null value fails here too.
        for (const QString& key : c.absent)
            EXPECT_FALSE(record.contains(key)) << key.toStdString();
    }
    const QJsonObject failed = byId.value("SRV-FAIL");
    EXPECT_EQ("SRV-FAIL", failed.value("taskID").toString());
    EXPECT_EQ("error", failed.value("state").toString());
    EXPECT_EQ("CH1", failed.value("channelID").toString());
    // toInteger() is needed because millisecond times do not fit in an int; toInt() would give its
    // default, 0.
    EXPECT_EQ(1'700'000'000'000, failed.value("createdAt").toInteger());
    EXPECT_EQ(kStart.toMSecsSinceEpoch(), failed.value("startTime").toInteger());
    EXPECT_EQ(kEnd.toMSecsSinceEpoch(), failed.value("endTime").toInteger());
    EXPECT_EQ("ongoing", byId.value("SYS-1").value("state").toString());
    EXPECT_EQ(40, byId.value("SYS-1").value("progress").toInt());
    EXPECT_EQ("canceled", byId.value("SYS-2").value("state").toString());
    EXPECT_EQ("finished", byId.value("TL-1").value("state").toString());
    EXPECT_EQ("not-started", byId.value("SRV-OK").value("state").toString());
}

TEST_F(Tasks, StatusLookupsAndTheUnfinishedCount)
{
    // An empty code means the task is found and id is the one expected; otherwise the code is the
    // error to expect.
    struct Case {
        QAutomationParams params;
        const char* code;
        const char* id;
    };
    // A blank taskId falls back to id. The spelling taskID is no parameter name, although the
    // record has a member called that, and ids are matched with case, so tl-1 does not find TL-1.
    for (const Case& c : std::vector<Case>{{paramsOf({{"taskId", " TL-1 "}}), "", "TL-1"},
                                           {paramsOf({{"taskId", " "}, {"id", "SYS-1"}}), "", "SYS-1"},
                                           {paramsOf({{"taskID", "TL-1"}}), "MISSING_PARAMETER", ""},
                                           {paramsOf({{"taskId", "tl-1"}}), "TASK_NOT_FOUND", ""},
                                           {paramsOf({{"taskId", "NOPE"}}), "TASK_NOT_FOUND", ""}}) {
        SCOPED_TRACE(c.id);
        const auto r = automationdata::getTaskStatus(ds(), "s1", c.params);
        EXPECT_EQ(QString::fromUtf8(c.code), r.error.code);
        if (*c.code) {
            EXPECT_EQ(r.error.code == "MISSING_PARAMETER" ? 400 : 404, r.error.httpStatus);
            continue;
        }
        EXPECT_EQ("task.status", r.result.value("operation").toString());
        EXPECT_EQ(QString::fromUtf8(c.id), r.result.value("task").toObject().value("id").toString());
    }
    EXPECT_EQ("Missing required parameter: taskId",
              automationdata::getTaskStatus(ds(), "s2", {}).error.message);

    // Not started and ongoing count (the server export and the backup, and
    // the motion search): cancelled, failed and finished ones do not.
    const auto count = automationdata::countUnfinishedTasks(ds(), "c1", {});
    EXPECT_EQ("task.unfinished-count", count.result.value("operation").toString());
    EXPECT_EQ(3, count.result.value("count").toInt());
    // Changing the task itself is enough: the count follows the current states, so it drops from 3
    // to 2 without the task being added again.
    m_tasks.at(3)->setTaskState(BackgroundTaskObject::Finished); // the backup
    EXPECT_EQ(2, automationdata::countUnfinishedTasks(ds(), "c2", {}).result.value("count").toInt());
}

// Without a service the list reports NOT_READY, but a lookup by id answers as if the task did not
// exist. A null task gives an empty object instead of a crash.
TEST(TasksWithout, AModelOrService)
{
    EXPECT_EQ("NOT_READY", automationdata::listTasks(nullptr, "r", {}).error.code);
    EXPECT_EQ("TASK_NOT_FOUND", automationdata::getTaskStatus(nullptr, "r", paramsOf({{"taskId", "X"}})).error.code);
    EXPECT_TRUE(automationdata::taskToJson(nullptr).isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
