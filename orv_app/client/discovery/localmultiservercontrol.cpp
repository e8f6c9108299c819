/*
 * Runs the client's local multi-server mode and keeps its views and e-maps as JSON documents in
 * the login profile. Entering gets a manager box, loads the member list, opens relay ports on the
 * thread pool, probes plain HTTP members for a redirect, and then hands the list to the box and
 * loads the two documents. Those steps may finish much later, so they compare m_generation with
 * the value they started with and stop when the mode was left or entered again. The m_host
 * callbacks are optional and tested before use.
 */
#include "localmultiservercontrol.h"

#include "discoverytypes.h"
#include "globaldata.h"
#include "localserverliststore.h"
#include "loginprofilestore.h"
#include "oauthmanager.h"
#include "serverentities/localmultiservernotice.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "sessionbox/clocalmultisevermanager.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrl>
#include "videoplayer/threadhandoff.h"

#include <optional>
#include <thread>

#include <map>

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Date and time to the second; a zone suffix only when the value has one.
QString isoTime(const QDateTime& t)
{
    return t.toString(Qt::ISODate);
}

// Builds the "versatile_prop" object of one cell. The first block writes the fields the
// camera-like types share, and the switch adds or replaces what a single type needs. readCellProps
// is the reading side, so a key changed here has to change there too. An empty serverOfChannel
// just leaves the server out.
QJsonObject cellProps(const QArdunLayoutCell& cell, const ArdunCellObj& r,
                      const std::function<QString(const QString&)>& serverOfChannel)
{
    QJsonObject p;
    const int type = r.cell_type;
    using V = ArdunAgentData::UserAddedResource::View;
    const bool cameraType = type == V::Normal || type == V::ROI || type == V::Fisheye || type == V::VendorFisheye ||
                            type == V::DZ || type == V::WebBrowser;
    // Both conditions have to hold: the record's type and the class of the live cell. A camera
    // type on another cell class gets no camera fields.
    if (cameraType && qobject_cast<const QArdunCameraCell*>(&cell)) {
        p["camera_source"] = r.camera_source;
        p["channel_guid"] = qs(r.channel_guid);
        p["stream_idx"] = r.stream_idx;
        p["keep_aspect_ratio"] = r.keep_aspect_ratio;
        p["auto_stream"] = r.auto_stream;
        p["aiServiceSubject"] = qs(r.ai_service_subject);
        p["show_face_list"] = r.show_face_list;
        // The record keeps the icons as JSON text. Text that does not parse to an array is written
        // as an empty array, so a camera cell's key holds an array in either case.
        const QJsonDocument icons = QJsonDocument::fromJson(QByteArray::fromStdString(r.action_icons));
        p["action_icons"] = icons.isArray() ? icons.array() : QJsonArray();
        if (!r.versatile_prop_raw.empty())
            p["versatile_prop_raw"] = qs(r.versatile_prop_raw);
        if (serverOfChannel) {
            // Stored so that readCellProps can rebuild the channel-to-server map at the next load.
            // An unknown server leaves the key out instead of writing an empty text.
            const QString server = serverOfChannel(qs(r.channel_guid));
            if (!server.isEmpty())
                p["autonomy_guid"] = server;
        }
    }
    auto rect = [&] {
        p["x"] = r.x;
        p["y"] = r.y;
        p["w"] = r.w;
        p["h"] = r.h;
    };
    switch (type) {
    case V::ROI:
        p["parent_guid"] = qs(r.parent_guid);
        rect();
        break;
    case V::DZ: rect(); break;
    case V::EMap: p["emap_guid"] = qs(r.emap_guid); break;
    case V::Fisheye:
    case V::VendorFisheye: {
        p["fisheye_view_type"] = r.fisheye_view_type;
        p["parent_cell_guid"] = qs(r.parent_cell_guid);
        if (type == V::VendorFisheye)
            p["dewarp_method"] = r.dewarp_method;
        QJsonArray ptz;
        for (const auto& e : r.ptz_list)
            ptz.append(QJsonObject{{"pan", e.pan}, {"tilt", e.tilt}, {"zoom", e.zoom}});
        p["ptz_list"] = ptz;
        break;
    }
    case V::WebBrowser:
        // This assignment replaces the whole object, including what the camera block above put in,
        // so a browser cell is stored with these ten keys alone.
        p = QJsonObject{{"url", qs(r.url)},
                        {"isCustomizeTitle", r.isCustomizeTitle},
                        {"customizeTitle", qs(r.customizeTitle)},
                        {"zoomFactor", r.zoomFactor},
                        {"mute", r.mute},
                        {"retryCount", r.retryCount},
                        {"keepAspectRatio", r.keepAspectRatio},
                        {"displayOnly", r.displayOnly},
                        {"scaleByRealSize", r.scaleByRealSize},
                        {"customHeaders", qs(r.customHeaders)}};
        break;
    default: break;
    }
    return p;
}

// Local time to the next full hour: the hour after the current one at
// minute 0 (after 23:00, midnight of the next day).
qint64 msToNextFullHour(const QDateTime& now)
{
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    // At 14:20:30 the hour is 14:00, one hour on is 15:00, and the result is 39 min 30 s, or
    // 2,370,000 ms. The floor of 1 below keeps the timer interval positive.
    const qint64 ms = now.msecsTo(hour.addSecs(3600));
    return ms > 0 ? ms : 1;
}

std::string cut(const QString& text, int fieldBytes)
{
    return QLocalMultiServerControl::fixedField(text, fieldBytes);
}

QString str(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// Copies a key into a record field when the key is present.
template <typename T, typename Read> void copyIf(const QJsonObject& o, const char* key, T& field, Read read)
{
    // A missing key leaves the field at its present value, so defaults of the record survive. A
    // key that is present with another JSON type does overwrite it, with the default of the Qt
    // conversion: text under a number key stores 0.
    const auto it = o.constFind(QLatin1String(key));
    if (it != o.constEnd())
        field = read(*it);
}

// A fieldBytes of 0 copies the text whole. A positive value limits it through fixedField, for
// texts that go into record fields of a fixed size.
void copyText(const QJsonObject& o, const char* key, std::string& field, int fieldBytes = 0)
{
    copyIf(o, key, field, [&](const QJsonValue& v) {
        return fieldBytes > 0 ? cut(v.toString(), fieldBytes) : v.toString().toStdString();
    });
}

// Read as a double and truncated, so 3.7 is stored as 3. QJsonValue::toInt would give 0 for a
// number that is not whole.
void copyInt(const QJsonObject& o, const char* key, int32_t& field)
{
    copyIf(o, key, field, [](const QJsonValue& v) { return int32_t(v.toDouble()); });
}

void copyDouble(const QJsonObject& o, const char* key, double& field)
{
    copyIf(o, key, field, [](const QJsonValue& v) { return v.toDouble(); });
}

void copyBool(const QJsonObject& o, const char* key, bool& field)
{
    copyIf(o, key, field, [](const QJsonValue& v) { return v.toBool(); });
}

// The levels "server" / "user_added_resource" / <kind>; the list under
// `listKey`, or an empty optional after the level's log line.
std::optional<QJsonArray> documentList(const QByteArray& text, const char* kind, const char* listKey)
{
    const QString what = QString::fromLatin1(kind);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << QStringLiteral("parser local multi server %1 data error").arg(what);
        return std::nullopt;
    }
    QJsonObject level = doc.object();
    // Descends one object per round. For views the path is "server", "user_added_resource",
    // "view", and the list is then looked up in the last object. The log line names the key at
    // which the path broke.
    for (const char* key : {"server", "user_added_resource", kind}) {
        const QJsonValue next = level.value(QLatin1String(key));
        if (!next.isObject()) {
            qWarning().noquote() << QStringLiteral("parser local multi server %1 data not found %2")
                                        .arg(what, QLatin1String(key));
            return std::nullopt;
        }
        level = next.toObject();
    }
    const QJsonValue list = level.value(QLatin1String(listKey));
    if (!list.isArray()) {
        qWarning().noquote() << QStringLiteral("parser local multi server %1 data not found %2")
                                    .arg(what, QLatin1String(listKey));
        return std::nullopt;
    }
    // An empty list is refused like a missing one. The parse functions then return null, and the
    // load functions leave the host's views or e-maps as they are.
    if (list.toArray().isEmpty()) {
        qWarning().noquote() << QStringLiteral("parser local multi server %1 is empty").arg(QLatin1String(listKey));
        return std::nullopt;
    }
    return list.toArray();
}

