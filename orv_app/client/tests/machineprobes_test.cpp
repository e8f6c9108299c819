// The exception list of the start-up check (warning and decode lists), the
// hardware-acceleration checker over an injected render-node probe, and the
// usage samplers (processor, memory, the client's own figures, GPU) on fake
// proc and DRM trees and on this machine.
#include "machineprobes/cpuusage.h"
#include "machineprobes/hwaccelchecker.h"
#include "machineprobes/gpuusage.h"
#include "machineprobes/memoryusage.h"
#include "machineprobes/startupenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>
#include <unistd.h>

TEST(GraphicCardWarning, RenderList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exceptionList.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<List>
  <Decode><Graphic gpu_name="old gpu"/></Decode>
  <Render>
    <IntegratedGraphic gpu_name="intel hd graphics"><p name="core.*i3-2"/></IntegratedGraphic>
    <Graphic gpu_name="GeForce 8400"><p name="geforce 8\d00"/></Graphic>
    <Graphic><p name="skipped without gpu_name"/></Graphic>
  </Render>
</List>)");
    f.close();

    const struct {
        const char* list;
        const char* renderer;
        const char* cpu;
        bool warn;
    } cases[] = {
        {"exceptionList.xml", "GeForce 8400", "", true},                        // name matched lower-cased
        {"exceptionList.xml", "geforce 8400 gs", "", false},                    // entry names match exactly
        {"exceptionList.xml", "Intel HD Graphics", "Intel Core i3-2100", true}, // processor pattern
        {"exceptionList.xml", "Intel HD Graphics", "Intel Core i7-8700", false},
        {"exceptionList.xml", "old gpu", "", false}, // decode list only
        {"missing.xml", "GeForce 8400", "", false},
    };
    for (const auto& c : cases) {
        const QString w = graphicCardWarning(dir.filePath(QString::fromLatin1(c.list)), QString::fromLatin1(c.renderer),
                                             QString::fromLatin1(c.cpu));
        EXPECT_EQ(!w.isEmpty(), c.warn) << c.renderer << " / " << c.cpu;
        if (c.warn) {
            EXPECT_TRUE(w.contains(QStringLiteral("ORV Client")));
        }
    }
}

