// GlobalData's runtime services: the overload check as tables of sample runs,
// the usage sampling on fake proc and DRM trees with an injected clock, the
// ticks on the UsageLogger thread, the player record checked at exit, and the
// image download from an HTTP server on 127.0.0.1.
#include "appstate_testsupport.h"
#include "globaldata.h"
#include "overloaddetector.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// The home, proc and DRM roots are made in SetUp and not deleted here, so the usage thread and
// GlobalData can read below them throughout the run.
QTemporaryDir* g_home = nullptr;
QTemporaryDir* g_proc = nullptr;
QTemporaryDir* g_drm = nullptr;
// The injected clock, in seconds. It moves only when a test sets it, so 900 seconds pass without
// waiting. Atomic because ticks on the UsageLogger thread may read it while the test thread runs.
std::atomic<qint64> g_now{1000};
// The answer of the enableLoadBalance setting, atomic for the same reason as the clock.
std::atomic<bool> g_loadBalance{true};

// Compares just the start of a line, because many log lines end in figures or addresses that
// differ from run to run.
int countStarting(const QStringList& lines, const char* prefix)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.startsWith(QLatin1String(prefix)) ? 1 : 0;
    return n;
}

// Makes the missing parent folders and replaces the old content. A failed ASSERT leaves this
// function but not its caller, and it is the reason the function must return void.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Cumulative jiffies for the fake stat: each call adds 100, `busy` of them busy.
void advanceStat(int busy)
{
    // The sums are kept across calls because the kernel's counters only grow, and a usage figure
    // comes from the difference between two reads. advanceStat(95) adds 95 busy and 5 idle
    // jiffies, so the next sample sees 95 of 100.
    static qint64 used = 0, idle = 0;
    used += busy;
    idle += 100 - busy;
    // In the "cpu" line of /proc/stat the first figure is user time and the fourth is idle time;
    // the others stay 0.
    writeFile(g_proc->filePath("stat"), "cpu  " + QByteArray::number(used) + " 0 0 " + QByteArray::number(idle) +
                                            " 0 0 0\n");
}

class UsageEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_home = new QTemporaryDir;
        g_proc = new QTemporaryDir;
        g_drm = new QTemporaryDir;
        appstate_test::usePrivateHome(g_home->path());
        qputenv("ORVPRO_DISABLE_HWACCEL", "1");
        // A proxy set in the shell could otherwise come between the download test and its server
        // on 127.0.0.1.
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy"})
            qunsetenv(proxy);
        static int argc = 2;
        static char a0[] = "appstate_usage_test", a1[] = "-nologfile";
        static char* argv[] = {a0, a1, nullptr};
        new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));

        // 4 GiB installed, 1 GiB available; this process: 512 KiB peak, 2 MiB virtual.
        writeFile(g_proc->filePath("meminfo"), "MemTotal: 4194304 kB\nMemAvailable: 1048576 kB\n");
        // Fields 14 and 15 are the process's user and system time, 10 and 5 jiffies here. No test
        // changes them.
        writeFile(g_proc->filePath("self/stat"), "7 (client) S 1 1 1 0 0 0 0 0 0 0 10 5 0 0 20 0 1 0\n");
        writeFile(g_proc->filePath("self/status"), "VmSize: 2048 kB\nVmHWM: 512 kB\n");
        // The first reading, 0 busy and 100 idle, gives later samples something to take a
        // difference from.
        advanceStat(0);
        const QString amd = g_drm->filePath("card0/device/");
        writeFile(amd + "vendor", "0x1002\n");
        writeFile(amd + "device", "0x73bf\n");
        writeFile(amd + "uevent", "DRIVER=amdgpu\n");
        // The amdgpu files hold bytes. 8 GiB in total with 2 GiB in use gives the 25 percent, 2048
        // MB and 8192 MB the dashboard test expects.
        writeFile(amd + "mem_info_vram_total", QByteArray::number(8ull << 30));
        writeFile(amd + "mem_info_gtt_total", QByteArray::number(1ull << 30));
        writeFile(amd + "mem_info_vram_used", QByteArray::number(2ull << 30));
        writeFile(amd + "mem_info_gtt_used", "0");
        writeFile(amd + "gpu_busy_percent", "37\n");
        // An adapter whose driver publishes no usage figures.
        const QString intel = g_drm->filePath("card1/device/");
        writeFile(intel + "vendor", "0x8086\n");
        writeFile(intel + "device", "0x4680\n");
        writeFile(intel + "uevent", "DRIVER=i915\n");

        GlobalData::Hooks hooks;
        // Only the load-balance switch has a value; any other setting reads as not set.
        hooks.readSetting = [](const QString& name) -> QVariant {
            return name == QLatin1String("enableLoadBalance") ? QVariant(g_loadBalance.load()) : QVariant();
        };
        GlobalData::setHooks(hooks);
        GlobalData::UsageSources sources;
        sources.procRoot = g_proc->path();
        sources.drmRoot = g_drm->path();
        // Real milliseconds between ticks while profiling, short so that the thread test gets its
        // ticks quickly. It is separate from nowSecs, which decides when log lines are due.
        sources.intervalMs = 50;
        sources.nowSecs = [] { return g_now.load(); };
        GlobalData* gd = GlobalData::instance();
        // Must come before init, whose start-up sample would otherwise read the machine's real
        // figures instead of the fake trees.
        gd->setUsageSources(sources);
        // Installed before init so the start-up lines are still waiting when the first sampling
        // test takes the log.
        appstate_test::LogCapture::install();
        ASSERT_TRUE(gd->init(nullptr));
        // The start-up sample lines come 10 ms after init, on this thread: a
        // loaded machine can take longer to run that timer than a fixed wait.
        for (int i = 0; i < 1000 && gd->memoryUsagePercent() != 75; ++i)
            QTest::qWait(10);
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UsageEnvironment);