// The same six types as cameraType in cellProps. The two lists have to stay equal, or fields
// written for a type would be skipped when it is read. The reader has the type number to go by and
// no live cell.
bool isCameraCellType(int type)
{
    using V = ArdunAgentData::UserAddedResource::View;
    return type == V::Normal || type == V::ROI || type == V::Fisheye || type == V::VendorFisheye || type == V::DZ ||
           type == V::WebBrowser;
}

// Fills a cell record from its "versatile_prop" object. c.cell_type must be set before the call,
// because it decides which keys are read. Keys of other types are ignored and missing keys keep
// the record's defaults. The numbers passed to copyText are the byte sizes the texts are cut to.
// channelServers gathers entries over all cells of a document.
void readCellProps(const QJsonObject& p, ArdunCellObj& c, QHash<QString, QString>& channelServers)
{
    using V = ArdunAgentData::UserAddedResource::View;
    const int type = c.cell_type;
    if (isCameraCellType(type)) {
        copyInt(p, "camera_source", c.camera_source);
        copyText(p, "channel_guid", c.channel_guid, 128);
        copyInt(p, "stream_idx", c.stream_idx);
        copyBool(p, "keep_aspect_ratio", c.keep_aspect_ratio);
        copyBool(p, "auto_stream", c.auto_stream);
        copyText(p, "aiServiceSubject", c.ai_service_subject, 128);
        copyBool(p, "show_face_list", c.show_face_list);
        const QJsonValue icons = p.value(QLatin1String("action_icons"));
        // Turned back into compact JSON text, the form cellProps parses when it writes. Anything
        // but an array leaves the record's icons untouched.
        if (icons.isArray())
            c.action_icons = QJsonDocument(icons.toArray()).toJson(QJsonDocument::Compact).toStdString();
        copyText(p, "versatile_prop_raw", c.versatile_prop_raw);
        const auto server = p.constFind(QLatin1String("autonomy_guid"));
        if (server != p.constEnd()) {
            // The first stored cell of a channel names its server.
            const QString channel = str(p, "channel_guid");
            if (!channelServers.contains(channel))
                channelServers.insert(channel, server->toString());
        }
    }
    switch (type) {
    case V::ROI:
        copyText(p, "parent_guid", c.parent_guid, 40);
        // An ROI cell has a rectangle just like a DZ cell, and a parent in addition.
        [[fallthrough]];
    case V::DZ:
        copyDouble(p, "x", c.x);
        copyDouble(p, "y", c.y);
        copyDouble(p, "w", c.w);
        copyDouble(p, "h", c.h);
        break;
    case V::EMap: copyText(p, "emap_guid", c.emap_guid, 40); break;
    case V::Fisheye:
    case V::VendorFisheye: {
        copyInt(p, "fisheye_view_type", c.fisheye_view_type);
        copyText(p, "parent_cell_guid", c.parent_cell_guid, 40);
        if (type == V::VendorFisheye)
            copyInt(p, "dewarp_method", c.dewarp_method);
        // The record holds four positions; further entries are dropped.
        const QJsonArray ptz = p.value(QLatin1String("ptz_list")).toArray();
        for (qsizetype i = 0; i < ptz.size() && i < qsizetype(c.ptz_list.size()); ++i) {
            const QJsonObject e = ptz.at(i).toObject();
            copyDouble(e, "pan", c.ptz_list[size_t(i)].pan);
            copyDouble(e, "tilt", c.ptz_list[size_t(i)].tilt);
            copyDouble(e, "zoom", c.ptz_list[size_t(i)].zoom);
        }
        break;
    }
    case V::WebBrowser:
        copyText(p, "url", c.url, 512);
        copyBool(p, "isCustomizeTitle", c.isCustomizeTitle);
        copyText(p, "customizeTitle", c.customizeTitle, 512);
        copyDouble(p, "zoomFactor", c.zoomFactor);
        copyBool(p, "mute", c.mute);
        copyInt(p, "retryCount", c.retryCount);
        copyBool(p, "keepAspectRatio", c.keepAspectRatio);
        copyBool(p, "displayOnly", c.displayOnly);
        copyBool(p, "scaleByRealSize", c.scaleByRealSize);
        copyText(p, "customHeaders", c.customHeaders, 2048);
        break;
    default: break;
    }
}

// Client icon type to the document's "icon_type"; -1: written without one.
int documentIconType(int iconType)
{
    // An icon that ends up without a type is lost at the next load, since parseEmapDocument skips
    // entries that lack "icon_type". iconObject also picks the link key by these numbers.
    switch (iconType) {
    case QArdunEMapIcon::Camera: return 0;
    case QArdunEMapIcon::EMap: return 1;
    case QArdunEMapIcon::EmapTree: return 3;
    case QArdunEMapIcon::View: return 2;
    default: return -1;
    }
}

// Writes one e-map icon in the form parseEmapDocument reads. A camera icon is recognised by its
// class, while the link icons are recognised by the mapped type: 1 and 3 carry an e-map id and 2
// carries a view id. An icon of neither sort gets an empty "versatile_prop".
QJsonObject iconObject(const QArdunEMapIcon& icon)
{
    QJsonObject o{{"icon_guid", icon.guid()}, {"x", icon.xRatio()}, {"y", icon.yRatio()}};
    QJsonObject p;
    const int type = documentIconType(icon.iconType());
    if (type >= 0)
        o["icon_type"] = type;
    if (auto* cam = qobject_cast<const QArdunEMapCameraIcon*>(&icon)) {
        // The rectangle is split into four integers here, because the reader restores it field by
        // field as video_x, video_y, video_w and video_h.
        const QRect live = cam->property("liveRect").toRect();
        const auto record = cam->toIconObj();
        p = QJsonObject{{"channel_guid", cam->property("channelID").toString()},
                        {"rotation", cam->property("rotation").toDouble()},
                        {"show_video", cam->property("liveDisplayed").toBool()},
                        // The record's form (Base64), which the e-map reader decodes.
                        {"detect_lines", record ? qs(record->detect_lines) : QString()},
                        {"video_x", live.x()},
                        {"video_y", live.y()},
                        {"video_w", live.width()},
                        {"video_h", live.height()}};
    } else if (type == 1 || type == 3) {
        p["emap_guid"] = icon.property("emapId").toString();
    } else if (type == 2) {
        p["view_guid"] = icon.property("viewId").toString();
    }
    o["versatile_prop"] = p;
    return o;
}

