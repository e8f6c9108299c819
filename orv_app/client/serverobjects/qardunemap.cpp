/*
 * Implements an emap: a picture or an online map with icons for cameras, views and other emaps.
 * Server records become icon objects through createIcon, and toIconObj with the two toEMapObj
 * methods turn the objects back into records, so both directions must change together. Three icon
 * lists are kept: the live one shown and edited, a saved copy, and a backup for undoing an edit,
 * which is taken by backupIconList and ends with recoverBackupIconList or releaseBackupIconList.
 * Links between emaps are stored as guids and resolved through ServerObjectHost, and nesting
 * levels are recomputed by following them.
 */
#include "serverobjects/qardunemap.h"

#include "serverobjects/recordtext.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/safefilename.h"
#include "serverobjects/serverobjecthost.h"

namespace {

// Bytes are decoded first and only then read as UTF-8, the reverse of toBase64 below. Qt's default
// decoding skips characters outside the alphabet, so damaged input gives a shortened or odd text
// and no error.
QString fromBase64(const std::string& s)
{
    return QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(s)));
}

// Goes through UTF-8 so that non-Latin text survives; for example the JSON text {} becomes "e30=".
std::string toBase64(const QString& s)
{
    return s.toUtf8().toBase64().toStdString();
}

// Text that is not an ISO date gives an invalid QDateTime, not an error, so readers must check
// isValid() before using it.
QDateTime emapIsoTime(const std::string& text)
{
    return QDateTime::fromString(qs(text), Qt::ISODate);
}

// Widths handed to QArdunLayoutCell::fitText when a record is built: channel ids get 128, while
// icon, emap and view ids get 40.
constexpr size_t kEmapChannelGuidWidth = 128;
constexpr size_t kEmapIdWidth = 40;

// Takes what follows the last dot in lower case without the dot, so "plan.v2.PNG" gives "png". A
// path without a dot gives an empty string.
QString extensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

// A null result covers both an unknown guid and an object of another type, because qobject_cast
// passes null through. Callers test it, since a link can name an emap that is not loaded.
QArdunEMap* emapOf(const QString& guid)
{
    return qobject_cast<QArdunEMap*>(ServerObjectHost::instance()->emapByGuid(guid));
}

// Two icon classes can point to an emap but share no accessor for it, hence the two casts. An icon
// of any other class gives an empty string.
QString linkedEmap(const QArdunEMapIcon* icon)
{
    if (const auto* e = qobject_cast<const QArdunEMapEMapIcon*>(icon))
        return e->emapId;
    if (const auto* t = qobject_cast<const QArdunEMapEMapTreeIcon*>(icon))
        return t->emapId;
    return {};
}

// Must cover the same kinds of icon as linkedEmap: a further link type added in only one of the
// two would be followed with an empty guid or not at all.
bool isLink(const QArdunEMapIcon* icon)
{
    return icon->iconType() == QArdunEMapIcon::EMap || icon->iconType() == QArdunEMapIcon::EmapTree;
}

} // namespace

// ---- icons ----

std::shared_ptr<ArdunEMapIconObj> QArdunEMapIcon::baseIconObj() const
{
    // Fills what all icon kinds share. The type is left to each override, so this record is not
    // ready to send by itself.
    auto r = std::make_shared<ArdunEMapIconObj>();
    r->x = m_xRatio;
    r->y = m_yRatio;
    r->icon_guid = QArdunLayoutCell::fitText(m_guid, kEmapIdWidth);
    return r;
}

std::shared_ptr<ArdunEMapIconObj> QArdunEMapIcon::toIconObj() const
{
    // An icon class without an override yields an empty pointer, which toEMapObjNoImage leaves out
    // of the record.
    return {};
}

