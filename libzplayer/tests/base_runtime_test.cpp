// Engine configuration (real INI files and environment variables), managed
// threads (names read back from /proc), bounded Stop, I/O services, and the
// fisheye binding.
#include "core/config/globalresourcemanager.h"
#include "core/config/libraryfolder.h"
#include "core/fisheye/fisheyebinding.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/threads/threadmanagerservice.h"
#include "core/threads/threadutils.h"
#include "playbackclient/mediatexts.h"

#include <zcom/iqunknown.h>
#include <zcom/result_codes.h>

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zplayer;

namespace {

// Reads the name of each thread from its comm entry under /proc/self/task; getline drops the
// trailing newline. Threads that share a name collapse into one entry, so the set tells whether a
// name exists, not how many threads carry it.
std::set<std::string> ThreadNames()
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(e.path() / "comm");
        std::string n;
        std::getline(in, n);
        names.insert(n);
    }
    return names;
}

// Gives each test an empty folder and an environment without the engine's variables. The process
// id in the folder name keeps test processes running at the same time apart.
struct ConfigFixture : ::testing::Test {
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("zplayer_cfg_" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would otherwise bring its files
        // into this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::unsetenv("LIBZPLAYER_CFG_PATH");
        ::unsetenv("LIBZPLAYER_CFG_FILENAME");
        ::unsetenv("LIBZPLAYER_LOG_PATH");
    }
    // Environment variables belong to the whole process, so ones left set would steer the
    // configuration of later tests.
    void TearDown() override
    {
        ::unsetenv("LIBZPLAYER_CFG_PATH");
        ::unsetenv("LIBZPLAYER_CFG_FILENAME");
        fs::remove_all(dir);
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the text is on disk before a caller loads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::trunc) << text; }
    fs::path dir;
};

TEST_F(ConfigFixture, DefaultsWithoutFileOrVariables)
{
    // The library folder holds the default libzplayer.cfg: only log4cplus
    // properties, so every engine key keeps its built-in value.
    auto cfg = CGlobalResourceManager::GetInstance();
    EXPECT_EQ(GetLibraryFolder() + "/libzplayer.cfg", cfg->GetConfigFilePath());
    EXPECT_EQ(25, cfg->GetIntValue("ff.cuvid_num_surface", 25, false));
    EXPECT_EQ("dflt", cfg->GetStringValue("ld.unix_socket_path", "dflt"));
    // SetUp removed this variable, so a value here was put there while the instance was obtained.
    ASSERT_NE(nullptr, std::getenv("LIBZPLAYER_LOG_PATH"));
    EXPECT_EQ(GetLibraryFolder() + "/log", std::getenv("LIBZPLAYER_LOG_PATH"));
}

TEST_F(ConfigFixture, ReadsNamedFileInFolderAndReloads)
{
    Write("other.cfg", "[ff]\nvdpau_num_surface=8\nskip_damaged_frame=abc\n[live]\ndump_frame=0\n"
                       "[ld]\nunix_socket_path=/run/ld.sock\n");
    ::setenv("LIBZPLAYER_CFG_PATH", (dir / "sub" / "..").string().c_str(), 1);
    ::setenv("LIBZPLAYER_CFG_FILENAME", "other.cfg", 1);
    // The path "sub/.." resolves only if sub exists, so the folder is made before the instance
    // looks for its file. The reported path is expected in canonical form, without that detour.
    fs::create_directories(dir / "sub");
    {
        // The block ends the life of this holder, which the last part of the test depends on.
        auto cfg = CGlobalResourceManager::GetInstance();
        EXPECT_EQ(fs::canonical(dir / "other.cfg").string(), cfg->GetConfigFilePath());
        EXPECT_EQ(8, cfg->GetIntValue("ff.vdpau_num_surface", 15, false));
        EXPECT_EQ(1, cfg->GetIntValue("ff.skip_damaged_frame", 1, false)) << "non-integer gives the default";
        EXPECT_EQ("/run/ld.sock", cfg->GetStringValue("ld.unix_socket_path", ""));
        EXPECT_EQ(0, cfg->GetIntValue("live.dump_frame", 0, true));

        Write("other.cfg", "[ff]\nvdpau_num_surface=9\n[live]\ndump_frame=1\n");
        // The default is 0, so the 1 can only come from the edited file. The true argument asks
        // for the reload.
        EXPECT_EQ(1, cfg->GetIntValue("live.dump_frame", 0, true)) << "reload sees the edit";
        // Read without asking for a reload, yet it gives 9 instead of 8: the reload above
        // refreshed the other keys as well, not just the one it was asked for.
        EXPECT_EQ(9, cfg->GetIntValue("ff.vdpau_num_surface", 15, false));
    }
    // Every holder gone: the next instance reads the environment again.
    ::unsetenv("LIBZPLAYER_CFG_FILENAME");
    Write("libzplayer.cfg", "[ff]\nvdpau_num_surface=3\n");
    // With no file name set, the default name libzplayer.cfg is looked up in the folder that
    // LIBZPLAYER_CFG_PATH still names.
    auto cfg = CGlobalResourceManager::GetInstance();
    EXPECT_EQ(3, cfg->GetIntValue("ff.vdpau_num_surface", 15, false));
}

