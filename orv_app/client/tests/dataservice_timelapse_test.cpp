// The time-lapse client against the simulator's time-lapse service and NAS
// file manager: each verb as the server receives it, CGI header blocks and
// error codes, the two poll limits and their resets, the background task
// list following a running task, and downloads (a 300 MB file through a
// bounded buffer, free names, the file manager's errors, plain http
// through a forward HTTP proxy of the test's own, TLS, cancelling).
#include "dataservice_testsupport.h"
#include "dataservice/qtimelapseapiclient.h"
#include "dataservice/zoltdataservice.h"
#include "timeline/backgroundtaskobject.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

using nlohmann::json;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QTimelapseApiClient* api()
{
    return qobject_cast<QTimelapseApiClient*>(ds()->timelapseApi());
}

void configure(json body)
{
    body["server"] = "nvr1";
    g_sim->control("POST", "/timelapse", body.dump());
}

json received()
{
    return json::parse(g_sim->control("GET", "/timelapse"))["received"].value("nvr1", json::array());
}

json simTasks()
{
    return json::parse(g_sim->control("GET", "/timelapse"))["tasks"].value("nvr1", json::array());
}

// The first signal of `spies` to arrive, its index, or -1 after `ms`.
int firstOf(std::initializer_list<QSignalSpy*> spies, int ms = 10000)
{
    int hit = -1;
    orvtest::waitFor(
        [&] {
            int i = 0;
            for (QSignalSpy* s : spies) {
                if (!s->isEmpty()) {
                    hit = i;
                    return true;
                }
                ++i;
            }
            return false;
        },
        ms);
    return hit;
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A field of /proc/self/status in KiB ("VmHWM:", "RssAnon:").
qint64 statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::char_traits<char>::length(field)));
    return -1;
}

// How much the process's anonymous memory may grow during the 300 MB
// download. A download held in memory grows it by the whole file; a streamed
// one by its buffers, but the process's other threads and the allocator's
// arenas move it too, by tens of megabytes on a loaded machine, so the bound
// is half the file. Under AddressSanitizer freed buffers also wait in its
// quarantine (256 MB by default) before their memory is used again.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kDownloadPeakBoundKb = (150 + 256) * 1024;
#else
constexpr qint64 kDownloadPeakBoundKb = 150 * 1024;
#endif

// A forward HTTP proxy on a loopback port of its own, as an office's: a
// request for a whole http URL goes on to its origin's port on 127.0.0.1
// whatever the host's name (told to close after its answer), a CONNECT
// tunnel to any port but 443 is refused, and with credentials set a request
// without them is answered 407.
class ForwardProxy : public QObject {
public:
    ForwardProxy()
    {
        m_server.setProxy(QNetworkProxy::NoProxy);
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &ForwardProxy::accept);
    }
    quint16 port() const { return m_server.serverPort(); }

    QByteArray credentials;           // "user:password"; empty: none asked
    QList<QByteArray> requestLines;   // as received
    QList<QByteArray> authorizations; // each request's Proxy-Authorization, "" for none