std::shared_ptr<ArdunEMapIconObj> QArdunEMapCameraIcon::toIconObj() const
{
    auto r = baseIconObj();
    r->icon_type = ArdunAgentData::UserAddedResource::EMap::CameraIcon;
    r->channel_guid = QArdunLayoutCell::fitText(channelID, kEmapChannelGuidWidth);
    r->rotation = rotation;
    r->show_video = liveDisplayed;
    r->video_h = liveRect.height();
    r->video_w = liveRect.width();
    r->video_x = liveRect.x();
    r->video_y = liveRect.y();
    // The three JSON texts travel as Base64 in the record but are kept as plain text in the icon;
    // createIcon performs the matching decode.
    r->detect_lines = toBase64(detectLineJson);
    r->calibration_json = toBase64(calibrationJson);
    r->ai_service_json = toBase64(aiServiceJson);
    return r;
}

std::shared_ptr<ArdunEMapIconObj> QArdunEMapEMapIcon::toIconObj() const
{
    auto r = baseIconObj();
    r->icon_type = ArdunAgentData::UserAddedResource::EMap::EMapLinkIcon;
    r->emap_guid = QArdunLayoutCell::fitText(emapId, kEmapIdWidth);
    return r;
}

std::shared_ptr<ArdunEMapIconObj> QArdunEMapViewIcon::toIconObj() const
{
    auto r = baseIconObj();
    // The server enum has to be named explicitly. Casting iconType() would send 3 for a view icon,
    // which the server reads as a link to an emap tree.
    r->icon_type = ArdunAgentData::UserAddedResource::EMap::ViewLinkIcon; // 2 on the server, 3 here
    r->view_guid = QArdunLayoutCell::fitText(viewId, kEmapIdWidth);
    return r;
}

std::shared_ptr<ArdunEMapIconObj> QArdunEMapEMapTreeIcon::toIconObj() const
{
    auto r = baseIconObj();
    r->icon_type = ArdunAgentData::UserAddedResource::EMap::EMapTreeLinkIcon; // 3 on the server, 2 here
    r->emap_guid = QArdunLayoutCell::fitText(emapId, kEmapIdWidth);
    return r;
}

QArdunEMapIcon* QArdunEMap::createIcon(const ArdunEMapIconObj& r, QObject* parent)
{
    const QString guid = qs(r.icon_guid);
    // The cases use the server's numbering, where 2 is a view link and 3 a tree link, not the
    // order of QArdunEMapIcon's own types. The caller receives an object owned by `parent`, or
    // null for a type not handled here.
    switch (r.icon_type) {
    case ArdunAgentData::UserAddedResource::EMap::CameraIcon: {
        auto* icon = new QArdunEMapCameraIcon(guid, r.x, r.y, parent);
        icon->rotation = r.rotation;
        icon->channelID = qs(r.channel_guid);
        icon->liveDisplayed = r.show_video;
        icon->liveRect = QRect(r.video_x, r.video_y, r.video_w, r.video_h);
        icon->detectLineJson = fromBase64(r.detect_lines);
        icon->calibrationJson = fromBase64(r.calibration_json);
        icon->aiServiceJson = fromBase64(r.ai_service_json);
        return icon;
    }
    case ArdunAgentData::UserAddedResource::EMap::EMapLinkIcon: {
        auto* icon = new QArdunEMapEMapIcon(guid, r.x, r.y, parent);
        icon->emapId = qs(r.emap_guid);
        return icon;
    }
    case ArdunAgentData::UserAddedResource::EMap::ViewLinkIcon: {
        auto* icon = new QArdunEMapViewIcon(guid, r.x, r.y, parent);
        icon->viewId = qs(r.view_guid);
        return icon;
    }
    case ArdunAgentData::UserAddedResource::EMap::EMapTreeLinkIcon: {
        auto* icon = new QArdunEMapEMapTreeIcon(guid, r.x, r.y, parent);
        icon->emapId = qs(r.emap_guid);
        return icon;
    }
    default: return nullptr;
    }
}

