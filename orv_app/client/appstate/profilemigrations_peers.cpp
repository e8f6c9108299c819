// ProfileMigrations: migration offers and peer profiles: what a server reports about
// a migration between its legacy and newer surveillance services, kept in the
// metadata of a single-server profile's member, and the linked peer profile
// that signs in to the legacy service.
#include "profilemigrations.h"

#include "globaldata.h"
#include "loginprofilestore.h"

#include "profilestore_p.h"

#include <QDebug>

using namespace profilestore;

namespace {
const QString kDazu = QStringLiteral("migration_dazu_uid");
}

QString ProfileMigrations::validateMigrationDazu(const QString& profileGUID, const QString& memberGUID,
                                                 const QString& linkedGUID)
{
    if (linkedGUID.isEmpty())
        return {};
    QSqlDatabase d = db();
    if (d.isOpen()) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT 1 FROM loginProfileInfoTable WHERE profileGUID = ?"));
        bindText(q, linkedGUID);
        if (q.exec() && q.next())
            return linkedGUID;
    }
    qInfo().noquote() << "[migration] clearing stale link" << profileGUID << "->" << linkedGUID;
    m_profiles.updateServerMemberMetaData(profileGUID, memberGUID, kDazu, QString());
    return {};
}

bool ProfileMigrations::isMigrationPeerProfile(const QString& profileGUID)
{
    const QString member = m_profiles.getSingleServerLoginMemberGUID(profileGUID);
    if (member.isEmpty())
        return false;
    return m_profiles.loadServerMemberMetaAll(profileGUID, member)
               .value(QStringLiteral("is_migration_peer"))
               .toString() == QLatin1String("1");
}

QString ProfileMigrations::migrationPeerPrefixOfProfile(const QString& profileGUID)
{
    const QString member = m_profiles.getSingleServerLoginMemberGUID(profileGUID);
    if (member.isEmpty())
        return {};
    return m_profiles.loadServerMemberMetaAll(profileGUID, member)
        .value(QStringLiteral("migration_peer_prefix"))
        .toString();
}

QString ProfileMigrations::resolveMigrationLinkedProfile(const QString& profileGUID)
{
    const QString member = m_profiles.getSingleServerLoginMemberGUID(profileGUID);
    if (member.isEmpty())
        return {};
    return validateMigrationDazu(profileGUID, member,
                                 m_profiles.loadServerMemberMetaAll(profileGUID, member).value(kDazu).toString());
}

QVariantMap ProfileMigrations::migrationProfileState(const QString& profileGUID)
{
    QVariantMap m{{QStringLiteral("isPeer"), false},
                  {QStringLiteral("linkedGUID"), QString()},
                  {QStringLiteral("linkedName"), QString()},
                  {QStringLiteral("lastStatus"), QString()},
                  {QStringLiteral("candidatePrefix"), QString()},
                  {QStringLiteral("candidateName"), QString()},
                  {QStringLiteral("hasCandidate"), false},
                  {QStringLiteral("isMigrationRelated"), false}};
    const QString member = m_profiles.getSingleServerLoginMemberGUID(profileGUID);
    if (member.isEmpty())
        return m;
    const QVariantMap meta = m_profiles.loadServerMemberMetaAll(profileGUID, member);
    const bool isPeer = meta.value(QStringLiteral("is_migration_peer")).toString() == QLatin1String("1");
    const QString linked = validateMigrationDazu(profileGUID, member, meta.value(kDazu).toString());
    const QString lastStatus = meta.value(QStringLiteral("migration_last_status")).toString();
    const QString prefix = meta.value(QStringLiteral("migration_candidate_prefix")).toString();
    m[QStringLiteral("isPeer")] = isPeer;
    m[QStringLiteral("linkedGUID")] = linked;
    m[QStringLiteral("linkedName")] = linked.isEmpty() ? QString() : m_profiles.loadLoginProfileName(linked);
    m[QStringLiteral("lastStatus")] = lastStatus;
    m[QStringLiteral("candidatePrefix")] = prefix;
    m[QStringLiteral("candidateName")] = meta.value(QStringLiteral("migration_candidate_name")).toString();
    m[QStringLiteral("hasCandidate")] = !prefix.isEmpty();
    m[QStringLiteral("isMigrationRelated")] = isPeer || !linked.isEmpty() || !prefix.isEmpty() || !lastStatus.isEmpty();
    return m;
}

