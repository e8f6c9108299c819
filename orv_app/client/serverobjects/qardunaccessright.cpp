/*
 * Holds what the signed-in user may do and answers questions about it. applyAccessRight is the
 * main way in: it stores the flags, then the e-map and view lists, then the camera rights, with
 * one set of maps per server under federate(), and raises the camera summary, the query requests
 * and the change message last. Many signals wait for m_initialized, which checkHasInitialized sets
 * once view and e-map data are ready. The queries combine these maps with the mode of
 * ServerObjectHost, and reset() ends the session.
 */
#include "serverobjects/qardunaccessright.h"

#include "serverobjects/recordtext.h"

#include <QDebug>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <algorithm>

#include "serverobjects/serverobjecthost.h"

namespace {

// Unlike operator[], this never inserts a missing key. The default fallback is a value-initialised
// one, so maps of pointers give null and maps of bool give false.
template <typename Map> auto lookup(const Map& map, const QString& key, typename Map::mapped_type fallback = {})
{
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

bool localMulti()
{
    return ServerObjectHost::instance()->isLocalMultiServer();
}

bool federate()
{
    return ServerObjectHost::instance()->isFederate();
}

} // namespace

// ---- QArdunChannelRight ----

QArdunChannelRight::QArdunChannelRight(const Entry& entry, QObject* parent) : QObject(parent)
{
    m_id = qs(entry.channel_guid);
    // Silent, because nobody can be connected to an object still under construction. The rights
    // must be stored before describe() reads them for the log.
    setRights(entry.video, entry.playback, entry.ptz, entry.audio, entry.bookmark, entry.export_,
              entry.export_supported, true);
    qDebug().noquote() << "chID:" << m_id << describe();
}

QString QArdunChannelRight::describe() const
{
    return QStringLiteral(", video %1, audio %2, pb %3, ptz %4, export %5, supportExport %6, bm %7")
        .arg(m_video)
        .arg(m_audio)
        .arg(m_playback)
        .arg(m_ptz)
        .arg(m_export)
        .arg(m_supportExport)
        .arg(m_bookmark);
}

// Takes seven bools in a row whose order differs from that of describe(), so a swapped pair still
// compiles; check the order at each call.
uint QArdunChannelRight::setRights(bool video, bool playback, bool ptz, bool audio, bool bookmark, bool exportRight,
                                   bool supportExport, bool silent)
{
    uint changed = 0;
    // The field is written before its signal goes out, so a slot reads the new value. Fields
    // stored further down still hold their old values at that moment: a slot on audioRightChanged
    // may see the previous video right.
    auto store = [&](bool& field, bool value, uint bit, void (QArdunChannelRight::*signal)()) {
        if (field == value)
            return;
        field = value;
        // The bit is recorded in silent mode too, so callers learn of the change without a signal.
        // If PTZ and video change, the result is 0x08 | 0x20 = 0x28.
        changed |= bit;
        if (!silent)
            emit(this->*signal)();
    };
    store(m_audio, audio, AudioBit, &QArdunChannelRight::audioRightChanged);
    store(m_bookmark, bookmark, BookmarkBit, &QArdunChannelRight::bookmarkRightChanged);
    store(m_playback, playback, PlaybackBit, &QArdunChannelRight::playbackRightChanged);
    store(m_ptz, ptz, PtzBit, &QArdunChannelRight::ptzRightChanged);
    store(m_video, video, VideoBit, &QArdunChannelRight::videoRightChanged);
    store(m_export, exportRight, ExportBit, &QArdunChannelRight::exportRightChanged);
    store(m_supportExport, supportExport, SupportExportBit, &QArdunChannelRight::supportExportRightChanged);
    return changed;
}

uint QArdunChannelRight::applyChannelRight(const Entry& entry, bool silent)
{
    const uint changed = setRights(entry.video, entry.playback, entry.ptz, entry.audio, entry.bookmark, entry.export_,
                                   entry.export_supported, silent);
    if (changed)
        qDebug().noquote() << "chID:" << qs(entry.channel_guid)
                           << "changeType:" << QStringLiteral("0x%1").arg(changed, 0, 16) << describe();
    return changed;
}

void QArdunChannelRight::setParentServerLid(const QString& lid)
{
    if (lid == m_parentServerLid)
        return;
    // Stored before the signal, and only on a real change, so repeated records with the same
    // server stay quiet.
    m_parentServerLid = lid;
    emit parentServerLidChanged();
}

// ---- QArdunAccessRight ----

QArdunAccessRight::QArdunAccessRight(QObject* parent) : QObject(parent)
{
    m_fullRight = new QArdunChannelRight(this);
    // Starts with everything but supportExport. Without live-view information in a federate
    // record, applyAccessRight rewrites this object according to the user's privileges.
    m_fullRight->setRights(true, true, true, true, true, true, false, true);
    m_liveOnlyRight = new QArdunChannelRight(this);
    // Grants video and bookmark, nothing else.
    m_liveOnlyRight->setRights(true, false, false, false, true, false, false, true);
    // Both objects are handed to QML by getArdunChannelRight; explicit C++ ownership keeps the QML
    // garbage collector from deleting them.
    for (QObject* o : {static_cast<QObject*>(m_fullRight), static_cast<QObject*>(m_liveOnlyRight)})
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
}

bool QArdunAccessRight::emapManagementRight() const
{
    // With several local servers, e-maps and views are always manageable, whatever the record
    // says.
    return localMulti() || m_emapManagement;
}
bool QArdunAccessRight::viewManagementRight() const
{
    return localMulti() || m_viewManagement;
}
bool QArdunAccessRight::channelManagementRight() const
{
    // With several local servers the stored flag does not count;
    // getChannelManagementRightByChannelID asks the server that owns the camera instead.
    return !localMulti() && m_channelManagement;
}
bool QArdunAccessRight::logManagementRight() const
{
    return !localMulti() && m_logManagement;
}
bool QArdunAccessRight::removedChannelRight() const
{
    return !localMulti() && m_removedChannelRight;
}
bool QArdunAccessRight::isAdminGroup() const
{
    return !localMulti() && m_isAdminGroup;
}
bool QArdunAccessRight::isAdminRole() const
{
    return !localMulti() && m_isAdminRole;
}

// Stores first and emits afterwards, so slots see the new value. The comparison uses the stored
// field, not the public getter, which may answer differently under localMulti(). The result tells
// the caller whether the field changed.
bool QArdunAccessRight::storeFlag(bool& field, bool on, void (QArdunAccessRight::*signal)(), const char* label)
{
    if (field == on)
        return false;
    field = on;
    emit(this->*signal)();
    qDebug() << label << on;
    return true;
}

bool QArdunAccessRight::setEmapManagementRight(bool on)
{
    // Under localMulti() a false is stored as true, so the field agrees with the getter.
    return storeFlag(m_emapManagement, on || localMulti(), &QArdunAccessRight::emapManagementRightChanged,
                     "emap management permission:");
}
bool QArdunAccessRight::setViewManagementRight(bool on)
{
    return storeFlag(m_viewManagement, on || localMulti(), &QArdunAccessRight::viewManagementRightChanged,
                     "view management permission:");
}
bool QArdunAccessRight::setChannelManagementRight(bool on)
{
    return storeFlag(m_channelManagement, on, &QArdunAccessRight::channelManagementRightChanged,
                     "camera management permission:");
}
bool QArdunAccessRight::setLogManagementRight(bool on)
{
    return storeFlag(m_logManagement, on, &QArdunAccessRight::logManagementRightChanged, "log management permission:");
}
void QArdunAccessRight::setHasAnyPlaybackRight(bool on)
{
    storeFlag(m_hasAnyPlaybackRight, on, &QArdunAccessRight::hasAnyPlaybackRightChanged,
              "hasAnyPlaybackRight permission:");
}

void QArdunAccessRight::connectReadiness()
{
    // The handle tests true while connected, so repeated records do not connect the slot twice.
    // reset() clears it and the next record connects again.
    if (!m_readiness)
        m_readiness = connect(ServerObjectHost::relay(), &ServerObjectHost::dataReadyChanged, this,
                              &QArdunAccessRight::checkHasInitialized);
}

void QArdunAccessRight::checkHasInitialized()
{
    const ServerObjectHost* host = ServerObjectHost::instance();
    // A latch: once set, later changes of readiness do not clear it, only reset() does.
    if (host->viewDataReady() && host->emapDataReady() && !m_initialized)
        m_initialized = true;
}

// Brings `rights` in line with the list and reports in three ways: the result is true if a known
// entry flipped or a shown one was revoked, `needQuery` is set if something has to be fetched, and
// `someSignal` goes out once for any difference. A newly listed entry alone leaves the result
// false.
bool QArdunAccessRight::applyShowList(const Resources& list, std::map<QString, bool>& rights, bool& needQuery,
                                      void (QArdunAccessRight::*itemSignal)(QString),
                                      void (QArdunAccessRight::*someSignal)(), const char* label)
{
    // The comparison has to run before the loop below overwrites `rights`. With {a: true} stored
    // and {a: true, b: false} listed, the sizes 1 and 2 differ, so the lists are not the same.
    bool same = list.size() == rights.size();
    for (const auto& entry : list) {
        auto it = rights.find(qs(entry.guid));
        if (it == rights.end() || it->second != entry.permission)
            same = false;
    }
    bool changed = false;
    // Remembers the ids named by the record, so that the last loop can tell which stored ones are
    // gone.
    std::map<QString, bool> listed;
    for (const auto& entry : list) {
        const QString id = qs(entry.guid);
        listed[id] = entry.permission;
        auto it = rights.find(id);
        if (it == rights.end()) {
            rights[id] = entry.permission;
            // Before initialisation, new entries are only stored: no signal and no query, since
            // the first record would otherwise announce every item.
            if (m_initialized) {
                needQuery = true;
                emit(this->*itemSignal)(id);
            }
        } else if (it->second != entry.permission) {
            it->second = entry.permission;
            changed = true;
            // Only a gained permission asks for a query; a lost one needs just the signal. Unlike
            // for new entries, this does not wait for m_initialized.
            if (entry.permission)
                needQuery = true;
            if (m_initialized)
                emit(this->*itemSignal)(id);
        }
        qDebug().noquote() << label << id << "perm:" << entry.permission;
    }
    // The record is the whole list: an entry it no longer names is revoked.
    for (auto it = rights.begin(); it != rights.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        // The id is copied because erase() destroys the key, and the signal goes out after the
        // removal so that a slot already reads "not shown".
        const QString id = it->first;
        const bool wasShown = it->second;
        it = rights.erase(it);
        // An entry that was already hidden disappears without counting as a change, as nothing
        // visible is lost.
        if (wasShown) {
            changed = true;
            if (m_initialized)
                emit(this->*itemSignal)(id);
        }
    }
    // One summary signal for the whole list, after the item signals and with `rights` complete.
    if (!same && m_initialized)
        emit(this->*someSignal)();
    return changed;
}

// Creates or updates the right of each listed camera and strikes it from `leftover`; what stays
// there after all lists are done is removed by applyAccessRight. Returns whether at least one
// camera of this list has playback.
bool QArdunAccessRight::applyChannelRightList(const Entries& list, const QString& serverLid,
                                              std::set<QString>& leftover, bool& channelChanged)
{
    bool anyPlayback = false;
    for (const auto& entry : list) {
        const QString id = qs(entry.channel_guid);
        leftover.erase(id);
        anyPlayback = anyPlayback || entry.playback;
        // operator[] inserts a null pointer for an unknown camera, and the reference lets the next
        // lines fill that same slot.
        QArdunChannelRight*& right = m_channelRights[id];
        if (!right) {
            right = new QArdunChannelRight(entry, this);
            QQmlEngine::setObjectOwnership(right, QQmlEngine::CppOwnership);
            channelChanged = true;
        } else if (right->applyChannelRight(entry, !m_initialized)) {
            channelChanged = true;
        }
        // Only federate mode records the owning server; autonomyRightByChID and
        // isChennelFromCentralized depend on it.
        if (federate())
            right->setParentServerLid(serverLid);
    }
    return anyPlayback;
}

void QArdunAccessRight::applyAccessRight(const Record* record)
{
    // Comes before the null check, so even an empty answer starts the wait for data readiness.
    connectReadiness();
    if (!record) {
        qDebug() << "pAccessRight=NULL";
        return;
    }
    // True if one of the names occurs in the list, compared exactly and with case, so
    // "Administrators" does not match "administrators".
    auto has = [](const std::vector<std::string>& list, std::initializer_list<const char*> names) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& s) {
            return std::any_of(names.begin(), names.end(), [&](const char* n) { return s == n; });
        });
    };
    storeFlag(m_isAdminGroup, has(record->group_list, {"administrators"}), &QArdunAccessRight::isAdminGroupChanged,
              "is admin group:");
    storeFlag(m_isAdminRole, has(record->privilege_list, {"administrator-orv", "administrator-fdr"}),
              &QArdunAccessRight::isAdminRoleChanged, "is admin role:");
    // Derived from the two flags stored just above, so it has to follow them. It uses the raw
    // fields, not the getters that answer false under localMulti().
    if (m_removedChannelRight != (m_isAdminRole || m_isAdminGroup)) {
        m_removedChannelRight = m_isAdminRole || m_isAdminGroup;
        emit removedChannelRightChanged();
    }
    qDebug() << "removed channel permission:" << m_removedChannelRight;
    if (m_isDomainUser != record->is_domain_user) {
        m_isDomainUser = record->is_domain_user;
        emit isDomainUserChanged();
    }
    bool changed = setEmapManagementRight(record->emap_management);
    // The call stands left of || on purpose: with `changed` first, a true value would skip the
    // setter and the right would not be stored. The calls below follow the same pattern.
    changed = setViewManagementRight(record->view_management) || changed;
    changed = setChannelManagementRight(record->channel_management) || changed;
    changed = setLogManagementRight(record->log_management) || changed;

    bool needQueryEmap = false;
    bool needQueryView = false;
    changed = applyShowList(record->emap_right_list, m_emapShowRights, needQueryEmap,
                            &QArdunAccessRight::emapShowRightChanged, &QArdunAccessRight::someEmapShowRightChanged,
                            "emapID:") ||
              changed;
    changed = applyShowList(record->view_right_list, m_viewShowRights, needQueryView,
                            &QArdunAccessRight::viewShowRightChanged, &QArdunAccessRight::someViewShowRightChanged,
                            "viewID:") ||
              changed;

    // Starts with every known camera; applyChannelRightList strikes those the record names.
    std::set<QString> leftover; // cameras the record does not name (yet)
    for (const auto& [id, right] : m_channelRights)
        leftover.insert(id);
    bool channelChanged = false;

    if (!federate()) {
        setHasAnyPlaybackRight(applyChannelRightList(record->channel_right_list, QString(), leftover, channelChanged));
    } else {
        // The comparison needs the previous maps, so it runs in a loop of its own before they are
        // cleared.
        bool serversChanged = false;
        for (const auto& server : record->autonomy_right_list) {
            const QString lid = qs(server.autonomy_lid);
            const bool camera = std::any_of(server.channel_right_list.begin(), server.channel_right_list.end(),
                                            [](const auto& e) { return e.video; });
            // The count() checks come first, so the operator[] reads after them cannot insert an
            // entry for an unknown server.
            if (!m_serverPermissions.count(lid) || !m_serverCentralized.count(lid) ||
                !m_serverCameraRights.count(lid) || m_serverPermissions[lid] != server.permission ||
                m_serverCentralized[lid] != server.is_centralized || m_serverCameraRights[lid] != camera)
                serversChanged = true;
        }
        // A server the record no longer lists is no longer usable.
        if (m_serverRights.size() != record->autonomy_right_list.size())
            serversChanged = true;
        // The maps are rebuilt from nothing, so a server missing from the record leaves no entry
        // behind.
        m_serverPermissions.clear();
        m_serverCentralized.clear();
        m_serverLiveviewOnly.clear();
        m_serverFreeRights.clear();
        m_serverCameraRights.clear();
        m_serverRights.clear();
        bool liveviewInfo = false;
        bool anyPlayback = false;
        for (const auto& server : record->autonomy_right_list) {
            const QString lid = qs(server.autonomy_lid);
            // The call comes before `|| anyPlayback`, otherwise the cameras of every server after
            // the first with playback would be skipped.
            anyPlayback =
                applyChannelRightList(server.channel_right_list, lid, leftover, channelChanged) || anyPlayback;
            m_serverPermissions[lid] = server.permission;
            m_serverCentralized[lid] = server.is_centralized;
            m_serverCameraRights[lid] = std::any_of(server.channel_right_list.begin(), server.channel_right_list.end(),
                                                    [](const auto& e) { return e.video; });
            m_serverRights[lid] = server.permission;
            // Only servers that state the live-view flag get a free right: permission alone gives
            // the full one, live view alone the live-only one. With both or neither set there is
            // no entry, and getArdunChannelRight falls back on the plain permission.
            if (server.liveview_only_given) {
                liveviewInfo = true;
                m_serverLiveviewOnly[lid] = server.liveview_only;
                if (server.permission && server.liveview_only)
                    qDebug().noquote() << "ERROR!!! automony:" << lid << "permission and liveview only is true!";
                else if (server.permission)
                    m_serverFreeRights[lid] = m_fullRight;
                else if (server.liveview_only)
                    m_serverFreeRights[lid] = m_liveOnlyRight;
            }
        }
        if (m_hasLiveviewOnlyInfo != liveviewInfo) {
            m_hasLiveviewOnlyInfo = liveviewInfo;
            serversChanged = true;
        }
        setHasAnyPlaybackRight(anyPlayback);
        if (serversChanged) {
            // Emitted only after all server maps are rebuilt, so slots do not read a half-filled
            // state.
            emit autonomyRightChanged();
            changed = true;
        }
        if (!m_hasLiveviewOnlyInfo) {
            // A user whose single privilege is "viewer" gets video only; a second privilege
            // already leads to the other branch.
            if (record->privilege_list.size() == 1 && record->privilege_list.front() == "viewer") {
                // The shared object is changed in place and with signals, so everyone holding the
                // full right follows at once.
                m_fullRight->setRights(true, false, false, false, false, false, false, false);
                qDebug() << "set all free right only live";
            } else {
                m_fullRight->setRights(true, true, true, true, true, true, true, false);
                qDebug() << "set all free right all true";
            }
        }
    }

    for (const QString& id : std::as_const(leftover)) {
        qDebug().noquote() << "Remove permission for ch:" << id;
        auto it = m_channelRights.find(id);
        if (it == m_channelRights.end())
            continue;
        // The entry leaves the map at once, so lookups stop finding it, while the object lives on
        // for a second for those still holding the pointer. The QPointer becomes null if it is
        // destroyed earlier.
        QPointer<QArdunChannelRight> gone = it->second;
        m_channelRights.erase(it);
        if (gone) {
            channelChanged = true;
            // With the right itself as context object, the timer call is dropped if the right dies
            // before the second is over.
            QTimer::singleShot(1000, gone, [gone] {
                if (gone)
                    gone->deleteLater();
            });
        }
    }
    // Unlike the flags, camera changes made before initialisation do not count towards `changed`.
    if (channelChanged && m_initialized) {
        emit someChannelRightChanged();
        changed = true;
    }
    if (needQueryView)
        emit this->needQueryView();
    if (needQueryEmap)
        emit this->needQueryEmap();
    if (changed && m_initialized) {
        const std::string me = record->username_list.empty() ? std::string() : record->username_list.front();
        // No message when the first user name of the record is also its last updater, as for a
        // change the user made. An empty user list counts as an empty name.
        if (me != record->final_updater_name) {
            qDebug() << "Show access right changed message";
            emit accessRightDataChanged();
        }
    }
}