// Makes an independent copy under a new QObject parent and with the same guid. The copy is field
// by field, so a new icon member has to be added here as well as in createIcon and toIconObj, or
// it is lost when a backup is restored.
QArdunEMapIcon* QArdunEMap::cloneIcon(const QArdunEMapIcon* icon, QObject* parent)
{
    if (!icon)
        return nullptr;
    if (const auto* c = qobject_cast<const QArdunEMapCameraIcon*>(icon)) {
        auto* copy = new QArdunEMapCameraIcon(c->guid(), c->xRatio(), c->yRatio(), parent);
        copy->liveRect = c->liveRect;
        copy->liveDisplayed = c->liveDisplayed;
        copy->rotation = c->rotation;
        copy->channelID = c->channelID;
        copy->detectLineJson = c->detectLineJson;
        copy->calibrationJson = c->calibrationJson;
        copy->aiServiceJson = c->aiServiceJson;
        return copy;
    }
    if (const auto* e = qobject_cast<const QArdunEMapEMapIcon*>(icon)) {
        auto* copy = new QArdunEMapEMapIcon(e->guid(), e->xRatio(), e->yRatio(), parent);
        copy->emapId = e->emapId;
        return copy;
    }
    if (const auto* t = qobject_cast<const QArdunEMapEMapTreeIcon*>(icon)) {
        auto* copy = new QArdunEMapEMapTreeIcon(t->guid(), t->xRatio(), t->yRatio(), parent);
        copy->emapId = t->emapId;
        return copy;
    }
    if (const auto* v = qobject_cast<const QArdunEMapViewIcon*>(icon)) {
        auto* copy = new QArdunEMapViewIcon(v->guid(), v->xRatio(), v->yRatio(), parent);
        copy->viewId = v->viewId;
        return copy;
    }
    return nullptr;
}

// ---- construction ----

QString QArdunEMap::imagePath(const QString& guid, const QString& extension)
{
    // The guid and the extension may come from a server record, so both pass through the file name
    // helpers before they enter a path. All three parts go into one arg() call, which replaces
    // them together; chained calls would also replace a "%2" that happened to occur inside the
    // first part.
    return QStringLiteral("%1/%2.%3")
        .arg(QDir(ServerObjectHost::instance()->appDataPath()).absolutePath(), safeFileComponent(guid),
             safeImageExtension(extension));
}

// The other constructors delegate here, so even an emap without a record has a fresh guid and
// valid times, namely the start of the Unix epoch.
QArdunEMap::QArdunEMap(QObject* parent)
    : QObject(parent), m_guid(ServerObjectHost::createGUID()), m_createTime(QDateTime::fromSecsSinceEpoch(0)),
      m_lastModifiedTime(QDateTime::fromSecsSinceEpoch(0))
{
}

QArdunEMap::QArdunEMap(const QString& name, const QString& imagePathArg, const QString& description,
                       bool keepAspectRatio, QObject* parent)
    : QArdunEMap(parent)
{
    m_name = name;
    m_description = description;
    m_keepAspectRatio = keepAspectRatio;
    // Only computes where the picture belongs; the given file is not copied here. The guid created
    // by the delegated constructor is part of the name, so "C:/tmp/Floor.PNG" leads to a path
    // built from the guid and "png".
    m_source = imagePath(m_guid, extensionOf(imagePathArg));
}

QArdunEMap::QArdunEMap(const ArdunEMapObj* record, QObject* parent) : QArdunEMap(parent)
{
    // Set ahead of the null check, so an emap without a record has these corners too. Nothing read
    // from the record below replaces them.
    m_lt = QPointF(121.6371070066, 25.0601873272);
    m_rt = QPointF(121.6371854117, 25.0600643097);
    m_lb = QPointF(121.6368980824, 25.0600780593);
    if (!record)
        return;
    // The server's guid replaces the generated one before the image path and the icons are built,
    // because both take it from m_guid.
    m_guid = qs(record->guid);
    m_name = qs(record->name);
    m_description = qs(record->description);
    m_keepAspectRatio = record->keep_aspect_ratio;
    m_source = imagePath(m_guid, qs(record->image_format));
    m_md5 = QByteArray::fromStdString(record->image_md5);
    m_createTime = emapIsoTime(record->create_time);
    m_lastModifiedTime = emapIsoTime(record->modify_time);
    m_createUser = qs(record->create_user);
    m_lastModifiedUser = qs(record->modify_user);
    // For the format "osm" there is no picture, and image_md5 carries the map's JSON settings in
    // place of a hash. They are read without signals, since nothing can be connected to the object
    // during its construction.
    if (record->image_format == "osm") {
        m_mapType = 1;
        readOsmJson(record->image_md5, false);
    }
    buildIcons(*record);
}