private:
    static void answer(QTcpSocket* client, const QByteArray& status, const QByteArray& extra = {})
    {
        client->write("HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    void accept()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto head = std::make_shared<QByteArray>();
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
                if (head->endsWith("\r\n\r\n")) { // the request is in hand; a GET has no body
                    client->readAll();
                    return;
                }
                head->append(client->readAll());
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end >= 0) {
                    head->truncate(end + 4);
                    serve(client, *head);
                }
            });
        }
    }

    void serve(QTcpSocket* client, const QByteArray& head)
    {
        QList<QByteArray> lines = head.split('\n');
        for (QByteArray& line : lines)
            line = line.trimmed();
        const QByteArray requestLine = lines.value(0);
        QByteArray authorization;
        QByteArray forwarded;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray name = lines[i].left(lines[i].indexOf(':')).trimmed().toLower();
            if (name == "proxy-authorization")
                authorization = lines[i].mid(lines[i].indexOf(':') + 1).trimmed();
            else if (!lines[i].isEmpty() && name != "connection" && name != "proxy-connection" && name != "keep-alive")
                forwarded += lines[i] + "\r\n";
        }
        requestLines.append(requestLine);
        authorizations.append(authorization);
        const QList<QByteArray> parts = requestLine.split(' ');
        if (parts.size() != 3)
            return answer(client, "400 Bad Request");
        if (parts[0] == "CONNECT" && !parts[1].endsWith(":443"))
            return answer(client, "403 Forbidden");
        if (!credentials.isEmpty() && authorization != "Basic " + credentials.toBase64())
            return answer(client, "407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"office\"\r\n");
        const QUrl url = QUrl::fromEncoded(parts[1]);
        if (parts[0] != "GET" || url.scheme() != QLatin1String("http"))
            return answer(client, "400 Bad Request");

        auto* upstream = new QTcpSocket(this);
        upstream->setProxy(QNetworkProxy::NoProxy);
        struct Answer {
            QByteArray head;
            bool passed = false; // the head went on: the rest is body
        };
        auto answer = std::make_shared<Answer>();
        const QPointer<QTcpSocket> to(client);
        connect(upstream, &QTcpSocket::readyRead, this, [upstream, to, answer] {
            if (!to)
                return;
            if (answer->passed) {
                to->write(upstream->readAll());
                return;
            }
            answer->head.append(upstream->readAll());
            const qsizetype end = answer->head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QByteArray rewritten;
            for (const QByteArray& line : answer->head.left(end).split('\n')) {
                const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
                if (name != "connection" && name != "keep-alive")
                    rewritten += line.trimmed() + "\r\n";
            }
            to->write(rewritten + "Connection: close\r\n\r\n" + answer->head.mid(end + 4));
            answer->passed = true;
        });
        connect(upstream, &QTcpSocket::disconnected, this, [upstream, to] {
            if (to) {
                to->write(upstream->readAll());
                to->disconnectFromHost();
            }
            upstream->deleteLater();
        });
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::abort);
        upstream->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(url.port(80)));
        upstream->write(parts[0] + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n" +
                        forwarded + "Connection: close\r\n\r\n");
    }

    QTcpServer m_server;
};

class Timelapse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        ASSERT_TRUE(api());
        g_sim->control("DELETE", "/timelapse");
    }
    void TearDown() override
    {
        api()->stopPolling();
        api()->cancelDownload();
        api()->setPollInterval(QTimelapseApiClient::kPollIntervalMs);
    }

    // Adds a task and returns its id (0 on failure).
    int addTask(const QString& file = QStringLiteral("lapse"))
    {
        QSignalSpy ok(api(), &QTimelapseApiClient::addTaskSucceeded);
        QSignalSpy failed(api(), &QTimelapseApiClient::addTaskFailed);
        api()->addTask(QStringLiteral("ch-1"), 1, 1700000000000, 1700003600000, 30, 60, QStringLiteral("/share/Lapse"),
                       file);
        if (firstOf({&ok, &failed}) != 0)
            return 0;
        return ok.at(0).at(0).toInt();
    }

    // One poll, waited for.
    static void pollOnce()
    {
        api()->getCurrentTask();
        ASSERT_TRUE(api()->isPollPending());
        ASSERT_TRUE(orvtest::waitFor([] { return !api()->isPollPending(); }, 10000));
    }
};