void QArdunAccessRight::reset()
{
    // Cleared first, so a record applied after the reset is treated as a first one and fills the
    // lists quietly.
    m_initialized = false;
    setEmapManagementRight(false);
    setViewManagementRight(false);
    setChannelManagementRight(false);
    setLogManagementRight(false);
    m_hasLiveviewOnlyInfo = false;
    for (auto& [id, right] : m_channelRights) {
        if (right)
            right->deleteLater();
    }
    m_channelRights.clear();
    // These entries only point to the shared rights, so clearing the map deletes nothing.
    m_serverFreeRights.clear();
    m_serverRights.clear();
    m_emapShowRights.clear();
    m_viewShowRights.clear();
    m_serverLiveviewOnly.clear();
    m_serverCameraRights.clear();
    if (m_isAdminGroup) {
        m_isAdminGroup = false;
        emit isAdminGroupChanged();
    }
    if (m_isAdminRole) {
        m_isAdminRole = false;
        emit isAdminRoleChanged();
    }
    disconnect(m_readiness);
    // Dropping the handle lets connectReadiness() connect again for the next session.
    m_readiness = {};
}

// ---- queries ----

bool QArdunAccessRight::getAutonomyChannelManagementRight(QString autonomyID)
{
    ServerAccess server;
    // serverById() fills `server` only as an output; the && keeps the field from counting when the
    // id is unknown, and the answer is then false.
    return ServerObjectHost::instance()->serverById(autonomyID, &server) && server.channelManagement;
}

