// Engine logging: redaction vectors, backup names, the rolling appender on
// real files, the logger prefixes, redaction before every appender, and a
// configuration reload through the watch thread.
#include "core/config/libraryfolder.h"
#include "core/logging/logsetup.h"
#include "core/logging/qrollingfileappender.h"
#include "core/logging/redaction.h"
#include "core/utils/log_utils.h"

#include <log4cplus/appender.h>
#include <log4cplus/helpers/property.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/initializer.h>
#include <log4cplus/spi/factory.h>
#include <log4cplus/spi/loggingevent.h>
#include <log4cplus/logger.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Redact(const std::string& in)
{
    std::string out = "untouched";
    return zolt::RedactMessage(in.data(), in.size(), out) ? out : in;
}

TEST(Redaction, Vectors)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // query strings
        {"GET /a?sid=abc123&ch=1 HTTP", "GET /a?sid=***&ch=1 HTTP"},
        {"x?ch_sid=0001&channel_sid=7 ", "x?ch_sid=0001&channel_sid=7 "},
        {"q?mysid=1&my_sid=2&mySid=3 ", "q?mysid=1&my_sid=***&mySid=*** "},
        {"a?s=secret&b=1", "a?s=***&b=1"},
        {"keys=1 s=2", "keys=1 s=2"},
        {"u%3fs%3dabc%26x", "u%3fs%3d***%26x"},
        {"password=", "password="},
        {"token=true next", "token=true next"},
        {"token=*** next", "token=*** next"},
        {"userToken=xyz MYTOKEN=abc", "userToken=*** MYTOKEN=abc"},
        // headers
        {"Authorization: Basic dXNlcjpwYXNz\r\nHost: h", "Authorization: ***\r\nHost: h"},
        {"hdr\nCookie: a=1; b=2", "hdr\nCookie: ***"},
        {"token: Bearer abc.def rest", "token: *** rest"},
        // the colon form of "pass" is a secret like the others
        {"pass: hunter2 ok", "pass: *** ok"},
        {"pass=hunter2 ok", "pass=*** ok"},
        // JSON, escaped JSON, URL-encoded JSON
        {"{\"password\": \"p\\\"w\", \"user\":\"bob\"}", "{\"password\": \"***\", \"user\":\"bob\"}"},
        {"{\"token\": 42}", "{\"token\": 42}"},
        {"\"{\\\"password\\\":\\\"a\\\\\\\"b\\\"}\"", "\"{\\\"password\\\":\\\"***\\\"}\""},
        {"%22token%22%3a%22abc%5c%22d%22x", "%22token%22%3a%22***%22x"},
        // XML
        {"<token><![CDATA[abc]]></token>", "<token><![CDATA[***]]></token>"},
        {"<password>pw</password>", "<password>***</password>"},
        // URL user information
        {"rtsp://admin:pw@10.0.0.1/live", "rtsp://admin:***@10.0.0.1/live"},
        {"http://admin@10.0.0.1/x", "http://admin@10.0.0.1/x"},
        {"http://10.0.0.1:80/x", "http://10.0.0.1:80/x"},
        // path segment needs a separator in the key
        {"/auth_token/abcdef/next", "/auth_token/***/next"},
        // a key running to the end ends the scan
        {"nothing secret here token", "nothing secret here token"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Redact(c.in)) << "input: " << c.in;
}

TEST(Redaction, NothingMaskedLeavesOutputAlone)
{
    std::string out = "kept";
    EXPECT_FALSE(zolt::RedactMessage("plain text", 10, out));
    EXPECT_EQ("kept", out);
    EXPECT_FALSE(zolt::RedactMessage(nullptr, 0, out));
}