bool ProfileMigrations::evaluateAndRecordMigrationOffer(const QString& profileGUID, bool offerEligible,
                                                        bool hasConnectablePeer, const QString& status,
                                                        const QString& peerPrefix, const QString& peerName)
{
    const QString member = m_profiles.getSingleServerLoginMemberGUID(profileGUID);
    if (member.isEmpty())
        return false;
    const QVariantMap meta = m_profiles.loadServerMemberMetaAll(profileGUID, member);
    const bool prevHadPeer =
        meta.value(QStringLiteral("migration_snapshot")).toString().startsWith(QLatin1String("1|"));
    const bool isPeer = meta.value(QStringLiteral("is_migration_peer")).toString() == QLatin1String("1");
    const bool dismissed = meta.value(QStringLiteral("migration_offer_dismissed")).toString() == QLatin1String("1");
    const bool peerExists = !validateMigrationDazu(profileGUID, member, meta.value(kDazu).toString()).isEmpty();
    const bool shouldOffer = offerEligible && !isPeer && !peerExists && !dismissed && !prevHadPeer;
    QVariantMap record{
        {QStringLiteral("migration_snapshot"),
         QStringList{hasConnectablePeer ? QStringLiteral("1") : QStringLiteral("0"), status, peerPrefix}.join(
             QLatin1Char('|'))},
        {QStringLiteral("migration_last_status"), status}};
    if (hasConnectablePeer) {
        record.insert(QStringLiteral("migration_candidate_prefix"), peerPrefix);
        record.insert(QStringLiteral("migration_candidate_name"), peerName);
    }
    m_profiles.updateServerMemberMetaDataBatch(profileGUID, member, record);
    qInfo().noquote() << "[migration] evaluateOffer profile=" << profileGUID << "offerEligible=" << offerEligible
                      << "hasPeer=" << hasConnectablePeer << "prevHadPeer=" << prevHadPeer << "isPeer=" << isPeer
                      << "peerExists=" << peerExists << "dismissed=" << dismissed << "=> shouldOffer=" << shouldOffer;
    return shouldOffer;
}

bool ProfileMigrations::recordMigrationOfferDismissed(const QString& profileGUID)
{
    const QString member = m_profiles.getSingleServerLoginMemberGUID(profileGUID);
    if (member.isEmpty())
        return false;
    qInfo().noquote() << "[migration] offer dismissed (don't ask again) for" << profileGUID;
    return m_profiles.updateServerMemberMetaData(profileGUID, member, QStringLiteral("migration_offer_dismissed"),
                                                 QStringLiteral("1"));
}