QArdunEMap::~QArdunEMap() = default; // icons are QObject children

// Text that is not a JSON object leaves the present centre, zoom and style untouched. In a valid
// object a missing key falls back to its default: {"center_lat":25.03,"center_lon":121.56} gives
// the point (121.56, 25.03), zoom 15 and an empty style.
void QArdunEMap::readOsmJson(const std::string& text, bool notify)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    // Longitude is x and latitude is y throughout, the opposite of the spoken order;
    // toEMapObjNoImage relies on the same layout.
    const QPointF center(o.value(QLatin1String("center_lon")).toDouble(),
                         o.value(QLatin1String("center_lat")).toDouble());
    // The default 15 also applies when the value is not a whole number, so 12.5 is read as 15.
    const int zoom = o.value(QLatin1String("zoom_level")).toInt(15);
    const QString style = o.value(QLatin1String("style_json")).toString();
    if (notify) {
        setMapCenter(center);
        setZoomLevel(zoom);
        setStyleJson(style);
    } else {
        m_mapCenter = center;
        m_zoomLevel = zoom;
        m_styleJson = style;
    }
}

// Only appends, so a caller refreshing an emap must empty both lists first. Null entries and icon
// types that createIcon does not know are skipped and the remaining icons are still built.
void QArdunEMap::buildIcons(const ArdunEMapObj& record)
{
    for (const auto& r : record.icon_list) {
        if (!r)
            continue;
        QArdunEMapIcon* icon = createIcon(*r, this);
        if (!icon)
            continue;
        icon->setParentGUID(m_guid);
        m_icons.append(icon);
        // The saved list gets its own clone and not the same pointer. Sharing would let edits of
        // the live icon leak into the saved state and make the two qDeleteAll calls delete it
        // twice.
        m_savedIcons.append(cloneIcon(icon, this));
    }
}

// Refreshes an existing emap in place and keeps its guid, times and users. The setters announce
// only real differences; a new picture with the same extension keeps its path, so sourceChanged
// stays silent, while updated(true) is emitted for every applied record.
void QArdunEMap::updateFromEMapObj(const ArdunEMapObj* record)
{
    if (!record)
        return;
    setName(qs(record->name));
    setDescription(qs(record->description));
    setKeepAspectRatio(record->keep_aspect_ratio);
    setSource(imagePath(m_guid, qs(record->image_format)));
    m_md5 = QByteArray::fromStdString(record->image_md5);
    if (record->image_format == "osm") {
        setMapType(1);
        readOsmJson(record->image_md5, true);
    }
    // The old icons are deleted at once, and each list is cleared straight after because it would
    // otherwise hold dangling pointers. iconsChanged waits until the lists are rebuilt, so
    // listeners find complete contents.
    qDeleteAll(m_icons);
    m_icons.clear();
    qDeleteAll(m_savedIcons);
    m_savedIcons.clear();
    buildIcons(*record);
    emit iconsChanged();
    emit updated(true);
    // A backup taken earlier shows icons from before this record, so restoring it later would undo
    // the server's update.
    releaseBackupIconList();
}

