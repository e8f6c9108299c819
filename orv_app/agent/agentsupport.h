#pragma once
// Pieces the agent's three servers share: log masking, the agent's settings,
// its TLS identity and the check that a loopback peer runs as our own user.

#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

// Hides sids, tokens, CryptData, automation secrets and URL passwords.
QString maskSecrets(const QString& text);
// "(empty)" or the first four characters followed by "***".
QString maskSid(const QString& sid);

// The agent's settings: an INI file in its config folder
// ($XDG_CONFIG_HOME/ZOLT/OrvProAgent.ini).
struct AgentSettings {
    QString installPath;        // Install/Path: folder of OrvProClient and AssistPanel
    QString certificateFile;    // Tls/CertificateFile (PEM, readable by the client and orv_ctrl)
    QString keyFile;            // Tls/KeyFile (PEM, 0600)
    QString passPhraseFile;     // Tls/PassPhraseFile: file holding the key's pass phrase, or empty
    QString clientDataPath;     // Client/DataPath: the client's data folder (appData.db with its pins)
    int relaunchMinUptime = 60; // Relaunch/MinUptimeSeconds

    static AgentSettings load();
    static QString settingsFilePath();
};

// The program paths found from the install folder.
QString clientProgramPath();
QString assistPanelProgramPath();
void setInstallFolder(const QString& folder);

// The TLS configuration of the agent's servers: the certificate and key of the
// settings, made (self-signed RSA, SAN localhost and 127.0.0.1) when either
// file is missing. Null configuration and `error` set on failure.
QSslConfiguration agentServerTlsConfiguration(const AgentSettings& settings, QString* error);

// Whether the loopback TCP peer at peerPort, connected to our localPort, is a
// process of the agent's own OS user (owner uid of its socket in /proc/net/tcp*).
bool peerIsSameUser(quint16 peerPort, quint16 localPort);

// Loopback test of the address forms a local peer arrives with: 127.0.0.1, ::1,
// or a text holding "127.0.0.1" (an IPv4-mapped IPv6 address).
bool isLocalPeer(const QHostAddress& address);
