// The login server's AI services as the test programs over the simulator's
// nats-server read them: a subject's subscription record, a channel's AI
// service, and a barrier behind the link's subscriptions.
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
