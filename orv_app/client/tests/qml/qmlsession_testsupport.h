#pragma once
// The Qt Quick test runners of the screens that work on a data service
// signed in to the simulator: the root-context objects they publish, and
// the end of the session.

#include "../dataservice_testsupport.h"

#include "settings/zoltsetting.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace orvtest {

// globalData, setting and dataService as the client publishes them, and the
// runner's own helper object as "sim".
inline void publishSessionObjects(QQmlEngine* engine, QObject* sim)
{
    QQmlContext* root = engine->rootContext();
    root->setContextProperty(QStringLiteral("globalData"), GlobalData::instance());
    root->setContextProperty(QStringLiteral("setting"), ZoltSetting::instance());
    root->setContextProperty(QStringLiteral("dataService"), ZoltDataService::instance());
    root->setContextProperty(QStringLiteral("sim"), sim);
}

// Signs out and lets the released boxes, agents and pool jobs finish (they
// use libcurl) before the simulator and libcurl go.
inline void endSignedInSession(std::unique_ptr<orvsim::Simulator>& sim)
{
    endDataServiceSession();
    sim.reset();
    CArdunAgent::CurlGlobalCleanup();
}

} // namespace orvtest