TEST(RollingAppender, BackupNames)
{
    struct Case {
        const char* file;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"engine.log", 3, "engine.3.log"},
        {"old.dir/engine", 1, "old.dir/engine.1"},
        {"logs/.log", 1, "logs/.1.log"},
        {"logs\\engine.log", 1, "logs\\engine.1.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, zolt::BackupFileName(c.file, c.n));
}

// Captures the messages that reach it.
class CaptureAppender : public log4cplus::Appender {
public:
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& e) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(e.getMessage());
        if (e.getMessage() == "throw")
            throw std::runtime_error("appender failed");
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

struct LoggerFixture : ::testing::Test {
    void SetUp() override
    {
        log4cplus::initialize();
        capture = new CaptureAppender();
        appender = log4cplus::SharedAppenderPtr(capture);
        logger = log4cplus::Logger::getInstance("test.capture");
        logger.addAppender(appender);
        logger.setAdditivity(false);
        logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    }
    void TearDown() override { logger.removeAllAppenders(); }
    CaptureAppender* capture = nullptr;
    log4cplus::SharedAppenderPtr appender;
    log4cplus::Logger logger;
};

TEST_F(LoggerFixture, PrefixesAndFormats)
{
    CLogger1 l1("test.capture", 12);
    CLogger2 l2("test.capture", 3, 41);
    CLogger1 l5("test.capture", 5);
    CLogger plain("test.capture");
    CLogger1 big("test.capture", 4000000000u);
    l1.Error("create live stream player: failed (0x%08x).", 5);
    l2.Error("invalid stream id: %d", 9);
    l5.Error("100% done");
    plain.Error("rate %s");
    l5.Error("value {}");
    big.Info("n=%s", std::string("x"));
    EXPECT_EQ(
        (std::vector<std::string>{"(12) create live stream player: failed (0x00000005).", "(3:41) invalid stream id: 9",
                                  "(5) 100% done", "rate %s", "(5) value {}", "(4000000000) n=x"}),
        capture->Messages());
}

TEST_F(LoggerFixture, LevelGateAndFailingAppender)
{
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    CLogger l("test.capture");
    l.Info("dropped %d", 1);
    l.Warn("throw"); // the appender throws: one message lost, no exception out
    l.Warn("kept %d", 2);
    EXPECT_EQ((std::vector<std::string>{"throw", "kept 2"}), capture->Messages());

    // A child without a level of its own follows its parent.
    log4cplus::Logger::getInstance("test.capture.child.leaf");
    CLogger child("test.capture.child.leaf");
    log4cplus::Logger::getInstance("test.capture.child.leaf").addAppender(appender);
    child.Info("child info");
    child.Error("child error");
    EXPECT_EQ("child error", capture->Messages().back());
    log4cplus::Logger::getInstance("test.capture.child.leaf").removeAllAppenders();
}

TEST_F(LoggerFixture, SecretsAreMaskedBeforeAnyAppender)
{
    // A plain capturing appender stands for a console or stock file appender.
    CLogger1 l("test.capture", 1);
    l.Info("login url=http://h/?sid=%s&x=1", "S3CR3T");
    l.Info(std::string("pass: hunter2"));
    const auto msgs = capture->Messages();
    ASSERT_EQ(2u, msgs.size());
    EXPECT_EQ("(1) login url=http://h/?sid=***&x=1", msgs[0]);
    EXPECT_EQ("(1) pass: ***", msgs[1]);
}

fs::path MakeTempDir(const char* tag)
{
    fs::path p = fs::temp_directory_path() / (std::string("zplayer_") + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(RollingAppender, RollsIntoNumberedBackupsAndMasks)
{
    const fs::path dir = MakeTempDir("roll");
    const fs::path cfg = dir / "libzplayer.cfg";
    {
        std::ofstream out(cfg);
        out << "log4cplus.logger.roll=TRACE, R\n"
               "log4cplus.additivity.roll=false\n"
               "log4cplus.appender.R=log4cplus::RollingFileAppender\n"
               "log4cplus.appender.R.File="
            << (dir / "engine.log").string()
            << "\n"
               "log4cplus.appender.R.MaxFileSize=200\n"
               "log4cplus.appender.R.MaxBackupIndex=3\n"
               "log4cplus.appender.R.layout=log4cplus::PatternLayout\n"
               "log4cplus.appender.R.layout.ConversionPattern=%m%n\n";
    }
    ASSERT_TRUE(zolt::InitializeLog4cplus(cfg.string().c_str()));
    EXPECT_TRUE(zolt::InitializeLog4cplus(cfg.string().c_str())) << "second call keeps the first set-up";
    CLogger l("roll");
    // log4cplus's minimum MaxFileSize is 200 kB; write well past it.
    const std::string filler(1000, 'x');
    for (int i = 0; i < 1200; ++i)
        l.Info("line %d token=abc%d %s", i, i, filler.c_str());
    zolt::ReleaseLog4cplusWatcher();
    log4cplus::Logger::getInstance("roll").removeAllAppenders();
    // The stock class name was mapped while reading; log4cplus's own factory
    // under that name is untouched and still makes its own appender.
    {
        log4cplus::helpers::Properties props;
        props.setProperty("File", (dir / "stock.log").string());
        auto* stock = log4cplus::spi::getAppenderFactoryRegistry().get("log4cplus::RollingFileAppender");
        ASSERT_NE(stock, nullptr);
        log4cplus::SharedAppenderPtr made = stock->createObject(props);
        EXPECT_EQ(dynamic_cast<zolt::QRollingFileAppender*>(made.get()), nullptr);
        made->close();
    }

    EXPECT_TRUE(fs::exists(dir / "engine.log"));
    EXPECT_TRUE(fs::exists(dir / "engine.1.log"));
    EXPECT_TRUE(fs::exists(dir / "engine.3.log"));
    EXPECT_FALSE(fs::exists(dir / "engine.4.log"));
    EXPECT_FALSE(fs::exists(dir / "engine.log.1")) << "stock backup naming must not appear";
    const std::string live = ReadAll(dir / "engine.log");
    EXPECT_NE(std::string::npos, live.find("line 1199 token=*** "));
    EXPECT_EQ(std::string::npos, live.find("abc1199"));
    // Newest backup holds the lines right before the live file's first line.
    const std::string b1 = ReadAll(dir / "engine.1.log");
    EXPECT_NE(std::string::npos, b1.find("token=***"));
    fs::remove_all(dir);
}

TEST(LogSetup, WatchThreadAppliesEditedConfiguration)
{
    const fs::path dir = MakeTempDir("watch");
    const fs::path cfg = dir / "watch.cfg";
    const fs::path logFile = dir / "watch.log";
    auto writeCfg = [&](const char* level) {
        std::ofstream out(cfg, std::ios::trunc);
        out << "log4cplus.logger.watch=" << level << ", W\n"
            << "log4cplus.additivity.watch=false\n"
            << "log4cplus.appender.W=zolt::QRollingFileAppender\n"
            << "log4cplus.appender.W.File=" << logFile.string() << "\n"
            << "log4cplus.appender.W.Append=true\n"
            << "log4cplus.appender.W.layout=log4cplus::PatternLayout\n"
            << "log4cplus.appender.W.layout.ConversionPattern=%m%n\n";
    };
    zolt::ReleaseLog4cplusWatcher();
    writeCfg("ERROR");
    ASSERT_TRUE(zolt::InitializeLog4cplus(cfg.string().c_str()));
    CLogger l("watch");
    l.Info("before edit");
    // The watcher compares modification times; make the edit visibly newer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    writeCfg("INFO");
    bool applied = false;
    for (int i = 0; i < 150 && !applied; ++i) { // the watch period is 5 s
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        applied = log4cplus::Logger::getInstance("watch").isEnabledFor(log4cplus::INFO_LOG_LEVEL);
    }
    ASSERT_TRUE(applied) << "configuration not reloaded by the watch thread";
    l.Info("after edit");
    zolt::ReleaseLog4cplusWatcher();
    log4cplus::Logger::getInstance("watch").removeAllAppenders();
    const std::string text = ReadAll(logFile);
    EXPECT_EQ(std::string::npos, text.find("before edit"));
    EXPECT_NE(std::string::npos, text.find("after edit"));
    fs::remove_all(dir);
}

// The default configuration installed beside the library sends the engine's
// lines (INFO and above) to ${LIBZPLAYER_LOG_PATH}/engine/libzplayer.log.
TEST(LogSetup, DefaultConfigurationWritesEngineLines)
{
    const fs::path dir = MakeTempDir("default");
    const std::string cfg = zplayer::GetLibraryFolder() + "/libzplayer.cfg";
    ASSERT_TRUE(fs::exists(cfg)) << cfg;
    const char* before = std::getenv("LIBZPLAYER_LOG_PATH");
    const std::string saved = before ? before : "";
    ::setenv("LIBZPLAYER_LOG_PATH", dir.c_str(), 1);
    zolt::ReleaseLog4cplusWatcher();
    ASSERT_TRUE(zolt::InitializeLog4cplus(cfg.c_str()));
    CLogger l("live_src");
    l.Info("engine line %d", 42);
    l.Debug("below the default level");
    zolt::ReleaseLog4cplusWatcher();
    log4cplus::Logger::getRoot().removeAllAppenders();
    if (before)
        ::setenv("LIBZPLAYER_LOG_PATH", saved.c_str(), 1);
    else
        ::unsetenv("LIBZPLAYER_LOG_PATH");
    const std::string text = ReadAll(dir / "engine" / "libzplayer.log");
    EXPECT_NE(std::string::npos, text.find("INFO  live_src - ")) << text;
    EXPECT_NE(std::string::npos, text.find("engine line 42")) << text;
    EXPECT_EQ(std::string::npos, text.find("below the default level")) << text;
    fs::remove_all(dir);
}

} // namespace
