// The C++ fixture itself: start the simulator, sign in over HTTP, use the
// control API, stop it.
#include "SimulatorFixture.h"

#include <gtest/gtest.h>

namespace {

// Exercises the simulator both as a fixture reached through sim() and as an object started and
// stopped by hand. The fixture test checks the ports, a good and a bad login, and that the control
// API reports the requests received. The lifecycle tests cover a stop, after which a request to
// the old port must throw, and a start that has to fail.
class FixtureTest : public orvsim::SimulatorTest {};

TEST_F(FixtureTest, StartsOnFreePortsAndSignsIn)
{
    auto& sim = this->sim();
    EXPECT_GT(sim.httpPort(), 0);
    EXPECT_GT(sim.httpsPort(), 0);
    EXPECT_NE(sim.httpPort(), sim.controlPort());
    EXPECT_FALSE(sim.caFile().empty());
    EXPECT_EQ(sim.baseUrl(false), "http://127.0.0.1:" + std::to_string(sim.httpPort()));
    EXPECT_EQ(sim.httpPort("nvr1"), sim.httpPort());

    // "admin" in Base64 is YWRtaW4=, percent-encoded as the client sends it.
    auto ok =
        orvsim::httpRequest(sim.httpPort(), "POST", "/cgi-bin/authLogin.cgi", "user=admin&serviceKey=1&pwd=YWRtaW4%3D",
                            {"Content-Type: application/x-www-form-urlencoded"});
    ASSERT_EQ(ok.status, 200);
    EXPECT_NE(ok.body.find("<authSid><![CDATA["), std::string::npos) << ok.body;

    auto bad =
        orvsim::httpRequest(sim.httpPort(), "GET", "/cgi-bin/authLogin.cgi?user=admin&serviceKey=1&pwd=eA%3D%3D");
    EXPECT_EQ(bad.body.find("authSid"), std::string::npos);

    // The log must show the password as it was sent, still percent-encoded, so the form body of
    // the POST has to be recorded undecoded.
    std::string log = sim.control("GET", "/requests?path=/cgi-bin/authLogin.cgi");
    EXPECT_NE(log.find("pwd=YWRtaW4%3D"), std::string::npos) << log;
    EXPECT_THROW(sim.control("POST", "/faults", R"({"no":"kind"})"), std::runtime_error);
}

TEST(SimulatorLifecycle, StopsCleanlyAndFreesItsPort)
{
    auto sim = orvsim::Simulator::start("demo", {"--no-tls"});
    EXPECT_EQ(sim->httpsPort(), 0);
    // Kept in a local because the last request needs the number after the simulator has stopped.
    const int port = sim->httpPort();
    EXPECT_EQ(orvsim::httpRequest(port, "GET", "/orventry").status, 200);
    EXPECT_EQ(sim->stop(), 0);
    EXPECT_FALSE(sim->running());
    EXPECT_THROW(orvsim::httpRequest(port, "GET", "/orventry", {}, {}, 2000), std::runtime_error);
}

TEST(SimulatorLifecycle, UnknownScenarioFailsToStart)
{
    EXPECT_THROW(orvsim::Simulator::start("no-such-scenario", {}, 20000), std::runtime_error);
}

} // namespace