QString ProfileMigrations::createMigrationPeerProfile(const QString& sourceProfileGUID, const QString& peerPrefix,
                                                      const QString& peerDisplayName, const QString& peerProduct)
{
    Q_UNUSED(peerProduct)
    if (sourceProfileGUID.isEmpty() || peerPrefix.isEmpty()) {
        qWarning().noquote() << "[migration] createPeerProfile invalid args" << sourceProfileGUID << peerPrefix;
        return {};
    }
    const QString existing = resolveMigrationLinkedProfile(sourceProfileGUID);
    if (!existing.isEmpty()) {
        qInfo().noquote() << "[migration] peer already exists, reuse" << existing;
        return existing;
    }
    const QString sourceMember = m_profiles.getSingleServerLoginMemberGUID(sourceProfileGUID);
    if (sourceMember.isEmpty()) {
        qWarning().noquote() << "[migration] createPeerProfile: source is not a single-server profile"
                             << sourceProfileGUID;
        return {};
    }
    const QVariantList members = m_profiles.loadLoginProfileMemberList(sourceProfileGUID, QStringLiteral("DESC"));
    if (members.isEmpty()) {
        qWarning().noquote() << "[migration] createPeerProfile: source member not found" << sourceProfileGUID;
        return {};
    }
    const QVariantMap src = members.first().toMap();
    const QString peerGUID = GlobalData::newGuid();
    const QString peerMember = GlobalData::newGuid();
    QString baseName = m_profiles.loadLoginProfileName(sourceProfileGUID);
    if (baseName.isEmpty())
        baseName = src.value(QStringLiteral("serverName")).toString();
    const QString name = QStringLiteral("%1 (%2)").arg(baseName, peerDisplayName);
    const QString serverType = migrationProductDisplayName(peerDisplayName);
    if (!m_profiles.updateLoginProfile(peerGUID, name, false, QString())) {
        qWarning() << "[migration] createPeerProfile: updateLoginProfile failed";
        return {};
    }
    const auto v = [&src](const char* k) { return src.value(QLatin1String(k)).toString(); };
    if (!m_profiles.writeServerToLoginProfile(peerGUID, peerMember, v("ip"), v("port"), v("securePort"),
                                              src.value(QStringLiteral("ssl")).toBool(), v("user"), v("pwd"),
                                              v("serverName"), v("serverOSType"), serverType, peerPrefix,
                                              v("fwBuildDate"), v("fwVersion"), v("serverModel"), v("serverAliasName"),
                                              v("deviceID"), v("cloudDeviceName"), v("userID"), v("userEmail"))) {
        qWarning() << "[migration] createPeerProfile: writeServerToLoginProfile failed; rolling back";
        m_profiles.removeLoginProfileAndMembers(peerGUID);
        return {};
    }
    m_profiles.updateServerMemberMetaDataBatch(peerGUID, peerMember,
                                               {{QStringLiteral("is_migration_peer"), QStringLiteral("1")},
                                                {QStringLiteral("migration_peer_prefix"), peerPrefix},
                                                {kDazu, sourceProfileGUID}});
    m_profiles.updateServerMemberMetaData(sourceProfileGUID, sourceMember, kDazu, peerGUID);
    qInfo().noquote() << "[migration] created peer profile" << peerGUID << "type=" << serverType
                      << "prefix=" << peerPrefix << "<- source" << sourceProfileGUID;
    return peerGUID;
}

QString ProfileMigrations::createMigrationPeerFromCandidate(const QString& sourceProfileGUID)
{
    const QString member = m_profiles.getSingleServerLoginMemberGUID(sourceProfileGUID);
    if (member.isEmpty())
        return {};
    const QVariantMap meta = m_profiles.loadServerMemberMetaAll(sourceProfileGUID, member);
    const QString prefix = meta.value(QStringLiteral("migration_candidate_prefix")).toString();
    if (prefix.isEmpty()) {
        qWarning().noquote() << "[migration] no stored candidate to add for" << sourceProfileGUID;
        return {};
    }
    return createMigrationPeerProfile(sourceProfileGUID, prefix,
                                      meta.value(QStringLiteral("migration_candidate_name")).toString(), QString());
}

QString ProfileMigrations::migrationProductDisplayName(const QString& text)
{
    const QString t = text.trimmed();
    const struct {
        const char* word;
        const char* name;
    } table[] = {{"Surveillance", "ORV Surveillance"},
                 {"Vodiz", "ORV Vodiz"},
                 {"Center", "ORV Center"},
                 {"Keldrum", "ORV Keldrum"},
                 {"Pro", "ORV Pro"}};
    for (const auto& e : table)
        if (t.contains(QLatin1String(e.word), Qt::CaseInsensitive))
            return QString::fromLatin1(e.name);
    return t.isEmpty() ? QStringLiteral("ORV Pro") : t;
}