bool QArdunAccessRight::getChannelManagementRightByChannelID(QString channelID)
{
    // On a single server the user's own flag decides. Under federate() or localMulti() the server
    // owning the camera does, and an unknown camera gives false.
    if (!federate() && !localMulti())
        return channelManagementRight();
    ServerAccess server;
    return ServerObjectHost::instance()->serverOfChannel(channelID, &server) && server.channelManagement;
}

bool QArdunAccessRight::getLogManagementRightByChannelID(QString channelID)
{
    // Only localMulti() asks the owning server here; federate mode uses the user's own flag,
    // unlike channel management above.
    if (!localMulti())
        return logManagementRight();
    ServerAccess server;
    return ServerObjectHost::instance()->serverOfChannel(channelID, &server) && server.logManagement;
}

bool QArdunAccessRight::isAdminRoleOrGroupByChannelID(QString channelID)
{
    if (!localMulti())
        return isAdminRole() || isAdminGroup();
    ServerAccess server;
    return ServerObjectHost::instance()->serverOfChannel(channelID, &server) && (server.adminRole || server.adminGroup);
}

// Kind 0 asks for channel management and 1 for log management; other kinds give false, except that
// isKeldrum() grants all of them. With several servers, one that grants the right is enough.
bool QArdunAccessRight::hasAnyManagementRight(int kind)
{
    const ServerObjectHost* host = ServerObjectHost::instance();
    if (host->isKeldrum())
        return true;
    if (!host->isFederate() && !host->isLocalMultiServer())
        return kind == 0 ? channelManagementRight() : kind == 1 ? logManagementRight() : false;
    for (const QString& id : host->serverIds()) {
        ServerAccess server;
        if (host->serverById(id, &server) &&
            ((kind == 0 && server.channelManagement) || (kind == 1 && server.logManagement)))
            return true;
    }
    return false;
}

