// Talk latency against the simulator, with a private PulseAudio pipe source as
// the microphone: (1) Init to the first audio byte after the lead-in at the
// server, (2) a tone written into the microphone to its first byte at the
// server (G.711 mu-law; the pipe source sends nothing until written, so any
// new byte is the tone). Prints p50, p95 and max over the runs.
#include "talktestsupport.h"
#include "pulsenullsink.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>

using namespace talktest;

namespace {

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QJsonArray arrivals()
{
    const QJsonArray up = talkState().value("uploads").toArray();
    return up.isEmpty() ? QJsonArray() : up.at(0).toObject().value("arrivals").toArray();
}

// Epoch seconds of the first chunk that brought the total past `bytes`; 0
// when none has yet.
double arrivalPast(int bytes)
{
    for (const QJsonValue& a : arrivals())
        if (a.toArray().at(1).toInt() > bytes)
            return a.toArray().at(0).toDouble();
    return 0;
}

void report(const char* what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("%s: n=%zu p50=%.1f ms p95=%.1f ms max=%.1f ms\n", what, ms.size(), at(0.5), at(0.95), ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PulseNullSink pulse;
    QTemporaryDir micDir;
    const QString fifo = micDir.filePath("mic.fifo");
    if (!pulse.ready() ||
        !pulse.pactl({"load-module", "module-pipe-source", "source_name=orvmic", "file=" + fifo, "format=s16le",
                      "rate=8000", "channels=1"}) ||
        !pulse.pactl({"set-default-source", "orvmic"})) {
        std::printf("no PulseAudio pipe source\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    TalkEnvironment env(QtWarningMsg);
    if (!env.ready())
        return 1;
    QFile mic(fifo);
    if (!mic.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    // A quarter second of 1 kHz tone: 8000 at 8000 Hz.
    QByteArray toneBurst(4000, Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(toneBurst.data());
    for (int i = 0; i < 2000; ++i)
        s[i] = int16_t(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
    setTalkInput(TalkInput::Microphone);
    std::vector<double> startMs, onsetMs;
    for (int run = 0; run < 10; ++run) {
        talkMode({{"mode", "ok"}});
        Session session(sid());
        // Init to the first audio byte: the tone written at once, so audio
        // is there as soon as the upload can carry it.
        const double t0 = nowSeconds();
        session.init("ch-bench", false, std::nullopt, 5);
        mic.write(toneBurst);
        double first = 0;
        orvtest::waitFor([&] { return (first = arrivalPast(16192)) > 0; }, 10000);
        if (first > 0)
            startMs.push_back((first - t0) * 1000.0);
        // Onset to arrival, once the first burst has drained.
        orvtest::pump(600);
        const QJsonArray before = arrivals();
        const int sent = before.isEmpty() ? 0 : before.last().toArray().at(1).toInt();
        const double onset = nowSeconds();
        mic.write(toneBurst);
        double arrived = 0;
        orvtest::waitFor([&] { return (arrived = arrivalPast(sent)) > 0; }, 10000);
        if (arrived > 0)
            onsetMs.push_back((arrived - onset) * 1000.0);
        if (session.talk)
            session.talk->Stop();
        session.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded);
    }
    report("talk start (Init to first audio byte)", startMs);
    report("tone onset to arrival", onsetMs);
    return 0;
}