// Builds the record from the fields and the live icons without touching the image file. For a
// picture, the stored hash and the extension go along and image_base64 stays empty. Creation and
// modification data are not filled in.
std::shared_ptr<ArdunEMapObj> QArdunEMap::toEMapObjNoImage() const
{
    auto r = std::make_shared<ArdunEMapObj>();
    r->description = m_description.toStdString();
    r->guid = m_guid.toStdString();
    r->name = m_name.toStdString();
    r->keep_aspect_ratio = m_keepAspectRatio;
    if (m_mapType == 1) {
        QJsonObject o{{QStringLiteral("center_lat"), m_mapCenter.y()},
                      {QStringLiteral("center_lon"), m_mapCenter.x()},
                      {QStringLiteral("zoom_level"), m_zoomLevel}};
        // An empty style is left out; readOsmJson turns the missing key back into an empty string,
        // so the round trip keeps the value.
        if (!m_styleJson.isEmpty())
            o.insert(QStringLiteral("style_json"), m_styleJson);
        r->image_format = "osm";
        r->image_md5 = QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    } else {
        r->image_md5 = m_md5.toStdString();
        r->image_format = extensionOf(m_source).toStdString();
    }
    for (const QArdunEMapIcon* icon : m_icons) {
        // Icons are appended in list order, and an icon without a record form is passed over.
        if (auto ir = icon->toIconObj())
            r->icon_list.push_back(std::move(ir));
    }
    return r;
}

// Adds the picture itself to the record. It is not const because it also refreshes m_md5 from the
// file just read, so later calls of toEMapObjNoImage report the hash of the current picture.
std::shared_ptr<ArdunEMapObj> QArdunEMap::toEMapObj()
{
    auto r = toEMapObjNoImage();
    if (m_mapType == 1)
        return r;
    // Cleared before the file is opened: if it cannot be read, the record goes out with no hash
    // and no format instead of an old hash beside a missing image.
    r->image_md5.clear();
    r->image_format.clear();
    QFile file(m_source);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray base64 = file.readAll().toBase64();
        r->image_base64 = base64.toStdString();
        // The hash covers the Base64 text and not the raw file bytes, so an MD5 tool run on the
        // image file gives a different value.
        m_md5 = QCryptographicHash::hash(base64, QCryptographicHash::Md5).toHex();
        r->image_md5 = m_md5.toStdString();
        r->image_format = extensionOf(m_source).toStdString();
    }
    return r;
}

// ---- icon editing ----

void QArdunEMap::appendIcon(QArdunEMapIcon* icon, bool saveProcess)
{
    // The list takes the icon itself, which the callers have already made a child of this emap.
    // With saveProcess a separate clone joins the saved list; without it the addition exists only
    // among the live icons.
    m_icons.append(icon);
    if (saveProcess)
        m_savedIcons.append(cloneIcon(icon, this));
    emit iconsChanged();
}

void QArdunEMap::addCameraIcon(QString guid, double xRatio, double yRatio, QString channelID, double rotation,
                               bool liveDisplayed, QRect liveRect, bool saveProcess)
{
    auto* icon = new QArdunEMapCameraIcon(guid, xRatio, yRatio, this);
    icon->channelID = channelID;
    icon->rotation = rotation;
    icon->liveDisplayed = liveDisplayed;
    icon->liveRect = liveRect;
    // Comes last on purpose: appendIcon clones the icon and emits iconsChanged, so a field set
    // afterwards would be missing from the saved copy and from what listeners read.
    appendIcon(icon, saveProcess);
}

void QArdunEMap::addEMapIcon(QString guid, double xRatio, double yRatio, QString emapId, bool saveProcess)
{
    auto* icon = new QArdunEMapEMapIcon(guid, xRatio, yRatio, this);
    icon->emapId = emapId;
    appendIcon(icon, saveProcess);
}

void QArdunEMap::addViewIcon(QString guid, double xRatio, double yRatio, QString viewId, bool saveProcess)
{
    auto* icon = new QArdunEMapViewIcon(guid, xRatio, yRatio, this);
    icon->viewId = viewId;
    appendIcon(icon, saveProcess);
}

void QArdunEMap::addEMapTreeIcon(QString guid, double xRatio, double yRatio, QString emapId, bool saveProcess)
{
    auto* icon = new QArdunEMapEMapTreeIcon(guid, xRatio, yRatio, this);
    icon->emapId = emapId;
    appendIcon(icon, saveProcess);
}

