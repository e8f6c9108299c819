// Joystick PTZ latency from the evdev event: a recorded stick session
// (pushes to the left and right, each held, then back to the centre, at
// uneven spacing so that the events fall anywhere in the poll period) is
// replayed by umockdev on a mocked joystick and read by the real libudev and
// libevdev code of the USB manager. Prints, over all pushes and releases,
// the time from the event to the PTZ command on the GUI thread and to the
// simulator's arrival of the camera request (both on the monotonic clock):
// median, p99 and max. The layer polls the device, so the first figure is
// bounded by the poll period it prints. umockdev's own replay is off by up
// to a few tens of ms now and then (a negative minimum shows it). Not a ctest
// test; prints figures.
//   usbinput_ptz_latency_bench   (PTZ_BENCH_ROUNDS=N, default 40;
//                                 PTZ_BENCH_DEBUG=1 lists every event)
#include "mockjoystick.h" // first: it brings glib's headers before Qt's

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "dataservice_testsupport.h"
#include "ptztestsupport.h"
#include "usbinput/zoltdirectinputmanager.h"
#include "usbinput/zoltusbmanager.h"
#include "usbinput/zoltwinjoystick.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
using namespace mockjoystick;
using ptztest::idOf;

constexpr int kButtons[] = {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QJsonArray motionEvents(const QString& channel)
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops")))
                                .object()
                                .value("motion")
                                .toObject();
    return all.value(channel).toObject().value("events").toArray();
}

void print(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-40s no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    std::printf("  %-40s n=%zu median=%.1f p99=%.1f max=%.1f ms (min %.1f)\n", what, v.size(), at(0.5), at(0.99),
                v.back(), v.front());
}

struct Recorded {
    double atMs; // from the recording's first event
    int x;       // ABS_X value: a push or the centre
};

} // namespace

TEST(JoystickPtzLatency, Figures)
{
    const char* env = std::getenv("PTZ_BENCH_ROUNDS");
    const int rounds = env ? std::max(1, std::atoi(env)) : 40;
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    const QString camera = idOf(QStringLiteral("Continuous"));
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            QArdunChannel* ch = ZoltDataService::instance()->getChannel(camera);
            return ch && ch->ptzInfo() && ch->ptzInfo()->ptzCapability() != 0;
        },
        30000));
    g_sim->control("DELETE", "/agent-ops");

    // Replayed in sessions of at most 12 rounds (about 15 s): one umockdev
    // replay much longer than 30 s ends in a short read, which libevdev
    // reports as EINVAL and the manager answers by ending its polling.
    std::vector<double> toCommand, toRequest;
    int pollPeriod = 0;
    double openWithin = 0;
    for (int done = 0; done < rounds;) {
        const int session = std::min(12, rounds - done);
        // The recording: push, hold 400..700 ms, centre, rest 500..900 ms.
        std::vector<Recorded> recording;
        double t = 0;
        for (int k = done; k < done + session; ++k) {
            recording.push_back({t, k % 2 ? -800 : 800});
            t += 400 + (k * 53) % 300;
            recording.push_back({t, 0});
            t += 500 + (k * 71) % 400;
        }
        QString evemuText;
        for (const Recorded& r : recording) {
            const QString at = QString::number(1.0 + r.atMs / 1000.0, 'f', 6);
            evemuText += QStringLiteral("E: %1 0003 0000 %2\nE: %1 0000 0000 0\n").arg(at).arg(r.x);
        }
        // The stop a manager sends when it goes is counted out first.
        orvtest::pump(300);
        const int arrivedBefore = int(motionEvents(camera).size());
        // umockdev replays the events with the recording's spacing (the first
        // one's offset in the file is not waited for) from the moment the
        // mocked device is loaded or opened, which follow each other here:
        // the recording's times count from just before the load, so a figure
        // is high by at most the time the load and the manager's set-up take,
        // never low.
        const double beforeOpen = nowMs();
        Testbed tb({"Axis Joystick", "AXIS T8311 Joystick", -1000, 1000, 0,
                    std::vector<int>(std::begin(kButtons), std::end(kButtons))},
                   evemuText);
        ZoltUsbManager manager(nullptr);
        const double afterOpen = nowMs();
        openWithin = std::max(openWithin, afterOpen - beforeOpen);
        ZoltDirectInputManager* input = manager.joystickImpl()->joystick()->directInputManager();
        ASSERT_NE(input->mapping(), nullptr);
        pollPeriod = input->pollPeriodMs();
        ZoltPtzControler controller;
        controller.setChID(camera);
        std::vector<double> commandAt;
        QObject::connect(&manager, &ZoltUsbManager::sendCmd, &controller,
                         [&](ZoltPtzControler::PTZPanelButtonType command, bool pressed) {
                             commandAt.push_back(nowMs());
                             controller.doPTZCommand(command, pressed);
                         });
        const size_t expected = recording.size();
        ASSERT_TRUE(orvtest::waitFor([&] { return commandAt.size() >= expected; }, int(t) + 10000))
            << commandAt.size() << " of " << expected << " commands";
        ASSERT_TRUE(orvtest::waitFor(
            [&] { return size_t(motionEvents(camera).size()) >= arrivedBefore + expected; }, 20000));
        const QJsonArray arrived = motionEvents(camera);
        manager.backend()->uninit();
        for (size_t i = 0; i < expected; ++i) {
            const double eventAt = beforeOpen + recording[i].atMs;
            toCommand.push_back(commandAt[i] - eventAt);
            toRequest.push_back(arrived.at(arrivedBefore + int(i)).toObject().value("t").toDouble() - eventAt);
        }
        if (std::getenv("PTZ_BENCH_DEBUG"))
            for (size_t i = 0; i < expected; ++i)
                std::fprintf(stderr, "session %d event %zu at %.1f: command %.1f, arrived %.1f (%d arrived)\n", done, i,
                             recording[i].atMs, commandAt[i] - beforeOpen,
                             arrived.at(arrivedBefore + int(i)).toObject().value("t").toDouble() - beforeOpen,
                             int(arrived.size()));
        done += session;
    }
    std::printf("joystick replay: %d pushes and releases on the continuous camera; poll period %d ms; device "
                "loaded and opened within %.1f ms (figures high by at most that)\n",
                rounds, pollPeriod, openWithin);
    print("event -> PTZ command (GUI thread)", toCommand);
    print("event -> camera request arrived", toRequest);
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, PTZ_SCENARIO, g_sim);
}
