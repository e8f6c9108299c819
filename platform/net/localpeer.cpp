/*
 * Works out which user or process is at the other end of a loopback TCP connection, using the
 * kernel's tables under /proc. Port pairs are looked up in the socket tables to get a uid and an
 * inode, and the inode is then searched for among a process's open descriptors. The process checks
 * combine these steps and answer false as soon as one gives no result. Each call reads /proc
 * afresh, so an answer describes that moment and nothing is cached. A separate helper reads a
 * regular file up to a size limit.
 */
#include "localpeer.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace localpeer {
namespace {

// "0100007F:1F90" -> 0x1F90
std::optional<uint> portOf(const QByteArray& address)
{
    const qsizetype colon = address.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    const uint port = address.mid(colon + 1).toUInt(&ok, 16);
    return ok ? std::optional<uint>(port) : std::nullopt;
}

// Rows of /proc/net/tcp and tcp6: "sl local_address rem_address st tx:rx
// tr:when retrnsmt uid timeout inode ...".
template <typename Visit>
void forEachSocket(Visit visit)
{
    // A visitor that answers false ends the whole walk, so the tcp6 table is not read either. A
    // table that cannot be opened is skipped.
    for (const char* name : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Files under /proc report size 0: read them whole.
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            // Drops the heading, whose first word "sl" has no colon, and the empty last line.
            // Visitors can then use columns 0 to 9 without checking.
            if (cols.size() < 10 || !cols.at(0).endsWith(':'))
                continue;
            if (!visit(cols))
                return;
        }
    }
}

// Socket addresses hold ports in network byte order, so they are converted before being compared
// with table values. Other families, such as Unix sockets, have no port.
std::optional<quint16> portOfSockaddr(const sockaddr_storage& ss)
{
    if (ss.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
    if (ss.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
    return std::nullopt;
}

} // namespace

// Both ends are on this machine, so the peer's socket has its own row, seen from its side: its
// port is local and ours is remote. For a client on port 50000 connected to our 8080, that is the
// row with :C350 local and :1F90 remote. Only ports are compared, not addresses.
std::optional<SocketOwner> peerSocket(quint16 peerPort, quint16 ourPort)
{
    std::optional<SocketOwner> found;
    bool ambiguous = false;
    forEachSocket([&](const QList<QByteArray>& cols) {
        // A listening socket has no remote end.
        if (cols.at(3) == "0A")
            return true;
        if (portOf(cols.at(1)) != std::optional<uint>(peerPort) || portOf(cols.at(2)) != std::optional<uint>(ourPort))
            return true;
        bool okUid = false, okInode = false;
        const uint uid = cols.at(7).toUInt(&okUid);
        const quint64 inode = cols.at(9).toULongLong(&okInode);
        if (!okUid || !okInode)
            return true;
        // The same port pair from two loopback addresses: trust neither
        // unless both belong to one user.
        if (found && found->uid != uid)
            ambiguous = true;
        // Later rows of the same user do not replace the first, so the inode is that of the first
        // match, with the IPv4 table read before the IPv6 one.
        if (!found)
            found = SocketOwner{uid, inode};
        return true;
    });
    return ambiguous ? std::nullopt : found;
}

std::optional<uint> peerUid(quint16 peerPort, quint16 ourPort)
{
    const std::optional<SocketOwner> s = peerSocket(peerPort, ourPort);
    return s ? std::optional<uint>(s->uid) : std::nullopt;
}

std::optional<SocketOwner> peerOfDescriptor(qintptr fd)
{
    sockaddr_storage peer = {}, ours = {};
    socklen_t peerLen = sizeof peer, oursLen = sizeof ours;
    if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
        ::getsockname(int(fd), reinterpret_cast<sockaddr*>(&ours), &oursLen) != 0)
        return std::nullopt;
    const std::optional<quint16> peerPort = portOfSockaddr(peer);
    const std::optional<quint16> ourPort = portOfSockaddr(ours);
    if (!peerPort || !ourPort)
        return std::nullopt;
    return peerSocket(*peerPort, *ourPort);
}

// The owner of /proc/<pid> must be our effective user. A process that has gone has no such folder
// and fails the same check.
bool isOwnLiveProcess(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    struct stat st = {};
    if (::stat(QFile::encodeName(proc).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return false;
    // A zombie has exited; only its entry remains.
    QFile stat(proc + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray statText = stat.readAll();
    // The process name stands in parentheses and may itself contain spaces or ")". Searching from
    // the end handles "123 (a) b) S 1", where the state "S" is two characters after the last ")".
    const qsizetype close = statText.lastIndexOf(')');
    if (close < 0)
        return false;
    const QByteArray state = statText.mid(close + 2, 1);
    return state != "Z" && state != "X";
}

// Inode 0 is refused because the tables show it for sockets no longer tied to a file. A descriptor
// folder that cannot be read lists nothing and gives false.
bool processHoldsSocket(qint64 pid, quint64 inode)
{
    if (pid <= 0 || inode == 0)
        return false;
    const QString target = QStringLiteral("socket:[%1]").arg(inode);
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The links read "socket:[inode]"; they are not paths to resolve.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char buf[128];
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        // readlink() adds no terminating zero, so the text is built from the returned length. The
        // longest target, with a 20-digit inode, is 29 characters and fits the buffer.
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
        if (n > 0 && QString::fromLatin1(buf, n) == target)
            return true;
    }
    return false;
}

bool processOwnsListeningPort(qint64 pid, int port)
{
    if (port <= 0 || port > 65535 || !isOwnLiveProcess(pid))
        return false;
    // The inode of the socket listening on 127.0.0.1:port (state 0A).
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    quint64 inode = 0;
    forEachSocket([&](const QList<QByteArray>& cols) {
        if (cols.at(1) == local && cols.at(3) == "0A" && cols.at(9) != "0") {
            inode = cols.at(9).toULongLong();
            return false;
        }
        return true;
    });
    return inode != 0 && processHoldsSocket(pid, inode);
}

// The uid comparison is cheap and rules out other users' sockets before the descriptor search ties
// the connection to this one process.
bool peerIsProcess(quint16 peerPort, quint16 ourPort, qint64 pid)
{
    if (!isOwnLiveProcess(pid))
        return false;
    const std::optional<SocketOwner> s = peerSocket(peerPort, ourPort);
    return s && s->uid == ::geteuid() && processHoldsSocket(pid, s->inode);
}

// Writes *out only on success and *error only on failure; error may be null, out may not.
bool readSmallFile(const QString& path, qint64 maxBytes, QByteArray* out, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer. The type and size are
    // then checked on the open descriptor, so they describe the very file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    if (st.st_size > maxBytes) {
        ::close(fd);
        return fail(tooLarge);
    }
    QByteArray data;
    // The extra byte tells a full file from one that is too large: with a limit of 10, reading 10
    // bytes and then the end succeeds, while an 11th byte means failure. This also catches a file
    // that grew after fstat() or reports a smaller size than it holds.
    data.resize(maxBytes + 1);
    qint64 got = 0;
    while (got <= maxBytes) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(maxBytes + 1 - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, because close() may change errno.
            const int e = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(e)));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > maxBytes)
        return fail(tooLarge);
    data.truncate(got);
    *out = data;
    return true;
}

} // namespace localpeer
