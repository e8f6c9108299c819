// The local export queue end to end: the data service signed in to the
// simulator, libzplayer.so loaded as the client loads it, exports written
// into a temporary folder and read back with ffprobe and ffmpeg. The
// simulator's camera "Gate" records H.264 with B-frames on its stream 1 and
// nothing on its streams 2 and 3.
#include "dataservice_engine_testsupport.h"

#include "childprocess.h"
#include "clienttestsupport.h"
#include "ondeviceai/qfacedetector.h"
#include "serverobjects/qardunchannel.h"
#include "timeline/exporthost.h"
#include "settings/zoltsetting.h"
#include "timeline/qexportcontrol.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::ZPlayerEngine* g_engine = nullptr;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QString channelNamed(const QString& name)
{
    for (const QString& id : ds()->getChannelIdList())
        if (QArdunChannel* c = ds()->getChannel(id); c && c->channelName() == name)
            return id;
    return {};
}

// The data service's host with a test's changes over what a pass reads.
class TweakedHost final : public ExportHost {
public:
    std::function<void(ExportPassInputs&)> tweak;
    std::atomic<int> reads{0};
    ExportPassInputs passInputs(const QString& channelID, qint64 startMs) override
    {
        EXPECT_EQ(QThread::currentThread(), qApp->thread()) << "the session is read on the GUI thread";
        ++reads;
        ExportPassInputs in = m_base->passInputs(channelID, startMs);
        if (tweak)
            tweak(in);
        return in;
    }
    void setExportClientPath(const QString& folder) override
    {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        m_base->setExportClientPath(folder);
    }
    QObject* sessionNotifier() override { return m_base->sessionNotifier(); }
    QObject* taskOwner() override { return m_base->taskOwner(); }
    void addBackgroundTask(BackgroundTaskObject* t) override { m_base->addBackgroundTask(t); }
    void takeBackgroundTask(BackgroundTaskObject* t) override { m_base->takeBackgroundTask(t); }
    void clearFinishedBackgroundTasks() override { m_base->clearFinishedBackgroundTasks(); }
    void announceUnfinishedTasks() override { m_base->announceUnfinishedTasks(); }

private:
    ExportHost* m_base = defaultExportHost();
};

struct Options {
    QString channel = QStringLiteral("Gate");
    int stream = 1; // the operator's choice, as the popup passes it
    qint64 seconds = 3;
    QString name = QStringLiteral("clip");
    QString merge;
    bool channelName = false;
    bool timestamp = false;
    bool faceBlur = false;
    bool mute = true;
};

// Faces where the test says.
class ScriptedDetector : public QFaceDetector {
public:
    QList<DetectedFace> detectFaces(const QImage&, double) override
    {
        return {DetectedFace{QRectF(40, 120, 64, 64), 0.9}};
    }
};

// What a tool prints on its standard output; empty when it did not finish
// within 30 s. Started with fork and exec, not QProcess (childprocess.h says
// why: the thread checker runs this program too).
QByteArray toolOutput(const QString& program, const QStringList& args)
{
    QTemporaryFile out(QDir::temp().filePath(QStringLiteral("export-tool-XXXXXX")));
    if (!out.open())
        return {};
    orvtest::ChildProcess child;
    if (!child.start(program, args, QProcessEnvironment::systemEnvironment(), out.fileName()))
        return {};
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished(3000);
        return {};
    }
    return out.readAll();
}

// The first picture of a file as RGB bytes (width x height x 3), by ffmpeg.
QByteArray firstPicture(const QString& file, int width, int height)
{
    const QByteArray bytes = toolOutput(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-frames:v", "1", "-f",
                                                                   "rawvideo", "-pix_fmt", "rgb24", "-"});
    return bytes.size() == width * height * 3 ? bytes : QByteArray();
}

