// Figures of the camera lists by capability over a large session: 16,384
// channels, a capability key listing 4,096 of them, alarm_input with 8 ports
// per camera, and the key lists of the rule editor's event types. The
// capability cache is filled the way the client fills it, by the event half's
// reply, here from a one-shot HTTP answer on 127.0.0.1. Prints milliseconds
// per call (median and worst); times nothing.
#include "benchtiming.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace ArdunAgentData;

namespace {

using orvtest::pumpUntil;
using orvtest::timeCalls;
using Figures = orvtest::MsFigures;

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application object, so the directory is removed only after the
    // application is gone. The variables below are set before QGuiApplication is built because its
    // constructor picks the platform plugin from QT_QPA_PLATFORM; "offscreen" lets the bench run
    // without a display.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DISABLE_HANG_DETECT", "1");
    QGuiApplication app(argc, argv);
    // Drops Qt's log messages, so that the output holds only the lines printed here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ZoltDataService* ds = ZoltDataService::instance();
    constexpr int kChannels = 16384, kListed = 4096, kPorts = 8, kRounds = 21;

    ds->run(false); // logged in, no box: the notice stands for the box's
    ArdunServerInfo quick;
    quick.notice_reason.type = ZoltDataService::Quick_Data;
    QStringList guids;
    for (int c = 0; c < kChannels; ++c) {
        auto ch = std::make_shared<ChannelInformation::ChannelObj>();
        // The GUID is the channel number as 32 hex digits padded with zeros: channel 255 ends in
        // "ff" after thirty zeros. It is unique, while the index below is not.
        ch->channel_guid = QStringLiteral("%1").arg(c, 32, 16, QLatin1Char('0')).toStdString();
        ch->channel_name = "Camera " + std::to_string(c + 1);
        // Channel 4096 gets index 1 again, so each index occurs four times and only the GUID tells
        // those channels apart.
        ch->channel_index = (c % 4096) + 1; // four servers' numbering
        quick.channel_information.channel_list.push_back(ch);
        guids << QString::fromStdString(ch->channel_guid);
    }
    // The notice is passed by address; it lives until main returns, so the pointer stays valid
    // while the loop below pumps events.
    ds->OnFederateBoxDataReady(&quick);
    // Both conditions count: the table has to hold the full 16,384 channels before the capability
    // reply names them.
    pumpUntil([&] { return ds->quickDataReady() && ds->channelTable().size() == kChannels; });

    // The capability reply: one key listing every fourth camera, alarm_input
    // with 8 ports each listing every camera, and every event type's keys.
    QJsonArray listed;
    // The step is 16384 / 4096 = 4, which takes channels 0, 4, 8 up to 16380. The count comes out
    // as kListed only while it divides kChannels evenly.
    for (int c = 0; c < kChannels; c += kChannels / kListed)
        listed.append(guids[c]);
    QJsonArray inputs;
    // Eight ports with the full channel list each put 8 x 16,384 = 131,072 GUID strings under this
    // one key.
    for (int p = 0; p < kPorts; ++p)
        inputs.append(QJsonObject{{"guids", QJsonArray::fromStringList(guids)}});
    // The keys come in three shapes: an object with "guids", a bare array of GUIDs, and an array
    // of port objects.
    QJsonObject caps{{"iva_crossline", QJsonObject{{"guids", listed}}},
                     {"iva_crossline_manual", listed},
                     {"camera_motion", listed},
                     {"orv_motion", QJsonObject{{"guids", listed}}},
                     {"alarm_input", inputs}};
    // Twenty lists, one per event type. An entry may name several keys separated by a comma, as
    // "camera_motion,orv_motion" does, and most entries name no key of the reply above.
    const QStringList eventKeys{
        "abandoned_object_detection", "alarm_input",     "alarm_pir",           "camera_motion,orv_motion",
        "departure_detection",        "firedetection_event", "human_detection", "iva_audio_detected",
        "iva_crossline",              "iva_digital_autotrack", "iva_intrusion_detected", "iva_license_plate_verifier",
        "iva_tampering_detected",     "loitering_detection", "missing_object_detection", "shock_detection",
        "thermal_event",              "two_wheeled_detection", "vehicle_detection", "wrong_way_detection"};
    const QByteArray body = QJsonDocument(caps).toJson(QJsonDocument::Compact);

    QTcpServer server;
    // Port 0 lets the system choose a free port, which is read back for setPort() below. Exit code
    // 2 means no listening socket, 1 a reply that was not merged.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 2;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &body] {
            // peek() leaves the bytes in the socket, so a request head that arrives in pieces is
            // looked at again from its start on the next readyRead. The answer waits for the blank
            // line that ends the head.
            if (!s->peek(1 << 16).contains("\r\n\r\n"))
                return;
            s->readAll();
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    // Address, port and session have to be set before the fetch, which is to reach the local
    // server above.
    ds->setIp(QStringLiteral("127.0.0.1"));
    ds->setPort(server.serverPort());
    ds->setSessionId(QStringLiteral("bench"));
    // The spy is connected before the call, so the signal is caught however early it comes.
    QSignalSpy fetched(ds, &ZoltDataService::eventCapabilityFetched);
    ds->fetchEventCapability();
    pumpUntil([&] { return !fetched.isEmpty(); });
    // The signal's first argument is the success flag. Without a merged reply the figures below
    // would describe an unfilled cache, so the bench stops.
    if (!fetched.at(0).at(0).toBool()) {
        std::fprintf(stderr, "capability reply not merged\n");
        return 1;
    }

    std::printf("channels %d, key listing %d cameras, alarm_input %d ports per camera, %d calls each\n", kChannels,
                int(listed.size()), kPorts, kRounds);
    struct Call {
        const char* what;
        const char* key;
    };
    // event_recording and alarm_input_7 are not keys of the reply, so these two rows show what a
    // lookup costs when the name is not listed as such.
    for (const Call& c : {Call{"getCamerasByCapability(iva_crossline)", "iva_crossline"},
                          Call{"getCamerasByCapability(camera_motion)", "camera_motion"},
                          Call{"getCamerasByCapability(event_recording)", "event_recording"},
                          Call{"getCamerasByCapability(alarm_input)", "alarm_input"},
                          Call{"getCamerasByCapability(alarm_input_7)", "alarm_input_7"}}) {
        qsizetype n = 0;
        // The size is kept from the last call and printed beside the times, which shows how long a
        // list the figures belong to.
        const Figures f = timeCalls(kRounds, [&] { n = ds->getCamerasByCapability(c.key).size(); });
        std::printf("%-42s %6lld nodes  median %8.2f ms  worst %8.2f ms\n", c.what, (long long)n, f.median, f.worst);
    }
    int matched = 0;
    const Figures f = timeCalls(kRounds, [&] {
        // Reset on each pass, so the printed count is that of one pass over the lists and not the
        // sum of 21.
        matched = 0;
        for (const QString& keys : eventKeys)
            matched += ds->hasCapabilityCamera(keys);
    });
    // The per-list figure is the median pass divided by the 20 lists, so it is an average within a
    // pass and not the median of single calls.
    std::printf("hasCapabilityCamera over %lld event types' key lists (%d match): median %.4f ms  worst %.4f ms "
                "(per list median %.5f ms)\n",
                (long long)eventKeys.size(), matched, f.median, f.worst, f.median / double(eventKeys.size()));
    return 0;
}
