#include "zip_process.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <minizip/zip.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex g_factoryMutex;
std::vector<std::unique_ptr<Zip_process>> g_writers; // freed at exit
Zip_process* g_current = nullptr;

QString baseName(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

Zip_process::Zip_process(QObject* parent) : QObject(parent) {}

Zip_process::~Zip_process()
{
    closeOpen();
}

void Zip_process::closeOpen()
{
    if (!m_archive)
        return;
    if (m_entryOpen)
        zipCloseFileInZip(static_cast<zipFile>(m_archive));
    zipClose(static_cast<zipFile>(m_archive), nullptr);
    m_archive = nullptr;
    m_entryOpen = false;
}

bool Zip_process::zipFiles(const QString& archivePath, const QStringList& files)
{
    QList<QPair<QString, QString>> entries;
    for (const QString& f : files)
        entries.append({f, QString()});
    return run(archivePath, entries, false);
}

bool Zip_process::zipFilesWithFolders(const QString& archivePath, const QList<QPair<QString, QString>>& entries)
{
    return run(archivePath, entries, true);
}

void Zip_process::stopZip()
{
    m_stop.exchange(true);
}

bool Zip_process::run(const QString& archivePath, const QList<QPair<QString, QString>>& entries, bool honourStop)
{
    closeOpen();
    m_written.clear();
    auto* zf = zipOpen64(archivePath.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    if (!zf) {
        qDebug().noquote() << "zipOpen64 false strZipFileName:" << archivePath;
        return false;
    }
    m_archive = zf;
    QStringList whole;
    bool allWhole = !entries.isEmpty();
    bool anyOpened = false;
    bool lastOk = false;
    QByteArray piece;
    bool openEntryListed = false; // the open entry's file is the last of `whole`
    auto closeEntry = [&]() -> bool {
        const bool ok = zipCloseFileInZip(zf) == ZIP_OK;
        if (!ok && openEntryListed)
            whole.removeLast();
        m_entryOpen = false;
        openEntryListed = false;
        return ok;
    };
    for (const auto& [path, folder] : entries) {
        if (m_entryOpen && !closeEntry())
            allWhole = false;
        if (honourStop && m_stop.load())
            break;
        const QDateTime now = QDateTime::currentDateTime();
        zip_fileinfo info{};
        info.tmz_date.tm_sec = static_cast<uInt>(now.time().second());
        info.tmz_date.tm_min = static_cast<uInt>(now.time().minute());
        info.tmz_date.tm_hour = static_cast<uInt>(now.time().hour());
        info.tmz_date.tm_mday = static_cast<uInt>(now.date().day());
        info.tmz_date.tm_mon = static_cast<uInt>(now.date().month() - 1);
        info.tmz_date.tm_year = static_cast<uInt>(now.date().year());
        const QString name =
            folder.isEmpty() && !honourStop ? baseName(path) : folder + QLatin1Char('/') + baseName(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "zipFiles file is not open:" << path;
            allWhole = false;
            lastOk = false;
            continue;
        }
        anyOpened = true;
        if (zipOpenNewFileInZip4_64(zf, name.toLocal8Bit().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    0, 0, 0) != ZIP_OK) {
            allWhole = false;
            lastOk = false;
            continue;
        }
        bool writeOk = true;
        bool stopped = false;
        // Pieces of at most one line (and at most 64 KiB), bytes unchanged.
        while (true) {
            if (honourStop && m_stop.load()) {
                stopped = !file.atEnd() || file.isSequential();
                break;
            }
            piece = file.readLine(65536);
            if (piece.isEmpty()) {
                if (file.error() != QFileDevice::NoError)
                    writeOk = false;
                break;
            }
            if (zipWriteInFileInZip(zf, piece.constData(), static_cast<unsigned>(piece.size())) != ZIP_OK) {
                writeOk = false;
                break;
            }
        }
        file.close();
        m_entryOpen = writeOk;
        lastOk = writeOk;
        if (writeOk && !stopped) {
            whole << path;
            openEntryListed = true;
        } else {
            allWhole = false;
        }
        if (!writeOk)
            zipCloseFileInZip(zf);
    }
    bool closed = true;
    if (m_entryOpen && !closeEntry())
        closed = false;
    if (zipClose(zf, nullptr) != ZIP_OK)
        closed = false;
    m_archive = nullptr;
    if (!closed) {
        qDebug().noquote() << "zip archive not closed:" << archivePath;
        return false;
    }
    m_written = whole;
    if (honourStop)
        return anyOpened && lastOk;
    return allWhole;
}

Izip_process_interface* CreateZipProcess()
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_writers.push_back(std::make_unique<Zip_process>());
    g_current = g_writers.back().get();
    return g_current;
}

void ReleaseZipProcess()
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_current = nullptr;
}
