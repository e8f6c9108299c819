#pragma once
// The zip writer shared by the client and AssistPanel: packs files into one
// new deflate archive through minizip.

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>

class Izip_process_interface {
public:
    virtual ~Izip_process_interface() = default;
    // Flat archive, one entry per file named after its base name. True when the
    // archive was closed without error and every listed file went in whole.
    virtual bool zipFiles(const QString& archivePath, const QStringList& files) = 0;
    // Entries named folder + "/" + base name; stopZip() ends it early (the entry
    // being copied keeps what was copied so far).
    virtual bool zipFilesWithFolders(const QString& archivePath, const QList<QPair<QString, QString>>& entries) = 0;
    virtual void stopZip() = 0;
    // The files of the last job that are whole in its closed archive; empty
    // when the archive could not be closed. Only these may be deleted.
    virtual QStringList writtenFiles() const = 0;
};

class Zip_process : public QObject, public Izip_process_interface {
    Q_OBJECT
public:
    explicit Zip_process(QObject* parent = nullptr);
    ~Zip_process() override;

    bool zipFiles(const QString& archivePath, const QStringList& files) override;
    bool zipFilesWithFolders(const QString& archivePath, const QList<QPair<QString, QString>>& entries) override;
    void stopZip() override;
    QStringList writtenFiles() const override { return m_written; }

private:
    bool run(const QString& archivePath, const QList<QPair<QString, QString>>& entries, bool honourStop);
    void closeOpen();

    void* m_archive = nullptr; // zipFile
    bool m_entryOpen = false;
    std::atomic<bool> m_stop{false};
    QStringList m_written;
};

// The factory keeps the writer it made last; it never destroys a writer while
// the program runs (callers may still hold one), only at exit.
Izip_process_interface* CreateZipProcess();
void ReleaseZipProcess();
