#pragma once
// Shared bits of the application-state tests.

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace appstate_test {

// The helper program built beside the tests.
inline QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/appstate_test_helper");
}

// A QCoreApplication for the whole test program (SQL drivers are plugins).
class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "appstate_test";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            m_app = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QCoreApplication* m_app = nullptr;
};

} // namespace appstate_test