TEST_F(Timelapse, EachVerbReachesTheServiceWithTheSessionAndItsBody)
{
    const std::string auth = "zsauth_type=0&zsauth_token=" + ds()->getSessionId().toStdString();
    const int id = addTask(QStringLiteral("night"));
    ASSERT_GT(id, 0);
    json add = received().back();
    EXPECT_EQ(add["verb"], "add");
    EXPECT_EQ(add["method"], "POST");
    EXPECT_EQ(add["query"], auth);
    EXPECT_EQ(add["content_type"], "application/json");
    EXPECT_EQ(json::parse(add["body"].get<std::string>()),
              json({{"channel_id", "ch-1"}, {"stream_id", "1"}, {"start_time", "1700000000000"},
                    {"end_time", "1700003600000"}, {"frame_rate", "30"}, {"time_compress_ratio", "60"},
                    {"output_path", "/share/Lapse"}, {"output_filename", "night"}}));

    QSignalSpy listed(api(), &QTimelapseApiClient::listTasksResult);
    api()->listTasks();
    ASSERT_TRUE(listed.wait(10000));
    const QJsonObject pending = listed.at(0).at(0).toJsonObject().value("pending").toObject();
    ASSERT_EQ(pending.value("tasks").toArray().size(), 1);
    EXPECT_EQ(pending.value("tasks").toArray().at(0).toObject().value("task_id").toInt(), id);

    QSignalSpy info(api(), &QTimelapseApiClient::taskInfoResult);
    api()->getTaskInfo(QString::number(id));
    ASSERT_TRUE(info.wait(10000));
    EXPECT_EQ(info.at(0).at(0).toJsonObject().value("output_filename").toString(), "night");
    EXPECT_EQ(received().back()["query"], auth + "&task_id=" + std::to_string(id));

    QSignalSpy cancelled(api(), &QTimelapseApiClient::cancelTaskSucceeded);
    QSignalSpy cancelFailed(api(), &QTimelapseApiClient::cancelTaskFailed);
    api()->cancelCurrentTask(); // nothing runs yet: the server refuses
    ASSERT_EQ(firstOf({&cancelled, &cancelFailed}), 1);
    EXPECT_EQ(cancelFailed.at(0).at(0).toString(), "no task is running");
    EXPECT_EQ(received().back()["method"], "GET");

    api()->cancelTasks({QString::number(id)});
    ASSERT_TRUE(cancelled.wait(10000));
    EXPECT_EQ(json::parse(received().back()["body"].get<std::string>()),
              json({{"task_ids", {std::to_string(id)}}}));
    EXPECT_EQ(simTasks().at(0)["state"], "canceled");

    QSignalSpy deleted(api(), &QTimelapseApiClient::deleteTaskSucceeded);
    api()->deleteTasks({QString::number(id)});
    ASSERT_TRUE(deleted.wait(10000));
    EXPECT_EQ(received().back()["verb"], "del_tasks");
    EXPECT_TRUE(simTasks().empty());
    for (const json& r : received())
        EXPECT_EQ(r["content_type"], "application/json") << r.dump();

    // A Daros NAS takes the session as authentication type 3.
    const int os = ds()->nasOSType();
    ds()->setNasOSType(ZoltDataService::Daros);
    api()->listTasks();
    ASSERT_TRUE(listed.wait(10000));
    ds()->setNasOSType(os);
    EXPECT_EQ(received().back()["query"], "zsauth_type=3&zsauth_token=" + ds()->getSessionId().toStdString());
}