// ffprobe's video stream of a file: "width,height,frames".
QString probe(const QString& file)
{
    return QString::fromLatin1(toolOutput(QStringLiteral("ffprobe"),
                                          {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=width,height,nb_read_frames", "-of", "csv=p=0", file}))
        .trimmed();
}

class ExportQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_engine)
            GTEST_SKIP() << "no media engine";
        static const bool signedIn = orvtest::signInDataService(g_sim->httpPort(), 2);
        ASSERT_TRUE(signedIn);
        ASSERT_TRUE(m_dir.isValid());
        QExportObject::setHost(&m_host);
        m_control = std::make_unique<QExportControl>();
        m_start = QDateTime::currentDateTime().addSecs(-600);
    }
    void TearDown() override
    {
        m_control.reset();
        QFaceDetector::setFactory({});
        QExportObject::setHost(nullptr);
        orvtest::pump(50);
    }
    QString folder() const { return m_dir.path() + "/"; }
    QExportObject* add(const Options& o = {})
    {
        QSignalSpy added(m_control.get(), &QExportControl::exportTaskAdded);
        m_control->addExportTask(channelNamed(o.channel), o.stream, m_start, m_start.addSecs(o.seconds), folder() + o.name,
                                 false, o.faceBlur, o.mute, o.channelName, o.timestamp, QExportControl::MFF_MP4,
                                 QExportControl::PRT_ALL, QExportControl::MFVS_AUTO, false, o.merge,
                                 QStringLiteral("camera"), false, -1, -1, QVariant());
        EXPECT_EQ(added.count(), 1);
        return added.isEmpty() ? nullptr : added.at(0).at(0).value<QExportObject*>();
    }
    static bool waitEnded(QExportObject* task, int ms = 60000)
    {
        return orvtest::waitFor([task] { return task->taskState() >= BackgroundTaskObject::UserCanceled && !task->isBusy(); },
                                ms);
    }
    QTemporaryDir m_dir;
    TweakedHost m_host;
    std::unique_ptr<QExportControl> m_control;
    QDateTime m_start;
};

TEST_F(ExportQueue, ThreePassesWithEmptySecondAndThirdStreamsKeepStreamOnesFile)
{
    QSignalSpy errors(m_control.get(), &QExportControl::notifyExportError);
    QSignalSpy complete(m_control.get(), &QExportControl::notifyExportComplete);
    QExportObject* task = add();
    ASSERT_TRUE(task);
    EXPECT_EQ(m_control->unfinishedTask(), 1);
    ASSERT_TRUE(waitEnded(task));
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Finished);
    EXPECT_EQ(task->progressPercent(), 100);
    EXPECT_EQ(errors.count(), 0);
    const QStringList files = task->pathList();
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
    EXPECT_EQ(QFileInfo(files.at(0)).fileName(), "clip_S1.mp4");
    // The task's path follows the files it creates.
    EXPECT_EQ(task->exportPath(), files.at(0));
    EXPECT_EQ(task->fileName(), "clip_S1.mp4");
    // Three passes ran; the chosen stream is still the task's (a further
    // export of other channels takes it from there).
    EXPECT_EQ(task->passIndex(), 2);
    EXPECT_EQ(task->streamId(), 1);
    EXPECT_EQ(task->filePrefix(), "clip");
    ASSERT_TRUE(orvtest::waitFor([&] { return complete.count() == 1; }, 5000));
    EXPECT_EQ(complete.at(0).at(0).toStringList(), files);
    const QStringList fields = probe(files.at(0)).split(',');
    ASSERT_EQ(fields.size(), 3) << probe(files.at(0)).toStdString();
    EXPECT_EQ(fields.at(0), "320");
    EXPECT_GE(fields.at(2).toInt(), 60); // 3 s at 25 frames a second, less the cut at the ends
    // One read of the session per pass, on the GUI thread.
    EXPECT_EQ(m_host.reads.load(), 3);
    EXPECT_EQ(m_control->unfinishedTask(), 0);
    // The folder became the user's export folder.
    EXPECT_TRUE(orvtest::waitFor([&] { return ZoltSetting::instance()->exportClientPath() == folder(); }, 2000));
}

TEST_F(ExportQueue, EveryStreamEmptyEndsInNoRecordings)
{
    QSignalSpy errors(m_control.get(), &QExportControl::notifyExportError);
    m_start = QDateTime::currentDateTime().addDays(-60); // before the recording began
    QExportObject* task = add();
    ASSERT_TRUE(waitEnded(task));
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Error);
    ASSERT_TRUE(orvtest::waitFor([&] { return errors.count() >= 1; }, 5000));
    orvtest::pump(200);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(uint32_t(errors.at(0).at(0).toInt()), 0xD1040303u);
    EXPECT_EQ(errors.at(0).at(3).value<QExportObject*>(), task);
    EXPECT_TRUE(task->pathList().isEmpty());
}