// ---------------------------------------------------------------- overload check

using Sig = OverloadDetector::Signal;

// One sample fed to the detector and the signal expected back. The two switches stand last with
// defaults, so most rows need four values; a fifth value of false turns load balancing off.
struct Step {
    int cpu;
    int frameRate;
    bool hasLoadBalance;
    Sig expected;
    bool enabled = true;
    bool software = false;
};

// The detector remembers earlier samples, so each row's result depends on the rows before it. One
// sample at 80 percent needs two calm samples before the resume signal, four samples at 95 percent
// need seven. The resume signal also needs hasLoadBalance, as the run without it shows.
TEST(OverloadCheck, SampleRuns)
{
    const Sig N = Sig::None, C = Sig::CpuOverload, G = Sig::GpuOverload, L = Sig::CpuLowloading;
    struct Run {
        const char* name;
        std::vector<Step> steps;
    } runs[] = {
        {"busy run: overload from the fourth sample on",
         {{95, 60, false, N}, {95, 60, false, N}, {95, 60, false, N}, {95, 60, false, C}, {99, 60, false, C}}},
        {"moderate load then calm: resume at the second calm sample",
         {{80, 60, true, N}, {20, 60, true, N}, {20, 60, true, L}, {20, 60, true, L}}},
        {"calm without a stepped-down balancer says nothing", {{80, 60, false, N}, {20, 60, false, N}, {20, 60, false, N}}},
        {"after a busy run the seventh calm sample resumes",
         {{95, 60, true, N}, {95, 60, true, N}, {95, 60, true, N}, {95, 60, true, C}, {10, 60, true, N},
          {10, 60, true, N}, {10, 60, true, N}, {10, 60, true, N}, {10, 60, true, N}, {10, 60, true, N},
          {10, 60, true, L}}},
        {"switched off: resume at once whatever the load",
         {{95, 60, true, L, false}, {95, 60, false, N, false}}},
        {"starved frame rate: GPU overload from the fourth sample on",
         {{50, 5, false, N}, {50, 5, false, N}, {50, 5, false, N}, {50, 5, false, G}, {50, 6, false, G}}},
        {"starved frame rate at exactly 70 %: no overload, counters count down",
         {{80, 60, true, N}, {70, 5, true, N}, {70, 5, true, L}, {70, 5, true, L}}},
        {"software rendering never blames the adapter",
         {{50, 5, false, N, true, true}, {50, 5, false, N, true, true}, {50, 5, false, N, true, true},
          {50, 5, false, N, true, true}, {50, 5, false, N, true, true}}},
    };
    for (const Run& run : runs) {
        // A new detector for each run, so no counter carries over from the run before.
        OverloadDetector detector;
        for (size_t i = 0; i < run.steps.size(); ++i) {
            const Step& s = run.steps[i];
            OverloadDetector::Sample sample;
            sample.loadBalanceEnabled = s.enabled;
            sample.cpu = s.cpu;
            sample.frameRate = s.frameRate;
            sample.hasLoadBalance = s.hasLoadBalance;
            sample.softwareRendering = s.software;
            QString line;
            // Compared as int so that a failure prints plain numbers. The samples must go in one
            // by one and in order, since check updates the detector's state.
            EXPECT_EQ(int(detector.check(sample, &line)), int(s.expected)) << run.name << ", sample " << i + 1;
            // In a busy run the second and third samples are logged, nothing else.
            const bool logged = s.enabled && s.cpu == 95 && run.steps[0].cpu == 95 && (i == 1 || i == 2);
            EXPECT_EQ(line.startsWith(QLatin1String("High cpu usage: 95")), logged) << run.name << ", sample " << i + 1;
        }
    }
}

