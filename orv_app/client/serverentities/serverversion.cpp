#include "serverversion.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

const wchar_t* const kClientVersion = L"2.9.0.1770";

namespace {

// Lowest accepted versions per server kind; only "lower" is read.
const char kVersionRangeTable[] = R"({
  "orvpro_cms_server": {"upper": "0.0.0.0", "lower": "1.0.0.0"},
  "orvpro_server": {"upper": "0.0.0.0", "lower": "1.0.0.0"},
  "orv5_server": {"upper": "5.1.3", "lower": "5.1.3"},
  "orv5_pc_client": {"upper": "5.1.3", "lower": "5.1.3"}
})";

QStringList partsOf(const std::string& text)
{
    return QString::fromStdString(text).split(QLatin1Char('.'), Qt::KeepEmptyParts);
}

// The first n parts as decimal numbers; false when fewer parts exist or one
// of them is not a number.
bool firstParts(const std::string& text, long long out[], int n)
{
    const QStringList parts = partsOf(text);
    if (parts.size() < n)
        return false;
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        out[i] = parts[i].toLongLong(&ok, 10);
        if (!ok)
            return false;
    }
    return true;
}

QString clientVersion()
{
    return QString::fromWCharArray(kClientVersion);
}

// "major.minor.patch.0" of this client.
std::string clientReleaseText()
{
    const QStringList own = clientVersion().split(QLatin1Char('.'));
    return QStringLiteral("%1.%2.%3.0").arg(own.value(0), own.value(1), own.value(2)).toStdString();
}

// Steps shared by both checks once the version is known not to be newer
// than this client: the same release compares builds.
uint32_t compareBuild(const std::string& version)
{
    const QStringList own = clientVersion().split(QLatin1Char('.'));
    const QStringList theirs = partsOf(version);
    if (own.mid(0, 3) != theirs.mid(0, 3))
        return 0;
    // A release text without a build (three parts) has nothing to compare.
    if (theirs.size() < 4)
        return 0;
    const int ownBuild = own.value(3).toInt();
    const int theirBuild = theirs[3].toInt();
    qDebug() << "check build date" << ownBuild << theirBuild;
    return ownBuild < theirBuild ? kVersionNeedsNewerBuild : 0;
}

} // namespace

bool CompareVersion(const std::string& version, const std::string& reference)
{
    long long ref[3], ver[3];
    if (!firstParts(reference, ref, 3) || !firstParts(version, ver, 3))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (ver[i] != ref[i])
            return ver[i] > ref[i];
    }
    return true;
}

bool CompareVersion4(const std::string& version, const std::string& reference)
{
    // A version that does not read as four numbers is not "at least" any
    // version: "2.x.0.9" or "2.1" must not turn on what 2.0.0.8 brought.
    long long ref[4], ver[4];
    if (!firstParts(reference, ref, 4) || !firstParts(version, ver, 4))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (ver[i] != ref[i])
            return ver[i] > ref[i];
    }
    return true;
}

void ReadVersionLowerBounds(std::string& serverLower, std::string& centerLower)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(kVersionRangeTable));
    const QJsonObject table = doc.isObject() ? doc.object() : QJsonObject();
    serverLower =
        table.value(QStringLiteral("orvpro_server")).toObject().value(QStringLiteral("lower")).toString().toStdString();
    centerLower = table.value(QStringLiteral("orvpro_cms_server"))
                      .toObject()
                      .value(QStringLiteral("lower"))
                      .toString()
                      .toStdString();
}

uint32_t CheckServerVersion(const std::string& version)
{
    if (partsOf(version).size() < 3)
        return kVersionTooOld;
    std::string serverLower = "1.0.0.0", centerLower = "1.0.0.0";
    ReadVersionLowerBounds(serverLower, centerLower);
    if (!CompareVersion(version, serverLower))
        return kVersionTooOld;
    if (!CompareVersion(clientReleaseText(), version))
        return kVersionNeedsNewerClient;
    return compareBuild(version);
}

uint32_t CheckCenterVersion(const std::string& version, const std::string& minimumClient)
{
    if (partsOf(version).size() < 3)
        return kVersionTooOld;
    std::string serverLower = "1.0.0.0", centerLower = "1.0.0.0";
    ReadVersionLowerBounds(serverLower, centerLower);
    if (!CompareVersion(version, centerLower))
        return kVersionTooOld;
    const std::string own = clientReleaseText();
    if (!CompareVersion(own, minimumClient) || !CompareVersion(own, version))
        return kVersionNeedsNewerClient;
    return compareBuild(version);
}

bool IsLidPresent(const std::string& lid)
{
    if (!lid.empty())
        return true;
    qDebug() << "Lid is Null";
    return false;
}
