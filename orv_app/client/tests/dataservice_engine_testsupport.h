// main() of a data-service test program that also drives the media engine:
// the engine is started before the tests (a missing engine is reported by
// the tests that need it) and released before the data service shuts down.
#pragma once

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"

#include <memory>
#include <string>

namespace orvtest {

inline int runDataServiceTestsWithEngine(int argc, char** argv, const std::string& scenario,
                                         std::unique_ptr<orvsim::Simulator>& sim, ZPlayerEngine*& engine)
{
    struct EngineRelease : ::testing::Environment {
        explicit EngineRelease(ZPlayerEngine*& e) : engine(e) {}
        void TearDown() override
        {
            delete engine;
            engine = nullptr;
        }
        ZPlayerEngine*& engine;
    };
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runDataServiceTests(argc, argv, scenario.c_str(), sim, [&engine] {
        engine = ZPlayerEngine::startOrReport();
        ::testing::AddGlobalTestEnvironment(new EngineRelease(engine));
    });
}

} // namespace orvtest
