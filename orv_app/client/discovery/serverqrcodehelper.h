#pragma once

// The texts of the pairing QR code: the current login's server as a
// "surv"/"dizod" URL, or a local multi-server profile's members as a
// "didizu" URL carrying them in Base64url JSON. Never a password. QML draws
// them through "image://qProvider/qrcode/" + the percent-encoded text.

#include <QObject>
#include <QString>
#include <QVariantList>

class ServerQrCodeHelper : public QObject {
    Q_OBJECT
public:
    // `session` answers the properties ip, port, useSSL, username and
    // hostname; without one the data service is asked.
    explicit ServerQrCodeHelper(QObject* parent = nullptr, QObject* session = nullptr)
        : QObject(parent), m_session(session)
    {}

    // Empty when the session has no server address.
    Q_INVOKABLE QString buildCurrentServerUrl() const;
    // Members as the login-profile member list gives them; empty when none
    // has an address.
    Q_INVOKABLE QString buildMultiServerUrl(const QVariantList& members) const;

    // The two texts from plain values, for callers and tests without a session.
    static QString currentServerUrl(const QString& ip, int port, bool useSsl, const QString& user,
                                    const QString& hostname);

private:
    QObject* m_session = nullptr;
};
