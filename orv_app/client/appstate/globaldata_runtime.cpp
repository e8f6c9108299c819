// Runtime services without a database behind them: the record of the video
// players' engine streams, checked at exit, and the synchronous download of a
// server's picture into a local file.

#include "globaldata.h"

#include "tlspeertrust.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

void GlobalData::recordPlayer(QObject* player, bool destroyed)
{
    if (!player) {
        qDebug() << "player record error! player is null.";
        return;
    }
    m_players[player] = PlayerEntry{player, destroyed};
    qDebug().noquote() << "player" << player << (destroyed ? "destory" : "created") << ". channelID:"
                       << player->property("channelID").toString();
}

void GlobalData::checkPlayersReleased()
{
    bool straggler = false;
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (it->released || !it.key())
            continue;
        straggler = true;
        QObject* player = it->player.data();
        if (!player) {
            // Gone without telling: there is nothing left to release.
            qDebug() << "check player record. player" << static_cast<const void*>(it.key())
                     << "deleted before its stream was released.";
            it->released = true;
            continue;
        }
        qDebug().noquote() << "check player record. player" << player << player->property("channelID").toString()
                           << "not destory yet.";
        QMetaObject::invokeMethod(player, "release", Qt::DirectConnection);
    }
    if (!straggler)
        qDebug() << "all player released.";
}

bool GlobalData::downloadImage(const QString& src, const QString& dest)
{
    // The nested loop would let a second call start inside the first.
    if (m_downloadingImage) {
        qWarning() << "download image refused: another download is running";
        return false;
    }
    if (QCoreApplication::closingDown())
        return false;
    m_downloadingImage = true;

    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(src)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json;charset=UTF-8"));
    QNetworkReply* reply = manager.get(request);
    TlsPeerTrust::watch(reply);

    bool saved = false;
    bool oversized = false;
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (oversized || (received <= kImageDownloadMaxBytes && total <= kImageDownloadMaxBytes))
            return;
        oversized = true;
        qWarning() << "download image too large:" << std::max(received, total) << "bytes";
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (oversized) {
            // Already logged; the aborted reply's error says nothing more.
        } else if (reply->error() != QNetworkReply::NoError) {
            qWarning().noquote() << reply->errorString();
        } else {
            const QImage image = QImage::fromData(reply->readAll(), "JPG");
            if (image.isNull()) {
                qDebug() << "download image empty";
            } else {
                // A failed save keeps whatever file was there before.
                QSaveFile file(dest);
                const QByteArray format = QFileInfo(dest).suffix().toLatin1();
                saved = file.open(QIODevice::WriteOnly) && image.save(&file, format.constData()) && file.commit();
                if (!saved)
                    qWarning().noquote() << "download image not saved to" << dest;
            }
        }
        reply->deleteLater();
        loop.quit();
    });
    QTimer::singleShot(m_imageDownloadTimeoutMs, &loop, &QEventLoop::quit);
    // Quitting the application also ends this nested loop.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished()) {
        qWarning().noquote() << "download image timed out:" << src;
        reply->disconnect(&loop);
        reply->abort(); // the manager deletes it on return
    }
    m_downloadingImage = false;
    return saved;
}