// ---------------------------------------------------------------- sampling

TEST(UsageSampling, StartUpSampleLogsTheFirstLinesAndTheFigures)
{
    GlobalData* gd = GlobalData::instance();
    // Takes everything logged since SetUp, so this must be the first test to empty the log. The
    // overload table above works on its own detectors and doesn't touch it.
    const QStringList log = appstate_test::LogCapture::take();
    EXPECT_EQ(countStarting(log, "TOTAL_CPU_USAGE:"), 1) << log.join('\n').toStdString();
    // 4194304 kB less 1048576 kB available leaves 3145728 kB in use, which is 3221225472 bytes, 75
    // percent or 3072 MB.
    EXPECT_EQ(countStarting(log, "MEM_USAGE: 75 % 3221225472 TOTAL_MEM: 4294967296"), 1);
    // The 512 kB peak and the 2048 kB virtual size of the fake status file, in bytes.
    EXPECT_EQ(countStarting(log, "APP_USAGE: 524288 APP_VM: 2097152"), 1);
    EXPECT_EQ(gd->memoryUsagePercent(), 75);
    EXPECT_EQ(gd->memoryUsageInMB(), 3072);
    EXPECT_EQ(gd->memoryPressureLevel(), 0);
    // No profiling: no tick has made a GPU monitor yet.
    EXPECT_FALSE(gd->gpuMonitor());
    // Without a monitor the call must return an empty list and log the reason, rather than use a
    // null pointer.
    EXPECT_TRUE(gd->getGpuTotalInfo().isEmpty());
    EXPECT_EQ(countStarting(appstate_test::LogCapture::take(), "get gpu total info error! gpu monitor is null"), 1);
}