QString imageFormat(const QString& source)
{
    // Takes what follows the last dot in lower case: "floor.1.PNG" gives "png". A source without a
    // dot is returned whole, also in lower case.
    const int dot = source.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? source : source.mid(dot + 1)).toLower();
}

GlobalData* globalData()
{
    return GlobalData::instance();
}

} // namespace

// Hands f to the control's thread, or drops it when the control is gone. The mutex is held over
// both the test and the posting, and the destructor clears the pointer under the same mutex, so
// the control cannot disappear between the two steps.
void QLocalMultiServerControl::Receiver::post(std::function<void()> f)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (control)
        videoplayer::postTo(control, std::move(f));
}

// The receiver is shared because a job on the pool keeps its own reference and may outlive the
// control. Both timers are single-shot: their handlers decide whether and with which interval they
// run again.
QLocalMultiServerControl::QLocalMultiServerControl(QObject* parent)
    : QObject(parent), m_receiver(std::make_shared<Receiver>())
{
    m_receiver->control = this;
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &QLocalMultiServerControl::onResetRetryTimer);
    m_queryLogTimer.setSingleShot(true);
    connect(&m_queryLogTimer, &QTimer::timeout, this, &QLocalMultiServerControl::onQueryLogTimer);
}

QLocalMultiServerControl::~QLocalMultiServerControl()
{
    // A pass still on the pool hands nothing back to a deleted control.
    std::lock_guard<std::mutex> lock(m_receiver->mutex);
    m_receiver->control = nullptr;
}

std::string QLocalMultiServerControl::fixedField(const QString& text, int fieldBytes)
{
    // A negative size would turn into a huge size_t, so it is raised to 0 first.
    return QArdunLayoutCell::fitText(text, size_t(std::max(fieldBytes, 0)));
}

// An IPv6 literal is put in brackets, because its own colons could not be told from the one before
// the port. Host names and IPv4 literals fail the test and are used as given.
QString QLocalMultiServerControl::httpsUrl(const QString& host, int port)
{
    QHostAddress address;
    const bool v6 = address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
    return QStringLiteral("https://%1:%2").arg(v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host).arg(port);
}

// Null both when there is no box and when the box is not a multi-server manager, so callers need
// one test for the two cases. Code that runs later should ask again and not keep the pointer.
ILocalMultiServerManager* QLocalMultiServerControl::box() const
{
    // The box is a QObject; the pointer clears itself when the data service
    // releases it.
    return dynamic_cast<ILocalMultiServerManager*>(m_box.data());
}

ILocalMultiServerManager* QLocalMultiServerControl::boxOrLog() const
{
    ILocalMultiServerManager* b = box();
    if (!b)
        qDebug() << "local server notify fail! federate is null!";
    return b;
}

QDateTime QLocalMultiServerControl::now() const
{
    return m_host.now ? m_host.now() : QDateTime::currentDateTime();
}

// Runs a change and emits remoteViewSyncFinishedChanged when the derived state differs afterwards.
// The mode flag, the set of awaited members and the unnamed count are changed inside it, and a new
// change to one of them belongs here too, or bound listeners would miss the flip.
template <typename F> void QLocalMultiServerControl::keepingSyncState(F change)
{
    const bool was = remoteViewSyncFinished();
    change();
    if (remoteViewSyncFinished() != was)
        emit remoteViewSyncFinishedChanged();
}

void QLocalMultiServerControl::setIsAlreadyAutoReloadedView(bool on)
{
    if (m_isAlreadyAutoReloadedView == on)
        return;
    m_isAlreadyAutoReloadedView = on;
    emit isAlreadyAutoReloadedViewChenged();
}

// Switches the mode flag and what hangs on it. Turning it on starts the retry timer for the next
// full hour. Turning it off stops the timer and forgets the box without releasing it. A call with
// the present value does nothing, so a second entry does not restart the timer.
void QLocalMultiServerControl::setLocalMultiServer(bool on)
{
    if (m_isLocalMultiServer == on)
        return;
    keepingSyncState([&] {
        m_isLocalMultiServer = on;
        emit isLocalMultiServerChanged();
        if (on) {
            m_retryTimer.setInterval(int(msToNextFullHour(now())));
            m_retryTimer.start();
        } else {
            m_retryTimer.stop();
            m_box.clear();
            m_entering = false;
            // Makes relay and probe answers that are still under way for this session fall through
            // their generation checks.
            ++m_generation;
        }
    });
}

// The first run comes at the full hour set by setLocalMultiServer. From then on the fixed interval
// applies, restarted by hand because the timer is single-shot.
void QLocalMultiServerControl::onResetRetryTimer()
{
    resetLocalMultiServerRetrytTimer();
    m_retryTimer.setInterval(kRetryResetIntervalMs);
    m_retryTimer.start();
}

void QLocalMultiServerControl::clearRemoteViewSync()
{
    keepingSyncState([&] {
        m_pendingViewSyncMembers.clear();
        m_pendingViewSyncUnnamed = 0;
    });
}

// Records that the views of this member are still to come. Members already marked as downloaded
// are passed over. The rest are remembered by member GUID, or by autonomy id when that is empty,
// and a member with neither is merely counted.
void QLocalMultiServerControl::markViewsAwaited(const Member& member)
{
    if (member.local_view_downloaded)
        return;
    m_isNeedDownloadViews = true;
    const QString guid = qs(member.member_guid.empty() ? member.autonomy_id : member.member_guid);
    keepingSyncState([&] {
        if (guid.isEmpty())
            ++m_pendingViewSyncUnnamed;
        else
            m_pendingViewSyncMembers.insert(guid);
    });
}

// Ticks off one awaited member and tells whether it was awaited. A named member answers true once
// and false on a repeat. With two unnamed members pending, three unnamed arrivals give true, true,
// false, and the count does not drop below 0.
bool QLocalMultiServerControl::noteMemberViewsArrived(const QString& memberGUID)
{
    bool awaited = false;
    keepingSyncState([&] {
        if (memberGUID.isEmpty()) {
            awaited = m_pendingViewSyncUnnamed > 0;
            if (awaited)
                --m_pendingViewSyncUnnamed;
        } else {
            awaited = m_pendingViewSyncMembers.remove(memberGUID);
        }
    });
    return awaited;
}

// ---- entering ----

