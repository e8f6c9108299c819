// What the fisheye tests on the real grid share: one client QML program, the
// simulator with the test's scenario (a file in this folder), the engine as
// the program loads it and a session on the simulator, made once for the
// whole program and gone after its last test.
#pragma once

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "gridsessiontestsupport.h"
#include "qmlclienttestsupport.h"
#include "videoplayer_testengine.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fisheyetest {

inline orvtest::ClientQmlProgram g_program;
inline orvsim::Simulator* g_sim = nullptr;
inline videotest::Engine* g_media = nullptr;
inline orvtest::SimulatorGridSession* g_session = nullptr;

class GridEnvironment : public ::testing::Environment {
public:
    // `program`: the program's name; `scenario`: a file of this folder.
    GridEnvironment(const char* program, const char* scenario) : m_program(program), m_scenario(scenario) {}
    void SetUp() override
    {
        ASSERT_TRUE(g_program.start(m_program));
        const std::string scenario =
            std::string(std::getenv("ORV_SOURCE_DIR")) + "/orv_app/client/livegrid/fisheye/tests/" + m_scenario;
        g_sim = orvsim::Simulator::start(scenario).release();
        g_media = new videotest::Engine;
        g_session = new orvtest::SimulatorGridSession(g_sim->httpPort());
        ASSERT_TRUE(g_session->ok());
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        delete g_session;
        delete g_media;
        delete g_sim;
        g_program.stop();
    }

private:
    const char* m_program;
    const char* m_scenario;
};

} // namespace fisheyetest