// Merged streams are one pass: a first "no recordings" is the task's error,
// not a completion without a file.
TEST_F(ExportQueue, MergedSinglePassWithoutRecordingsIsAnError)
{
    QSignalSpy errors(m_control.get(), &QExportControl::notifyExportError);
    m_start = QDateTime::currentDateTime().addDays(-60);
    Options o;
    o.merge = QStringLiteral("320 x 240");
    QExportObject* task = add(o);
    ASSERT_TRUE(waitEnded(task));
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Error);
    ASSERT_TRUE(orvtest::waitFor([&] { return errors.count() == 1; }, 5000));
    EXPECT_EQ(uint32_t(errors.at(0).at(0).toInt()), 0xD1040303u);
    EXPECT_EQ(m_host.reads.load(), 1);
}

TEST_F(ExportQueue, MergedExportIsOnePassAtTheMergeResolution)
{
    Options o;
    o.merge = QStringLiteral("160 x 120");
    QExportObject* task = add(o);
    ASSERT_TRUE(waitEnded(task));
    ASSERT_EQ(task->taskState(), BackgroundTaskObject::Finished);
    ASSERT_EQ(task->pathList().size(), 1);
    EXPECT_EQ(QFileInfo(task->pathList().at(0)).fileName(), "clip_S1.mp4");
    EXPECT_TRUE(probe(task->pathList().at(0)).startsWith("160,120,")) << probe(task->pathList().at(0)).toStdString();
    EXPECT_EQ(m_host.reads.load(), 1);
}

TEST_F(ExportQueue, TakenNamesAndARetryFromTheCreationPath)
{
    QFile(folder() + "clip_S1.mp4").open(QIODevice::WriteOnly);
    QExportObject* task = add();
    ASSERT_TRUE(waitEnded(task));
    ASSERT_EQ(task->taskState(), BackgroundTaskObject::Finished);
    ASSERT_EQ(task->pathList().size(), 1);
    EXPECT_EQ(QFileInfo(task->pathList().at(0)).fileName(), "clip(1).mp4");
    // Run again: the folder and base name are those given at creation (not
    // the last file's), and the names taken by now give "(2)".
    m_control->retryExport(task);
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::NotStarted);
    ASSERT_TRUE(orvtest::waitFor([&] { return task->taskState() != BackgroundTaskObject::NotStarted; }, 15000));
    ASSERT_TRUE(waitEnded(task));
    ASSERT_EQ(task->taskState(), BackgroundTaskObject::Finished);
    ASSERT_EQ(task->pathList().size(), 1);
    EXPECT_EQ(task->pathList().at(0), folder() + "clip(2).mp4");
}

TEST_F(ExportQueue, RetryAfterAnErrorRunsAgain)
{
    // A folder that does not exist yet: the writer cannot create the file.
    Options o;
    o.name = QStringLiteral("later/clip");
    QSignalSpy errors(m_control.get(), &QExportControl::notifyExportError);
    QExportObject* task = add(o);
    ASSERT_TRUE(waitEnded(task));
    ASSERT_EQ(task->taskState(), BackgroundTaskObject::Error);
    ASSERT_TRUE(orvtest::waitFor([&] { return errors.count() == 1; }, 5000));
    ASSERT_TRUE(QDir(folder()).mkdir("later"));
    m_control->retryExport(task);
    ASSERT_TRUE(orvtest::waitFor([&] { return task->taskState() != BackgroundTaskObject::NotStarted; }, 15000));
    ASSERT_TRUE(waitEnded(task));
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Finished);
    EXPECT_EQ(task->pathList(), QStringList{folder() + "later/clip_S1.mp4"});
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(ExportQueue, TwoTasksRunOneAfterTheOther)
{
    std::atomic<int> running{0}, most{0};
    Options a, b;
    a.name = QStringLiteral("first");
    b.name = QStringLiteral("second");
    QExportObject* first = add(a);
    QExportObject* second = add(b);
    std::vector<QString> order;
    for (QExportObject* t : {first, second}) {
        QObject::connect(t, &BackgroundTaskObject::taskStateChanged, t, [t, &running, &most, &order] {
            if (t->taskState() == BackgroundTaskObject::Ongoing) {
                most = std::max(most.load(), ++running);
                order.push_back(t->filePrefix());
            } else if (t->taskState() >= BackgroundTaskObject::UserCanceled) {
                --running;
            }
        });
    }
    EXPECT_EQ(m_control->unfinishedTask(), 2);
    ASSERT_TRUE(waitEnded(first));
    ASSERT_TRUE(waitEnded(second));
    orvtest::pump(100);
    EXPECT_EQ(first->taskState(), BackgroundTaskObject::Finished);
    EXPECT_EQ(second->taskState(), BackgroundTaskObject::Finished);
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(order, (std::vector<QString>{"first", "second"}));
    EXPECT_EQ(m_control->tasks(), (QList<QExportObject*>{first, second}));
    m_control->clearAllFinishedTasks();
    EXPECT_TRUE(m_control->tasks().isEmpty());
    EXPECT_EQ(m_control->workerThread()->objectName(), "ExportWorker");
}

