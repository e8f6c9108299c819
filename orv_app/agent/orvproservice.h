#pragma once
// The agent's service object on the service kit: switches, log set-up, and the
// agent application whose servers run between start and stop.

#include "orvproagentapplication.h"

#include <service/qtservice.h>

#include <QCoreApplication>

#include <memory>

class QLogFile;

class OrvProService : public QtService<QCoreApplication> {
public:
    OrvProService(int argc, char** argv);
    ~OrvProService() override;

protected:
    void start() override;
    void stop() override;

private:
    bool m_debugMode = false;
    std::unique_ptr<QLogFile> m_logFile;
    OrvProAgentApplication m_app;
};
