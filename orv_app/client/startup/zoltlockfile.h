#pragma once
// At most one client per launch session: a client started with a launch URL
// locks a file in the data folder named after the session id; a second start
// with the same session finds it locked and ends quietly.

#include <QLockFile>
#include <QObject>
#include <memory>

class ZoltLockFile : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, made on the first call from `sessionId` and
    // GlobalData's data folder; later calls return it unchanged.
    static ZoltLockFile* instance(const QString& sessionId);

    // An instance for `sessionId` in `folder` (tests, tools).
    ZoltLockFile(const QString& sessionId, const QString& folder, QObject* parent = nullptr);
    ~ZoltLockFile() override;

    // File name for a session id: Base64 of the SHA-1 of the Base64 of the
    // id's Latin-1 bytes (up to a NUL), with each "/" removed together with the
    // character after it. Empty for an empty id (no lock).
    static QString lockName(const QString& sessionId);

    QString name() const { return m_name; }
    // Null when there is no lock (started without a launch URL).
    std::shared_ptr<QLockFile> lockFile() const { return m_lock; }

    // Tries to take the lock for `timeoutMs`. True when there is no lock to
    // take or it was taken.
    bool acquire(int timeoutMs = 100);
    // Gives the lock up (a restart hands it to the new process); acquire
    // takes it back.
    void release();

private:
    QString m_name;
    QString m_folder;
    std::shared_ptr<QLockFile> m_lock;
};