bool QLocalMultiServerControl::enterLocalMultiServerMode(const QString& profileGUID)
{
    if (m_host.clearStopped)
        m_host.clearStopped();
    // The host's idea of the current box wins when it offers one; m_box is the fallback. The
    // lookup is a lambda because it is needed again after a release.
    const auto held = [this]() -> IFederateBox* {
        return m_host.currentBox ? m_host.currentBox() : dynamic_cast<IFederateBox*>(m_box.data());
    };
    IFederateBox* current = held();
    if (current && !dynamic_cast<ILocalMultiServerManager*>(current)) {
        // A single-server or Center session's box goes first.
        if (m_host.releaseBox)
            m_host.releaseBox();
        current = held();
    }
    if (!current) {
        IFederateBox* made = m_host.makeBox ? m_host.makeBox() : CreateFederateBox(8);
        // A box that cannot act as the multi-server manager is of no use here and is released at
        // once, before it could be adopted.
        if (made && !dynamic_cast<ILocalMultiServerManager*>(made))
            ReleaseFederateBox(&made);
        if (!made) {
            qWarning() << "create local multi server mamanger fail!";
        } else if (m_host.adoptBox) {
            m_host.adoptBox(made);
        } else {
            m_box = dynamic_cast<QObject*>(made);
        }
        // Asked again after the adoption, so that what follows works with the box the host really
        // holds. Without such a callback it is the one just made, or null.
        current = m_host.currentBox ? m_host.currentBox() : made;
    }
    auto* manager = dynamic_cast<ILocalMultiServerManager*>(current);
    // Kept as the QObject side of the box, since the guarded pointer that clears itself works on
    // QObjects. box() casts back when the manager interface is needed.
    m_box = manager ? dynamic_cast<QObject*>(current) : nullptr;
    if (!box()) {
        qWarning() << "query local multi server mamanger fail!";
        return false;
    }
    setLocalMultiServer(true);
    if (m_host.resetFailoverHistory)
        m_host.resetFailoverHistory();
    // Needed although setLocalMultiServer also touches the generation: it does so when the mode is
    // turned off. Entering again while the mode is on has to outdate the earlier entry's pending
    // steps as well.
    ++m_generation;
    m_entering = true;

    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    qDebug() << "load local multi server list. profileGUID:" << profileGUID;
    GlobalData* gd = globalData();
    // Without a profile the members come from the flat server table, otherwise from the profile's
    // own members. A failed load is logged and entering goes on with what the list holds, so the
    // mode also starts with no members.
    const bool loaded = gd && (profileGUID.isEmpty()
                                   ? gd->localServers().loadLocalMultiServerList(list)
                                   : gd->loginProfiles().loadLoginProfileMembersToAutonomyList(profileGUID, list));
    if (!loaded)
        qWarning() << "load loacl multi server list error!";
    qDebug() << "enter local multi server mode. loaded server count:" << list->autonomy_list.size();
    // Has to come before prepareMembers, which registers the members whose views are awaited and
    // sets the download flag again. Clearing afterwards would lose them.
    clearRemoteViewSync();
    m_isNeedDownloadViews = false;
    // May return before the members reach the box, because relay ports and probes can still be
    // pending. The true below therefore means that the mode is on with a usable box, not that
    // entering is complete.
    prepareMembers(profileGUID, list);
    return true;
}

void QLocalMultiServerControl::fillStoredTwoStepToken(Member& m) const
{
    // Flat-table rows carry their address as their id; the box keys its
    // members by that id.
    if (m.autonomy_lid.empty())
        m.autonomy_lid = m.autonomy_id;
    GlobalData* gd = globalData();
    // A token the record already has is kept. Without an address there is nothing to build the
    // lookup key from.
    if (!gd || !m.two_step_token.empty() || m.autonomy_address.empty())
        return;
    const QUrl url(qs(m.autonomy_address));
    // The key has the scheme, user, host and port of the server. It must match the one
    // onLocalMultiServerNotice stores under, so a port missing from the address is filled in: 443
    // for https, 80 for other schemes.
    const QString key = QStringLiteral("%1://%2@%3:%4")
                            .arg(url.scheme().toLower(), qs(m.autonomy_username), url.host(),
                                 QString::number(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80)));
    // Tried by connection first and then by member GUID. When neither entry exists the token stays
    // empty.
    QString token = gd->queryDBRecordEncrypt(QStringLiteral("ztoken"), key);
    if (token.isEmpty() && !m.member_guid.empty())
        token = gd->queryDBRecordEncrypt(QStringLiteral("ztoken"), qs(m.member_guid));
    m.two_step_token = token.toStdString();
}

// Completes the loaded records and starts the slow steps. Members with a device id need a relay
// port and go through runRelayPass first. With none of them the probe starts straight away. The
// vector and the list share the same records, so an address set by the relay pass is seen in the
// list too.
void QLocalMultiServerControl::prepareMembers(const QString& profileGUID, MemberList list)
{
    std::vector<MemberPtr> relayed;
    for (const MemberPtr& m : list->autonomy_list) {
        if (!m)
            continue;
        fillStoredTwoStepToken(*m);
        if (!m->device_id.empty())
            relayed.push_back(m);
        markViewsAwaited(*m);
    }
    const quint64 generation = m_generation;
    // The generation is tested twice because the mode can be left during the relay pass and again
    // while the probes are out.
    auto probeThenFinish = [this, generation, profileGUID, list] {
        if (generation != m_generation)
            return;
        probeMembersForHttpsRedirect(profileGUID, list, [this, generation, list] {
            if (generation == m_generation)
                finishEnterLocalMultiServerMode(list);
        });
    };
    if (relayed.empty())
        probeThenFinish();
    else
        runRelayPass(std::move(relayed), probeThenFinish);
}

// Refreshes access tokens and opens relay ports for the members on the thread pool, then runs
// `then` back on the control's thread if the generation is unchanged. Until that happens the pool
// job writes to the records, so the caller must not touch them. A failure for one member is logged
// and does not stop the others.
void QLocalMultiServerControl::runRelayPass(std::vector<MemberPtr> members, std::function<void()> then)
{
    // The stored refresh tokens, read here: the database belongs to this
    // thread. The first member of an account names it.
    QHash<QString, QString> refreshTokens;
    if (GlobalData* gd = globalData())
        for (const MemberPtr& m : members)
            if (!m->zid_user_id.empty() && !refreshTokens.contains(qs(m->zid_user_id)))
                refreshTokens.insert(qs(m->zid_user_id), gd->getZIDRefreshToken(qs(m->zid_user_id)));
    // The callbacks are copied into local functions so that the pool job does not reach into the
    // control. When the host sets none, the real account and relay managers are used.
    auto refresh = m_host.refreshToken;
    if (!refresh)
        refresh = [](const QString& user, const QString& access, const QString& rt) {
            return OauthManager::instance()->refreshToken(user, access, rt, false);
        };
    auto open = m_host.openRelayPort;
    if (!open)
        open = [](const QString& device, const QString& token, int remotePort, const QString& name) {
            return TethraP2PManager::instance()->createTethraP2PLocalPort(device, token, remotePort, name, false);
        };
    const quint64 generation = m_generation;
    // Capturing the bare pointer is sound because this function goes through Receiver::post, which
    // drops it once the control has been destroyed.
    auto back = [this, generation, then] {
        if (generation == m_generation)
            then();
    };
    // Blocking calls of the account and relay managers: on the pool. The
    // records are the GUI thread's again once the pass has handed back.
    videoplayer::startOnPool([members = std::move(members), refreshTokens, refresh, open, receiver = m_receiver,
                              back = std::move(back)] {
        QHash<QString, QString> tokens;
        for (const MemberPtr& m : members) {
            const QString user = qs(m->zid_user_id);
            if (user.isEmpty())
                continue;
            // One refresh per account: three members of the same account cost one call, made with
            // the first member's access token, and all three get the result. The tokens have to be
            // settled before the ports are opened, as openOne passes them on.
            if (!tokens.contains(user)) {
                QString token = qs(m->zid_access_token);
                const QString rt = refreshTokens.value(user);
                if (!rt.isEmpty()) {
                    const QStringList r = refresh(user, token, rt);
                    // An answer counts when it has at least two entries and the first is not
                    // empty. Otherwise the stored access token stays in use.
                    if (r.size() >= 2 && !r.first().isEmpty())
                        token = r.first();
                }
                tokens.insert(user, token);
            }
            m->zid_access_token = tokens.value(user).toStdString();
        }
        // The devices' tunnels are independent: built side by side, each
        // blocking until the relay library decided.
        const auto openOne = [&open](const MemberPtr& m) {
            const int port = open(qs(m->device_id), qs(m->zid_access_token), m->zid_port, qs(m->cloud_device_name));
            // On success the member is reached through the local end of the tunnel, so its address
            // is replaced by the loopback port. On failure the old address stays and the member is
            // still handed on.
            if (port > 0)
                m->autonomy_address = QStringLiteral("http%1://127.0.0.1:%2")
                                          .arg(m->zid_use_ssl ? QStringLiteral("s") : QString())
                                          .arg(port)
                                          .toStdString();
            else
                qWarning() << "[TethraP2PManager] no relay port for member" << qs(m->member_guid) << port;
        };
        // The first member is handled on the pool thread itself and the others get a thread each,
        // so five members start four threads. Each thread changes just its own record and needs no
        // lock.
        std::vector<std::thread> builders;
        for (size_t i = 1; i < members.size(); ++i)
            builders.emplace_back(openOne, members[i]);
        if (!members.empty())
            openOne(members.front());
        // Joining comes before the hand-back for two reasons: the threads use openOne and open by
        // reference, and the records must be complete when the control sees them.
        for (std::thread& t : builders)
            t.join();
        receiver->post(back);
    });
}

