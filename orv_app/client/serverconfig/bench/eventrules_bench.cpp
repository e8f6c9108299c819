// Figures of the event-rule operations on the GUI thread: a rule list of
// 1,000 rules with 4 events and 4 actions each, from the reply's arrival to
// eventRulesFetched (parse, the rule objects, the model fill); and a
// creation batch of 64 actions, from the call to the request leaving (build
// and send) and to eventRuleCreated. The replies come from a one-shot HTTP
// answer on 127.0.0.1. Prints milliseconds (median and worst); times nothing.
#include "benchtiming.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qarduneventrule.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using orvtest::pumpUntil;
using Figures = orvtest::MsFigures;

// Gives 32 upper-case hex digits padded with zeros: 255 becomes thirty zeros and "FF". Different
// non-negative numbers give different GUIDs.
QString guidOf(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')).toUpper();
}

// Wraps `body` under `key` inside "content", so one helper serves both the event and the action
// profiles of a rule.
QJsonObject profile(int n, const char* key, const QJsonObject& body)
{
    return QJsonObject{{"GUID", guidOf(n)}, {"index", n}, {"name", QStringLiteral("p%1").arg(n)},
                       {"content", QJsonObject{{QLatin1String(key), body}}}};
}

// The rule list in the server's form.
QByteArray ruleList(int rules, int perRule)
{
    QJsonArray list;
    // One counter numbers events, actions and rules alike, so no GUID is given out twice. With 4
    // of each, the first rule takes 1 to 4 for events, 5 to 8 for actions and 9 for itself, and
    // the second starts at 10.
    int n = 1;
    for (int r = 0; r < rules; ++r) {
        QJsonArray events, actions;
        QString doc = QStringLiteral("<rule><active>1</active><EventProfileNum>%1</EventProfileNum><EventProfiles>")
                          .arg(perRule);
        for (int e = 0; e < perRule; ++e) {
            // The XML has to be written before the next statement advances `n`: both then use the
            // same number, and the evtpf entry points at the profile appended for it.
            doc += QStringLiteral("<evtpf%1>%2</evtpf%1>").arg(e).arg(guidOf(n));
            events.append(profile(n++, "event_profile",
                                  QJsonObject{{"EventID", "536936448"}, {"SourceNum", "1"},
                                              {"SourceIds", QJsonObject{{"id0", guidOf(100000 + e)}}}}));
        }
        doc += QStringLiteral("</EventProfiles><TriggerByAllEvents>0</TriggerByAllEvents><SimultaneousTime>10"
                              "</SimultaneousTime><TimeProfile>6943AE3F3607450F02D9A583F112AF44</TimeProfile>"
                              "<ActionProfileNum>%1</ActionProfileNum><ActionProfiles>")
                   .arg(perRule);
        for (int a = 0; a < perRule; ++a) {
            // The same order as for the events: the reference first, then the profile that takes
            // the number and moves the counter on.
            doc += QStringLiteral("<actpf%1>%2</actpf%1>").arg(a).arg(guidOf(n));
            actions.append(profile(n++, "action_profile",
                                   QJsonObject{{"ActionName", "SendEmail"}, {"TargetNum", "1"},
                                               {"TargetIds", QJsonObject{{"id0", ""}}},
                                               {"Params", QJsonObject{{"smtp_receiver", "ops@example.invalid"},
                                                                      {"smtp_subject", "Rule fired"}}}}));
        }
        doc += QStringLiteral("</ActionProfiles><ActionTime>10</ActionTime><MaskedTime>10</MaskedTime></rule>");
        // The rule's own XML travels as Base64 text in "content", while the profiles it refers to
        // stand beside it as plain JSON arrays.
        list.append(QJsonObject{{"GUID", guidOf(n)}, {"index", n}, {"name", QStringLiteral("Rule %1").arg(r)},
                                {"active", true}, {"content", QString::fromLatin1(doc.toUtf8().toBase64())},
                                {"event", events}, {"action", actions}});
        // The rule used the current number for its GUID and index; stepping past it keeps the next
        // rule's first event distinct.
        ++n;
    }
    return QJsonDocument(QJsonObject{{"ruleList", list}, {"snapshot_act_path", "/share/Snapshots"}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before QGuiApplication is built, which reads the platform name in its constructor. The
    // home directory is a temporary one, so the run leaves the user's own settings alone.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DISABLE_HANG_DETECT", "1");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ZoltDataService* ds = ZoltDataService::instance();
    ds->run(false);
    constexpr int kRules = 1000, kPerRule = 4, kActions = 64, kRounds = 11;

    // Serves both parts of the bench: the server's handler holds a reference and sends whatever
    // `body` contains when a request arrives. It is declared before the server so that it outlives
    // it.
    QByteArray body;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 2;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &body] {
            // Peeks up to 16 MiB without consuming, so each readyRead sees the request from its
            // first byte. Creation requests carry a body, so finding the end of the head is not
            // enough here.
            const QByteArray seen = s->peek(1 << 24);
            const qsizetype head = seen.indexOf("\r\n\r\n");
            if (head < 0)
                return;
            // Only the search runs on a lower-case copy; the offsets are the same in both. The
            // name with its colon and space is 16 characters, so the number starts at `at` + 16
            // and runs to the line end. A request without the header counts as length 0.
            const qsizetype at = seen.toLower().indexOf("content-length: ");
            const qsizetype length = at < 0 ? 0 : seen.mid(at + 16, seen.indexOf("\r\n", at) - at - 16).toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With a head of 200 bytes and a length of 50,
            // the answer waits for 254 bytes.
            if (seen.size() < head + 4 + length)
                return;
            // Empties the socket, so a later readyRead does not find the same request and answer
            // it twice.
            s->readAll();
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // Closes only after the pending bytes are written, so a large rule list still goes out
            // whole.
            s->disconnectFromHost();
        });
    });
    ds->setIp(QStringLiteral("127.0.0.1"));
    ds->setPort(server.serverPort());
    ds->setSessionId(QStringLiteral("bench"));
    auto* model = qobject_cast<QArdunEventRuleModel*>(ds->eventRuleModel());

    // The list: from the manager's finished (emitted before the operation's
    // own handler runs) to the signal.
    body = ruleList(kRules, kPerRule);
    QElapsedTimer clock;
    std::vector<double> listMs;
    QNetworkAccessManager* nam = ds->restAccessManager();
    qint64 arrived = 0;
    // Connected once for the whole run; `arrived` is read only in the list loop, which resets it
    // for each round.
    QObject::connect(nam, &QNetworkAccessManager::finished, [&](QNetworkReply*) { arrived = clock.nsecsElapsed(); });
    for (int i = 0; i < kRounds; ++i) {
        QSignalSpy fetched(ds, &ZoltDataService::eventRulesFetched);
        clock.start();
        // Zero marks "not seen yet", and the check after the pump relies on it: a reply that did
        // not pass through this manager leaves it at zero.
        arrived = 0;
        ds->fetchEventRules();
        pumpUntil([&] { return !fetched.isEmpty(); });
        const qint64 done = clock.nsecsElapsed();
        if (arrived == 0 || arrived > done) {
            std::fprintf(stderr, "the reply's arrival was not seen before the handler\n");
            return 1;
        }
        // The count is checked as well as the flag, so a time is recorded only when the model
        // really holds the 1,000 rules.
        if (!fetched.at(0).at(0).toBool() || model->count() != kRules) {
            std::fprintf(stderr, "rule list not read: %s\n", qPrintable(fetched.at(0).at(1).toString()));
            return 1;
        }
        // Nanoseconds to milliseconds. Subtracting `arrived` leaves out the request, the server's
        // answer and the transfer.
        listMs.push_back(double(done - arrived) / 1e6);
    }
    const Figures list = orvtest::msFigures(listMs);
    std::printf("rule list: %d rules x %d events x %d actions, reply %.1f KiB, %d rounds\n", kRules, kPerRule,
                kPerRule, body.size() / 1024.0, kRounds);
    std::printf("  reply to eventRulesFetched (parse, rule objects, model fill): median %8.2f ms  worst %8.2f ms\n",
                list.median, list.worst);

    // A creation of 64 actions of the ungrouped kinds (64 profiles).
    QVariantList actions;
    // The codes run 6, 7, 8, 6 and so on, so 64 actions give 22 of code 6 and 21 each of 7 and 8.
    // Each action carries the same three parameter names whatever its code, with a receiver and a
    // phone number of its own.
    for (int a = 0; a < kActions; ++a)
        actions << QVariantMap{{"actionTypeCode", 6 + a % 3},
                               {"params", QVariantMap{{"smtp_receiver", QStringLiteral("r%1@example.invalid").arg(a)},
                                                      {"sms_phone1", QString::number(5550000 + a)},
                                                      {"body", "{\"n\":1}"}}}};
    const QVariantMap rule{{"name", "Many actions"},
                           {"events", QVariantList{QVariantMap{{"eventType", 536936448}, {"channelId", guidOf(1)}}}},
                           {"actions", actions}};
    // Replaces the rule list as the server's answer. err_code has to be a number here, since
    // errCodeOk() takes a text "0" as a failure.
    body = R"({"err_code":0,"err_str":""})";
    std::vector<double> buildMs, roundMs;
    for (int i = 0; i < kRounds; ++i) {
        QSignalSpy created(ds, &ZoltDataService::eventRuleCreated);
        clock.start();
        ds->createEventRule(rule);
        // Read as soon as the call returns, before this loop pumps events again, so it covers only
        // the work done inside the call.
        buildMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        pumpUntil([&] { return !created.isEmpty(); });
        // The clock was not restarted, so the round trip includes the build time recorded above.
        roundMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The signal's first argument is the success flag and its third the message printed on
        // failure.
        if (!created.at(0).at(0).toBool()) {
            std::fprintf(stderr, "creation failed: %s\n", qPrintable(created.at(0).at(2).toString()));
            return 1;
        }
    }
    const Figures build = orvtest::msFigures(buildMs), round = orvtest::msFigures(roundMs);
    std::printf("creation batch: 1 event, %d actions (%d calls), %d rounds\n", kActions, kActions + 2, kRounds);
    std::printf("  build and send (GUI thread, in the call):          median %8.2f ms  worst %8.2f ms\n",
                build.median, build.worst);
    std::printf("  call to eventRuleCreated (loopback reply):         median %8.2f ms  worst %8.2f ms\n",
                round.median, round.worst);
    return 0;
}
