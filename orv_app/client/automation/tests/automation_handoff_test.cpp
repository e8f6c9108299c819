/*
 * Checks how a job given to QAutomationServer::dispatchOnGuiThread ends up in the caller's
 * Outcome, and how that record turns into a JSON reply. The test's main thread acts as the GUI
 * thread: a job queued by a worker runs when this thread pumps its events, and sleeping without
 * pumping stands for a busy client. An atomic `done` flag tells the main thread that the worker's
 * dispatch has returned. Inline dispatch and the plain conversions are checked without a second
 * thread.
 */
#include "automation/qautomationbridge.h"
#include "automation/qautomationserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using Outcome = QAutomationServer::DispatchOutcome;

namespace {
// Keeps the GUI thread busy for `busyMs`, then serves its queue until `done`.
void busyThenServe(int busyMs, const std::atomic<bool>& done)
{
    // msleep handles no events, so a job posted in this time stays in the queue until the loop
    // below starts.
    QThread::msleep(busyMs);
    // Ends the pumping even if `done` is never set; 20 s is twice the 10 s wait the worker asks
    // for.
    QElapsedTimer guard;
    guard.start();
    while (!done.load() && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
} // namespace

TEST(AutomationHandOff, WorkerWaitsForBusyGuiThreadAndGetsResult)
{
    QAutomationServer server;
    // Pumping here can serve the server's jobs only if it regards this thread as the GUI thread,
    // so the test stops early otherwise.
    ASSERT_EQ(server.guiThread(), QThread::currentThread());
    QThread* const gui = QThread::currentThread();
    std::atomic<bool> done{false};
    std::atomic<bool> ranOnGui{false};
    Outcome outcome;
    // The worker captures locals by reference, which holds because it is joined before they go out
    // of scope.
    std::thread worker([&] {
        server.dispatchOnGuiThread(
            outcome,
            [&]() {
                ranOnGui = QThread::currentThread() == gui;
                return QJsonObject{{"status", "ok"}, {"count", 3}};
            },
            10000);
        done = true;
    });
    // 300 ms of sleep fits well inside the 10000 ms wait, so the job starts late but in time.
    busyThenServe(300, done);
    // `outcome` is not atomic; joining first makes the worker's writes visible to the checks
    // below.
    worker.join();
    EXPECT_TRUE(ranOnGui.load());
    EXPECT_EQ(outcome.state, Outcome::Done);
    EXPECT_EQ(QAutomationServer::outcomeToJson(outcome), (QJsonObject{{"status", "ok"}, {"count", 3}}));
}

TEST(AutomationHandOff, WorkerGivesUpWhileGuiThreadBusyAndLateJobIsDiscarded)
{
    QAutomationServer server;
    std::atomic<bool> done{false};
    std::atomic<bool> jobRan{false};
    Outcome outcome;
    std::thread worker([&] {
        // The job owns what it touches; a late run must not reach `outcome`.
        server.dispatchOnGuiThread(
            outcome,
            [&jobRan]() {
                jobRan = true;
                return QJsonObject{{"late", true}};
            },
            100);
        done = true;
    });
    // Busy far beyond the wait; the worker returns meanwhile.
    QElapsedTimer timer;
    // This loop sleeps without processing events, so the 100 ms wait runs out while the job is
    // still queued.
    timer.start();
    while (!done.load() && timer.elapsed() < 20000)
        QThread::msleep(5);
    worker.join();
    ASSERT_TRUE(done.load());
    EXPECT_FALSE(jobRan.load()); // the GUI thread has not served its queue yet
    EXPECT_EQ(outcome.state, Outcome::TimedOut);
    // Now the GUI thread serves the queued job; it runs to the end, unseen.
    QCoreApplication::processEvents();
    // `jobRan` is still in scope here, so the late job can write to it by reference.
    EXPECT_TRUE(jobRan.load());
    EXPECT_EQ(outcome.state, Outcome::TimedOut);
    // The job returned {"late": true}; an empty result shows that it did not reach the record.
    EXPECT_TRUE(outcome.result.isEmpty());
    EXPECT_EQ(
        QAutomationServer::outcomeToJson(outcome),
        (QJsonObject{{"code", "MARSHAL_TIMEOUT"}, {"message", "GUI thread marshal timed out"}, {"httpStatus", 504}}));
}

TEST(AutomationHandOff, InlineJobOutcomes)
{
    QAutomationServer server;
    // An object counts as an error when code, message and httpStatus are all present. A status
    // given as the text "418" still makes it an error, but the number falls back to 500. Without
    // httpStatus, or with no members, it is an ordinary result.
    struct Case {
        QJsonObject returned;
        int state;
        QString code;
        int httpStatus;
    } cases[] = {
        {{{"code", "X"}, {"message", "m"}, {"httpStatus", "418"}}, Outcome::Failed, "X", 500},
        {{{"code", "X"}, {"message", "m"}, {"httpStatus", 418}}, Outcome::Failed, "X", 418},
        {{{"code", "X"}, {"message", "m"}}, Outcome::Done, QString(), 500},
        {{}, Outcome::Done, QString(), 500},
    };
    for (const Case& c : cases) {
        Outcome outcome;
        // Leftovers from an earlier use must not survive: a Done case expects an empty code, not
        // "stale".
        outcome.state = Outcome::TimedOut; // the hand-off starts afresh
        outcome.code = "stale";
        // The caller is already on the GUI thread, so the job runs inline and a wait of 0 ms is
        // enough, with no events pumped.
        server.dispatchOnGuiThread(
            outcome, [&c]() { return c.returned; }, 0);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.httpStatus, c.httpStatus);
        if (c.state == Outcome::Done) {
            EXPECT_EQ(outcome.result, c.returned);
        }
    }
}

TEST(AutomationHandOff, OutcomeToJsonAndErrorObjects)
{
    const QJsonObject notReady{{"code", "MARSHAL_ERROR"}, {"message", "GUI thread not ready"}, {"httpStatus", 503}};
    Outcome fresh;
    EXPECT_EQ(fresh.state, Outcome::NoGuiThread);
    EXPECT_EQ(fresh.httpStatus, 500);
    EXPECT_EQ(QAutomationServer::outcomeToJson(fresh), notReady);
    // A failure without a code gives the same reply as a record that was never dispatched.
    Outcome failedNoCode;
    failedNoCode.state = Outcome::Failed;
    EXPECT_EQ(QAutomationServer::outcomeToJson(failedNoCode), notReady);
    Outcome failed;
    failed.state = Outcome::Failed;
    failed.code = "PERMISSION_DENIED";
    failed.message = "no";
    failed.httpStatus = 403;
    EXPECT_EQ(QAutomationServer::outcomeToJson(failed),
              (QJsonObject{{"code", "PERMISSION_DENIED"}, {"message", "no"}, {"httpStatus", 403}}));

    // Presence of the three members decides, not their types: a numeric code, a null message and a
    // textual status still pass.
    EXPECT_TRUE(QAutomationServer::isErrorObject({{"code", 1}, {"message", QJsonValue()}, {"httpStatus", "x"}}));
    EXPECT_FALSE(QAutomationServer::isErrorObject({{"code", "X"}, {"message", "m"}}));
    const QAutomationServer::ErrorPayload payload{"TRUST_REQUIRED", "t", 401};
    EXPECT_EQ(payload.toJson(), (QJsonObject{{"code", "TRUST_REQUIRED"}, {"message", "t"}, {"httpStatus", 401}}));
    EXPECT_EQ(QAutomationServer::ErrorPayload().httpStatus, 500);
    QAutomationBridge::OperationResult op;
    EXPECT_TRUE(op.ok());
    // ok() follows the error code: an empty one means success, and setting it is enough to turn
    // the result into a failure.
    op.error.code = "X";
    EXPECT_FALSE(op.ok());
}