// Asks the members with a plain HTTP address whether they redirect to HTTPS, and upgrades those
// that do. The completion runs at once when there is no profile, no probe callback or nothing to
// ask. It does not run when the generation has changed in the meantime.
void QLocalMultiServerControl::probeMembersForHttpsRedirect(const QString& profileGUID, MemberList list,
                                                             std::function<void()> completion)
{
    if (profileGUID.isEmpty() || !list || !m_host.probe) {
        completion();
        return;
    }
    std::vector<MemberPtr> selected;
    // Relayed members are left out: their address may by now be the local end of a tunnel, where
    // the redirect of the real server says nothing useful.
    for (const MemberPtr& m : list->autonomy_list)
        if (m && m->device_id.empty() && qs(m->autonomy_address).startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            selected.push_back(m);
    if (selected.empty()) {
        completion();
        return;
    }
    // Counts the answers still to come: with three members it goes 3, 2, 1, 0 and the last answer
    // runs the completion. The probe callback must therefore answer once for each call, failures
    // included, and on the control's thread, as the counter has no lock.
    auto pending = std::make_shared<int>(int(selected.size()));
    auto names = std::make_shared<QStringList>();
    const quint64 generation = m_generation;
    // A probe may answer after the control is deleted. The guarded pointer is then null, and it
    // has to be tested before the generation is read.
    QPointer<QLocalMultiServerControl> self(this);
    for (const MemberPtr& m : selected) {
        const QUrl url(qs(m->autonomy_address));
        const QString host = url.host(QUrl::FullyDecoded);
        const int port = url.port(80);
        m_host.probe(host, port, [self, generation, profileGUID, m, host, pending, names, completion](
                                     bool redirected, bool newUseSSL, const QString&, int newPort) {
            if (!self || generation != self->m_generation)
                return;
            // A redirect that does not lead to SSL changes nothing. For an upgrade both the record
            // and the profile's stored row are updated, so this session uses HTTPS now and the
            // next one starts with it.
            if (redirected && newUseSSL) {
                m->autonomy_address = httpsUrl(host, newPort).toStdString();
                m->use_ssl = true;
                if (GlobalData* gd = globalData())
                    gd->updateLoginProfileMemberConnection(profileGUID, qs(m->member_guid), host,
                                                           QString::number(newPort), true);
                names->append(m->machine_name.empty() ? host : qs(m->machine_name));
                qDebug() << "[probeMembersForHttpsRedirect] upgraded member to HTTPS:" << qs(m->member_guid) << host
                         << newPort;
            }
            // Reached by upgraded and unchanged members alike. The names are announced in one
            // signal for the whole pass, before entering goes on.
            if (--*pending == 0) {
                if (!names->isEmpty())
                    emit self->serversRedirectedToHttps(*names);
                completion();
            }
        });
    }
}

// Last step of entering, run when addresses and tokens are final. The box is looked up again
// because it can have been released while the earlier steps ran. m_entering is cleared first, so a
// missing box does not leave the control in the entering state.
void QLocalMultiServerControl::finishEnterLocalMultiServerMode(MemberList list)
{
    m_entering = false;
    ILocalMultiServerManager* b = box();
    if (!b) {
        qWarning() << "query local multi server mamanger fail!";
        return;
    }
    if (m_host.loadProxyConfig)
        m_host.loadProxyConfig();
    if (m_host.applyDumpSetting)
        m_host.applyDumpSetting();
    // Set before the member list is handed over, so the box already has its receiver when it
    // starts to work with the members.
    if (m_host.notify)
        if (IFederateBoxNotify* n = m_host.notify())
            b->SetNotify(n);
    b->UpdateLocalAllAutonomyList(list);
    // The stored documents are loaded before setReady, so the views and e-maps are in place when
    // the host hears that the mode is ready.
    loadViewCommand();
    loadEmapCommand();
    if (m_host.setReady)
        m_host.setReady();
    checkOverMaxServerCount();
}

// Ends the mode and empties what belongs to the session. setLocalMultiServer returns early when
// the mode is already off, so the box pointer is cleared here again. Log queries still waiting are
// discarded together with their timer. The box itself is not released here.
void QLocalMultiServerControl::leaveLocalMultiServerMode()
{
    setLocalMultiServer(false);
    m_box.clear();
    clearRemoteViewSync();
    m_isNeedDownloadViews = false;
    setIsAlreadyAutoReloadedView(false);
    m_channelServerMap.clear();
    m_queryLogTimer.stop();
    m_logQueryQueue.clear();
}

// ---- members while the mode runs ----

bool QLocalMultiServerControl::checkOverMaxServerCount()
{
    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    GlobalData* gd = globalData();
    if (!gd || !gd->localServers().loadLocalMultiServerList(list))
        qWarning() << "load loacl multi server list error! in check server count process";
    // Counts the rows of the flat server table and not the members in the box. The limit itself
    // already counts as full, since no further server fits. The signal is sent when the answer
    // differs from the last one.
    const bool full = list->autonomy_list.size() >= kMaxServerCount;
    if (full != m_overMaxServerCount) {
        m_overMaxServerCount = full;
        emit overMaxServerCountChanged();
    }
    return full;
}

// Stores a server in the flat table, reads the row back and gives it to the box. Every failure
// before the last line ends the call without touching the box. Of these, just the full list is
// reported through a notice; the others are logged.
void QLocalMultiServerControl::addLocalMultiServer(const QString& ipIn, uint port, bool ssl, const QString& userIn,
                                                   const QString& password, const QString& fw_web_ui_prefix,
                                                   const QString& fw_build_date, const QString& fw_version,
                                                   const QString& server_model, const QString& server_name,
                                                   const QString& twoStepCode, bool editMode)
{
    // The count is checked first, so an edit refreshes the limit state as well, but a full list
    // does not stop it.
    if (checkOverMaxServerCount() && !editMode) {
        qWarning() << "add local server fail! over max limit count editMode:" << editMode;
        emit localMultiServerNotify(ipIn, ARDCLT_MULTI_SERVER_ADD_SERVER_OVER_MAX);
        return;
    }
    ILocalMultiServerManager* b = box();
    if (!b) {
        qWarning() << "add local server fail! federate is null!";
        return;
    }
    const QString ip = ipIn.trimmed(), userName = userIn.trimmed();
    qDebug() << "add local server" << ip << port << ssl << userName << fw_web_ui_prefix << fw_build_date
             << fw_version << server_model << server_name << "has two step code:" << !twoStepCode.isEmpty();
    GlobalData* gd = globalData();
    if (!gd || !gd->writeLocalMultiServer(ip, port, ssl, userName, password, fw_web_ui_prefix, fw_build_date,
                                          fw_version, server_model, server_name)) {
        qWarning() << "add local server fail! not stored:" << ip;
        return;
    }
    // Built from the stored row and not from the arguments, so the box gets the same record it
    // would get at the next start.
    auto entry = std::make_shared<Member>();
    if (!gd->localServers().loadLocalMultiServerAutonomy(ip, entry)) {
        qWarning() << "add local server fail! stored row not read:" << ip;
        return;
    }
    // The typed code travels with this entry alone; it is not among the values passed to the store
    // above.
    entry->security_code = twoStepCode.toStdString();
    fillStoredTwoStepToken(*entry);
    b->UpdateLocalAutonomy(entry);
}

bool QLocalMultiServerControl::addLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    return loginSelectedLocalMultiServer(profileGUID, memberGUID);
}