TEST_F(Timelapse, CgiHeaderBlocksAndErrorCodes)
{
    struct Row {
        const char* name;
        json config;
        bool succeeds;
        const char* message; // start of the failure text
    } rows[] = {
        {"Content header", {{"cgi", {{"add", "content"}}}}, true, ""},
        {"Status header", {{"cgi", {{"add", "status"}}}}, true, ""},
        {"LF-only header", {{"cgi", {{"add", "lf"}}}}, true, ""},
        {"blank line at 511", {{"cgi", {{"add", 511}}}}, true, ""},
        {"blank line at 512", {{"cgi", {{"add", 512}}}}, false, "JSON parse error: "},
        {"error_code 0", {{"errors", {{"add", {{"error_code", 0}}}}}}, true, ""},
        {"error_code absent", {{"omit_code", {"add"}}}, true, ""},
        {"server error", {{"errors", {{"add", {{"error_code", 7}, {"error_message", "disk full"}}}}}}, false, "disk full"},
        {"server error without text", {{"errors", {{"add", {{"error_code", 7}}}}}}, false, "Unknown error"},
        {"not JSON", {{"raw", {{"add", "<html>busy</html>"}}}}, false, "JSON parse error: "},
        {"reply over 1 MiB", {{"raw", {{"add", std::string(QTimelapseApiClient::kMaxServiceReply + 1, ' ') + "{}"}}}},
         false, "The server's reply is too large."},
        {"HTTP 500", {{"status", {{"add", 500}}}}, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_sim->control("DELETE", "/timelapse");
        configure(row.config);
        QSignalSpy ok(api(), &QTimelapseApiClient::addTaskSucceeded);
        QSignalSpy failed(api(), &QTimelapseApiClient::addTaskFailed);
        api()->addTask("ch-1", 1, 0, 60000, 30, 60, "/share/Lapse", "x");
        const int hit = firstOf({&ok, &failed});
        ASSERT_NE(hit, -1);
        EXPECT_EQ(hit == 0, row.succeeds);
        if (row.succeeds) {
            // error_code 0 and an absent one still carry the new task's id.
            EXPECT_EQ(ok.at(0).at(0).toInt(), row.config.contains("errors") ? 0 : 1);
        } else {
            const QString text = failed.at(0).at(0).toString();
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(row.message))) << text.toStdString();
            EXPECT_FALSE(text.isEmpty());
        }
    }
    EXPECT_EQ(QTimelapseApiClient::stripCgiHeaders("Status: 200\n\n{}"), QByteArray("{}"));
    EXPECT_EQ(QTimelapseApiClient::stripCgiHeaders("X-Other: 1\r\n\r\n{}"), QByteArray("X-Other: 1\r\n\r\n{}"));
}

TEST_F(Timelapse, TenEmptyRepliesInARowStopPollingAndATaskInBetweenResetsTheCount)
{
    // The timer never ticks here: the test sends every poll itself.
    api()->setPollInterval(3600 * 1000);
    api()->startPolling();
    for (int i = 0; i < 9; ++i)
        pollOnce();
    EXPECT_TRUE(api()->isPolling());
    const int id = addTask();
    ASSERT_GT(id, 0);
    pollOnce(); // the task runs: the count starts again
    EXPECT_TRUE(api()->isPolling());
    QSignalSpy cancelled(api(), &QTimelapseApiClient::cancelTaskSucceeded);
    api()->cancelTasks({QString::number(id)});
    ASSERT_TRUE(cancelled.wait(10000));
    for (int i = 0; i < 9; ++i)
        pollOnce();
    EXPECT_TRUE(api()->isPolling());
    pollOnce();
    EXPECT_FALSE(api()->isPolling());

    // startPolling resets the count.
    api()->startPolling();
    pollOnce();
    EXPECT_TRUE(api()->isPolling());
}

TEST_F(Timelapse, FifteenFailedPollsInARowStopPollingAndOneSuccessResetsTheCount)
{
    api()->setPollInterval(3600 * 1000);
    api()->startPolling();
    configure({{"status", {{"current_task", 503}}}});
    for (int i = 0; i < 14; ++i)
        pollOnce();
    EXPECT_TRUE(api()->isPolling());
    configure({{"status", nullptr}});
    pollOnce();
    configure({{"status", {{"current_task", 503}}}});
    for (int i = 0; i < 14; ++i)
        pollOnce();
    EXPECT_TRUE(api()->isPolling());
    pollOnce();
    EXPECT_FALSE(api()->isPolling());
}

TEST_F(Timelapse, ATickWhileAPollIsPendingSendsNothing)
{
    api()->getCurrentTask();
    api()->getCurrentTask();
    api()->getCurrentTask();
    ASSERT_TRUE(orvtest::waitFor([] { return !api()->isPollPending(); }, 10000));
    int polls = 0;
    for (const json& r : received())
        polls += r["verb"] == "current_task";
    EXPECT_EQ(polls, 1);
}