TEST_F(ConfigFixture, MissingFolderAndMalformedFileFallBack)
{
    ::setenv("LIBZPLAYER_CFG_PATH", (dir / "absent").string().c_str(), 1);
    {
        auto cfg = CGlobalResourceManager::GetInstance();
        EXPECT_EQ(GetLibraryFolder() + "/libzplayer.cfg", cfg->GetConfigFilePath())
            << "falls back to the library folder's default file";
    }
    ::setenv("LIBZPLAYER_CFG_PATH", dir.string().c_str(), 1);
    // The section header lacks its closing bracket. If the value were still picked up the result
    // would be 8, so 15 shows that the default was used.
    Write("libzplayer.cfg", "[ff\nvdpau_num_surface=8\n");
    auto cfg = CGlobalResourceManager::GetInstance();
    EXPECT_EQ(15, cfg->GetIntValue("ff.vdpau_num_surface", 15, false));
}

TEST(ThreadUtils, PriorityNamesAndNiceValues)
{
    struct Case {
        int level;
        const char* name;
        int nice;
    };
    // Levels 0 to 6 run from nice 19 down to -15; a level outside that range, on either side, gets
    // "Unknown" and nice 0.
    const Case cases[] = {{0, "Idle", 19},           {1, "Lowest", 10},       {2, "Below Normal", 5},
                          {3, "Normal", 0},          {4, "Above Normal", -5}, {5, "Highest", -10},
                          {6, "Time Critical", -15}, {9, "Unknown", 0},       {-1, "Unknown", 0}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, zplay::GetThreadPriorityName(c.level));
        EXPECT_EQ(c.nice, threadutil::NiceValueForLevel(c.level));
    }
}

