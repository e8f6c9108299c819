#pragma once
// What every client writer of a media source record (the player, the export
// task, the snapshot, live snapshot and announcement controllers, the talk)
// decides the same way about a server record: whether the server is one a
// Center administers, the authentication kind and token the engine sends it,
// and the rewrite that sends the engine through the Center's reverse proxy.
//
// Pure functions: the session's values (the login's token, the Center's
// address) are the caller's arguments, so every caller can be tested with
// its own session.

#include "sessionbox/ifederatebox.h"

#include <zplayer/mediasourceinfo.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace mediasource {

// Authentication kinds of a source record's auth kind field.
inline constexpr int32_t kAuthBasic = 1;         // user:password (first-generation servers)
inline constexpr int32_t kAuthSessionId = 2;     // the server's own session id
inline constexpr int32_t kAuthCenterToken = 3;   // the Center login's token
inline constexpr int32_t kAuthUrlToken = 5;      // token in the URL (Daros, Surveillance edition)

// The Center a proxied request goes through.
struct CenterEndpoint {
    QString host;
    uint16_t port = 0;
    bool useSsl = false;
};

// The lid by which the Center knows a server: its local id, else its key.
QString serverLid(const AutonomyConnectInfo& record);

// Copies text into a fixed record field: cut to size - 1 bytes, the rest of
// the field zero (so the last byte always is).
void copyRecordField(char* field, size_t size, const QByteArray& text);

} // namespace mediasource

// Server kinds 1, 3 and 5 (the centralized editions); every other kind,
// the Center itself (7) included, is not.
bool isCentralizedServerKind(int32_t kind);

// 3 for a centralized server; else 5 when its NAS system is exactly "daros"
// or its product prefix exactly "orvsurveillance"; else 2.
int32_t mediaAuthKind(const AutonomyConnectInfo& record);

// The token media requests to the server carry: the login's token
// (`loginToken`) for a centralized server, else the record's own session.
std::string mediaSessionToken(const AutonomyConnectInfo& record, const QString& loginToken);

// Rewrites `record` (any server source form; they share the leading
// layout) to reach the server `lid` through the Center's reverse proxy:
// prefix "orvcenter/autonomies/<lid>/<old prefix or orvpro>", the Center's
// host, port and TLS flag. Logs the route under `label` at debug level,
// with the token's length, never the token.
void applyCenterProxyRoute(zplayer::ServerSourceHead* record, const QString& lid, const char* label,
                           const mediasource::CenterEndpoint& center);