TEST_F(Timelapse, TheTaskListFollowsARunningTaskUntilItEnds)
{
    configure({{"step", 50}});
    const int id = addTask();
    ASSERT_GT(id, 0);
    api()->setPollInterval(20);
    api()->startPolling();
    const QString guid = QStringLiteral("timelapse_%1").arg(id);
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            auto* t = qobject_cast<TimelapseTaskObject*>(ds()->backgroundTask(guid));
            return t && t->taskState() == BackgroundTaskObject::Ongoing && t->progressPercent() == 50;
        },
        10000));
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            auto* t = qobject_cast<TimelapseTaskObject*>(ds()->backgroundTask(guid));
            return t && t->taskState() == BackgroundTaskObject::Finished;
        },
        10000));
    // The data service stops polling once the task has ended.
    EXPECT_TRUE(orvtest::waitFor([] { return !api()->isPolling(); }, 5000));
    auto* task = qobject_cast<TimelapseTaskObject*>(ds()->backgroundTask(guid));
    EXPECT_EQ(task->progressPercent(), 100);
    EXPECT_EQ(task->outputPath(), "/share/Lapse");
    ds()->removeTimelapseTask(guid);
}

class TimelapseDownload : public Timelapse {
protected:
    QTemporaryDir dir;
    QString target(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Starts a download and waits for its end: the final path, or the
    // failure text prefixed with "failed: ".
    QString download(const QString& serverPath, const QString& local, int ms = 20000)
    {
        QSignalSpy finished(api(), &QTimelapseApiClient::downloadFinished);
        QSignalSpy failed(api(), &QTimelapseApiClient::downloadFailed);
        api()->downloadFile(serverPath, local);
        switch (firstOf({&finished, &failed}, ms)) {
        case 0: return finished.at(0).at(0).toString();
        case 1: return "failed: " + failed.at(0).at(0).toString();
        default: return "no answer";
        }
    }
};

TEST_F(TimelapseDownload, A300MegabyteFileStreamsToDiskThroughABoundedBuffer)
{
    constexpr qint64 size = 300LL * 1024 * 1024;
    configure({{"files", {{"/Timelapse/big.mp4", size}}}});
    QSignalSpy progress(api(), &QTimelapseApiClient::downloadProgress);
    // A download held in memory shows in the process's anonymous memory; the
    // whole resident size also counts library and file pages faulted in
    // again meanwhile, which the download does not hold. Its largest value
    // is read every 2 ms while the download runs, and at its end.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        clear.write("5");
    }
    const qint64 before = statusKb("VmHWM:");
    const qint64 anonBefore = statusKb("RssAnon:");
    qint64 anonPeak = anonBefore;
    QTimer sampler;
    int samples = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        anonPeak = std::max(anonPeak, statusKb("RssAnon:"));
        ++samples;
    });
    sampler.start(2);
    // The GUI thread is held up just after the file's request goes out, as
    // on a loaded machine: 2 s, or until the memory shows the body arriving
    // anyway. The bound must hold however long the stall lasts.
    QElapsedTimer stalled;
    const QMetaObject::Connection stall =
        QObject::connect(api(), &QTimelapseApiClient::downloadRequestSent, api(), [&] {
            stalled.start();
            while (stalled.elapsed() < 2000 && anonPeak - anonBefore < kDownloadPeakBoundKb) {
                QThread::msleep(5);
                anonPeak = std::max(anonPeak, statusKb("RssAnon:"));
            }
        });
    const QString path = download("/share/Timelapse/big.mp4", target("big.mp4"), 240000);
    QObject::disconnect(stall);
    sampler.stop();
    anonPeak = std::max(anonPeak, statusKb("RssAnon:"));
    const qint64 peak = statusKb("VmHWM:");
    ASSERT_EQ(path, target("big.mp4"));
    std::printf("during the download (%d samples): anonymous memory grew by %lld MB at most, the peak resident size "
                "by %lld MB\n",
                samples, (anonPeak - anonBefore) / 1024, (peak - before) / 1024);
    EXPECT_TRUE(stalled.isValid()) << "the GUI thread was never held up";
    EXPECT_GE(samples, 10) << "too few readings of the memory: " << samples;
    EXPECT_LT(anonPeak - anonBefore, kDownloadPeakBoundKb)
        << "the download was held in memory: grew by " << (anonPeak - anonBefore) / 1024 << " MB";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), size);
    for (qint64 at : {qint64(0), qint64(65537), size / 2 + 3, size - 1}) {
        file.seek(at);
        char c = 0;
        ASSERT_TRUE(file.getChar(&c));
        EXPECT_EQ(static_cast<unsigned char>(c), ((at % 65536) * 7 + 3) & 0xFF) << at;
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{"big.mp4"});
    // The body comes without a length: the total is the size the file list gave.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(1).toLongLong(), size);
    const json r = received();
    ASSERT_GE(r.size(), 2u);
    const std::string sid = ds()->getSessionId().toStdString();
    EXPECT_EQ(r[r.size() - 2]["query"], "func=get_list&sid=" + sid + "&path=%2FTimelapse&limit=10000");
    EXPECT_EQ(r.back()["query"], "func=download&sid=" + sid +
                                     "&source_total=1&source_path=%2FTimelapse&source_file=big.mp4&isfolder=0");
    EXPECT_EQ(r.back()["content_type"], "");
}

