// PTZ latency: from a button's press or release on the controller to the
// simulator's arrival time of the request (both on the machine's monotonic
// clock), for a stepped and a continuous camera; and the requests a burst of
// 50 quick presses costs. Prints p50, p95 and max in ms.
//   ptz_latency_bench [rounds]   (default 50)
#include "dataservice_testsupport.h"
#include "livegrid/ptz/zoltptzcontroler.h"
#include "ptztestsupport.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using ptztest::idOf;

QJsonArray events(const QString& channel)
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops")))
                                .object()
                                .value("motion")
                                .toObject();
    return all.value(channel).toObject().value("events").toArray();
}

// The arrival time of event `index` of `channel` (ms), or -1.
double arrival(const QString& channel, int index)
{
    double t = -1;
    orvtest::waitFor(
        [&] {
            const QJsonArray e = events(channel);
            if (e.size() <= index)
                return false;
            t = e.at(index).toObject().value("t").toDouble();
            return true;
        },
        30000);
    return t;
}

void print(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("%-34s no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    std::printf("%-34s n=%zu p50=%.1f p95=%.1f max=%.1f ms\n", what, v.size(), at(0.5), at(0.95), v.back());
}

} // namespace

// One program run of the figures, on the data-service test set-up (a private
// home, the simulator's authority trusted, the sign-in); not a ctest test.
TEST(PtzLatency, Figures)
{
    const char* env = std::getenv("PTZ_BENCH_ROUNDS");
    const int rounds = env ? std::max(1, std::atoi(env)) : 50;
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    ASSERT_TRUE(orvtest::waitFor(
        [] {
            QArdunChannel* ch = ZoltDataService::instance()->getChannel(idOf("Continuous"));
            return ch && ch->ptzInfo() && ch->ptzInfo()->ptzCapability() != 0;
        },
        30000));
    for (const char* camera : {"Stepped", "Continuous"}) {
        const QString id = idOf(QString::fromLatin1(camera));
        g_sim->control("DELETE", "/agent-ops");
        ZoltPtzControler c;
        PtzTimings t;
        t.steppedRepeatMs = 3600000; // one step per press
        c.setTimings(t);
        c.setChID(id);
        std::vector<double> press, release;
        int seen = 0;
        for (int i = 0; i < rounds; ++i) {
            // An operator's presses are spaced: the worker is idle again (the
            // data service looks for a call's end every 50 ms).
            orvtest::pump(120);
            const double p = nowMs();
            c.doPTZCommand(ZoltPtzControler::PTZLeftBtn, true);
            const double tp = arrival(id, seen);
            ASSERT_GE(tp, 0);
            press.push_back(tp - p);
            ++seen;
            orvtest::pump(120);
            const double r = nowMs();
            c.doPTZCommand(ZoltPtzControler::PTZLeftBtn, false);
            if (c.isContinuousPTZ()) {
                const double tr = arrival(id, seen);
                ASSERT_GE(tr, 0);
                release.push_back(tr - r);
                ++seen;
            }
        }
        std::printf("%s camera, %d rounds:\n", camera, rounds);
        print("  press -> request arrived", press);
        if (!release.empty())
            print("  release -> stop arrived", release);
    }
    // A burst of 50 quick presses and releases on the continuous camera: the
    // merging decides how many requests it costs.
    {
        const QString id = idOf("Continuous");
        g_sim->control("DELETE", "/agent-ops");
        ZoltPtzControler c;
        c.setChID(id);
        for (int i = 0; i < 50; ++i) {
            c.doPTZCommand(ZoltPtzControler::PTZRightBtn, true);
            c.doPTZCommand(ZoltPtzControler::PTZRightBtn, false);
        }
        c.doPTZCommand(ZoltPtzControler::PTZAutoFocusBtn, true);
        orvtest::waitFor(
            [&] {
                const QJsonArray e = events(id);
                return !e.isEmpty() && e.last().toObject().value("action").toString() == "auto_focus";
            },
            60000);
        std::printf("burst of 50 press/release pairs (continuous): %lld requests\n",
                    static_cast<long long>(events(id).size() - 1));
    }
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, PTZ_SCENARIO, g_sim);
}
