#pragma once

// The face-profile operation controller that QML creates: the five server
// operations of its base class over each server's AI command interface
// (JSON command envelopes, profile photos, local-store uploads), every
// request with a 30 s transfer time-out and logged to the network log of the
// channel's server. GUI thread only; no callback runs after the controller
// is gone.

#include "aiservices/qfaceprofileoperationcontroller.h"

class ZoltHttp1Nam;
class QNetworkReply;

class ZoltFaceProfileOperationController : public QFaceProfileOperationController {
    Q_OBJECT
public:
    static constexpr int TransferTimeoutMs = 30000;
    static constexpr int CommandLogBytes = 4096;
    static constexpr int UploadLogBytes = 2048;

    explicit ZoltFaceProfileOperationController(QObject* parent = nullptr);

    // The image type uploaded for a file name, by its ending in any case.
    static QString contentTypeFor(const QString& fileName);
    // Lets tests shorten the transfer time-out.
    static void setTransferTimeoutMs(int ms);

protected:
    QJsonArray faceServices() override;
    QFaceProfileStoreCatalog::OwnerInfo ownerInfo(const QString& channelId) override;
    void sendCommand(const QString& channelId, const QString& subject, const QString& path, const QString& method,
                     const QJsonObject& body, CommandCallback callback) override;
    void fetchProfileImage(const QString& channelId, const QString& subject, const QString& profileId,
                           const QString& faceId, BytesCallback callback) override;
    void uploadPhoto(const QString& channelId, const QString& subject, const QString& fileName,
                     const QByteArray& bytes, CommandCallback callback) override;

private:
    QNetworkReply* post(const QString& channelId, const QByteArray& contentType, const QByteArray& body);
    void log(const QString& channelId, const QString& line) const;
    // Logs the end of a JSON request ("[RECV] <endpoint> <what> ...", the
    // body cut at `logBytes`) and calls back once with its object.
    void finishJson(QNetworkReply* reply, const QString& channelId, const QString& what, int logBytes,
                    CommandCallback callback);

    ZoltHttp1Nam* m_network;
};
