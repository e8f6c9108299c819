#pragma once

// Discovery, account sign-in and relay objects the QML registry publishes or
// registers. They are stand-ins that answer as "nothing found, nothing signed in".

#include <QDebug>
#include <QObject>
#include <QString>

class QLocalMultiServerControl : public QObject {
    Q_OBJECT
public:
    explicit QLocalMultiServerControl(QObject* parent = nullptr) : QObject(parent) {}
signals:
    void serversRedirectedToHttps();
};

class ZoltFileUploader : public QObject {
    Q_OBJECT
public:
    explicit ZoltFileUploader(QObject* parent = nullptr) : QObject(parent) {}
};

class OauthManager : public QObject {
    Q_OBJECT
public:
    static OauthManager* instance()
    {
        static OauthManager manager;
        return &manager;
    }
    // Renews a saved account's tokens; the account service is not built yet.
    Q_INVOKABLE void refreshToken(const QString& userId, const QString& accessToken, const QString& refreshToken)
    {
        Q_UNUSED(accessToken)
        Q_UNUSED(refreshToken)
        qDebug() << "[oauthManager] refreshToken not built; user" << userId;
    }

private:
    OauthManager() = default;
};

class TethraP2PManager : public QObject {
    Q_OBJECT
public:
    static TethraP2PManager* instance()
    {
        static TethraP2PManager manager;
        return &manager;
    }

private:
    TethraP2PManager() = default;
};

class SearchLanManager : public QObject {
    Q_OBJECT
public:
    static SearchLanManager* instance()
    {
        static SearchLanManager manager;
        return &manager;
    }
    Q_INVOKABLE void startSearching() { qDebug() << "LAN search not built"; }
    Q_INVOKABLE void stopSearching() {}
signals:
    void nasObjectAdded(QObject* object);

private:
    SearchLanManager() = default;
};

class ServerQrCodeHelper : public QObject {
    Q_OBJECT
public:
    explicit ServerQrCodeHelper(QObject* parent = nullptr) : QObject(parent) {}
};