TEST(UsageSampling, TicksLogOncePer900SecondsAndStepTheBalancer)
{
    GlobalData* gd = GlobalData::instance();
    QSignalSpy overload(gd, &GlobalData::cpuOverload);
    QSignalSpy resume(gd, &GlobalData::cpuLowloading);
    QSignalSpy gpuInfo(gd, &GlobalData::gpuInfoChanged);
    appstate_test::LogCapture::take();
    // Later times are counted from here and not from a fixed number, so the test doesn't depend on
    // where the clock stood.
    const qint64 start = g_now.load();
    // Four ticks 5 seconds apart at 95 percent load. As in the table, the fourth one reports the
    // overload.
    for (int i = 0; i < 4; ++i) {
        g_now = start + 5 * i;
        advanceStat(95);
        // Called directly, so the tick runs on this thread and its signals have reached the spies
        // when it returns.
        gd->usageTick();
        EXPECT_EQ(gd->cpuUsage(), 95);
        EXPECT_EQ(overload.count(), i == 3 ? 1 : 0) << "tick " << i + 1;
    }
    QStringList log = appstate_test::LogCapture::take();
    EXPECT_EQ(countStarting(log, "TOTAL_CPU_USAGE: 95"), 1);
    EXPECT_EQ(countStarting(log, "MEM_USAGE:"), 1);
    // The second and third ticks warn, and the fourth sends the signal instead.
    EXPECT_EQ(countStarting(log, "High cpu usage: 95"), 2);
    // Sent by every tick, even though the logged figures appear just once in the four.
    EXPECT_EQ(gpuInfo.count(), 4);

    // 899 s after the logged tick: still quiet; at 900 s the next pair.
    g_now = start + 899;
    // Each tick gets its own 100 new jiffies. Without them the two readings would be equal and
    // there would be no difference to compute a load from.
    advanceStat(10);
    gd->usageTick();
    EXPECT_EQ(countStarting(appstate_test::LogCapture::take(), "TOTAL_CPU_USAGE:"), 0);
    // The limit is reached at exactly 900 seconds, and a due tick writes both the CPU and the
    // memory line.
    g_now = start + 900;
    advanceStat(10);
    gd->usageTick();
    log = appstate_test::LogCapture::take();
    EXPECT_EQ(countStarting(log, "TOTAL_CPU_USAGE: 10"), 1);
    EXPECT_EQ(countStarting(log, "MEM_USAGE:"), 1);

    // The balancer stepped down; switching the setting off resumes at once.
    gd->setHasLoadBalance(true);
    g_loadBalance = false;
    // The load is high again, which shows that the resume comes from the switched-off setting and
    // not from a calm CPU.
    advanceStat(95);
    gd->usageTick();
    // One signal in the whole test: the two ticks at 10 percent sent none, because no balancer had
    // stepped down at that point.
    EXPECT_EQ(resume.count(), 1);
    // The setting and the flag are shared by the tests that follow, so both go back to their
    // earlier values.
    g_loadBalance = true;
    gd->setHasLoadBalance(false);
}

TEST(UsageSampling, GpuMonitorFeedsTheDashboardList)
{
    GlobalData* gd = GlobalData::instance();
    // Relies on the test before it having run its ticks, so it can't pass when run alone.
    ASSERT_TRUE(gd->gpuMonitor()) << "the ticks above start the monitor";
    // Both cards count as adapters, although one of them publishes no figures.
    EXPECT_EQ(gd->gpuCount(), 2);
    EXPECT_EQ(gd->gpuDedicatedMemoryLimitInMB(), 8192);
    EXPECT_EQ(gd->gpuSharedMemoryLimitInMB(), 1024);
    appstate_test::LogCapture::take();
    // The i915 adapter gives no usage figure: left out, not listed as idle.
    const QVariantList list = gd->getGpuTotalInfo();
    // Seven entries describe one adapter: load, kind of memory, memory percent, MB used, MB in
    // total, a name and a last text of "0". A second listed adapter would make the list longer.
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list[0].toString(), "37");
    // The card model comes from outside the fake tree, so an Intel machine reports "shared". The
    // memory figures below are checked only for the dedicated case.
    EXPECT_EQ(list[1].toString(), gd->graphicCardModel().contains("Intel") ? "shared" : "dedicate");
    if (list[1].toString() == "dedicate") {
        EXPECT_EQ(list[2].toString(), "25");
        EXPECT_EQ(list[3].toString(), "2048");
        EXPECT_EQ(list[4].toString(), "8192");
    }
    EXPECT_TRUE(list[5].toString().startsWith("amdgpu"));
    EXPECT_EQ(list[6].toString(), "0");
    // A second call at the same clock time, which must not log again.
    gd->getGpuTotalInfo();
    EXPECT_EQ(countStarting(appstate_test::LogCapture::take(), "GPU_INFO index:0 amdgpu"), 1) << "one line per 15 minutes";
    // Moves the clock by exactly the 15 minutes after which the next line is due.
    g_now = g_now + 900;
    gd->getGpuTotalInfo();
    EXPECT_EQ(countStarting(appstate_test::LogCapture::take(), "GPU_INFO index:0 amdgpu"), 1);
}