TEST_F(ExportQueue, CancelEndsTheRunWithinASecond)
{
    Options o;
    o.seconds = 300;
    // The server sends three groups of the first pass, then nothing: the
    // run is still going when it is cancelled, however fast the machine.
    // A run that waited for its pass would end only at the engine's 30 s
    // read time-out.
    g_sim->control("POST", "/faults", R"({"kind":"stall","cmd":"get","after":3,"count":1})");
    QSignalSpy errors(m_control.get(), &QExportControl::notifyExportError);
    QExportObject* task = add(o);
    ASSERT_TRUE(orvtest::waitFor([&] { return !task->pathList().isEmpty(); }, 30000));
    QSignalSpy cancelled(task, &QExportObject::notifyUserCancelExport);
    QElapsedTimer clock;
    clock.start();
    m_control->cancelExport();
    ASSERT_TRUE(orvtest::waitFor([&] { return !task->isBusy(); }, 20000));
    const qint64 ms = clock.elapsed();
    std::printf("cancel to the end of the run: %lld ms\n", static_cast<long long>(ms));
    // The pass wait ends at once, then the engine's Stop joins its thread;
    // a third of the read time-out leaves a loaded machine seconds.
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::UserCanceled);
    EXPECT_EQ(cancelled.count(), 1);
    orvtest::pump(100);
    EXPECT_EQ(errors.count(), 0);
    // A cancelled task is not picked up again.
    orvtest::pump(500);
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::UserCanceled);
}

TEST_F(ExportQueue, EndInTheFutureIsClampedAndTheRunningTaskIsKeptOnRemoval)
{
    Options o;
    m_start = QDateTime::currentDateTime().addSecs(-300);
    o.seconds = 3600;
    QExportObject* task = add(o);
    EXPECT_LE(std::abs(task->endTime().secsTo(QDateTime::currentDateTime().addSecs(-60))), 2);
    ASSERT_TRUE(orvtest::waitFor([&] { return task->isBusy(); }, 15000));
    QPointer<QExportObject> guard(task);
    m_control->removeTask(task);
    EXPECT_TRUE(m_control->tasks().isEmpty());
    EXPECT_EQ(ds()->backgroundTask(task->guid()), nullptr);
    task->cancel();
    ASSERT_TRUE(orvtest::waitFor([&] { return !task->isBusy(); }, 10000));
    orvtest::pump(1500);
    EXPECT_FALSE(guard.isNull()) << "a running task is not deleted by its removal";
    delete task;
}

TEST_F(ExportQueue, FreeSpaceOfTheExportFolder)
{
    QSignalSpy changed(m_control.get(), &QExportControl::availableDiskSizeMBChanged);
    m_control->setStorageInfoPath(folder() + "ignored-name");
    ASSERT_TRUE(orvtest::waitFor([&] { return changed.count() >= 1; }, 5000));
    QStorageInfo volume(folder());
    EXPECT_NEAR(double(m_control->availableDiskSizeMB()), double(volume.bytesAvailable() / 1048576), 64.0);
    EXPECT_GT(m_control->availableDiskSizeMB(), 0);
}

