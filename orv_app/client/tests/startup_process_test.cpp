// Terminate handling, the screen wait and the media service holder.
#include "startup/cautoinitmediaservice.h"
#include "startup/screenwait.h"
#include "startup/terminatehandler.h"

#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <exception>

TEST(TerminateHandlerDeathTest, ExitCodeDependsOnQuitting)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Before the application began to quit: abort.
    EXPECT_EXIT(
        {
            installTerminateHandler();
            std::terminate();
        },
        testing::KilledBySignal(SIGABRT), "");
    // After aboutToQuit: a prompt exit that does not report success.
    EXPECT_EXIT(
        {
            installTerminateHandler();
            markQuitting();
            std::terminate();
        },
        testing::ExitedWithCode(kTerminateWhileQuittingExitCode), "");
    static_assert(kTerminateWhileQuittingExitCode != 0);
}

TEST(ScreenWait, AttemptsAndOutcome)
{
    const struct {
        int appearsAfter;
        bool want;
        int pauses;
    } cases[] = {
        {0, true, 0},
        {3, true, 3},
        {30, true, 30}, // the last look after the 30th pause still counts
        {1000, false, 30},
    };
    for (const auto& c : cases) {
        int calls = 0, pauses = 0;
        ScreenWaitHooks hooks;
        hooks.primaryGeometry = [&](QRect& g) {
            if (calls++ < c.appearsAfter) {
                g = QRect(); // a primary screen without area is not usable
                return calls % 2 == 0;
            }
            g = QRect(0, 0, 1920, 1080);
            return true;
        };
        hooks.pause = [&] { ++pauses; };
        EXPECT_EQ(waitForScreen(30, hooks), c.want) << c.appearsAfter;
        EXPECT_EQ(pauses, c.pauses) << c.appearsAfter;
    }
}

namespace {
// A media service that records the calls the holder makes.
struct FakeService final : zplayer::IQMediaService {
    ZRESULT initResult = 0;
    std::atomic<int> refs{1}, inits{0}, uninits{0};
    std::atomic<bool> destroyed{false};
    ZRESULT QueryInterface(const ZIID*, void** out) override
    {
        *out = nullptr;
        return static_cast<ZRESULT>(0xD1000004);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override
    {
        const int n = --refs;
        if (n == 0)
            destroyed = true;
        return n;
    }
    ZRESULT Initialize() override
    {
        ++inits;
        return initResult;
    }
    ZRESULT Uninitialize() override
    {
        ++uninits;
        return 0;
    }
    ZRESULT CreateInstance(const ZCLSID*, const ZIID*, void**) override { return -1; }
};

FakeService* g_service = nullptr;
ZRESULT g_createResult = 0;
ZRESULT fakeCreate(const ZCLSID* clsid, const ZIID* iid, void** out)
{
    EXPECT_TRUE(*clsid == zplayer::CLSID_MediaService);
    EXPECT_TRUE(*iid == zplayer::IID_IQMediaService);
    if (ZFAILED(g_createResult))
        return g_createResult;
    *out = static_cast<zplayer::IQMediaService*>(g_service);
    return 0;
}
} // namespace

TEST(MediaServiceHolder, LifecycleOrder)
{
    FakeService service;
    g_service = &service;
    g_createResult = 0;
    std::vector<std::string> order;
    std::mutex orderMutex;
    auto note = [&](const char* s) {
        std::lock_guard l(orderMutex);
        order.push_back(s);
    };
    zplayer::IQMediaService* published = nullptr;
    {
        CAutoInitMediaService holder({fakeCreate, [&](zplayer::IQMediaService* s) { published = s; },
                                      [&] { note("hevc"); }, [&] { note("releaseClients"); }});
        EXPECT_TRUE(holder.initialized());
        EXPECT_EQ(published, &service);
        QThreadPool::globalInstance()->waitForDone(5000);
        holder.release();
        EXPECT_EQ(holder.service(), nullptr);
    }
    EXPECT_EQ(service.inits, 1);
    EXPECT_EQ(service.uninits, 1); // the destructor after release does not repeat it
    EXPECT_TRUE(service.destroyed);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "hevc");
    EXPECT_EQ(order[1], "releaseClients"); // engine clients go before the service
}

TEST(MediaServiceHolder, Failures)
{
    // Creation fails: nothing published, nothing to release.
    {
        FakeService service;
        g_service = &service;
        g_createResult = static_cast<ZRESULT>(0xD100000C);
        bool published = false, checked = false;
        {
            CAutoInitMediaService holder({fakeCreate, [&](auto*) { published = true; }, [&] { checked = true; }, {}});
            EXPECT_FALSE(holder.initialized());
            EXPECT_EQ(holder.lastError(), static_cast<ZRESULT>(0xD100000C));
        }
        QThreadPool::globalInstance()->waitForDone(5000);
        EXPECT_FALSE(published);
        EXPECT_FALSE(checked);
        EXPECT_EQ(service.inits, 0);
    }
    // Initialisation fails: the service is still uninitialised and released.
    {
        FakeService service;
        service.initResult = -5;
        g_service = &service;
        g_createResult = 0;
        bool published = false, checked = false;
        {
            CAutoInitMediaService holder({fakeCreate, [&](auto*) { published = true; }, [&] { checked = true; }, {}});
            EXPECT_FALSE(holder.initialized());
            EXPECT_EQ(holder.service(), &service);
        }
        QThreadPool::globalInstance()->waitForDone(5000);
        EXPECT_FALSE(published);
        EXPECT_FALSE(checked);
        EXPECT_EQ(service.uninits, 1);
        EXPECT_TRUE(service.destroyed);
    }
}

TEST(MediaServiceHolder, MissingEngineLibrary)
{
    EXPECT_EQ(CAutoInitMediaService::loadFactory(QStringLiteral("/nonexistent-folder")), nullptr);
}

#include "power/powerbroadcast.h"
#include "startup/eventfilter.h"

#include <QDBusConnection>

TEST(PowerEventFilter, SuspendResumeAndIgnoredEvents)
{
    int suspends = 0, resumes = 0;
    EventFilter filter([&] { ++suspends; }, [&] { ++resumes; }, QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_FALSE(filter.isListening());
    filter.handlePowerEvent(orv::platform::kPowerSuspend);
    filter.handlePowerEvent(orv::platform::kPowerResumeAutomatic); // no user present: nothing
    filter.handlePowerEvent(orv::platform::kPowerResumeSuspend);
    filter.handlePowerEvent(10);
    EXPECT_EQ(suspends, 1);
    EXPECT_EQ(resumes, 1);

    // A Windows power-broadcast message, and one of another kind.
    struct Msg {
        void* hwnd;
        quint32 message;
        quintptr wParam;
        qintptr lParam;
    };
    Msg power{nullptr, 0x218, 4, 0};
    Msg other{nullptr, 0x10, 4, 0};
    qintptr result = 0;
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &power, &result)); // never consumes
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &other, &result));
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", &power, &result));
    EXPECT_EQ(suspends, 2);
}