// Decides in a fixed order: the server's free right, the server's permission, the camera's own
// entry, then the administrator fallback. Callers must expect null, which means no right at all.
QArdunChannelRight* QArdunAccessRight::getArdunChannelRight(QString strChID)
{
    ServerAccess server;
    if (ServerObjectHost::instance()->serverOfChannel(strChID, &server)) {
        auto central = m_serverCentralized.find(server.lid);
        // Only for servers known to be not centralised; cameras of centralised or unknown servers
        // go on to their own entry.
        if (central != m_serverCentralized.end() && !central->second) {
            if (QArdunChannelRight* free = lookup(m_serverFreeRights, server.lid))
                return free;
            auto perm = m_serverPermissions.find(server.lid);
            if (perm != m_serverPermissions.end()) {
                if (perm->second)
                    return m_fullRight;
                // A refused server is final: neither an entry for the camera nor administrator
                // standing is looked at any more.
                qDebug().noquote() << "not found autonomy boolean right! sn:" << server.lid;
                return nullptr;
            }
        }
    }
    if (QArdunChannelRight* right = lookup(m_channelRights, strChID))
        return right;
    // Administrators get the full right for cameras that have no entry, for example because the
    // record no longer names them.
    if (m_removedChannelRight)
        return m_fullRight;
    if (!strChID.isEmpty())
        qDebug().noquote() << "not found channel right! ch:" << strChID;
    return nullptr;
}

