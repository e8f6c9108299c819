// Certificate pins as the agent's worker threads see them. The pins live in the
// client's local database (CertificatePinStore); a SQLite connection may only be
// used on the thread that opened it, so every thread that checks a pin opens a
// connection of its own to the same file. Without a database path nothing is
// pinned, so an unverifiable peer is refused.
#pragma once

#include <QString>

class CertificatePinStore;

namespace AgentPinLookup {

// The database file holding the pins (the client sets GlobalData's
// appData.db at start-up). Thread-safe.
void setDatabasePath(const QString& path);
QString databasePath();

// True when sha256 (hex) is pinned for host and port. Any thread.
bool isPinned(const QString& host, int port, const QString& sha256);

// Name of this thread's connection to the pin database, opened on first use;
// empty when no database is set or it cannot be opened.
QString threadConnection();

} // namespace AgentPinLookup
