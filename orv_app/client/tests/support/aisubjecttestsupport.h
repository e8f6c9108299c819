// The login server's AI services as the test programs over the simulator's
// nats-server read them: a subject's subscription record, a channel's AI
// service, a barrier behind the link's subscriptions, and the ids of the
// demo scenario's AI services.
#pragma once

#include "aiservices/qaiservice.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "nats/natsclient.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvtest {

// The simulator's "demo_ai" scenario (simulator/scenarios/demo_ai.json): the
// channel ids of Entrance (derived by the simulator) and Lobby (its own
// GUID), and the subjects of their AI services.
namespace demoai {
inline constexpr const char* kEntrance = "b99c8455-aabf-5d92-9790-93001326b918";
inline constexpr const char* kLobby = "5a1c0b3e9d2f4c6a8e7b10d4c2f90003";
inline constexpr const char* kHuman = "iva.sub.demo.hd1";   // HumanDetection, v2
inline constexpr const char* kCamLine = "iva.sub.demo.cl1"; // the camera's line, v1
inline constexpr const char* kCounter = "iva.sub.demo.lc1"; // CrossLineCounting, line "door"
inline constexpr const char* kDensity = "iva.sub.demo.dc1"; // AreaDensity, zone "hall"
inline constexpr const char* kStay = "iva.sub.demo.st1";    // AreaStay on Lobby, zone "desk"
inline constexpr const char* kFace = "iva.sub.demo.fr1";    // FaceRecognition on Lobby
} // namespace demoai

// The subscription record of an AI subject of the login server; an empty
// record when there is none.
inline QArdunAutonomy::SubjectInfo aiSubjectRecord(const QString& subject)
{
    QArdunAutonomy* login = ZoltDataService::instance()->loginAutonomy();
    const QArdunAutonomy::SubjectInfo* info = login ? login->subjectInfo(subject) : nullptr;
    return info ? *info : QArdunAutonomy::SubjectInfo{};
}

// The AI service `subject` of a channel; null when there is none.
inline QAiService* aiServiceOf(const QString& channel, const QString& subject)
{
    QArdunChannel* c = ZoltDataService::instance()->getChannel(channel);
    return c ? qobject_cast<QAiService*>(c->getAiService(subject)) : nullptr;
}

// Waits until the server has seen every SUB and UNSUB the login server's
// link sent so far: the link's own request on "show.subject" is answered
// only after them.
inline ::testing::AssertionResult natsBarrier(int ms = 10000)
{
    QArdunAutonomy* login = ZoltDataService::instance()->loginAutonomy();
    if (!login || !login->natsClient())
        return ::testing::AssertionFailure() << "no NATS link";
    // Shared: an answer after the wait gave up finds its flag still there.
    auto answered = std::make_shared<bool>(false);
    login->natsClient()->request("show.subject", "barrier", [answered](QString, QString, QString) { *answered = true; });
    if (!waitFor([&] { return *answered; }, ms))
        return ::testing::AssertionFailure() << "no answer within " << ms << " ms";
    return ::testing::AssertionSuccess();
}

} // namespace orvtest