namespace {
QString WriteList(QTemporaryDir& dir, const char* text)
{
    const QString path = dir.filePath(QStringLiteral("exceptionList.xml"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

const char kDecodeLists[] = R"(<List>
  <Render>
    <Graphic gpu_name="Merged"><p name="a"/></Graphic>
    <Graphic gpu_name="merged"><p name="b"/><p/></Graphic>
  </Render>
  <Decode>
    <Graphic gpu_name="intel.*hd graphics 2000"/>
    <IntegratedGraphic gpu_name="ignored.*"/>
  </Decode>
  <DECODE_H265><Graphic gpu_name="radeon r7"><p name="ignored"/></Graphic></DECODE_H265>
  <Other><Graphic gpu_name="skipped"/></Other>
</List>)";
} // namespace

// The file as the map it becomes: three list types, two kinds, names and
// patterns lower-cased, entries of one name merged, a pattern without a
// name kept as an empty pattern (which matches everything).
TEST(ExceptionList, ReadsAsOneMap)
{
    QTemporaryDir dir;
    const ExceptionListMap map = readExceptionList(WriteList(dir, kDecodeLists));
    EXPECT_EQ(map.keys(), (QList<int>{kListRender, kListDecode, kListDecodeH265}));
    EXPECT_EQ(map[kListRender][kKindGraphic][QStringLiteral("merged")],
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    EXPECT_TRUE(map[kListDecode][kKindIntegratedGraphic].contains(QStringLiteral("ignored.*")));
    EXPECT_TRUE(map[kListDecodeH265][kKindGraphic].contains(QStringLiteral("radeon r7")));
    EXPECT_FALSE(graphicCardWarning(dir.filePath(QStringLiteral("exceptionList.xml")), QStringLiteral("Merged"), {})
                     .isEmpty())
        << "the empty pattern matches";
    EXPECT_TRUE(readExceptionList(dir.filePath(QStringLiteral("missing.xml"))).isEmpty());
    EXPECT_TRUE(readExceptionList(WriteList(dir, "<List><Decode>")).isEmpty()) << "not well-formed";
}

// Which renderer's hardware decoding the lists refuse, in general and for
// H.265 (renderer set for the checks; the general answer is kept once known).
TEST(ExceptionList, DecodeLists)
{
    QTemporaryDir dir;
    const QString path = WriteList(dir, kDecodeLists);
    const struct {
        const char* renderer;
        bool decode, hevc;
    } cases[] = {
        {"Intel(R) HD Graphics 2000", true, false},
        {"Mesa Intel(R) HD Graphics 4000", false, false},
        {"AMD Radeon R7 Graphics (radeonsi)", false, true},
        {"ignored.* as a renderer", false, false}, // IntegratedGraphic entries do not count
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false},
    };
    for (const auto& c : cases) {
        setExceptionListPath(path);
        setOpenGLRendererForChecks(QString::fromLatin1(c.renderer));
        EXPECT_EQ(isGpuDecodeBlackListed(), c.decode) << c.renderer;
        EXPECT_EQ(isGpuHevcDecodeBlackListed(), c.hevc) << c.renderer;
    }
    setExceptionListPath(dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_FALSE(isGpuDecodeBlackListed());
    EXPECT_FALSE(isGpuHevcDecodeBlackListed());
    setExceptionListPath({});
}

// The checker over render nodes as a probe reports them, with and without
// the decode lists in the way.
TEST(HwAccelChecker, PathCodecsAndScreens)
{
    QTemporaryDir dir;
    const QString path = WriteList(dir, kDecodeLists);
    using Node = HwAccelChecker::RenderNode;
    const Node both{QStringLiteral("/dev/dri/renderD128"), QStringLiteral("0000:01:00.0"), true, true};
    const Node h264{QStringLiteral("/dev/dri/renderD129"), QStringLiteral("0000:02:00.0"), true, false};
    const Node none{QStringLiteral("/dev/dri/renderD130"), QString(), false, false};
    const QStringList screens{QStringLiteral("\\\\.\\DISPLAY1"), QStringLiteral("DISPLAY3")};
    const struct {
        const char* name;
        QList<Node> nodes;
        const char* renderer;
        const char* model;
        int type;
        QStringList codecs;
        QString adapter; // of every screen
        QString slot;
    } cases[] = {
        {"one node, both codecs", {both}, "radeonsi", "Radeon", 2,
         {"H.264", "H.264+", "H.265", "H.265+"}, both.path, both.pciSlot},
        {"H.265 refused for the renderer", {both}, "AMD Radeon R7 Graphics", "Radeon", 2, {"H.264", "H.264+"},
         both.path, both.pciSlot},
        {"renderer on the decode list", {both}, "Intel(R) HD Graphics 2000", "GeForce GTX", 0, {}, {}, {}},
        {"no node decodes", {none}, "llvmpipe", "", 0, {}, {}, {}},
        {"no nodes", {}, "llvmpipe", "", 0, {}, {}, {}},
        {"two nodes: the screens' adapter is unknown", {none, h264}, "radeonsi", "", 2, {"H.264", "H.264+"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setExceptionListPath(path);
        setOpenGLRendererForChecks(QString::fromLatin1(c.renderer));
        HwAccelChecker checker(QString::fromLatin1(c.model), nullptr, [&] { return c.nodes; }, [&] { return screens; });
        EXPECT_EQ(checker.hwAccelType(), c.type);
        EXPECT_EQ(checker.supportedCodecs().keys(), c.codecs);
        for (const QSize& s : checker.supportedCodecs())
            EXPECT_EQ(s, QSize(INT_MAX, INT_MAX));
        EXPECT_EQ(checker.displayAdapterIndex(QStringLiteral("\\\\.\\DISPLAY1")), c.adapter);
        EXPECT_EQ(checker.displayAdapterIndex(QStringLiteral("DISPLAY3")), c.adapter);
        EXPECT_EQ(checker.adapterForDisplay(QStringLiteral("\\\\.\\DISPLAY3")), c.slot);
        EXPECT_EQ(checker.adapterForDisplay(QStringLiteral("DISPLAY3")), c.slot);
        EXPECT_EQ(checker.adapterForDisplay(QString()), QString());
        EXPECT_EQ(checker.nvidiaDisplayGpu(QStringLiteral("DISPLAY1")), QString()) << "no NVIDIA interface here";
        EXPECT_EQ(checker.cameraExceptionList(),
                  (QStringList{"000000190000003E", "000000820000001C", "000000820100001C", "0000008200000027",
                               "000000820000002F", "0000008200000035"}));
    }
    setExceptionListPath({});
}

// The NVIDIA driver's rendering-GPU value (the interface itself is absent).
TEST(HwAccelChecker, PreferredGpuValue)
{
    EXPECT_EQ(HwAccelChecker::preferredGpuValue(0x1C8210DE, 1, 161, 4194304),
              QStringLiteral("id,2.0:1C8210DE,00000100,GF - (304,7,161,4096) @ (0)"));
    EXPECT_EQ(HwAccelChecker::preferredGpuValue(0x1C0310DE, 0x2A, 1, 8388608),
              QStringLiteral("id,2.0:1C0310DE,00002A00,GF - (304,6,1,8192) @ (0)"));
    EXPECT_EQ(HwAccelChecker::preferredGpuValue(0x1B8010DE, 3, 0, 1023),
              QStringLiteral("id,2.0:1B8010DE,00000300,GF - (304,0,0,0) @ (0)"));
}

// A screen added later is answered once the map was invalidated.
TEST(HwAccelChecker, InvalidatedMapIsRebuilt)
{
    QTemporaryDir dir;
    setExceptionListPath(dir.filePath(QStringLiteral("missing.xml")));
    QStringList screens{QStringLiteral("DISPLAY1")};
    const HwAccelChecker::RenderNode node{QStringLiteral("/dev/dri/renderD128"), QStringLiteral("0000:03:00.0"),
                                          true, false};
    HwAccelChecker checker(QString(), nullptr, [&] { return QList<HwAccelChecker::RenderNode>{node}; },
                           [&] { return screens; });
    EXPECT_EQ(checker.adapterForDisplay(QStringLiteral("DISPLAY1")), node.pciSlot);
    screens << QStringLiteral("DISPLAY2");
    EXPECT_EQ(checker.adapterForDisplay(QStringLiteral("DISPLAY2")), QString()) << "unresolved until invalidated";
    checker.invalidateDisplayLuidMap();
    EXPECT_EQ(checker.adapterForDisplay(QStringLiteral("\\\\.\\DISPLAY2")), node.pciSlot);
    EXPECT_EQ(HwAccelChecker::normaliseDisplayName(QStringLiteral("\\\\.\\DISPLAY2")), QStringLiteral("DISPLAY2"));
    setExceptionListPath({});
}

// This machine through libva: every render node is reported (none here).
TEST(HwAccelChecker, ProbesThisMachinesRenderNodes)
{
    const QList<HwAccelChecker::RenderNode> nodes = HwAccelChecker::probeRenderNodes();
    const QStringList present =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    if (present.isEmpty())
        GTEST_SKIP() << "needs a render node (/dev/dri): none on this machine";
    for (const auto& n : nodes)
        EXPECT_TRUE(n.path.startsWith(QLatin1String("/dev/dri/renderD")));
}

TEST(CpuUsage, FirstSampleOnlyRecords)
{
    EXPECT_EQ(CCpuUsage::sample(), 0);
    volatile unsigned long spin = 0;
    for (unsigned long i = 0; i < 50'000'000ul; ++i)
        spin = spin + i;
    const int busy = CCpuUsage::sample();
    EXPECT_GE(busy, 0);
    EXPECT_LE(busy, 100);
}

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(CpuUsage, BusyShareOfAFakeStatBetweenTwoReadings)
{
    QTemporaryDir proc;
    // user nice system idle iowait irq softirq
    writeFile(proc.filePath("stat"), "cpu  100 0 100 700 100 0 0\ncpu0 1 1 1 1\n");
    CCpuUsage::setProcRoot(proc.path());
    EXPECT_EQ(CCpuUsage::sample(), 0); // primes only
    // +1000 jiffies, of which 250 idle or waiting: 75 % busy.
    writeFile(proc.filePath("stat"), "cpu  500 0 450 900 150 0 0\n");
    EXPECT_EQ(CCpuUsage::sample(), 75);
    // No time passed: nothing to measure.
    EXPECT_EQ(CCpuUsage::sample(), 0);
    writeFile(proc.filePath("stat"), "garbage\n");
    EXPECT_EQ(CCpuUsage::sample(), 0);
    // Steal counts; guest time (already in user) does not count twice.
    writeFile(proc.filePath("stat"), "cpu  100 0 100 700 100 0 0 0 0 0\n");
    EXPECT_EQ(CCpuUsage::sample(), 0);
    writeFile(proc.filePath("stat"), "cpu  500 0 450 900 150 0 0 1000 400 0\n");
    EXPECT_EQ(CCpuUsage::sample(), 88) << "(2000 - 250) of 2000 busy";
    CCpuUsage::setProcRoot(QStringLiteral("/proc"));
}

// The client's own share from a fake self/stat: nothing on the first call,
// then its processor time per processor over the wall time between calls.
TEST(CpuUsage, ProcessShareBetweenTwoCalls)
{
    QTemporaryDir proc;
    QDir(proc.path()).mkpath(QStringLiteral("self"));
    const long hz = ::sysconf(_SC_CLK_TCK);
    const auto stat = [&](long ticks) {
        writeFile(proc.filePath("self/stat"),
                  QStringLiteral("4242 (orv client) S 1 1 1 0 -1 0 0 0 0 0 %1 0 0 0 20 0 9 0 1 1 1\n")
                      .arg(ticks)
                      .toLatin1());
        writeFile(proc.filePath("self/status"), "VmHWM:\t1 kB\nVmSize:\t2 kB\n");
    };
    CCpuUsage::setProcRoot(proc.path());
    CCpuUsage usage(2);
    stat(hz);
    EXPECT_EQ(usage.processUsage(), 0);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stat(hz + hz / 2); // half a second of one processor: a quarter of two over 0.5 s = 50 %
    const int share = usage.processUsage();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(share, 50);
    EXPECT_GE(share, int(0.25 / wall * 100) - 2) << "wall " << wall;
    writeFile(proc.filePath("self/stat"), "unreadable\n");
    EXPECT_EQ(usage.processUsage(), 0);
    stat(hz);
    EXPECT_EQ(usage.processUsage(), 0) << "starts over after a failed reading";
    CCpuUsage::setProcRoot(QStringLiteral("/proc"));
}

TEST(MemoryUsage, MeminfoTable)
{
    struct Case {
        const char* name;
        QByteArray meminfo;
        bool valid;
        int load;
        quint64 usedMiB;
    } cases[] = {
        {"quarter used", "MemTotal:  4194304 kB\nMemFree: 1 kB\nMemAvailable:  3145728 kB\n", true, 25, 1024},
        {"fractions cut", "MemTotal: 3000 kB\nMemAvailable: 1001 kB\n", true, 66, 1},
        {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", true, 0, 0},
        {"no available line", "MemTotal: 1000 kB\nMemFree: 10 kB\n", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir proc;
        writeFile(proc.filePath("meminfo"), c.meminfo);
        const MemoryStatus s = readMemoryStatus(proc.path());
        EXPECT_EQ(s.valid, c.valid) << c.name;
        EXPECT_EQ(s.loadPercent, c.load) << c.name;
        EXPECT_EQ(s.usedBytes() >> 20, c.usedMiB) << c.name;
    }
}

TEST(MemoryUsage, ProcessFiguresFromAFakeTreeAndThisMachine)
{
    QTemporaryDir proc;
    // A command name with blanks and a parenthesis must not shift the fields.
    const long hz = ::sysconf(_SC_CLK_TCK);
    writeFile(proc.filePath("self/stat"),
              QByteArray("4242 (Orv (x) y) S 1 2 3 4 5 6 7 8 9 10 ") + QByteArray::number(qint64(hz) * 3) + " " +
                  QByteArray::number(qint64(hz)) + " 0 0 20 0 1 0\n");
    writeFile(proc.filePath("self/status"), "Name:\tOrv\nVmSize:\t  2048 kB\nVmHWM:\t   512 kB\n");
    ProcessUsage own = readProcessUsage(proc.path());
    ASSERT_TRUE(own.valid);
    EXPECT_DOUBLE_EQ(own.cpuSeconds, 4.0);
    EXPECT_EQ(own.peakResidentBytes, 512u * 1024);
    EXPECT_EQ(own.virtualBytes, 2048u * 1024);
    EXPECT_FALSE(readProcessUsage(proc.filePath("missing")).valid);

    const MemoryStatus machine = readMemoryStatus();
    ASSERT_TRUE(machine.valid);
    EXPECT_GT(machine.totalBytes, 0u);
    EXPECT_GE(machine.loadPercent, 0);
    EXPECT_LE(machine.loadPercent, 100);
    own = readProcessUsage();
    ASSERT_TRUE(own.valid);
    EXPECT_GT(own.peakResidentBytes, 0u);
    EXPECT_GE(own.virtualBytes, own.peakResidentBytes);
}

TEST(GpuUsage, AmdgpuFiguresFromAFakeDrmTree)
{
    QTemporaryDir drm;
    // Numbering starts at card1 here (as on many machines) and a connector and
    // a render node sit beside it; card3 is a display-only driver.
    const QString amd = drm.filePath("card1/device/");
    writeFile(amd + "vendor", "0x1002\n");
    writeFile(amd + "device", "0x73bf\n");
    writeFile(amd + "uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n");
    writeFile(amd + "mem_info_vram_total", QByteArray::number(8ull << 30));
    writeFile(amd + "mem_info_gtt_total", QByteArray::number(16ull << 30));
    writeFile(amd + "mem_info_vram_used", QByteArray::number(2ull << 30));
    writeFile(amd + "mem_info_gtt_used", QByteArray::number(1ull << 20));
    writeFile(amd + "gpu_busy_percent", "37\n");
    QDir().mkpath(drm.filePath("card1-HDMI-A-1"));
    QDir().mkpath(drm.filePath("renderD128"));
    writeFile(drm.filePath("card3/device/vendor"), "0x1234\n");
    writeFile(drm.filePath("card3/device/uevent"), "DRIVER=bochs-drm\n");

    CGpuUsage gpu(drm.path());
    ASSERT_TRUE(gpu.queryAdapter(16ull << 30));
    ASSERT_EQ(gpu.adapters().size(), 2);
    EXPECT_TRUE(gpu.adapters().value(0).description.startsWith(QStringLiteral("amdgpu")));
    EXPECT_EQ(gpu.adapters().value(0).dedicatedBytes, 8ull << 30);
    EXPECT_EQ(gpu.adapters().value(0).sharedBytes, 8ull << 30); // capped at half the installed memory
    EXPECT_EQ(gpu.totalDedicated(), 8ull << 30);
    EXPECT_EQ(gpu.queryNodeUsage(0), 37);
    quint64 dedicated = 0, shared = 0;
    ASSERT_TRUE(gpu.querySegmentUsage(0, dedicated, shared));
    EXPECT_EQ(dedicated, 2ull << 30);
    EXPECT_EQ(shared, 1ull << 20);
    // The display-only adapter publishes nothing: each failed reading counts,
    // the segment query still answers (zeros).
    EXPECT_EQ(gpu.queryNodeUsage(1), 0);
    EXPECT_TRUE(gpu.querySegmentUsage(1, dedicated, shared));
    EXPECT_EQ(dedicated, 0u);
    EXPECT_EQ(shared, 0u);
    EXPECT_EQ(gpu.failedQueries(), 3);
    // An unknown index answers nothing and is not a failure.
    EXPECT_FALSE(gpu.querySegmentUsage(7, dedicated, shared));
    EXPECT_EQ(gpu.queryNodeUsage(7), 0);
    EXPECT_EQ(gpu.failedQueries(), 3);
    // A good node reading starts the count over; more than 5 failures stop
    // both queries for good.
    EXPECT_EQ(gpu.queryNodeUsage(0), 37);
    EXPECT_EQ(gpu.failedQueries(), 0);
    for (int i = 0; i < 3; ++i)
        gpu.querySegmentUsage(1, dedicated, shared);
    EXPECT_EQ(gpu.failedQueries(), 6);
    EXPECT_EQ(gpu.queryNodeUsage(0), 0);
    EXPECT_FALSE(gpu.querySegmentUsage(0, dedicated, shared));
    // Initialised once: a second call answers at once, even with the tree gone.
    QDir(drm.path()).removeRecursively();
    EXPECT_TRUE(gpu.queryAdapter(16ull << 30));
    EXPECT_EQ(gpu.adapters().size(), 2);

    QTemporaryDir empty;
    CGpuUsage none(empty.path());
    EXPECT_FALSE(none.queryAdapter(1ull << 30));
}
