// Face pictures under load: the simulator's face service publishes
// recognition starts at 10, 100 and 500 a second (distinct result ids, a
// 640 x 480 picture each) and the client fetches, crops and caches each one.
// Prints pictures cached per second, event-to-faceImageDownloaded latency
// (p50, p95), the GUI thread's CPU per picture and longest stall, and the
// file count of the service's cache folder. Prints figures, times nothing.
#include "aiservices/qaiservice.h"
#include "dataservice_testsupport.h"
#include "guistallmeter.h"
#include "natsscenario.h"
#include "processfigures.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

const char* const kEntrance = "0b7d3c1e-0000-4000-8000-00000000e001";
const char* const kFace = "iva.sub.prov1.fr1";

qint64 monotonicUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

QByteArray picture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir home;
    const auto app = orvtest::startQuietBenchClient(argc, argv, home);
    if (!app)
        return 2;
    const QString scenario = orvtest::writeNatsScenario(home.path(), [](QJsonObject& server) {
        const QJsonObject data{{"ai_service_name", "Faces"}, {"version", "2.2"}, {"address", "10.0.0.9"},
                               {"status", "enable"}, {"optional_identifier", "ft1"}};
        server["iva_info_list"] = QJsonArray{QJsonObject{
            {"subj_name", kFace}, {"type", "FaceRecognition"}, {"channel_guid", kEntrance}, {"data", data}}};
        QJsonArray cameras = server["cameras"].toArray();
        for (qsizetype i = 0; i < cameras.size(); ++i) {
            QJsonObject c = cameras[i].toObject();
            if (c["name"] == "Entrance")
                c["guid"] = kEntrance;
            cameras[i] = c;
        }
        server["cameras"] = cameras;
    });
    if (scenario.isEmpty())
        return 2;
    CArdunAgent::CurlGlobalInit();
    auto sim = orvsim::Simulator::start(scenario.toStdString());
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(sim->readyJson())).object();
    NatsTiming timing;
    timing.tcpPort = quint16(ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt());
    QArdunAutonomy::setNatsTiming(timing);
    ZoltDataService* ds = ZoltDataService::instance();
    if (!orvtest::signInDataService(sim->httpPort(), 4)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    QAiService* face = nullptr;
    orvtest::waitFor(
        [&] {
            QArdunChannel* c = ds->getChannel(kEntrance);
            face = c ? qobject_cast<QAiService*>(c->getAiService(kFace)) : nullptr;
            const QArdunAutonomy::SubjectInfo* info = ds->loginAutonomy()->subjectInfo(kFace);
            return face && info && info->useV2;
        },
        20000);
    if (!face) {
        std::fprintf(stderr, "no face service\n");
        return 1;
    }
    ds->loginAutonomy()->subscribe(kFace, false);
    orvtest::pump(500);
    const QByteArray jpeg = picture();

    std::printf("face pictures: %d s per rate, %lld-byte 640x480 JPEG each\n", seconds, qlonglong(jpeg.size()));
    std::printf("%8s %8s %8s %12s %10s %10s %14s %12s %8s\n", "rate/s", "events", "cached", "cached/s", "p50 ms",
                "p95 ms", "GUI CPU/pic ms", "stall ms", "files");
    for (const int rate : {10, 100, 500}) {
        const QString prefix = QStringLiteral("b%1-").arg(rate);
        const QJsonObject plant{{"prefix", prefix}, {"base64", QString::fromLatin1(jpeg.toBase64())}};
        sim->control("POST", "/ai/faces", QJsonDocument(plant).toJson(QJsonDocument::Compact).toStdString());
        QHash<QString, qint64> started; // result id -> event time (µs, CLOCK_MONOTONIC)
        std::vector<double> latencies;
        qint64 firstUs = 0, lastUs = 0;
        auto startConn = QObject::connect(face, &QAiService::recognizedFaceDetectStart, face,
                                          [&](bool, QString, QString, QString, QString resultID, double, QRectF,
                                              double time, QString) { started.insert(resultID, qint64(time)); });
        auto doneConn = QObject::connect(face, &QAiService::faceImageDownloaded, face, [&](QString resultID) {
            const qint64 now = monotonicUs();
            if (!started.contains(resultID))
                return;
            latencies.push_back(double(now - started.value(resultID)) / 1000.0);
            if (!firstUs)
                firstUs = now;
            lastUs = now;
        });
        const int count = rate * seconds;
        const QJsonObject body{{"server", "nvr1"},
                               {"subject", "task.prov1.event.fr1"},
                               {"kind", "FaceRecognition"},
                               {"rate", rate},
                               {"count", count},
                               {"options", QJsonObject{{"prefix", prefix}}}};
        const std::string request = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        orvtest::GuiStallMeter stall;
        const double cpu0 = orvtest::threadCpuMs();
        const qint64 t0 = monotonicUs();
        stall.start();
        // The stream call returns when the last event went out: off the GUI
        // thread, which must keep handling them.
        bool streamed = false;
        std::thread streamer([&] {
            sim->control("POST", "/nats/stream", request);
            streamed = true;
        });
        orvtest::waitFor([&] { return int(latencies.size()) >= count; }, seconds * 1000 + 30000);
        const double longest = stall.stop();
        const double cpu = orvtest::threadCpuMs() - cpu0;
        streamer.join();
        QObject::disconnect(startConn);
        QObject::disconnect(doneConn);
        QAiService::waitForFaceWork();
        const qint64 files = QDir(face->getFaceCacheDirPath()).entryList(QDir::Files).size();
        const double spanS = double((lastUs > t0 ? lastUs : monotonicUs()) - t0) / 1e6;
        std::printf("%8d %8lld %8zu %12.1f %10.1f %10.1f %14.3f %12.1f %8lld\n", rate, qlonglong(started.size()),
                    latencies.size(), double(latencies.size()) / std::max(spanS, 1e-3), percentile(latencies, 0.5),
                    percentile(latencies, 0.95), latencies.empty() ? -1.0 : cpu / double(latencies.size()), longest,
                    files);
        (void)streamed;
    }
    ds->loginAutonomy()->unsubscribe(kFace, false);
    orvtest::endDataServiceSession();
    sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return 0;
}