// Returns the first live camera icon of the channel, or null if there is none. The pointer belongs
// to the emap and dies when the icon list is rebuilt, so it should not be kept.
QArdunEMapCameraIcon* QArdunEMap::cameraIcon(const QString& channelID) const
{
    for (QArdunEMapIcon* icon : m_icons) {
        auto* c = qobject_cast<QArdunEMapCameraIcon*>(icon);
        if (c && c->channelID == channelID)
            return c;
    }
    return nullptr;
}

// Like the two setters after it, this writes plain JSON into the live icon only; the Base64 form
// appears when the record is built. An unknown channel is ignored, and no signal is emitted.
void QArdunEMap::setDetectLineJSON(QString channelID, QString json)
{
    if (auto* c = cameraIcon(channelID))
        c->detectLineJson = json;
}
void QArdunEMap::setCalibrationJSON(QString channelID, QString json)
{
    if (auto* c = cameraIcon(channelID))
        c->calibrationJson = json;
}
void QArdunEMap::setAiServiceJSON(QString channelID, QString json)
{
    if (auto* c = cameraIcon(channelID))
        c->aiServiceJson = json;
}

void QArdunEMap::removeIcon(QString guid)
{
    for (qsizetype i = 0; i < m_icons.size(); ++i) {
        if (m_icons[i]->guid() == guid) {
            // Taken out of the list at once but destroyed only when the event loop runs again,
            // because the call may come from a QML handler of this very icon. The loop stops here,
            // so one call removes one icon at most.
            m_icons.takeAt(i)->deleteLater();
            break;
        }
    }
    emit iconsChanged();
}

// Empties the live and the saved list but leaves the backup alone, so recoverBackupIconList can
// still bring the icons back afterwards.
void QArdunEMap::clearIcons()
{
    qDeleteAll(m_icons);
    m_icons.clear();
    qDeleteAll(m_savedIcons);
    m_savedIcons.clear();
    emit iconsChanged();
}

void QArdunEMap::backupIconList()
{
    // Keeps the oldest snapshot. With three icons backed up and a fourth added since, a second
    // call changes nothing and a recovery returns to the three.
    if (!m_backupIcons.isEmpty())
        return;
    for (const QArdunEMapIcon* icon : std::as_const(m_icons)) {
        if (QArdunEMapIcon* copy = cloneIcon(icon, this))
            m_backupIcons.append(copy);
    }
}

// Ends an edit by dropping the snapshot while the live icons stay. It is harmless when no backup
// exists, and it lets the next backupIconList take a new one.
void QArdunEMap::releaseBackupIconList()
{
    qDeleteAll(m_backupIcons);
    m_backupIcons.clear();
}

// Undoes an edit, including its effects on other objects. Suppose the backup links emap A and the
// live list links A and B: B loses its parent and returns to level 0, then A is attached to this
// emap again and gets its level. The live icons have to be compared before they are deleted, since
// they are the only trace of what the edit added.
void QArdunEMap::recoverBackupIconList()
{
    QSet<QString> backupEmaps;
    QSet<QString> backupChannels;
    for (const QArdunEMapIcon* icon : std::as_const(m_backupIcons)) {
        if (isLink(icon))
            backupEmaps.insert(linkedEmap(icon));
        else if (const auto* c = qobject_cast<const QArdunEMapCameraIcon*>(icon))
            backupChannels.insert(c->channelID);
    }
    for (const QArdunEMapIcon* icon : std::as_const(m_icons)) {
        if (isLink(icon) && !backupEmaps.contains(linkedEmap(icon))) {
            if (QArdunEMap* child = emapOf(linkedEmap(icon))) {
                child->setParentEmapGuid(QString());
                child->setLevel(0);
            }
        } else if (const auto* c = qobject_cast<const QArdunEMapCameraIcon*>(icon)) {
            if (!backupChannels.contains(c->channelID)) {
                if (QObject* channel = ServerObjectHost::instance()->channelById(c->channelID))
                    channel->setProperty("isInEmap", false);
            }
        }
    }
    qDeleteAll(m_icons);
    m_icons.clear();
    for (const QArdunEMapIcon* icon : std::as_const(m_backupIcons)) {
        if (isLink(icon)) {
            if (QArdunEMap* child = emapOf(linkedEmap(icon))) {
                child->setParentEmapGuid(m_guid);
                // Recomputes the whole branch and not just the child, because emaps linked below
                // it depend on its level.
                updateChildLevel(this, child);
            }
        }
        // Clones are inserted, not the backup objects themselves, since releaseBackupIconList
        // deletes those right after the loop.
        if (QArdunEMapIcon* copy = cloneIcon(icon, this))
            m_icons.append(copy);
    }
    releaseBackupIconList();
}