TEST_F(TimelapseDownload, FreeNamesAndTheFileManagersErrors)
{
    configure({{"files", {{"/Timelapse/clip.mp4", 4096}, {"/Timelapse/tiny.mp4", 16}, {"/Lapse/noext", 2000}}}});
    {
        QFile taken(target("clip.mp4"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(download("/share/Timelapse/clip.mp4", target("clip.mp4")), target("clip (1).mp4"));
    EXPECT_EQ(download("/share/Timelapse/clip.mp4", target("clip.mp4")), target("clip (2).mp4"));
    EXPECT_EQ(QFileInfo(target("clip (2).mp4")).size(), 4096);
    EXPECT_EQ(QFileInfo(target("clip.mp4")).size(), 0) << "an existing file was replaced";
    // A small body that is no JSON object is a file like any other.
    EXPECT_EQ(download("/share/Timelapse/tiny.mp4", target("tiny.mp4")), target("tiny.mp4"));
    EXPECT_EQ(download("/Lapse/noext", target("sub/noext")), target("sub/noext"));
    EXPECT_EQ(download("/Lapse/noext", target("sub/noext")), target("sub/noext (1)"));
    const QStringList kept = filesIn(dir.path());

    struct Row {
        const char* name;
        json config;
        const char* path;
        const char* message;
    } rows[] = {
        {"unknown file", json::object(), "/share/Timelapse/gone.mp4", "failed: Not Found"},
        {"status 5", {{"download_error", {{"status", 5}}}}, "/share/Timelapse/clip.mp4",
         "failed: Pellora Station error (status 5)"},
        {"status with its text", {{"download_error", {{"status", 3}, {"error_message", "no right"}}}},
         "/share/Timelapse/clip.mp4", "failed: no right"},
        {"status 0 with an error", {{"download_error", {{"status", 0}, {"error", "busy"}}}},
         "/share/Timelapse/clip.mp4", "failed: Pellora Station error (status 0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        configure(row.config.empty() ? json{{"download_error", nullptr}} : row.config);
        EXPECT_EQ(download(row.path, target("err.mp4")), row.message);
        EXPECT_EQ(filesIn(dir.path()), kept);
    }

    // Answers of other forms: a body with its length, redirects, an HTTP
    // error, a connection closed without an answer.
    configure({{"download_error", nullptr}});
    const json sized = {{"kind", "status"}, {"status", 200}, {"body", "sized body"}};
    const auto redirect = [](const char* to, int count) {
        return json{{"kind", "status"},
                    {"status", 302},
                    {"headers", json::array({json::array({"Location", to})})},
                    {"count", count}};
    };
    struct FaultRow {
        const char* name;
        json faults;         // in the order the download's requests take them
        const char* message; // nullptr: the file is "sized body"
    } rows2[] = {
        {"a body with its length", {sized}, nullptr},
        {"a redirect", {redirect("/cgi-bin/filemanager/utilRequest.cgi?func=download&moved=1", 1), sized}, nullptr},
        {"redirects without end",
         {redirect("/cgi-bin/filemanager/utilRequest.cgi?func=download", 10)},
         "failed: The server redirected the download too many times."},
        {"a redirect to another scheme",
         {redirect("ftp://127.0.0.1/clip.mp4", 1)},
         "failed: The server redirected the download to an address it may not go to."},
        {"HTTP 500",
         {{{"kind", "status"}, {"status", 500}, {"body", "broken"}}},
         "failed: The server replied: 500 Internal Server Error"},
        {"closed", {{{"kind", "close"}}}, "failed: The connection closed before the file was complete."},
    };
    for (FaultRow& row : rows2) {
        SCOPED_TRACE(row.name);
        for (json fault : row.faults) {
            fault["path"] = "/cgi-bin/filemanager/utilRequest.cgi";
            fault["query"] = {{"func", "download"}};
            if (!fault.contains("count"))
                fault["count"] = 1;
            g_sim->control("POST", "/faults", fault.dump());
        }
        const QString got = download("/share/Timelapse/clip.mp4", target("fault.mp4"));
        g_sim->control("DELETE", "/faults");
        if (!row.message) {
            ASSERT_EQ(got, target("fault.mp4"));
            QFile file(got);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "sized body");
            file.close();
            ASSERT_TRUE(file.remove());
        } else {
            EXPECT_EQ(got, row.message);
        }
        EXPECT_EQ(filesIn(dir.path()), kept);
    }
}

// With an HTTP proxy as the application proxy, a plain http download goes
// to the proxy as a request for the whole URL, as the client's other
// requests do, never as a CONNECT tunnel to the server's port; with the
// proxy's credentials when it has some. Qt never sends a loopback address
// through a proxy, so the server goes by a name that only the proxy knows.
TEST_F(TimelapseDownload, PlainHttpThroughAnHttpProxyIsForwardedNotTunnelled)
{
    constexpr qint64 size = 2 * 1024 * 1024 + 7;
    configure({{"files", {{"/Timelapse/proxied.mp4", size}}}, {"chunk", 100000}});
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    const QString ip = ds()->ip();
    const QByteArray origin = "http://nas.office.invalid:" + QByteArray::number(ds()->port());
    struct Row {
        const char* name;
        QString user;
        QString password;
    } rows[] = {{"no credentials", {}, {}}, {"credentials", QStringLiteral("viewer"), QStringLiteral("s3cr:et é")}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ForwardProxy proxy;
        ASSERT_NE(proxy.port(), 0);
        ds()->setIp(QStringLiteral("nas.office.invalid"));
        if (!row.user.isEmpty())
            proxy.credentials = (row.user + u':' + row.password).toUtf8();
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port(), row.user, row.password));
        const QString local = target("proxied.mp4");
        const QString path = download("/share/Timelapse/proxied.mp4", local);
        QNetworkProxy::setApplicationProxy(before);
        ds()->setIp(ip);

        ASSERT_EQ(path.toStdString(), local.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray body = file.readAll();
        file.close();
        ASSERT_EQ(body.size(), size);
        bool same = true;
        for (qint64 at = 0; at < size && same; ++at)
            same = static_cast<unsigned char>(body.at(at)) == (((at % 65536) * 7 + 3) & 0xFF);
        EXPECT_TRUE(same) << "the file differs from the server's";
        ASSERT_TRUE(file.remove());

        qsizetype asked = -1;
        for (qsizetype i = 0; i < proxy.requestLines.size(); ++i) {
            EXPECT_FALSE(proxy.requestLines[i].startsWith("CONNECT")) << proxy.requestLines[i].toStdString();
            if (proxy.requestLines[i].startsWith("GET " + origin + "/cgi-bin/filemanager/utilRequest.cgi?func=download&"))
                asked = i;
        }
        ASSERT_GE(asked, 0) << "the proxy saw no request for the file's whole URL";
        EXPECT_TRUE(proxy.requestLines[asked].endsWith(" HTTP/1.1"));
        EXPECT_EQ(proxy.authorizations[asked],
                  row.user.isEmpty() ? QByteArray() : "Basic " + proxy.credentials.toBase64());
    }
}

// Over TLS the file comes through a verified connection like the session's.
TEST_F(TimelapseDownload, ADownloadOverTls)
{
    constexpr qint64 size = 3 * 1024 * 1024 + 5;
    configure({{"files", {{"/Timelapse/tls.mp4", size}}}, {"chunk", 100000}});
    const uint port = ds()->port();
    const bool tls = ds()->useSSL();
    ds()->setPort(uint(g_sim->httpsPort()));
    ds()->setUseSSL(true);
    const QString path = download("/share/Timelapse/tls.mp4", target("tls.mp4"));
    // A server whose certificate neither verifies nor is pinned gets no request.
    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    QSslConfiguration unknown = trusted;
    unknown.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(unknown);
    const qsizetype requests = received().size();
    const QString refused = download("/share/Timelapse/tls.mp4", target("refused.mp4"));
    QSslConfiguration::setDefaultConfiguration(trusted);
    ds()->setPort(port);
    ds()->setUseSSL(tls);
    configure({{"chunk", nullptr}});
    ASSERT_EQ(path, target("tls.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray body = file.readAll();
    ASSERT_EQ(body.size(), size);
    for (qint64 at : {qint64(0), qint64(99999), qint64(100000), size - 1})
        EXPECT_EQ(static_cast<unsigned char>(body.at(at)), ((at % 65536) * 7 + 3) & 0xFF) << at;
    EXPECT_TRUE(refused.startsWith("failed: ")) << refused.toStdString();
    EXPECT_EQ(received().size(), requests + 1) << "only the file list was asked";
    EXPECT_EQ(filesIn(dir.path()), QStringList{"tls.mp4"});
}

TEST_F(TimelapseDownload, CancelLeavesNoFileAndNoSignal)
{
    configure({{"files", {{"/Timelapse/slow.mp4", 64 * 1024 * 1024}}}, {"chunk", 65536}, {"chunk_delay", 0.02}});
    QSignalSpy progress(api(), &QTimelapseApiClient::downloadProgress);
    QSignalSpy finished(api(), &QTimelapseApiClient::downloadFinished);
    QSignalSpy failed(api(), &QTimelapseApiClient::downloadFailed);
    api()->downloadFile("/share/Timelapse/slow.mp4", target("slow.mp4"));
    ASSERT_TRUE(orvtest::waitFor([&] { return !progress.isEmpty() && progress.last().at(0).toLongLong() > 0; }, 10000));
    EXPECT_EQ(filesIn(dir.path()).size(), 1) << "the body goes to a file beside the target";
    api()->cancelDownload();
    EXPECT_FALSE(api()->isDownloading());
    EXPECT_TRUE(filesIn(dir.path()).isEmpty()) << filesIn(dir.path()).join(',').toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());

    // A new download replaces a running one, whose part file goes.
    api()->downloadFile("/share/Timelapse/slow.mp4", target("slow.mp4"));
    ASSERT_TRUE(orvtest::waitFor([&] { return filesIn(dir.path()).size() == 1; }, 10000));
    configure({{"chunk_delay", nullptr}, {"files", {{"/Timelapse/slow.mp4", 64 * 1024 * 1024}, {"/Timelapse/a.mp4", 10}}}});
    EXPECT_EQ(download("/share/Timelapse/a.mp4", target("a.mp4")), target("a.mp4"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"a.mp4"});
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