// Reads one member of a login profile afresh and gives it to the running box, so changed columns
// in its row take effect. onLocalMultiServerNotice relies on this after a platform change. For a
// relayed member true means that the relay pass has started.
bool QLocalMultiServerControl::loginSelectedLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    if (profileGUID.isEmpty() || memberGUID.isEmpty()) {
        qWarning() << "loginSelectedLocalMultiServer error. empty profileGUID or memberGUID: profileGUID ="
                   << profileGUID << "memberGUID =" << memberGUID;
        return false;
    }
    if (!box()) {
        qWarning() << "query local multi server mamanger fail!";
        return false;
    }
    auto entry = std::make_shared<Member>();
    GlobalData* gd = globalData();
    // An unreadable row hands nothing to the box.
    if (!gd || !gd->loginProfiles().loadLoginProfileMemberAsAutonomyListObj(profileGUID, memberGUID, entry)) {
        qWarning() << "local multi server member not found" << memberGUID;
        return false;
    }
    fillStoredTwoStepToken(*entry);
    markViewsAwaited(*entry);
    // The box is looked up when the record is handed over, not when the lambda is made: a relay
    // pass can end after the box has gone, and the record is then dropped.
    const auto hand = [this, entry] {
        if (ILocalMultiServerManager* b = box())
            b->UpdateLocalAutonomy(entry);
    };
    if (entry->device_id.empty()) {
        hand();
        return true;
    }
    // The relay port and the refreshed token come from blocking calls.
    runRelayPass({entry}, hand);
    return true;
}

// Takes a member out of the stored profile first and then out of the box. The result reflects the
// box's answer alone, where 0 means removed. The count check and the signal follow in either case,
// so listeners drop the entry even when the box did not know it.
bool QLocalMultiServerControl::removeLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    if (profileGUID.isEmpty() || memberGUID.isEmpty()) {
        qWarning() << "remove local server profileGUID or memberGUID is empty, profileGUID: " << profileGUID
                   << "memberGUID:" << memberGUID;
        return false;
    }
    ILocalMultiServerManager* b = box();
    if (!b) {
        qWarning() << "query local multi server mamanger fail!";
        return false;
    }
    qDebug() << "remove local server, profileGUID: " << profileGUID << "memberGUID:" << memberGUID;
    if (GlobalData* gd = globalData())
        gd->loginProfiles().removeServerMemberFromLoginProfile(profileGUID, memberGUID);
    const bool removed = b->RemoveLocalAutonomy(memberGUID.toStdString()) == 0;
    checkOverMaxServerCount();
    emit serverRemovedFromLocalMultiServerList(memberGUID);
    return removed;
}

void QLocalMultiServerControl::removeAllLocalMultiServerConfig()
{
    GlobalData* gd = globalData();
    if (!gd)
        return;
    const QString config = QStringLiteral("localMultiServerConfig"), table = QStringLiteral("loaclMultiServerTable");
    gd->deleteKeyValue(config, QStringLiteral("pin"));
    gd->deleteKeyValue(config, QStringLiteral("finalEnterTime"));
    // Dropped and created again, which leaves an empty table with the current columns for later
    // reads and writes. The columns have to fit the values writeLocalMultiServer is given.
    gd->dropTable(table);
    gd->createTable(table, QStringLiteral("ip TEXT, port INTEGER, ssl BOOLEAN , user TEXT, pwd TEXT , "
                                          "fw_web_ui_prefix TEXT , fw_build_date TEXT , fw_version TEXT , "
                                          "server_model TEXT , server_name TEXT"));
}

void QLocalMultiServerControl::resetLocalMultiServerRetrytTimer()
{
    if (ILocalMultiServerManager* b = boxOrLog()) {
        qDebug() << "reset local multi server retryTimer";
        b->ResetLocalRetryTimer();
    }
}

void QLocalMultiServerControl::reconnectLocalMultiServer()
{
    if (ILocalMultiServerManager* b = boxOrLog())
        b->ReconnectLocalServers();
}

// Answers false as well when the host offers no lookup.
bool QLocalMultiServerControl::isServerExisted(const QString& ip) const
{
    return m_host.serverExists && m_host.serverExists(ip);
}

// ---- event-log queries ----

void QLocalMultiServerControl::queueLogQuery(const QString& serverID)
{
    if (!m_isLocalMultiServer || m_logQueryQueue.contains(serverID))
        return;
    m_logQueryQueue.append(serverID);
    // Starting a running timer begins its interval anew, so a burst of requests is answered after
    // the last one has been queued. If A and B are queued in quick succession, A is queried one
    // interval after B was added and B one interval later.
    m_queryLogTimer.start(m_logQueryIntervalMs);
}

void QLocalMultiServerControl::onQueryLogTimer()
{
    if (m_logQueryQueue.isEmpty())
        return;
    // One server per tick keeps the queries spread out. The id leaves the queue before the query
    // runs, so the same server can be queued again from then on.
    const QString id = m_logQueryQueue.takeFirst();
    if (m_host.queryLog)
        m_host.queryLog(id);
    if (!m_logQueryQueue.isEmpty())
        m_queryLogTimer.start(m_logQueryIntervalMs);
}