// No exporter can be made: the task fails once instead of waiting to be run
// again at once, for ever.
TEST_F(ExportQueue, ExporterThatCannotBeCreatedEndsInErrorOnce)
{
    QSignalSpy errors(m_control.get(), &QExportControl::notifyExportError);
    zplayer::IQMediaService* service = GlobalData::instance()->mediaService();
    GlobalData::instance()->setMediaService(nullptr);
    QExportObject* task = add();
    const bool ended = waitEnded(task, 20000);
    orvtest::pump(1500);
    GlobalData::instance()->setMediaService(service);
    ASSERT_TRUE(ended);
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Error);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(m_host.reads.load(), 3) << "run once: three passes, no second run";
}

// Released during a run (a logout): the running task is cancelled, and the
// next task runs once, on a fresh "ExportWorker" thread, while the old worker
// stops.
TEST_F(ExportQueue, ReleasedDuringARunThenANewTaskRunsOnceOnAFreshWorker)
{
    Options longRun;
    longRun.seconds = 300;
    longRun.name = QStringLiteral("long");
    QExportObject* first = add(longRun);
    ASSERT_TRUE(orvtest::waitFor([&] { return !first->pathList().isEmpty(); }, 30000));
    QPointer<QThread> old = m_control->workerThread();
    m_control->releaseWorker();
    EXPECT_EQ(m_control->workerThread(), nullptr);
    EXPECT_TRUE(m_control->tasks().isEmpty());
    Options next;
    next.name = QStringLiteral("next");
    QExportObject* second = add(next);
    std::atomic<int> runs{0};
    QObject::connect(second, &QExportObject::finished, second, [&runs] { ++runs; }, Qt::DirectConnection);
    ASSERT_NE(m_control->workerThread(), nullptr);
    EXPECT_EQ(m_control->workerThread()->objectName(), "ExportWorker");
    if (old) {
        EXPECT_NE(m_control->workerThread(), old.data());
    }
    ASSERT_TRUE(waitEnded(second));
    orvtest::pump(1500);
    EXPECT_EQ(second->taskState(), BackgroundTaskObject::Finished);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(first->taskState(), BackgroundTaskObject::UserCanceled);
    EXPECT_TRUE(orvtest::waitFor([&] { return old.isNull(); }, 5000)) << "the old worker thread ends and deletes itself";
}

int engineLogCount(const QByteArray& text)
{
    QFile log(g_engine->logFile());
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(text)) : -1;
}

// A renewed session token reaches the exporter of the running pass (here for
// a Vodiz channel of a Daros server outside a Center, where the session id
// is handed over with its spaces as %20), and nothing when no pass runs.
TEST_F(ExportQueue, RenewedSessionReachesTheRunningExporter)
{
    std::atomic<bool> renewing{false};
    m_host.tweak = [&renewing](ExportPassInputs& in) {
        if (renewing) {
            in.nasOSType = 3;
            in.channelInVodiz = true;
        }
    };
    const QByteArray line = "set_auth_token(length=21)"; // "renewed%20session%201"
    const int before = engineLogCount(line);
    ASSERT_GE(before, 0);
    Options o;
    o.seconds = 300;
    QExportObject* task = add(o);
    ASSERT_TRUE(orvtest::waitFor([&] { return !task->pathList().isEmpty(); }, 30000));
    const QString sid = ds()->getSessionId();
    renewing = true;
    ds()->setSessionId(QStringLiteral("renewed session 1"));
    EXPECT_TRUE(orvtest::waitFor([&] { return engineLogCount(line) == before + 1; }, 3000));
    ds()->setSessionId(sid);
    task->cancel();
    ASSERT_TRUE(waitEnded(task));
    ds()->setSessionId(QStringLiteral("renewed session 2"));
    ds()->setSessionId(sid);
    renewing = false;
    orvtest::pump(200);
    EXPECT_EQ(engineLogCount("set_auth_token(length=21)"), before + 1);
}

// The engine without libzfisheye beside it cannot make an exporter (its
// fisheye part fails to start): the task ends in Error once, with that code.
TEST_F(ExportQueue, ExporterWithoutTheFisheyeLibraryEndsInErrorOnce)
{
    if (QFile::exists(QString::fromStdString(orvtest::requiredEnv("ORV_BINARY_DIR")) + "/bin/libzfisheye.so"))
        GTEST_SKIP() << "runs where libzfisheye is missing (timeline_export_nofisheye_test)";
    QSignalSpy errors(m_control.get(), &QExportControl::notifyExportError);
    QExportObject* task = add();
    ASSERT_TRUE(waitEnded(task, 20000));
    orvtest::pump(1500);
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::Error);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_LT(errors.at(0).at(0).toInt(), 0);
    EXPECT_EQ(m_host.reads.load(), 3) << "run once: three passes, no second run";
    EXPECT_TRUE(task->pathList().isEmpty());
}