TEST(UsageSampling, ProfilingRunsTicksOnTheUsageLoggerThreadAndQueuesSignals)
{
    GlobalData* gd = GlobalData::instance();
    // Atomic because the direct slot below counts on whichever thread sends the signal. onGui
    // needs no such care, as its slot runs on this thread.
    std::atomic<int> onUsageThread{0};
    std::atomic<int> elsewhere{0};
    int onGui = 0;
    QObject guiReceiver;
    // A direct connection runs in the sending thread, so it shows where the tick really runs. The
    // lambda refers to locals of this test while gd lives on, so it must be disconnected by hand
    // before the test ends.
    const auto direct = QObject::connect(gd, &GlobalData::gpuInfoChanged, gd, [&] {
        (QThread::currentThread()->objectName() == QLatin1String("UsageLogger") ? onUsageThread : elsewhere)++;
    }, Qt::DirectConnection);
    // guiReceiver lives on this thread, so a signal from the usage thread is queued and delivered
    // by the event loop here. The connection ends when guiReceiver is destroyed.
    QObject::connect(gd, &GlobalData::gpuInfoChanged, &guiReceiver, [&] {
        EXPECT_EQ(QThread::currentThread(), guiReceiver.thread());
        ++onGui;
    });
    gd->setEnableProfile(true);
    // Keeps handling events while it waits, without which the queued signals wouldn't arrive. It
    // ends at the third one or fails after 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return onGui >= 3; }, 5000));
    gd->setEnableProfile(false);
    // Gives a tick that is still running time to end and delivers the signals already queued, so
    // the count taken below is final.
    QTest::qWait(200);
    QObject::disconnect(direct);
    EXPECT_GE(onUsageThread.load(), 3);
    EXPECT_EQ(elsewhere.load(), 0);
    const int after = onGui;
    // Six intervals of 50 ms, enough for ticks to show up if they still ran.
    QTest::qWait(300);
    EXPECT_EQ(onGui, after) << "no tick once profiling is off";
}

// ---------------------------------------------------------------- player record

class FakePlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString channelID MEMBER channelID)
public:
    explicit FakePlayer(const QString& id) : channelID(id) {}
    // GlobalData can't know this test class, so it has to reach release through Qt's meta-object
    // system, which is why the method is invokable.
    Q_INVOKABLE void release()
    {
        ++releases;
        // Reports back while checkPlayersReleased is still in its call, so the record must cope
        // with being changed during that check.
        GlobalData::instance()->recordPlayer(this, true);
    }
    QString channelID;
    int releases = 0;
};

TEST(PlayerRecord, ExitCheckReleasesOnlyTheStragglers)
{
    GlobalData* gd = GlobalData::instance();
    FakePlayer done(QStringLiteral("0001"));
    // The flag tells creation (false) from release (true). A player reported both ways is
    // finished, and the null pointer below must leave no entry behind.
    gd->recordPlayer(&done, false);
    gd->recordPlayer(&done, true);
    gd->recordPlayer(nullptr, false);
    appstate_test::LogCapture::take();
    gd->checkPlayersReleased();
    QStringList log = appstate_test::LogCapture::take();
    EXPECT_EQ(countStarting(log, "all player released."), 1);
    EXPECT_EQ(done.releases, 0);

    FakePlayer open1(QStringLiteral("0002"));
    FakePlayer open2(QStringLiteral("0003"));
    gd->recordPlayer(&open1, false);
    gd->recordPlayer(&open2, false);
    {
        // Deleted without telling the record: skipped, not called.
        FakePlayer gone(QStringLiteral("0004"));
        gd->recordPlayer(&gone, false);
    }
    log = appstate_test::LogCapture::take();
    // Rebuilds the whole line, with the object's address in hexadecimal as the log prints it.
    EXPECT_TRUE(log.contains(QStringLiteral("player FakePlayer(0x%1) created . channelID: 0002")
                                 .arg(quintptr(&open1), 0, 16)))
        << log.join('\n').toStdString();
    gd->checkPlayersReleased();
    log = appstate_test::LogCapture::take();
    EXPECT_EQ(open1.releases, 1);
    EXPECT_EQ(open2.releases, 1);
    EXPECT_EQ(countStarting(log, "all player released."), 0);
    // Two lines for the two open players; the destroyed one isn't reported.
    EXPECT_EQ(countStarting(log, "check player record. player FakePlayer"), 2);
    // Released now: a second check finds nothing.
    gd->checkPlayersReleased();
    // Still one release each, as release took both players off the record the first time.
    EXPECT_EQ(open1.releases, 1);
    EXPECT_EQ(countStarting(appstate_test::LogCapture::take(), "all player released."), 1);
}