void QArdunEMap::updateChildLevel(QArdunEMap* parent, QArdunEMap* child)
{
    QSet<QArdunEMap*> visited;
    // The starting parent counts as visited, so a chain that links back to it ends there and keeps
    // its level. With A at level 0 linking B, B linking C and C linking A, the result is B = 1, C
    // = 2 and A still 0.
    visited.insert(parent);
    updateChildLevel(parent, child, visited);
}

void QArdunEMap::updateChildLevel(QArdunEMap* parent, QArdunEMap* child, QSet<QArdunEMap*>& visited)
{
    // The visited check is what ends the recursion, since emaps may link each other in a circle.
    // An emap reachable by two routes keeps the level of the route followed first.
    if (!parent || !child || visited.contains(child))
        return;
    visited.insert(child);
    child->setLevel(parent->level() + 1);
    for (const QArdunEMapIcon* icon : std::as_const(child->m_icons)) {
        if (isLink(icon)) {
            if (QArdunEMap* grandChild = emapOf(linkedEmap(icon)))
                updateChildLevel(child, grandChild, visited);
        }
    }
}

QStringList QArdunEMap::getChannelIDList() const
{
    // The set removes duplicates when a channel has several icons; in return the order of the list
    // is unspecified and can differ between calls.
    QSet<QString> ids;
    for (const QArdunEMapIcon* icon : m_icons) {
        if (const auto* c = qobject_cast<const QArdunEMapCameraIcon*>(icon))
            ids.insert(c->channelID);
    }
    return QStringList(ids.begin(), ids.end());
}

void QArdunEMap::setDownloaded(bool val)
{
    if (val == m_downloaded)
        return;
    m_downloaded = val;
    emit downloadedChanged();
}

QString QArdunEMap::tileServerUrl() const
{
    // Asked from the host on each call and not stored, so the emap holds no copy that could go
    // stale.
    return ServerObjectHost::instance()->tileServerUrl();
}

QQmlListProperty<QArdunEMapIcon> QArdunEMap::iconsList()
{
    // Hands QML the live list by pointer, not a copy. Code that changes m_icons has to emit
    // iconsChanged so that QML reads it again.
    return QQmlListProperty<QArdunEMapIcon>(this, &m_icons);
}

QPointF QArdunEMap::defaultOsmCenter()
{
    // Uses the country of the operating system's locale, converted to int so that the overload
    // below can also be called with any country directly.
    return defaultOsmCenter(int(QLocale::system().territory()));
}

QPointF QArdunEMap::defaultOsmCenter(int country)
{
    struct Centre {
        QLocale::Country country;
        double lon, lat;
    };
    // Static, so the table is built once. Longitude comes first, matching the x of the returned
    // point: Japan gives QPointF(139.692, 35.69). A country without a row gets the fixed point
    // after the loop.
    static const Centre centres[] = {
        {QLocale::China, 116.397, 39.904},        {QLocale::Czechia, 14.418, 50.076},
        {QLocale::Denmark, 12.568, 55.676},       {QLocale::Finland, 24.938, 60.17},
        {QLocale::France, 2.352, 48.857},         {QLocale::Germany, 13.405, 52.52},
        {QLocale::Greece, 23.728, 37.972},        {QLocale::Hungary, 19.04, 47.498},
        {QLocale::Italy, 12.496, 41.903},         {QLocale::Japan, 139.692, 35.69},
        {QLocale::Netherlands, 4.9, 52.367},      {QLocale::Norway, 10.752, 59.914},
        {QLocale::Poland, 21.012, 52.23},         {QLocale::Portugal, -9.137, 38.722},
        {QLocale::Romania, 26.103, 44.432},       {QLocale::Russia, 37.618, 55.751},
        {QLocale::SouthKorea, 126.978, 37.567},   {QLocale::Spain, -3.704, 40.417},
        {QLocale::Sweden, 18.069, 59.329},        {QLocale::Taiwan, 121.565, 25.033},
        {QLocale::Thailand, 100.502, 13.756},     {QLocale::Turkey, 28.979, 41.009},
        {QLocale::UnitedKingdom, -0.118, 51.509},
    };
    for (const Centre& c : centres) {
        if (int(c.country) == country)
            return QPointF(c.lon, c.lat);
    }
    return QPointF(-73.986, 40.748);
}

