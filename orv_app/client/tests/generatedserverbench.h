// Start-up shared by the benchmarks that measure the client against one
// large generated recording server: the scenario written by the simulator's
// `orvsim.generate --single N`, the simulator started on it, the data
// service signed in with every camera announced. Benchmarks print figures;
// failures here are told on standard error.
#pragma once

#include "dataservice_testsupport.h"

#include "SimulatorFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlExpression>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace orvtest {

// A QML expression's value in `scope`; an error is printed, not fatal.
inline QVariant benchEval(QObject* scope, const QString& expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant v = e.evaluate();
    if (e.hasError())
        std::fprintf(stderr, "%s\n", qPrintable(e.error().toString()));
    return v;
}

// The simulator on `scenario` (a scenario name or file), the data service
// signed in to it with `cameras` cameras announced; nothing when a step fails
// (said on stderr). `signIn`, when given, is started as the sign-in begins.
inline std::unique_ptr<orvsim::Simulator> startSignedIn(const std::string& scenario, int cameras, int startMs,
                                                        int signInMs, QElapsedTimer* signIn = nullptr)
{
    CArdunAgent::CurlGlobalInit();
    auto sim = orvsim::Simulator::start(scenario, {}, startMs);
    if (signIn)
        signIn->start();
    const ::testing::AssertionResult ok = signInDataService(sim->httpPort(), cameras, signInMs);
    if (!ok) {
        std::fprintf(stderr, "sign-in: %s\n", ok.message());
        return nullptr;
    }
    return sim;
}

// A simulator of one generated server with `cameras` cameras, the data
// service signed in to it; nothing when a step fails (said on stderr).
// `signIn`, when given, is started as the sign-in begins.
inline std::unique_ptr<orvsim::Simulator> startGeneratedServer(const char* name, int cameras,
                                                               QElapsedTimer* signIn = nullptr)
{
    const std::string script = orvsim::Simulator::simulatorScript();
    const std::string dir = script.substr(0, script.find_last_of('/'));
    const std::string file = QDir::tempPath().toStdString() + "/" + name + "-" +
                             std::to_string(QCoreApplication::applicationPid()) + ".json";
    const std::string generate = "cd '" + dir + "' && python3 -m orvsim.generate --single " +
                                 std::to_string(cameras) + " > '" + file + "'";
    if (std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "could not generate the scenario\n");
        return nullptr;
    }
    auto sim = startSignedIn(file, cameras, 300000, 600000, signIn);
    std::remove(file.c_str());
    return sim;
}

} // namespace orvtest