bool QArdunAccessRight::emapShowRight(QString strID)
{
    // An empty id counts as shown for e-maps, whereas viewShowRight answers false for it.
    return localMulti() || strID.isEmpty() || lookup(m_emapShowRights, strID, false);
}

bool QArdunAccessRight::viewShowRight(QString strID)
{
    if (localMulti())
        return true;
    return !strID.isEmpty() && lookup(m_viewShowRights, strID, false);
}

bool QArdunAccessRight::autonomyRight(QString strID)
{
    return lookup(m_serverRights, strID, false);
}

bool QArdunAccessRight::isAutonomyLiveviewOnly(const QString& lid) const
{
    return lookup(m_serverLiveviewOnly, lid, false);
}

bool QArdunAccessRight::hasAnyAutonomyCameraRight(QString strID)
{
    // Any one of the three is enough: a camera with video, permission for the server, or live view
    // only.
    return lookup(m_serverCameraRights, strID, false) || autonomyRight(strID) || isAutonomyLiveviewOnly(strID);
}

bool QArdunAccessRight::autonomyRightByChID(QString strChID)
{
    const QArdunChannelRight* right = lookup(m_channelRights, strChID);
    // The server id on the right is filled only in federate mode, and a camera without an entry
    // gives false.
    return right && autonomyRight(right->parentServerLid());
}