// ---- view and e-map documents ----

QByteArray QLocalMultiServerControl::viewDocument(const QVariantMap& views) const
{
    const QString user = m_host.userName ? m_host.userName() : QString();
    QJsonArray list;
    // QVariantMap is ordered by key: ascending view id.
    for (auto it = views.cbegin(); it != views.cend(); ++it) {
        // Entries that are not views are skipped, as are null cells and cells that give no record
        // further down, so the document can hold fewer items than the map.
        auto* view = qobject_cast<QArdunView*>(it.value().value<QObject*>());
        if (!view)
            continue;
        QJsonArray cells;
        for (const QArdunLayoutCell* cell : view->cells()) {
            if (!cell)
                continue;
            const ArdunCellObjPtr r = cell->toCellObj();
            if (!r)
                continue;
            // "cell_type" and "versatile_prop" are written for each cell, even when the latter is
            // empty, because parseViewDocument drops a cell that lacks either key.
            cells.append(QJsonObject{{"cell_type", r->cell_type},
                                     {"col", r->col},
                                     {"col_span", r->col_span},
                                     {"row", r->row},
                                     {"row_span", r->row_span},
                                     {"guid", qs(r->guid)},
                                     {"versatile_prop", cellProps(*cell, *r, m_host.serverOfChannel)}});
        }
        // "modify_user" is the user of this session for all views in the document, while the
        // modification time comes from the view.
        list.append(QJsonObject{{"guid", view->viewID()},
                                {"name", view->viewName()},
                                {"cols", view->cols()},
                                {"rows", view->rows()},
                                {"lock", view->locked()},
                                {"create_time", isoTime(view->createTime())},
                                {"create_user", view->createUser()},
                                {"description", view->description()},
                                {"modify_time", isoTime(view->lastModifiedTime())},
                                {"modify_user", user},
                                {"is_folder", view->isFolder()},
                                {"is_server_folder", view->property("isServerFolder").toBool()},
                                {"parent_guid", view->parentGUID()},
                                {"cell_list", cells}});
    }
    const QJsonObject reason{{"type", 5}, {"action", 5000}, {"command_id", "localMultiServerViewCommand"}};
    // The nesting has to match the path documentList walks: "server", "user_added_resource",
    // "view" and then "view_list".
    const QJsonObject doc{
        {"server", QJsonObject{{"notice_reason", reason},
                               {"user_added_resource", QJsonObject{{"view", QJsonObject{{"view_list", list}}}}}}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// Counterpart of parseEmapDocument, with "emap" and "emap_list" as the last two levels. The image
// is not part of the document: its format, taken from the source name, and its MD5 stand for it.
QByteArray QLocalMultiServerControl::emapDocument(const QVariantMap& emaps) const
{
    QJsonArray list;
    for (auto it = emaps.cbegin(); it != emaps.cend(); ++it) {
        auto* emap = qobject_cast<QArdunEMap*>(it.value().value<QObject*>());
        if (!emap)
            continue;
        QJsonArray icons;
        for (const QArdunEMapIcon* icon : emap->icons())
            if (icon)
                icons.append(iconObject(*icon));
        list.append(QJsonObject{{"guid", emap->guid()},
                                {"name", emap->name()},
                                {"description", emap->description()},
                                {"create_time", isoTime(emap->createTime())},
                                {"create_user", emap->createUser()},
                                {"modify_time", isoTime(emap->lastModifiedTime())},
                                {"modify_user", emap->lastModifiedUser()},
                                {"keep_aspect_ratio", emap->keepAspectRatio()},
                                {"image_format", imageFormat(emap->source())},
                                {"image_md5", QString::fromLatin1(emap->imageMd5())},
                                {"icon_list", icons}});
    }
    const QJsonObject doc{
        {"server", QJsonObject{{"user_added_resource", QJsonObject{{"emap", QJsonObject{{"emap_list", list}}}}}}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

namespace {

// Writes one document into the current profile's row (existing rows only).
void storeDocument(const QString& profile, const char* column, const QByteArray& doc, const char* what)
{
    GlobalData* gd = globalData();
    if (!gd || profile.isEmpty()) {
        qWarning() << "local multi server" << what << "not stored: no login profile";
        return;
    }
    gd->updateColumnValue(QStringLiteral("loginProfileInfoTable"), QStringLiteral("profileGUID"), profile,
                          QLatin1String(column), QString::fromUtf8(doc));
}

// No database, no profile and an empty column all give an empty result, which the load functions
// take as nothing stored.
QByteArray readDocument(const QString& profile, const char* column)
{
    GlobalData* gd = globalData();
    if (!gd || profile.isEmpty())
        return {};
    return gd->readColumnValue(QStringLiteral("loginProfileInfoTable"), QStringLiteral("profileGUID"), profile,
                               QLatin1String(column), QString())
        .toUtf8();
}

} // namespace

// Overwrites the profile's "viewData" column, the one loadViewCommand reads. An empty map is
// stored as a document with an empty list, and documentList refuses that on loading.
void QLocalMultiServerControl::buildViewCommand(const QVariantMap& views)
{
    storeDocument(m_host.loginProfileGUID ? m_host.loginProfileGUID() : QString(), "viewData", viewDocument(views),
                  "views");
}

void QLocalMultiServerControl::buildEmapCommand(const QVariantMap& emaps)
{
    storeDocument(m_host.loginProfileGUID ? m_host.loginProfileGUID() : QString(), "emapData", emapDocument(emaps),
                  "e-maps");
}

// Turns a stored view document into records, or returns null when documentList refuses the text.
// Keys that are missing keep the record's defaults, and an element that is not an object yields a
// view with defaults. As a side effect the channels' servers are added to m_channelServerMap,
// which is not cleared here but in loadViewCommand.
std::shared_ptr<ArdunAgentData::UserAddedResource::View>
QLocalMultiServerControl::parseViewDocument(const QByteArray& text)
{
    using View = ArdunAgentData::UserAddedResource::View;
    const std::optional<QJsonArray> list = documentList(text, "view", "view_list");
    if (!list)
        return nullptr;
    auto out = std::make_shared<View>();
    for (const QJsonValue& element : *list) {
        const QJsonObject o = element.toObject();
        auto v = std::make_shared<View::ViewObj>();
        copyText(o, "guid", v->guid);
        copyText(o, "name", v->name);
        copyInt(o, "cols", v->cols);
        copyInt(o, "rows", v->rows);
        copyBool(o, "lock", v->lock);
        copyText(o, "create_time", v->create_time);
        copyText(o, "create_user", v->create_user);
        copyText(o, "description", v->description);
        copyText(o, "modify_time", v->modify_time);
        copyText(o, "modify_user", v->modify_user);
        copyBool(o, "is_folder", v->is_folder);
        copyBool(o, "is_server_folder", v->is_server_folder);
        copyText(o, "parent_guid", v->parent_guid);
        v->retrieve = 2;
        for (const QJsonValue& cellValue : o.value(QLatin1String("cell_list")).toArray()) {
            const QJsonObject c = cellValue.toObject();
            // A cell without a type or properties cannot be interpreted and is left out; the view
            // itself is kept.
            if (!c.contains(QLatin1String("cell_type")) || !c.contains(QLatin1String("versatile_prop")))
                continue;
            auto cell = std::make_shared<ArdunCellObj>();
            // Must be read before readCellProps is called below, which chooses its keys by the
            // type in the record.
            copyInt(c, "cell_type", cell->cell_type);
            copyInt(c, "col", cell->col);
            copyInt(c, "col_span", cell->col_span);
            copyInt(c, "row", cell->row);
            copyInt(c, "row_span", cell->row_span);
            copyText(c, "guid", cell->guid);
            readCellProps(c.value(QLatin1String("versatile_prop")).toObject(), *cell, m_channelServerMap);
            v->cell_list.push_back(std::move(cell));
        }
        out->view_list.push_back(std::move(v));
    }
    return out;
}

// Turns a stored e-map document into records, with the same null result and the same treatment of
// missing keys as parseViewDocument. It changes nothing in the control.
std::shared_ptr<ArdunAgentData::UserAddedResource::EMap>
QLocalMultiServerControl::parseEmapDocument(const QByteArray& text)
{
    using EMap = ArdunAgentData::UserAddedResource::EMap;
    const std::optional<QJsonArray> list = documentList(text, "emap", "emap_list");
    if (!list)
        return nullptr;
    auto out = std::make_shared<EMap>();
    for (const QJsonValue& element : *list) {
        const QJsonObject o = element.toObject();
        auto e = std::make_shared<EMap::EMapObj>();
        copyText(o, "guid", e->guid);
        copyText(o, "name", e->name);
        copyText(o, "description", e->description);
        copyText(o, "create_time", e->create_time);
        copyText(o, "create_user", e->create_user);
        copyText(o, "modify_time", e->modify_time);
        copyText(o, "modify_user", e->modify_user);
        copyBool(o, "keep_aspect_ratio", e->keep_aspect_ratio);
        copyText(o, "image_format", e->image_format);
        copyText(o, "image_md5", e->image_md5);
        e->retrieve = 2;
        for (const QJsonValue& iconValue : o.value(QLatin1String("icon_list")).toArray()) {
            const QJsonObject i = iconValue.toObject();
            // Without a type the properties below could not be assigned to a field, so the icon is
            // skipped.
            if (!i.contains(QLatin1String("icon_type")))
                continue;
            auto icon = std::make_shared<EMap::EMapIconObj>();
            copyInt(i, "icon_type", icon->icon_type);
            copyText(i, "icon_guid", icon->icon_guid);
            copyDouble(i, "x", icon->x);
            copyDouble(i, "y", icon->y);
            const auto props = i.constFind(QLatin1String("versatile_prop"));
            // An icon without properties is still added with its type, id and position. With them,
            // the type decides which keys count: a link icon takes its target id, cut to the
            // record's 40 bytes, and a camera icon takes its channel, rotation and video
            // rectangle.
            if (props != i.constEnd()) {
                const QJsonObject p = props->toObject();
                switch (icon->icon_type) {
                case EMap::EMapLinkIcon:
                case EMap::EMapTreeLinkIcon: copyText(p, "emap_guid", icon->emap_guid, 40); break;
                case EMap::ViewLinkIcon: copyText(p, "view_guid", icon->view_guid, 40); break;
                case EMap::CameraIcon:
                    // Taken over as the text it was written in; the Base64 form is not decoded
                    // here.
                    copyText(p, "detect_lines", icon->detect_lines);
                    copyDouble(p, "rotation", icon->rotation);
                    copyBool(p, "show_video", icon->show_video);
                    copyInt(p, "video_x", icon->video_x);
                    copyInt(p, "video_y", icon->video_y);
                    copyInt(p, "video_w", icon->video_w);
                    copyInt(p, "video_h", icon->video_h);
                    copyText(p, "channel_guid", icon->channel_guid, 128);
                    break;
                default: break;
                }
            }
            e->icon_list.push_back(std::move(icon));
        }
        out->emap_list.push_back(std::move(e));
    }
    return out;
}

void QLocalMultiServerControl::loadViewCommand()
{
    // Cleared before the text is read, so channels of an earlier profile do not linger when the
    // new one has no document. The map is filled again while parsing.
    m_channelServerMap.clear();
    const QByteArray text = readDocument(m_host.loginProfileGUID ? m_host.loginProfileGUID() : QString(), "viewData");
    if (text.isEmpty()) {
        qDebug() << "local multi server view data is empty";
        return;
    }
    // A refused document does not reach the host, which keeps the views it has. The same holds for
    // the e-maps below.
    if (auto views = parseViewDocument(text); views && m_host.setViews)
        m_host.setViews(std::move(views));
}

// Works like loadViewCommand on the "emapData" column, but has no channel map to reset.
void QLocalMultiServerControl::loadEmapCommand()
{
    const QByteArray text = readDocument(m_host.loginProfileGUID ? m_host.loginProfileGUID() : QString(), "emapData");
    if (text.isEmpty()) {
        qDebug() << "local multi server emap data is empty";
        return;
    }
    if (auto emaps = parseEmapDocument(text); emaps && m_host.setEMaps)
        m_host.setEMaps(std::move(emaps));
}

// ---- member notices ----

void QLocalMultiServerControl::onLocalMultiServerNotice(const LocalMultiServerNotice& n)
{
    if (!box()) {
        qDebug() << "local server notify fail! federate is null!";
        return;
    }
    const QString host = qs(n.host);
    GlobalData* gd = globalData();
    if (!n.twoStepToken.empty() && gd) {
        // A credential: kept in the protected form of stored tokens.
        const QString key = QStringLiteral("%1://%2@%3:%4")
                                .arg(n.useSsl ? QStringLiteral("https") : QStringLiteral("http"), qs(n.userName), host,
                                     QString::number(n.port));
        gd->updateDBRecordEncrypt(QStringLiteral("ztoken"), key, qs(n.twoStepToken));
    }
    if (n.code == ARDCLT_MULTI_SERVER_PLATFORM_CHANGED) {
        const QString member = qs(n.serverId);
        const QString profile = m_host.loginProfileGUID ? m_host.loginProfileGUID() : QString();
        qDebug() << "[localmultiservercontrol] platform changed notify received, ip:" << host << member << profile
                 << qs(n.displayName) << qs(n.webPrefix);
        // The row is updated before the new login below is queued, because that login reads the
        // member from the database again.
        if (gd) {
            const QString table = QStringLiteral("loginProfileServerMembers"), keyColumn = QStringLiteral("memberGUID");
            gd->updateColumnValue(table, keyColumn, member, QStringLiteral("serverType"), qs(n.displayName));
            gd->updateColumnValue(table, keyColumn, member, QStringLiteral("fwWebUiPrefix"), qs(n.webPrefix));
        }
        // Queued so that the box is not given the member again while this notice is still being
        // handled. Both ids are copied into the lambda, since the notice is a reference and may be
        // gone by then. With the control as context, Qt discards the call if the control is
        // deleted first.
        QMetaObject::invokeMethod(
            this, [this, profile, member] { loginSelectedLocalMultiServer(profile, member); }, Qt::QueuedConnection);
    }
    // Listeners get every notice that arrives while there is a box, including a platform change
    // that was already acted on above.
    emit localMultiServerNotify(host, n.code);
}