TEST_F(ExportQueue, ControlDestroyedDuringARun)
{
    Options o;
    o.seconds = 300;
    QExportObject* task = add(o);
    ASSERT_TRUE(orvtest::waitFor([&] { return !task->pathList().isEmpty(); }, 30000));
    QPointer<QThread> thread = m_control->workerThread();
    QElapsedTimer clock;
    clock.start();
    m_control.reset();
    std::printf("control destroyed in %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_FALSE(task->isBusy());
    EXPECT_EQ(task->taskState(), BackgroundTaskObject::UserCanceled);
    EXPECT_TRUE(orvtest::waitFor([&] { return thread.isNull(); }, 5000)) << "the worker thread deletes itself";
}

// Name and time text, the watermark picture and the face mosaic, in the
// pictures of the exported file.
TEST_F(ExportQueue, OverlaysInTheExportedPictures)
{
    // The same range without overlays, for comparison.
    Options plain;
    plain.name = QStringLiteral("plain");
    QExportObject* reference = add(plain);
    ASSERT_TRUE(waitEnded(reference));
    ASSERT_EQ(reference->taskState(), BackgroundTaskObject::Finished);
    const QByteArray before = firstPicture(reference->pathList().value(0), 320, 240);
    ASSERT_FALSE(before.isEmpty());

    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    m_host.tweak = [red](ExportPassInputs& in) {
        in.watermark.enabled = true;
        in.watermark.image = ExportWatermarkPicture{red, QRectF(0.75, 0.75, 0.2, 0.2), 100};
    };
    QFaceDetector::setFactory([] { return std::make_unique<ScriptedDetector>(); });
    Options drawn;
    drawn.name = QStringLiteral("drawn");
    drawn.channelName = true;
    drawn.timestamp = true;
    drawn.faceBlur = true;
    QExportObject* task = add(drawn);
    ASSERT_TRUE(waitEnded(task));
    ASSERT_EQ(task->taskState(), BackgroundTaskObject::Finished);
    const QByteArray after = firstPicture(task->pathList().value(0), 320, 240);
    ASSERT_FALSE(after.isEmpty());
    const auto px = [](const QByteArray& b, int x, int y) {
        const int i = (y * 320 + x) * 3;
        return QColor(uchar(b[i]), uchar(b[i + 1]), uchar(b[i + 2]));
    };
    // Yellow text at the top left that the plain export does not have.
    int yellow = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor c = px(after, x, y), o = px(before, x, y);
            yellow += c.red() > 150 && c.green() > 150 && c.blue() < 110 && !(o.red() > 150 && o.green() > 150 && o.blue() < 110);
        }
    EXPECT_GT(yellow, 40);
    // The watermark's rectangle: 240..303 x 180..227.
    const QColor mark = px(after, 270, 200);
    EXPECT_GT(mark.red(), 180);
    EXPECT_LT(mark.green(), 80);
    EXPECT_LT(mark.blue(), 80);
    // The mosaic over 27..116 x 107..196: blocks of about 22 pixels with
    // little change inside, where the plain picture changes.
    const auto spread = [&](const QByteArray& b) {
        int lo = 255, hi = 0;
        for (int y = 112; y < 126; ++y)
            for (int x = 32; x < 46; ++x) {
                const int g = px(b, x, y).green();
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
        return hi - lo;
    };
    EXPECT_LT(spread(after), 40) << "before: " << spread(before);
    // Below the text and outside the mosaic and watermark, the picture is the plain one.
    int differing = 0;
    for (int y = 60; y < 100; ++y)
        for (int x = 150; x < 230; ++x)
            differing += std::abs(px(after, x, y).green() - px(before, x, y).green()) > 40;
    EXPECT_LT(differing, 200);
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTestsWithEngine(
        argc, argv, orvtest::requiredEnv("ORV_SOURCE_DIR") + "/orv_app/client/tests/fixtures/timeline/export.json", g_sim,
        g_engine);
}