bool QArdunAccessRight::isChennelFromCentralized(QString strChID)
{
    const QArdunChannelRight* right = lookup(m_channelRights, strChID);
    return right && lookup(m_serverCentralized, right->parentServerLid(), false);
}

bool QArdunAccessRight::isAutonomyCentralized(QString strID)
{
    return lookup(m_serverCentralized, strID, false);
}

// Changes a show right locally, without a record. Hiding erases the entry instead of storing
// false, which reads the same through lookup(). The item signal always goes out, even before
// initialisation; the two summary signals only with `notify`.
void QArdunAccessRight::updateShowRight(std::map<QString, bool>& rights, const QString& id, bool visible, bool notify,
                                        void (QArdunAccessRight::*itemSignal)(QString),
                                        void (QArdunAccessRight::*someSignal)(), const char* label)
{
    qDebug().noquote() << label << id << "bVisible:" << visible << "bNotify:" << notify;
    if (visible)
        rights[id] = true;
    else
        rights.erase(id);
    if (notify) {
        emit(this->*someSignal)();
        emit accessRightDataChanged();
    }
    emit(this->*itemSignal)(id);
}

void QArdunAccessRight::updateViewShowRight(QString strID, bool bVisible, bool bNotify)
{
    updateShowRight(m_viewShowRights, strID, bVisible, bNotify, &QArdunAccessRight::viewShowRightChanged,
                    &QArdunAccessRight::someViewShowRightChanged, "updateViewShowRight strID:");
}