// A raise the system refuses is a failure and leaves the thread as it was.
// The check runs in a child without privileges (root drops to nobody), so it
// holds whoever runs the tests.
TEST(ThreadUtils, RefusedPriorityRaiseIsReportedAsFailure)
{
    // Privileges and priority are changed in a child so that the test process keeps its own. The
    // child leaves through _exit, which skips the parent's exit handlers, and reports its result
    // as the exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group ids go first: once the user id is no longer root, the process may not change
        // its groups any more.
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(10);
        // Thread id 0 means the calling thread. Level 1 is nice 10, the value that must still be
        // in place at the end.
        if (!threadutil::SetThreadPriorityLevel(0, 1)) // lowering is always allowed
            ::_exit(11);
        // Level 5 is nice -10, a raise from 10 that needs a privilege the child does not have.
        if (threadutil::SetThreadPriorityLevel(0, 5))
            ::_exit(12);
        // getpriority can return -1 as a valid nice value, so errno has to be cleared before the
        // call to tell that from an error.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadutil::CurrentThreadId()));
        ::_exit(nice == 10 && errno == 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no drop, 11 lowering failed, 12 raise reported done, 13 level changed";
}

// Two players' decoder threads keep different names within the 15 bytes.
TEST(ThreadUtils, LongNamesStayDistinctWithinFifteenBytes)
{
    // Names of up to 15 bytes stay whole; "stream srv [#1]" is exactly 15. Longer ones reduce the
    // leading words to initials and keep the numbers: "dec live video (12:345)" becomes
    // "dlv(12:345)". If that is still too long, the last 15 bytes are kept:
    // "dlv(123456789:123456789)" has 24 and becomes "6789:123456789)".
    const struct {
        const char* name;
        const char* kept;
    } cases[] = {{"thd mgr srv", "thd mgr srv"},
                 {"stream srv [#1]", "stream srv [#1]"},
                 {"dec live video (12:345)", "dlv(12:345)"},
                 {"dec live video (12:346)", "dlv(12:346)"},
                 {"dec rtsp audio 7:8", "dra7:8"},
                 {"dec live video (123456789:123456789)", "6789:123456789)"}};
    for (const auto& c : cases)
        EXPECT_EQ(threadutil::ShortThreadName(c.name), c.kept) << c.name;
}

TEST(ThreadManager, NamesJoinsCollectsAndStopsWithBound)
{
    auto& mgr = CThreadManagerService::GetInstance();
    ASSERT_EQ(ZCOM_S_OK, mgr.Start());
    // A second Start while running reports ZCOM_S_FALSE and not an error.
    EXPECT_EQ(ZCOM_S_FALSE, mgr.Start());
    EXPECT_TRUE(ThreadNames().count("thd mgr srv"));

    // Naming (within the 15 bytes Linux keeps) and priority, read back.
    std::atomic<bool> release{false};
    // The task loops until release is set, so the thread is still alive while its name is read
    // back.
    auto named = mgr.CreateThread(std::packaged_task<void()>([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    ASSERT_TRUE(named);
    // At 19 bytes this is over the limit, so the words shrink to initials and the thread shows up
    // as "ss[#12345]".
    named->SetName("stream srv [#12345]");
    // Lowering is never refused (a raise may be: RefusedPriorityRaise…).
    EXPECT_TRUE(named->SetPriority(2));
    EXPECT_TRUE(named->SetPriority(0));
    EXPECT_TRUE(ThreadNames().count("ss[#12345]"));

    // A task that throws is joined without the exception escaping.
    auto thrower = mgr.CreateThread(std::packaged_task<void()>([] { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(thrower);
    // packaged_task catches the exception and stores it in its shared state, so the thread ends
    // normally.
    thrower->Join();
    thrower.reset();

    // A dropped handle is collected by the service thread after the task ends.
    const size_t before = mgr.ManagedThreadCount();
    // The handle goes first, while the task still runs, so nobody is left to join this thread but
    // the service.
    named.reset();
    release = true;
    bool collected = false;
    // Collection happens in the background, so the count is polled, for about 4 seconds at most.
    for (int i = 0; i < 40 && !collected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        collected = mgr.ManagedThreadCount() < before;
    }
    EXPECT_TRUE(collected);

    // A handle that is never released must not hang Stop.
    std::atomic<bool> hold{true};
    auto stuck = mgr.CreateThread(std::packaged_task<void()>([&] {
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    ASSERT_TRUE(stuck);
    // The stuck task outlives this 500 ms limit, so Stop has to give up on it; the 5 seconds
    // allowed below leave room for a slow machine.
    mgr.SetStopJoinTimeoutMs(500);
    const auto t0 = std::chrono::steady_clock::now();
    mgr.Stop();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_FALSE(mgr.CreateThread(std::packaged_task<void()>([] {}))) << "no threads while stopped";

    // Restart: the leftover thread is collected once it ends and is released.
    hold = false;
    // The task reads hold, a local of this test, by reference, so its thread must have ended
    // before the test returns.
    stuck->Join();
    stuck.reset();
    ASSERT_EQ(ZCOM_S_OK, mgr.Start());
    // Raises the 500 ms limit again, so that this Stop has time to collect what is left and the
    // count can reach 0.
    mgr.SetStopJoinTimeoutMs(10000);
    mgr.Stop();
    EXPECT_EQ(0u, mgr.ManagedThreadCount());
}

TEST(IoServices, CreatedOnDemandNamedAndRobust)
{
    auto& tm = CThreadManagerService::GetInstance();
    auto& io = CIoServiceManager::GetInstance();
    ASSERT_EQ(ZCOM_S_OK, tm.Start());
    EXPECT_FALSE(io.GetIoService(IO_SERVICE_BG)) << "nothing while disabled";

    // Set before the stream service is first requested, which is when its threads are created; the
    // value 2 gives the names [#0] and [#1] checked below.
    io.SetStreamThreadCount(2);
    io.Enable();
    auto stream = io.GetIoService(IO_SERVICE_STREAM);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream.get(), io.GetIoService(IO_SERVICE_STREAM).get()) << "same context, no new threads";
    auto bg = io.GetIoService(IO_SERVICE_BG);
    ASSERT_TRUE(bg);
    EXPECT_FALSE(io.GetIoService(7));

    // A handler that throws does not end the thread; the next one runs.
    std::promise<void> ran;
    boost::asio::post(*bg, [] { throw std::runtime_error("handler failed"); });
    // Posted after the throwing handler, so it can complete the promise only if the service keeps
    // running handlers after an exception. The wait is bounded, so a dead thread fails the test
    // and does not hang it.
    boost::asio::post(*bg, [&] { ran.set_value(); });
    EXPECT_EQ(std::future_status::ready, ran.get_future().wait_for(std::chrono::seconds(5)));

    // The promise shows only that a background thread is running. The pause gives the stream
    // threads time to start and take their names.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto names = ThreadNames();
    EXPECT_TRUE(names.count("stream srv [#0]"));
    EXPECT_TRUE(names.count("stream srv [#1]"));
    EXPECT_TRUE(names.count("bg srv"));

    io.Disable();
    EXPECT_FALSE(io.GetIoService(IO_SERVICE_BG));
    // The test's own references to the contexts are dropped before the thread manager is stopped.
    stream.reset();
    bg.reset();
    tm.Stop(); // returns once the service threads have left their run
    EXPECT_EQ(0u, tm.ManagedThreadCount());
}

TEST(FisheyeBinding, LoadsOnceFromLibraryFolder)
{
    // The result depends on whether the library lies in the folder: without it the test checks for
    // a clean failure and ends there.
    const bool present = fs::exists(GetLibraryFolder() + "/" + ZFisheyeLibraryFileName());
    PFN_ZFisheyeCreateInstance a = nullptr, b = nullptr;
    const ZRESULT r = GetZFisheyeCreateInstance(&a);
    if (!present) {
        EXPECT_EQ(ZCOM_E_FAIL, r);
        EXPECT_EQ(nullptr, a);
        return;
    }
    ASSERT_EQ(ZCOM_S_OK, r);
    ASSERT_EQ(ZCOM_S_OK, GetZFisheyeCreateInstance(&b));
    EXPECT_EQ(a, b);
    PFN_ZFisheyeCreateInstance full = a;
    EXPECT_EQ(ZCOM_E_FAIL, GetZFisheyeCreateInstance(&full)) << "a filled slot is refused";
    // The library's OpenGL viewer, asked for its root interface.
    const ZCLSID viewer = zcom::MakeGuid("94930DB9-952B-4A87-AF88-7F3BFB2040FD");
    void* out = nullptr;
    ASSERT_EQ(ZCOM_S_OK, a(&viewer, &IID_IQUnknown, &out));
    ASSERT_NE(nullptr, out);
    // A count of 0 shows that the factory handed out exactly one reference.
    EXPECT_EQ(0u, static_cast<IQUnknown*>(out)->Release());
    const ZCLSID unknown = zcom::MakeGuid("00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(ZCOM_E_CLASS_NOT_AVAILABLE, a(&unknown, &IID_IQUnknown, &out));
    // Before the failed call, out still held the address of the released viewer, so null here
    // shows that the factory clears the output on failure.
    EXPECT_EQ(nullptr, out);
}

} // namespace
