// The background task list of a signed-in data service: search and export
// tasks moved by the server's pushed notices, system tasks, time-lapse
// documents from a scripted service client, removals with their deferred
// deletion, and the model checked by QAbstractItemModelTester throughout.
#include "dataservice_testsupport.h"

#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "settings/treemodel.h"
#include "timeline/qexportobject.h"
#include "timeline/timelinetypes.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Null until runDataServiceTests() starts the simulator, just before the tests run, and null again
// once the session has ended. Nothing may use it during static initialisation.
std::unique_ptr<orvsim::Simulator> g_sim;

// The service is a singleton that outlives each test: the sign-in and the task list carry over
// from one to the next, which is why the fixture clears the list.
ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

TreeModel* model()
{
    return ds()->backgroundTaskModel();
}

// Null when the item holds no QObject. Tests compare the result by address, so a match means the
// row shows the very object backgroundTask() returns, not an equal copy.
QObject* rowObject(int row)
{
    return model()->itemAt(row).value<QObject*>();
}

// Has the simulator send one notice; `action` selects what it is about, here 8020 for search
// progress and 8050 for exports. The notice reaches the service over its connection and not within
// this call, so callers wait for its effect before they check anything.
void pushIva(int action, const QJsonObject& iva)
{
    const QJsonObject body{{"server", "nvr1"}, {"type", 8}, {"action", action}, {"body", QJsonObject{{"iva_info", iva}}}};
    g_sim->control("POST", "/notices", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

void pushExport(const QJsonObject& task)
{
    pushIva(8050, QJsonObject{{"task", QJsonArray{task}}});
}

// Needs the signed-in session, because the record names its first camera. `error` is an int, so a
// code with the top bit set goes into the JSON as a negative number: 0x91070008 is sent as
// -1861812216, and the service must still give it back as the same 32 bits. The times are
// milliseconds since the epoch, written as doubles, which hold them exactly.
QJsonObject exportRecord(const QString& id, const QString& account, int state, int progress, double size, int error)
{
    return QJsonObject{{"id", id},
                       {"channel_uuid", ds()->getChannelIdList().value(0)},
                       {"stream_id", 1},
                       {"account", account},
                       {"rec_type", 0},
                       {"file_prefix", "cam"},
                       {"file_name", "cam_1.mp4"},
                       {"dest", "/share/Exports"},
                       {"folder", "job1"},
                       {"total_size", size},
                       {"start_time", 1'700'000'000'000.0},
                       {"end_time", 1'700'000'600'000.0},
                       {"created_time", 1'700'000'700'000.0},
                       {"error", error},
                       {"state", state},
                       {"progress", progress}};
}

// The time-lapse service client as the data service reaches it: by its
// signal and slot names.
class ScriptedTimelapse : public QObject {
    Q_OBJECT
public:
    // The calls in the order they came. Tests take each expected entry out with takeLast(), so an
    // empty list afterwards proves that nothing else was called.
    QStringList calls;
signals:
    void listTasksResult(QJsonObject result);
    void currentTaskResult(QJsonObject result);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished(QString localPath);
    void downloadFailed(QString errorMessage);
public slots:
    // The slots only record and never answer. A test emits the matching signal itself and so
    // decides when a reply comes and what it says.
    void startPolling() { calls << "startPolling"; }
    void stopPolling() { calls << "stopPolling"; }
    void downloadFile(QString serverPath, QString localPath) { calls << "download " + serverPath + " " + localPath; }
};

// `id` becomes the number in the service's task guid, so 17 is found as "timelapse_17". The
// default file name has no extension on purpose: the download test relies on that.
QJsonObject lapseTask(int id, const char* state, int progress, const char* file = "clip")
{
    return QJsonObject{{"task_id", id},
                       {"state", state},
                       {"progress", progress},
                       {"created_time", 1'700'000'000'000.0},
                       {"start_time", 1'699'990'000'000.0},
                       {"end_time", 1'699'999'000'000.0},
                       {"output_filename", file},
                       {"output_path", "/share/Timelapse"},
                       {"time_compress_ratio", 60},
                       {"stream_id", 2},
                       {"channel_id", "ch-lapse"}};
}

// Signs in once for the whole suite, while each test gets its own model tester. A test may
// therefore assume an empty task list at its start, but not a fresh service.
class Tasks : public ::testing::Test {
protected:
    // The sign-in waits for exactly four cameras, so a scenario with another number fails here
    // once the wait runs out.
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override { tester = std::make_unique<QAbstractItemModelTester>(model()); }
    void TearDown() override
    {
        // Cleared while the tester is still attached, so that the removal of the remaining rows is
        // checked too. Rows left behind would also upset the row counts of the next test.
        ds()->clearBackgroundTasks();
        tester.reset();
    }
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(Tasks, SearchTasksFollowTheServersNotices)
{
    const QString ch = ds()->getChannelIdList().value(0);
    const QDateTime from = QDateTime::currentDateTime().addSecs(-3600);
    ds()->addSearchTask("S1", ch, 0, from, from.addSecs(600));
    auto* first = qobject_cast<MotionSearchTaskObject*>(ds()->backgroundTask("S1"));
    ASSERT_TRUE(first);
    QPointer<QObject> replaced = first;
    // A second create of the guid replaces the first entry instead of
    // leaving a row nothing can update.
    ds()->addSearchTask("S1", ch, 1, from, from.addSecs(900));
    auto* task = qobject_cast<MotionSearchTaskObject*>(ds()->backgroundTask("S1"));
    // The replaced object has to be alive still for this to mean anything: had it been freed
    // before the second one was made, the new task could have received the same address.
    ASSERT_NE(task, first);
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(rowObject(0), task);
    EXPECT_EQ(ds()->unfinishedTaskNum(), 1);
    EXPECT_TRUE(orvtest::waitFor([&] { return replaced.isNull(); }, 3000));

    // Both spies start after the two creations, so they count only what the notices cause.
    QSignalSpy unfinished(ds(), &ZoltDataService::unfinishedTaskNumChanged);
    QSignalSpy changed(ds(), &ZoltDataService::searchTaskChanged);
    pushIva(8020, QJsonObject{{"task_id", "S1"}, {"status", "running"}, {"progress", 10}});
    ASSERT_TRUE(orvtest::waitFor([&] { return task->taskState() == BackgroundTaskObject::Ongoing; }, 5000));
    EXPECT_EQ(task->progressPercent(), 10);
    // The number of unfinished tasks was 1 while the task waited and is expected to stay so while
    // it runs; the signal follows the change of state, not a change of the number.
    EXPECT_EQ(unfinished.count(), 1);
    // The same state with new progress changes only the progress.
    pushIva(8020, QJsonObject{{"task_id", "S1"}, {"status", "running"}, {"progress", 40}});
    ASSERT_TRUE(orvtest::waitFor([&] { return task->progressPercent() == 40; }, 5000));
    EXPECT_EQ(unfinished.count(), 1);
    // Status words are matched exactly.
    pushIva(8020, QJsonObject{{"task_id", "S1"}, {"status", "Done"}, {"progress", 100}});
    pushIva(8020, QJsonObject{{"task_id", "S1"}, {"status", "failed"}, {"progress", 40}});
    ASSERT_TRUE(orvtest::waitFor([&] { return task->taskState() == BackgroundTaskObject::Error; }, 5000));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), ch);
    EXPECT_EQ(ds()->unfinishedTaskNum(), 0);

    // An update of another kind's guid changes nothing.
    ds()->updateSystemTask("S1", "scan", "RAID", 5, 50);
    EXPECT_EQ(ds()->backgroundTask("S1"), task);
    EXPECT_EQ(model()->rowCount(), 1);

    // The guarded pointer is what may be looked at after the removal; `task` itself dangles once
    // the deferred deletion has run.
    QPointer<QObject> gone = task;
    ds()->removeExportByServerTask("S1"); // wrong kind: stays
    EXPECT_EQ(model()->rowCount(), 1);
    ds()->removeSearchTask("S1");
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_FALSE(gone.isNull()) << "deleted a second later, not at once";
    EXPECT_TRUE(orvtest::waitFor([&] { return gone.isNull(); }, 3000));
}

TEST_F(Tasks, ServerExportsFromNotices)
{
    QSignalSpy errors(ds(), &ZoltDataService::exportByServerTaskErrorObj);
    // An export this client did not start is listed from its first notice.
    pushExport(exportRecord("E1", "admin", 2, 5, 0, 0));
    ASSERT_TRUE(orvtest::waitFor([&] { return ds()->backgroundTask("E1") != nullptr; }, 5000));
    auto* task = qobject_cast<ExportByServerTaskObject*>(ds()->backgroundTask("E1"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Ongoing);
    // The path joins `dest` and `folder` and leaves the file name out.
    EXPECT_EQ(task->exportPath(), "/share/Exports/job1");
    EXPECT_EQ(task->startTime().toMSecsSinceEpoch(), 1'700'000'000'000);
    EXPECT_EQ(task->createdTime(), 1'700'000'700'000);
    EXPECT_EQ(ds()->unfinishedTaskNum(), 1);

    // Later notices update it; a known size is not overwritten.
    pushExport(exportRecord("E1", "admin", 2, 60, 4096, 0));
    ASSERT_TRUE(orvtest::waitFor([&] { return task->progressPercent() == 60; }, 5000));
    EXPECT_EQ(task->totalSize(), 4096);
    // The first notice gave size 0, which counts as unknown, so the second could set 4096. From
    // then on 9999 is ignored.
    pushExport(exportRecord("E1", "admin", 8, 100, 9999, 0));
    ASSERT_TRUE(orvtest::waitFor([&] { return task->taskState() == BackgroundTaskObject::Finished; }, 5000));
    EXPECT_EQ(task->totalSize(), 4096);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(model()->rowCount(), 1);

    // Failures: the starting account is told, another account's is not.
    pushExport(exportRecord("E2", "operator", 16, 0, 0, 0x91070008));
    pushExport(exportRecord("E3", "admin", 64, 0, 0, 0));
    pushExport(exportRecord("E3", "admin", 16, 0, 0, 0x91070020));
    ASSERT_TRUE(orvtest::waitFor([&] { return errors.count() == 1 && ds()->backgroundTask("E2"); }, 5000));
    auto* other = qobject_cast<ExportByServerTaskObject*>(ds()->backgroundTask("E2"));
    auto* mine = qobject_cast<ExportByServerTaskObject*>(ds()->backgroundTask("E3"));
    ASSERT_TRUE(other && mine);
    EXPECT_EQ(other->taskState(), BackgroundTaskObject::Error);
    EXPECT_EQ(other->errorCode(), 0x91070008);
    EXPECT_EQ(errors.at(0).at(0).value<ExportByServerTaskObject*>(), mine);
    EXPECT_EQ(mine->taskState(), BackgroundTaskObject::Error);
    EXPECT_EQ(mine->errorCode(), 0x91070020);
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_EQ(rowObject(0), mine) << "newest on top";
}

TEST_F(Tasks, SystemTasksCountsAndClocks)
{
    ds()->updateSystemTask("SYS", "Volume check", "RAID", 300, 10);
    ds()->updateSystemTask("SYS", "Volume check", "RAID", 120, 70);
    ASSERT_EQ(model()->rowCount(), 1);
    auto* task = qobject_cast<SystemTaskObject*>(ds()->backgroundTask("SYS"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Ongoing);
    EXPECT_EQ(task->progressPercent(), 70);
    EXPECT_EQ(task->estimateTimeSec(), 120);
    EXPECT_EQ(ds()->property("unfinishedTaskNum").toInt(), 1);
    // Each call adds one second to a running task. The test makes the two calls itself instead of
    // letting time pass, so the result is exactly 2.
    ds()->updateUnfinishTask();
    ds()->updateUnfinishTask();
    EXPECT_EQ(task->elapsedTimeSec(), 2);

    // Waiting entries and searches get their relative time text refreshed.
    const QDateTime t = QDateTime::currentDateTime();
    // An update for a guid not yet listed creates the entry, here one that is still waiting.
    ds()->updateSearchTask("W", "ch", 0, t, t, t, BackgroundTaskObject::NotStarted, 0, 0, 0, "", "");
    QSignalSpy systemText(task, &BackgroundTaskObject::createdTimeTextChanged);
    QSignalSpy searchText(ds()->backgroundTask("W"), &BackgroundTaskObject::createdTimeTextChanged);
    ds()->updateTaskTimeText();
    EXPECT_EQ(systemText.count(), 0);
    EXPECT_EQ(searchText.count(), 1);
    EXPECT_EQ(ds()->backgroundTask("W")->property("createdTimeText").toString(), "Just now");
    ds()->setIntermediateState("W", BackgroundTaskObject::Ongoing);
    EXPECT_TRUE(qobject_cast<MotionSearchTaskObject*>(ds()->backgroundTask("W"))->isIntermediate());

    // Clearing finished exports leaves running ones and other kinds.
    auto* local = new QExportObject(ds());
    local->setTaskState(BackgroundTaskObject::Ongoing);
    ds()->addBackgroundTask(local);
    ASSERT_EQ(model()->rowCount(), 3);
    ds()->clearAllFinishedTasks();
    EXPECT_EQ(model()->rowCount(), 3);
    // A failed export counts as finished for the clearing, so the three rows become two.
    local->setTaskState(BackgroundTaskObject::Error);
    ds()->clearAllFinishedTasks();
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_TRUE(ds()->backgroundTask("SYS"));
    EXPECT_TRUE(ds()->backgroundTask("W"));
}

TEST_F(Tasks, TimelapseDocumentsPollingAndDownload)
{
    ScriptedTimelapse api;
    QObject* const own = ds()->timelapseApi();
    ds()->setTimelapseApi(&api);
    // Declared after `api` and so destroyed before it: the service gets its own client back while
    // the scripted one still exists, even when a failed ASSERT leaves the test early.
    struct Unhook {
        QObject* own;
        ~Unhook() { ds()->setTimelapseApi(own); }
    } unhook{own};
    QJsonObject list{{"pending", QJsonObject{{"tasks", QJsonArray{lapseTask(18, "queued", 0)}}}},
                     {"completed", QJsonObject{{"tasks", QJsonArray{lapseTask(17, "completed", 100)}}}},
                     {"failed", QJsonObject{{"tasks", QJsonArray{lapseTask(19, "failed", 30, "night.avi")}}}}};
    // The service handles the signal within the emit, so its calls can be checked on the next line
    // without waiting. The one queued task is what makes it start polling and is the only one
    // counted as unfinished.
    emit api.listTasksResult(list);
    EXPECT_EQ(api.calls.takeLast(), "startPolling");
    ASSERT_EQ(model()->rowCount(), 3);
    auto* done = qobject_cast<TimelapseTaskObject*>(ds()->backgroundTask("timelapse_17"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->taskState(), BackgroundTaskObject::Finished);
    EXPECT_EQ(done->serverTaskId(), "17");
    EXPECT_EQ(done->channelID(), "ch-lapse");
    EXPECT_EQ(done->streamId(), 2);
    EXPECT_EQ(done->timeCompressRatio(), 60);
    EXPECT_EQ(ds()->unfinishedTaskNum(), 1);

    // The running task finishes: polling ends.
    QJsonObject current = lapseTask(18, "processing", 50);
    emit api.currentTaskResult(current);
    EXPECT_TRUE(api.calls.isEmpty()) << api.calls.join(',').toStdString();
    current["state"] = "finished";
    current["progress"] = 100;
    emit api.currentTaskResult(current);
    EXPECT_EQ(api.calls.takeLast(), "stopPolling");
    // With no pending group left, a list result also ends polling, even though the current task's
    // result has already done so.
    list.remove("pending");
    emit api.listTasksResult(list);
    EXPECT_EQ(api.calls.takeLast(), "stopPolling");

    // Downloads: ".mp4" only for a name without an extension.
    QSignalSpy finished(ds(), &ZoltDataService::timelapseDownloadFinished);
    QSignalSpy failed(ds(), &ZoltDataService::timelapseDownloadFailed);
    ds()->startTimelapseDownload("timelapse_17", "/tmp/out.mp4");
    EXPECT_EQ(api.calls.takeLast(), "download /share/Timelapse/clip.mp4 /tmp/out.mp4");
    EXPECT_TRUE(done->isDownloading());
    // 512 of 2048 bytes is 25 percent. These signals carry no task id, so the service has to
    // remember which task it is downloading.
    emit api.downloadProgress(512, 2048);
    EXPECT_EQ(done->downloadProgress(), 25);
    emit api.downloadProgress(512, 0); // no total yet: unchanged
    EXPECT_EQ(done->downloadProgress(), 25);
    // The path reported may differ from the one asked for, and it is the reported one that the
    // service passes on. Finishing also sets the progress to 100, whatever the last report said.
    emit api.downloadFinished("/tmp/out (1).mp4");
    EXPECT_FALSE(done->isDownloading());
    EXPECT_EQ(done->downloadProgress(), 100);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), "/tmp/out (1).mp4");
    ds()->startTimelapseDownload("timelapse_19", "/tmp/n.avi");
    EXPECT_EQ(api.calls.takeLast(), "download /share/Timelapse/night.avi /tmp/n.avi");
    emit api.downloadFailed("Not Found");
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(qobject_cast<TimelapseTaskObject*>(ds()->backgroundTask("timelapse_19"))->downloadProgress(), 0);
    // An unknown guid must not reach the client at all.
    ds()->startTimelapseDownload("timelapse_99", "/tmp/x");
    EXPECT_TRUE(api.calls.isEmpty());

    ds()->removeTimelapseTask("timelapse_17");
    EXPECT_EQ(model()->rowCount(), 2);
}

// Returns 2 without running a test when the local database cannot be made, otherwise the result of
// the tests.
int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}

#include "dataservice_tasks_test.moc"
