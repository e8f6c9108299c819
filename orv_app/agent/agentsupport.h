#pragma once
// Pieces the agent's three servers share: log masking, the agent's settings,
// its TLS identity and the check that a loopback peer runs as our own user.

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

// Hides sids, tokens, CryptData, automation secrets and URL passwords.
QString maskSecrets(const QString& text);
// maskSecrets, cut to a log line's length (512 characters and a note of the
// full size): what a peer sends back or puts in a URL is not logged whole.
QString maskedForLog(const QString& text);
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

// One log line's account of a received frame instead of the frame itself:
// its "Method"/"method" word, its size in bytes and its first characters with
// secrets masked and control characters escaped.
QString frameSummary(const QString& frame, const QJsonObject& parsed);

// A web origin ("https://Host:443", "http://host") as "scheme://host:port" in
// lower case with the default port written out; empty when it is none.
QString normalizedOrigin(const QString& origin);
// The origin of a recording server's own page.
QString serverOrigin(bool ssl, const QString& host, int port);
// The origins of the servers the operator has signed in to: the client's
// connection history, profile members and multi-server list in its appData.db
// (read only). Empty when the database is absent or unreadable.
QSet<QString> knownServerOrigins(const QString& clientDataPath);

// Loopback test of the address forms a local peer arrives with: 127.0.0.1, ::1,
// or a text holding "127.0.0.1" (an IPv4-mapped IPv6 address).
bool isLocalPeer(const QHostAddress& address);
