#include "installationkey.h"

#include "recordcipher.h"

#include <QDebug>
#include <QFile>

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(const char* what, int err)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)));
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

enum class ReadOutcome { Ok, Missing, Failed };

ReadOutcome readKey(const QByteArray& path, QByteArray* key, QString* error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadOutcome::Missing;
        *error = errnoText("cannot open installation key", errno);
        return ReadOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        // Someone widened the permissions; the key itself is still ours.
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    char buffer[RecordCipher::kKeySize + 1];
    size_t total = 0;
    while (total < sizeof(buffer)) {
        const ssize_t n = ::read(fd, buffer + total, sizeof(buffer) - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errnoText("cannot read installation key", errno);
            ::close(fd);
            return ReadOutcome::Failed;
        }
        if (n == 0)
            break;
        total += size_t(n);
    }
    ::close(fd);
    if (total != size_t(RecordCipher::kKeySize)) {
        *error = QStringLiteral("installation key has %1 bytes instead of %2; it is left untouched")
                     .arg(total)
                     .arg(RecordCipher::kKeySize);
        return ReadOutcome::Failed;
    }
    *key = QByteArray(buffer, RecordCipher::kKeySize);
    return ReadOutcome::Ok;
}

} // namespace

QByteArray InstallationKey::loadOrCreate(const QString& dataDirPath, QString* error)
{
    QString localError;
    QString& err = error ? *error : localError;
    err.clear();
    const QByteArray path = QFile::encodeName(dataDirPath + QLatin1Char('/') + QLatin1String(kFileName));

    // Two rounds: the second reads the key of a process that linked its file first.
    for (int round = 0; round < 2; ++round) {
        QByteArray key;
        switch (readKey(path, &key, &err)) {
        case ReadOutcome::Ok: return key;
        case ReadOutcome::Failed: qWarning().noquote() << "[InstallationKey]" << err; return {};
        case ReadOutcome::Missing: break;
        }

        QByteArray fresh(RecordCipher::kKeySize, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), fresh.size()) != 1) {
            err = QStringLiteral("no random source for the installation key");
            qWarning().noquote() << "[InstallationKey]" << err;
            return {};
        }
        QByteArray tmpl = QFile::encodeName(dataDirPath) + "/.record.key.XXXXXX";
        const int fd = ::mkstemp(tmpl.data()); // mode 0600
        if (fd < 0) {
            err = errnoText("cannot create installation key", errno);
            qWarning().noquote() << "[InstallationKey]" << err;
            return {};
        }
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        const bool written = writeAll(fd, fresh.constData(), size_t(fresh.size())) && ::fsync(fd) == 0;
        const int writeErrno = errno;
        ::close(fd);
        if (!written) {
            ::unlink(tmpl.constData());
            err = errnoText("cannot write installation key", writeErrno);
            qWarning().noquote() << "[InstallationKey]" << err;
            return {};
        }
        const int linked = ::link(tmpl.constData(), path.constData());
        const int linkErrno = errno;
        ::unlink(tmpl.constData());
        if (linked == 0) {
            const int dirFd = ::open(QFile::encodeName(dataDirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                ::fsync(dirFd);
                ::close(dirFd);
            }
            return fresh;
        }
        if (linkErrno != EEXIST) {
            err = errnoText("cannot install installation key", linkErrno);
            qWarning().noquote() << "[InstallationKey]" << err;
            return {};
        }
        // Another client won the race; read its key in the next round.
    }
    err = QStringLiteral("installation key vanished while being read");
    qWarning().noquote() << "[InstallationKey]" << err;
    return {};
}
