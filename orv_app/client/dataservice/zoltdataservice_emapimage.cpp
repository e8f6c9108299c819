// The picture of an e-map fetched through the session box and kept beside
// the client's other e-map files; its hash is remembered only for a picture
// that was written.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunemap.h"
#include "videoplayer/threadhandoff.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

void ZoltDataService::startEMapImageDownload(const QString& guid, const QString& path, const QByteArray& hash)
{
    videoplayer::startOnPool([this, guid, path, hash] { downloadEMapImage(guid, path, hash); });
}

bool ZoltDataService::downloadEMapImage(const QString& guid, const QString& path, const QByteArray& hash)
{
    qDebug().noquote() << "downloadEMapImage to" << path;
    // Held for the call: the box is not released under it.
    const FederateBoxRef box = federateBoxRef();
    if (!box) {
        qDebug() << "downloadEMapImage skipped: federate box released (logout in progress)";
        return false;
    }
    std::string image, second, third;
    const uint32_t r = box->DownloadEMapImage(guid.toStdString(), image, second, third);
    if (r != 0) {
        qDebug().noquote() << "downloadEMapImage fail 0x" + QString::number(r, 16);
        return false;
    }
    // The picture may come as Base64 text or as the file's bytes.
    const QByteArray raw = QByteArray::fromStdString(image);
    const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray bytes = decoded ? *decoded : raw;
    // Written to a temporary file and renamed over the old picture, so a
    // failed write never leaves a cut picture under the map's name.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The picture lies in the owner-only data folder: owner-only too (a file
    // system without modes leaves it as it is).
    const auto ownerOnly = [&file] {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    };
    const bool written = !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && ownerOnly() &&
                         file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        qDebug() << "downloadEMapImage fail";
        return false;
    }
    qDebug() << "downloadEMapImage done size:" << raw.size() << QString::fromStdString(second);
    // The hash this download was started for, now that its picture exists;
    // stored through the GUI thread's database connection.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([this, guid, hash] {
                                  if (GlobalData* gd = GlobalData::instance())
                                      gd->writeKeyValue(QStringLiteral("emapHash"), guid, QString::fromLatin1(hash));
                                  if (QArdunEMap* emap = m_emapTable.value(guid); emap && !emap->downloaded())
                                      emap->setDownloaded(true);
                              }));
    return true;
}
