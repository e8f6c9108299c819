#pragma once

#include <QString>

#include <string>

// The OAuth client a Center sign-in presents. It belongs to the installation,
// not to the code: "Center/oauthClientId" and "Center/oauthClientSecret" in
// the data folder's app.ini, each 32 hexadecimal digits. There is no default;
// a value of another form is ignored with a warning (the secret is never
// logged).
namespace CenterOAuthSetting {

inline constexpr char kIdKey[] = "Center/oauthClientId";
inline constexpr char kSecretKey[] = "Center/oauthClientSecret";

struct Client {
    std::string id;
    std::string secret;
};

Client read(const QString& dataDirPath);
// Reads the client and hands it to the server agents (empty values when it
// is not configured). True when both values are set.
bool apply(const QString& dataDirPath);

} // namespace CenterOAuthSetting