// ---------------------------------------------------------------- image download

// One canned answer per connection; "hang" never answers.
class ImageServer : public QTcpServer {
public:
    QByteArray answer;
    bool hang = false;
    ImageServer()
    {
        // Without a port number the system picks a free one, which url() reads back. Test runs
        // side by side therefore don't clash.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop takes
            // them until none is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive in pieces. They are collected until the empty line that
                    // ends the headers, and the answer goes out after that. A hanging server still
                    // records the request, so its headers can be checked too.
                    request += s->readAll();
                    if (!request.contains("\r\n\r\n") || hang)
                        return;
                    s->write(answer);
                    // Closes after the written bytes have gone out, so the answer isn't cut off.
                    s->disconnectFromHost();
                });
                // Deleted later and not at once, because the socket is still sending its own
                // signal at this point.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/face/1.jpg").arg(serverPort()); }
    QByteArray request;
};

// A negative length stands for the true body size. Any other value is announced as it is, even
// when the body is shorter.
QByteArray httpAnswer(const QByteArray& status, const QByteArray& body, qint64 length = -1)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           QByteArray::number(length < 0 ? body.size() : length) + "\r\nConnection: close\r\n\r\n" + body;
}

// The picture is 64x48, a size the test looks for again in the saved file.
QByteArray jpegPicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return data;
}

// Server and download share this thread, so the server can answer only because downloadImage lets
// events run while it waits.
TEST(ImageDownload, SavesOnlyWhatThisCallFetched)
{
    GlobalData* gd = GlobalData::instance();
    // Shortens the wait of the case without an answer; the default is put back at the end because
    // GlobalData is shared.
    gd->setImageDownloadTimeoutMs(1500);
    ImageServer server;
    QTemporaryDir out;
    struct Case {
        const char* name;
        // The oversized case announces one byte more than the limit but sends 4096, so no huge
        // body has to be built.
        QByteArray answer;
        bool hang;
        bool existing; // a file is at dest before the call
        bool expected;
        const char* logged;
    } cases[] = {
        {"JPEG saved as PNG", httpAnswer("200 OK", jpegPicture()), false, false, true, nullptr},
        {"undecodable body", httpAnswer("200 OK", "not a picture"), false, false, false, "download image empty"},
        {"server error", httpAnswer("404 Not Found", ""), false, false, false, nullptr},
        {"no answer past the time-out, old file kept", QByteArray(), true, true, false, "download image timed out"},
        {"oversized body", httpAnswer("200 OK", QByteArray(4096, 'x'), GlobalData::kImageDownloadMaxBytes + 1), false,
         false, false, "download image too large"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name for each case, so a file saved by one can't be taken for the result of the
        // next.
        const QString dest = out.filePath(QStringLiteral("face%1.png").arg(n++));
        if (c.existing)
            writeFile(dest, "old");
        server.answer = c.answer;
        server.hang = c.hang;
        server.request.clear();
        appstate_test::LogCapture::take();
        EXPECT_EQ(gd->downloadImage(server.url(), dest), c.expected) << c.name;
        const QStringList log = appstate_test::LogCapture::take();
        if (c.logged) {
            EXPECT_EQ(countStarting(log, c.logged), 1) << c.name << "\n" << log.join('\n').toStdString();
        }
        // Checked in the failing cases too: the request must have reached the server, so a failure
        // comes from the answer and not from a missing connection.
        EXPECT_TRUE(server.request.contains("Content-Type: application/json;charset=UTF-8")) << c.name;
        QFile file(dest);
        if (c.expected) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
            // The PNG signature proves that the JPEG was converted and not just stored under
            // another name.
            EXPECT_TRUE(file.read(8).startsWith("\x89PNG")) << c.name;
            EXPECT_EQ(QImage(dest).size(), QSize(64, 48));
        } else if (c.existing) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
            // A failed download must leave an earlier file at the destination exactly as it was.
            EXPECT_EQ(file.readAll(), "old") << c.name;
        } else {
            EXPECT_FALSE(file.exists()) << c.name;
        }
    }
    gd->setImageDownloadTimeoutMs(GlobalData::kImageDownloadTimeoutMs);
}

} // namespace

#include "appstate_usage_test.moc"
