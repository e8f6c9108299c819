#pragma once

// Sign-in with the maker's cloud account: a browser sign-in (OAuth 2
// authorisation code with PKCE S256, through the loopback receiver), token
// refresh for several stored accounts, user information and the accounts'
// device lists.

#include <QAtomicInteger>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class ZcOauth2Helper;

// The client's product name, as the browser's result page names it.
QString clientProductName();

class OauthManager : public QObject {
    Q_OBJECT
public:
    static OauthManager* instance();

    // The deployment's cloud settings, keys of the INI file at `iniPath`
    // (the constructor reads the app.ini beside the program); none has a
    // built-in value:
    //   cloudAlphaSite/useAlphaSite              the maker's test site (default false)
    //   Cloud/accountSiteGlobal, .../accountSiteChina, Cloud/accountApiGlobal,
    //   .../accountApiChina, Cloud/deviceApiGlobal, .../deviceApiChina,
    //   Cloud/clientId, Cloud/clientSecret       the production site
    //   Cloud/alphaAccountSiteGlobal, .../alphaAccountSiteChina,
    //   Cloud/alphaDeviceApiGlobal, .../alphaDeviceApiChina,
    //   Cloud/alphaClientId, Cloud/alphaClientSecret  the test site (its
    //                                            account API is its account site)
    // Base URLs are https ("/" is added at the end when missing); other
    // schemes are ignored with a warning. The profile link of the result page
    // always uses the production account site.
    void loadDeploymentSettings(const QString& iniPath);
    bool useAlphaSite() const;
    // The client identifier of the current site (the relay's application id).
    QString clientId() const;

    // Starts a browser sign-in; the outcome arrives through signals. Always
    // false. Any sign-in in progress is abandoned first. Without the cloud
    // settings nothing is sent and zidDevicesAddedFailed is emitted.
    Q_INVOKABLE bool zidLogin();
    // A new verifier and the sign-in page's URL for it; only the latest URL
    // can complete.
    Q_INVOKABLE QString accountSignInUrl();
    // Renews an account's tokens: [access token, refresh token], empty on any
    // failure. A rejected refresh token ("invalid_grant") marks the account
    // for isZidReauthRequired. Blocks the calling thread for up to 30 s.
    Q_INVOKABLE QStringList refreshToken(const QString& userID, const QString& accessToken,
                                         const QString& refreshToken, bool skipDbUpdate = false);
    Q_INVOKABLE bool isZidReauthRequired(const QString& userID) const;
    // Fetches one device of a stored account again (owned, else the shared
    // and organisation lists) and stores its row; false without a stored
    // access token.
    Q_INVOKABLE bool getThisZOLTCloudNASEntry(const QString& userID, const QString& deviceID);
    // Owned devices (all, or the one given) with `accessToken`.
    Q_INVOKABLE bool getZOLTCloudNASEntries(const QString& accessToken, const QString& deviceID = QString());
    bool getSharedToMeNASEntries(const QString& accessToken);
    bool getOrganizationNASEntries(const QString& accessToken);
    // Whether the device API lists `method` ("ddns", "tethra_p2p") among the
    // device's network resources; blocks the calling thread up to 30 s. The
    // application state's check of a stored device's connection methods is
    // this same request, at the base the manager gives it.
    bool checkIsEnabled(const QString& deviceID, const QString& accessToken, const QString& method);
    // Diagnostic: getThisZOLTCloudNASEntry with the result dropped.
    Q_INVOKABLE void testCGI(const QString& userID, const QString& deviceID);
    // Ends any sign-in in progress.
    Q_INVOKABLE void resetOauthManager();
    // Refreshes every stored account and lists its devices again on the
    // global thread pool; zidAccountsLoadingFinished when done. A second call
    // while a pass runs does nothing.
    Q_INVOKABLE void loadAllZidAccounts();

    // For tests: the limit of one cloud request (ms, default 30000).
    void setRequestTimeout(int ms) { m_requestTimeoutMs.storeRelaxed(ms); }
    // The loopback receiver's port of the sign-in in progress (-1 after a
    // reset, 0 before the first sign-in).
    int port() const { return m_port; }

signals:
    void accessTokenReady();
    void zidAccountSigningIn(const QString& userEmail, const QString& userID);
    void newZidDeviceAdded(const QString& userID, const QString& userEmail, const QString& accessToken,
                           const QString& refreshToken, const QString& deviceID, const QString& cloudDeviceName,
                           const QString& serverHostName, const QString& lanPort, const QString& lanSecurePort,
                           const QString& serverType, const QString& deviceCategory, bool zidLoginEnabled);
    void zidDevicesAddedSucceed(const QString& userEmail);
    void zidDevicesAddedFailed();
    void onZCloudOauthFlowDone();
    void zidAccountsLoadingFinished();
    // The account's stored refresh token was rejected (true) or renewed
    // again (false). Emitted from the thread that made the change.
    void zidReauthRequiredChanged(const QString& userID, bool required);

private slots:
    void slotOauthCodeArrived();

public:
    // The cloud's addresses and client registration for one site and
    // region, resolved when a request is made.
    struct Endpoints {
        QString accountSite, accountApi, deviceApi, profileSite, clientId, clientSecret;
        QStringList missing; // keys not configured
    };
    // The account a device list belongs to; its values go into the rows and
    // newZidDeviceAdded.
    struct Account {
        QString userID, userEmail, accessToken, refreshToken;
    };

private:
    OauthManager();
    ~OauthManager() override;

    Endpoints endpoints() const;
    // Hands the device API base of the current site and region to the
    // application state's connection-method check (GUI thread).
    void publishDeviceApiBase();
    void runCodeExchange(quint64 generation, QPointer<ZcOauth2Helper> receiver);
    bool getUserInfo(const Endpoints& ep, const QString& accessToken, const QString& refreshToken);
    QStringList refreshTokenWith(const Endpoints& ep, const QString& userID, const QString& accessToken,
                                 const QString& refreshToken, bool skipDbUpdate);
    bool fetchDevices(const Endpoints& ep, const Account& account, const QString& category,
                      const QString& deviceID = QString());
    bool ownedDevices(const Endpoints& ep, const Account& account, const QString& deviceID);
    bool parseAndEmitDevices(const QString& reply, const QString& category, const Account& account);
    void setZidReauthRequired(const QString& userID, bool required);
    QString syncRequest(const QString& url, const QByteArray& body, const QString& method, const QString& bearer);
    Account currentAccount() const;
    void loadPass(const Endpoints& ep, const QList<Account>& work);

    // Guards the settings and the re-authentication set.
    mutable QMutex m_mutex;
    bool m_useAlphaSite = false;
    QHash<QString, QString> m_settings;
    QSet<QString> m_reauthRequired;

    // GUI thread only.
    QString m_codeVerifier, m_redirectUri, m_accessToken, m_refreshToken, m_userEmail, m_userID;
    int m_port = 0;
    QPointer<ZcOauth2Helper> m_receiver;
    quint64 m_generation = 0;

    QAtomicInteger<bool> m_loadInProgress = false;
    QAtomicInteger<bool> m_quitting = false;
    QAtomicInt m_requestTimeoutMs = 30000;
};
