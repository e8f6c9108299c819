// Action-icon requests against the simulator: the checks that reject a
// request, a relative URL sent to the camera's server, which headers and
// bodies go out, and that header values holding line breaks are dropped.
#include "dataservice_testsupport.h"
#include "dataservice/zoltdataservice.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

struct Outcome {
    bool success = false;
    int status = -1;
    QString error;
};

// Triggers one request and waits for its answer.
Outcome trigger(const QString& channel, const QString& method, const QString& url, const QString& contentType = {},
                const QString& body = {}, const QString& headers = {})
{
    QSignalSpy spy(ds(), &ZoltDataService::actionIconRequestFinished);
    ds()->triggerActionIconRequest(QStringLiteral("icon-1"), channel, method, url, contentType, body, headers);
    Outcome out;
    if (!orvtest::waitFor([&] { return !spy.isEmpty(); }, 15000))
        return out;
    const QList<QVariant> args = spy.takeFirst();
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("icon-1"));
    out.success = args.at(1).toBool();
    out.status = args.at(2).toInt();
    out.error = args.at(3).toString();
    return out;
}

// The last request the simulator logged for the path.
json lastRequest(const std::string& path)
{
    const json all = json::parse(g_sim->control("GET", "/requests?path=" + path));
    return all.empty() ? json() : all.back();
}

std::string header(const json& request, const std::string& name)
{
    for (const auto& h : request.value("headers", json::array()))
        if (h.size() == 2 && QString::fromStdString(h[0].get<std::string>()).compare(QString::fromStdString(name),
                                                                                         Qt::CaseInsensitive) == 0)
            return h[1].get<std::string>();
    return "<absent>";
}

class ActionIconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    QString channel() const { return ds()->channelTable().firstKey(); }
};

} // namespace

TEST_F(ActionIconTest, RejectedDescriptionsAnswerAtOnce)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(g_sim->httpPort());
    struct Row {
        QString channel, method, url;
    } rows[] = {
        {channel(), QStringLiteral("PATCH"), base + QStringLiteral("/hook")},
        {channel(), QStringLiteral("get"), QStringLiteral("ftp://127.0.0.1/hook")},
        {channel(), QStringLiteral("GET"), QStringLiteral("not a url")},
    };
    for (const auto& r : rows) {
        const Outcome o = trigger(r.channel, r.method, r.url);
        EXPECT_FALSE(o.success) << r.method.toStdString() << " " << r.url.toStdString();
        EXPECT_EQ(o.status, 0) << r.url.toStdString();
        EXPECT_EQ(o.error, QStringLiteral("Invalid URL or method")) << r.url.toStdString();
    }
}

TEST_F(ActionIconTest, RequestsReachTheCamerasServerWithTheirHeadersAndBody)
{
    g_sim->control("DELETE", "/requests");
    const QString headers = QStringLiteral(R"([{"name":"X-Token","value":"abc"},{"name":"Bad Name","value":"1"},)"
                                           R"({"name":"X-Inject","value":"a\r\nX-Evil: 1"},)"
                                           R"({"name":" X-Trimmed ","value":"v"}])");
    // A relative URL goes to the server that records the camera; the
    // simulator answers an unknown path with an HTTP error.
    const Outcome post = trigger(channel(), QStringLiteral("post"), QStringLiteral("/hook?door=1"),
                                 QStringLiteral("application/json"), QStringLiteral("{\"open\":true}"), headers);
    EXPECT_GT(post.status, 0);
    const json r = lastRequest("/hook");
    ASSERT_FALSE(r.is_null());
    EXPECT_EQ(r.value("method", ""), "POST");
    EXPECT_EQ(r.value("target", ""), "/hook?door=1");
    EXPECT_EQ(r.value("body", ""), "{\"open\":true}");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(header(r, "X-Token"), "abc");
    EXPECT_EQ(header(r, "X-Trimmed"), "v");
    EXPECT_EQ(header(r, "X-Inject"), "<absent>");
    EXPECT_EQ(header(r, "X-Evil"), "<absent>");
    EXPECT_EQ(header(r, "Bad Name"), "<absent>");

    // DELETE never carries a body; a content type with a line break is not
    // set either.
    const Outcome del = trigger(channel(), QStringLiteral("DELETE"), QStringLiteral("/hook"),
                                QStringLiteral("text/plain\r\nX-Evil: 1"), QStringLiteral("ignored"));
    EXPECT_GT(del.status, 0);
    const json d = lastRequest("/hook");
    EXPECT_EQ(d.value("method", ""), "DELETE");
    EXPECT_EQ(d.value("body", ""), "");
    EXPECT_EQ(header(d, "X-Evil"), "<absent>");
    const Outcome put = trigger(channel(), QStringLiteral("PUT"), QStringLiteral("/hook"),
                                QStringLiteral("text/plain\r\nX-Evil: 1"), QStringLiteral("x"));
    EXPECT_GT(put.status, 0);
    const json p = lastRequest("/hook");
    EXPECT_EQ(p.value("body", ""), "x");
    EXPECT_EQ(header(p, "X-Evil"), "<absent>");
    EXPECT_EQ(header(p, "Content-Type").find('\n'), std::string::npos);
}

TEST_F(ActionIconTest, FailuresNameTheUrlWithoutItsSecrets)
{
    // The simulator answers an unknown path with an HTTP error, whose text
    // Qt writes with the URL it was given.
    const QString url = QStringLiteral("http://door:s3cret@127.0.0.1:%1/hook?token=t0ken&open=1").arg(g_sim->httpPort());
    orvtest::LogCapture log;
    const Outcome o = trigger(channel(), QStringLiteral("GET"), url);
    EXPECT_FALSE(o.success);
    EXPECT_GT(o.status, 0);
    EXPECT_TRUE(o.error.contains(QStringLiteral("127.0.0.1:%1/hook").arg(g_sim->httpPort()))) << o.error.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[ActionIcon][RECV]")), 1);
    for (const QString& secret : {QStringLiteral("s3cret"), QStringLiteral("t0ken")}) {
        EXPECT_FALSE(o.error.contains(secret)) << o.error.toStdString();
        EXPECT_EQ(log.count(secret), 0);
    }
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
