#include "startup/zoltlockfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

QString ZoltLockFile::lockName(const QString& sessionId)
{
    QByteArray bytes = sessionId.toLatin1();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QByteArray t = bytes.toBase64();
    if (t.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(t, QCryptographicHash::Sha1).toBase64();
    // Characters a Windows file name cannot hold; only "/" occurs in Base64.
    static const QByteArray forbidden("/:*<>|");
    QByteArray out;
    for (int i = 0; i < digest.size(); ++i) {
        if (forbidden.contains(digest[i])) {
            ++i; // drop the character after it as well
            continue;
        }
        out.append(digest[i]);
    }
    return QString::fromLatin1(out);
}

ZoltLockFile::ZoltLockFile(const QString& sessionId, const QString& folder, QObject* parent)
    : QObject(parent), m_name(lockName(sessionId)), m_folder(folder)
{
    if (m_name.isEmpty())
        return;
    m_lock = std::shared_ptr<QLockFile>(new QLockFile(QDir(folder).absolutePath() + QLatin1Char('/') + m_name),
                                        [](QLockFile* f) { delete f; });
}

ZoltLockFile::~ZoltLockFile()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool ZoltLockFile::acquire(int timeoutMs)
{
    if (!m_lock)
        return true;
    if (!m_lock->tryLock(timeoutMs))
        return false;
    // Like everything else in the data folder: owner-only (the lock file is
    // made under the process umask).
    QFile::setPermissions(QDir(m_folder).absoluteFilePath(m_name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void ZoltLockFile::release()
{
    if (m_lock)
        m_lock->unlock();
}
