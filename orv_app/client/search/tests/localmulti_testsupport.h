// How the search programs of the local multi-server mode sign in: a new
// login profile whose server list holds simulator servers, and the data
// service entering the mode with it.
#pragma once

#include "SimulatorFixture.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "discovery/localmultiservercontrol.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace orvtest {

// `servers` are the simulator's server names, each signed in as its admin.
inline ::testing::AssertionResult enterLocalMultiServerMode(orvsim::Simulator& sim, const QString& profileName,
                                                            std::initializer_list<const char*> servers)
{
    ZoltDataService* ds = ZoltDataService::instance();
    auto* c = qobject_cast<QLocalMultiServerControl*>(ds->localMultiServerControl());
    if (!c)
        return ::testing::AssertionFailure() << "no local multi-server control";
    GlobalData* gd = GlobalData::instance();
    const QString profile = gd->createGUID();
    if (!gd->loginProfiles().updateLoginProfile(profile, profileName, true))
        return ::testing::AssertionFailure() << "profile not written";
    for (const char* name : servers) {
        const QString port = QString::number(sim.httpPort(name));
        if (!gd->loginProfiles().writeServerToLoginProfile(profile, gd->createGUID(), "127.0.0.1", port, port, false,
                                                           "admin", "admin", name, "linux", "ORV Pro", "orvpro",
                                                           "20240601", "2.1.0.0", "ORV-SIM", name))
            return ::testing::AssertionFailure() << "server " << name << " not written";
    }
    if (!c->enterLocalMultiServerMode(profile))
        return ::testing::AssertionFailure() << "mode not entered";
    if (ds->federateBox()->Start(-1) != 0)
        return ::testing::AssertionFailure() << "box not started";
    return ::testing::AssertionSuccess();
}

} // namespace orvtest
