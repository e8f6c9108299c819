#pragma once
// Creates, wires and releases the agent's three servers, and starts the client
// and AssistPanel in the user's session.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class OrvProAgentService;
#include "qapsocketserver.h"

// Process-wide switches: the debug mode (-e/-execute) and the one-shot request
// to start the client once the first agent service listens (-openClient).
extern bool m_bDebugMode;
extern bool m_openClient;

class OrvProAgentApplication : public QObject {
    Q_OBJECT
public:
    OrvProAgentApplication();
    ~OrvProAgentApplication() override;

    void StartApServer(quint16 port = 9184);
    bool StartAgentService(quint16 port, bool secure);
    void StopAgentService();

    // Starts `program` with `arguments` (passed whole, no shell) in the
    // logged-in user's graphical session, working folder the program's own.
    static bool launchGUIApplication(const QString& program, const QStringList& arguments);
    static bool open_orvpro(QByteArray url);
    static bool open_assistPanel(QByteArray url);

    // The 0600 file that carries a launch URL to the client; the client's
    // argument is "-launchurl-file=" and this path.
    static QString writeLaunchUrlFile(const QByteArray& url);

    QApSocketServer* apServer() const { return m_apServer; }

public slots:
    void cleanupAtEndOfProgram();
    void onThreadFinished();

private:
    void release();

    QList<OrvProAgentService*> m_services;
    QPointer<QApSocketServer> m_apServer;
};
