#pragma once
// The verification object of the verification window (QML type SealVerify of
// zolt.sealverify 1.0): asks the engine's watermark toolkit whether a file's
// every watermark record is intact.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <memory>

class sealverify : public QObject {
    Q_OBJECT
public:
    explicit sealverify(QObject* parent = nullptr);
    // Waits for a queued verification that is still running; its remaining
    // files are not checked.
    ~sealverify() override;

    // True when every watermark record of the file at the local path
    // `userName` matches its frame (the toolkit's full check). Blocks until
    // the toolkit has read the whole file; any thread. Logs the outcome.
    Q_INVOKABLE bool proof(const QString& userName);

    // The same checks, one after another in list order, on a pool thread:
    // proofFinished(path, passed) arrives on this object's thread once per
    // path, in order. Calls made while one runs queue behind it.
    Q_INVOKABLE void proofAsync(const QStringList& paths);

    // The local path of a file URL; empty for any other URL.
    Q_INVOKABLE QString toLocalFile(const QUrl& url) const;

signals:
    void proofFinished(const QString& path, bool passed);

private:
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
};