// ---- setters ----

#define ORV_EMAP_SETTER(type, setter, field, signal)                                                                   \
    void QArdunEMap::setter(type v)                                                                                    \
    {                                                                                                                  \
        if (field == v)                                                                                                \
            return;                                                                                                    \
        field = v;                                                                                                     \
        emit signal();                                                                                                 \
    }
// Each line expands to one setter that returns early on an equal value, which also stops binding
// loops, and stores before emitting so that a handler reads the new value. None of them touches
// m_modified; marking the emap as changed is a separate call to setModified. For setMapCenter, the
// comparison is QPointF's tolerant one.
ORV_EMAP_SETTER(const QString&, setSource, m_source, sourceChanged)
ORV_EMAP_SETTER(const QString&, setName, m_name, nameChanged)
ORV_EMAP_SETTER(const QString&, setDescription, m_description, descriptionChanged)
ORV_EMAP_SETTER(bool, setKeepAspectRatio, m_keepAspectRatio, keepAspectRatioChanged)
ORV_EMAP_SETTER(const QDateTime&, setCreateTime, m_createTime, createTimeChanged)
ORV_EMAP_SETTER(const QString&, setCreateUser, m_createUser, createUserChanged)
ORV_EMAP_SETTER(const QDateTime&, setLastModifiedTime, m_lastModifiedTime, lastModifiedTimeChanged)
ORV_EMAP_SETTER(const QString&, setLastModifiedUser, m_lastModifiedUser, lastModifiedUserChanged)
ORV_EMAP_SETTER(int, setMapType, m_mapType, mapTypeChanged)
ORV_EMAP_SETTER(const QPointF&, setMapCenter, m_mapCenter, mapCenterChanged)
ORV_EMAP_SETTER(int, setZoomLevel, m_zoomLevel, zoomLevelChanged)
ORV_EMAP_SETTER(const QString&, setStyleJson, m_styleJson, styleJsonChanged)
ORV_EMAP_SETTER(bool, setModified, m_modified, modifiedChanged)
ORV_EMAP_SETTER(int, setLevel, m_level, levelChanged)
ORV_EMAP_SETTER(const QString&, setParentEmapGuid, m_parentEmapGuid, parentEmapGuidChanged)
#undef ORV_EMAP_SETTER

// Corner points use Qt's fuzzy comparison: a write of a nearly equal point is ignored.
void QArdunEMap::setLtPoint(const QPointF& p)
{
    // Compares with the stored corner, not with the last one requested. A series of tiny moves
    // therefore takes effect as soon as their sum differs noticeably from the stored point.
    if (p == m_lt)
        return;
    m_lt = p;
    emit ltPointChanged();
}
void QArdunEMap::setRtPoint(const QPointF& p)
{
    if (p == m_rt)
        return;
    m_rt = p;
    emit rtPointChanged();
}
// Each corner is stored and signalled separately, so moving all three sends up to three signals,
// and a handler of the first still sees the old values of corners not yet set.
void QArdunEMap::setLbPoint(const QPointF& p)
{
    if (p == m_lb)
        return;
    m_lb = p;
    emit lbPointChanged();
}