void QArdunAccessRight::updateEmapShowRight(QString strID, bool bVisible, bool bNotify)
{
    updateShowRight(m_emapShowRights, strID, bVisible, bNotify, &QArdunAccessRight::emapShowRightChanged,
                    &QArdunAccessRight::someEmapShowRightChanged, "updateEmapShowRight strID:");
}

void QArdunAccessRight::updateCameraRight(QString strID, bool bLive, bool bAudio, bool bPlayback, bool bPTZ)
{
    QArdunChannelRight* right = getArdunChannelRight(strID);
    // A camera without a right stays without one; this call cannot grant the first right.
    if (!right)
        return;
    // Only the four rights the caller names change; export and bookmark keep
    // what the server granted.
    QArdunChannelRight::Entry entry;
    // Only the log line of applyChannelRight uses the id; the right to change was already chosen
    // above.
    entry.channel_guid = strID.toStdString();
    entry.video = bLive;
    entry.audio = bAudio;
    entry.playback = bPlayback;
    entry.ptz = bPTZ;
    entry.export_ = right->exportRight();
    entry.export_supported = right->supportExportRight();
    entry.bookmark = right->bookmarkRight();
    // Not silent, so bindings update even before m_initialized is set. The summary signal below
    // follows even if no value differed.
    right->applyChannelRight(entry, false);
    emit someChannelRightChanged();
}
