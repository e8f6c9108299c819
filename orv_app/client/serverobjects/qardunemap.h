/*
 * Defines the objects through which QML shows and edits an e-map. The icon base class carries
 * identity and position, and the derived classes add what the icon points to and override
 * iconType() and toIconObj(), so code holding base pointers can still tell the kinds apart and
 * turn them into records. QArdunEMap holds three separate icon lists, current, saved and backup,
 * and the add functions and appendIcon() share one saveProcess flag. Data comes in through a
 * constructor or updateFromEMapObj() and goes back out through toEMapObj() or toEMapObjNoImage().
 * Property setters have matching change signals on the map, while the icons have none.
 */
#pragma once
// One e-map (a floor-plan picture or an OpenStreetMap map) with its icons:
// cameras and links to e-maps, views and child e-maps of the e-map tree.
// Built from and written back to the server's e-map record; the edit backup
// restores the icons and the tree links a cancelled edit changed. GUI thread.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQmlListProperty>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "useraddedresource.h"

using ArdunEMapObj = ArdunAgentData::UserAddedResource::EMap::EMapObj;
using ArdunEMapIconObj = ArdunAgentData::UserAddedResource::EMap::EMapIconObj;

// parentGUID, xRatio and yRatio have neither NOTIFY nor CONSTANT, so a QML binding on them is not
// evaluated again when C++ changes the value. Code that moves an icon has to make the view read it
// again by some other means.
class QArdunEMapIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(int type READ iconType CONSTANT)
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString parentGUID READ parentGUID WRITE setParentGUID)
    Q_PROPERTY(double xRatio READ xRatio WRITE setXRatio)
    Q_PROPERTY(double yRatio READ yRatio WRITE setYRatio)
public:
    // The values are written out and Q_ENUM exposes them to QML, so a new kind should not renumber
    // the old ones. IconTypeCount is the number of kinds, not a kind: values 0 to 5 give 6, and it
    // must move up when a kind is added.
    enum IconType { Camera = 0, EMap = 1, EmapTree = 2, View = 3, WebPage = 4, Unknown = 5, IconTypeCount = 6 };
    Q_ENUM(IconType)

    explicit QArdunEMapIcon(QObject* parent = nullptr) : QObject(parent) {}
    // Derived classes inherit this constructor and have no parameters of their own, so their extra
    // fields start at the defaults. Whoever creates a camera icon has to set channelID, rotation
    // and the rest afterwards.
    QArdunEMapIcon(const QString& guid, double xRatio, double yRatio, QObject* parent)
        : QObject(parent), m_guid(guid), m_xRatio(xRatio), m_yRatio(yRatio)
    {
    }

    // The kind follows from the class and is not stored, which is what makes the CONSTANT property
    // true. A new icon class has to override it, or it reports Unknown.
    virtual int iconType() const { return Unknown; }
    // The icon as a server record; empty for the base class.
    virtual std::shared_ptr<ArdunEMapIconObj> toIconObj() const;

    // There is no public setter: the guid is given at construction, in line with the CONSTANT
    // property.
    QString guid() const { return m_guid; }
    QString parentGUID() const { return m_parentGUID; }
    void setParentGUID(const QString& v) { m_parentGUID = v; }
    double xRatio() const { return m_xRatio; }
    // Stores the value as given, with no range check and no signal; the caller is responsible for
    // both.
    void setXRatio(double v) { m_xRatio = v; }
    double yRatio() const { return m_yRatio; }
    void setYRatio(double v) { m_yRatio = v; }

protected:
    // Protected, so it is for derived classes. It returns the same record type as toIconObj(),
    // which lets an override start from the common part and add its own fields.
    std::shared_ptr<ArdunEMapIconObj> baseIconObj() const;
    QString m_guid;
    QString m_parentGUID;
    double m_xRatio = 0;
    double m_yRatio = 0;
};

// The MEMBER properties read and write the public fields directly. There is no setter to hook into
// and no change signal, so QML and C++ writes both go unannounced.
class QArdunEMapCameraIcon : public QArdunEMapIcon {
    Q_OBJECT
    Q_PROPERTY(double rotation MEMBER rotation)
    Q_PROPERTY(QString channelID MEMBER channelID)
    Q_PROPERTY(bool liveDisplayed MEMBER liveDisplayed)
    Q_PROPERTY(QRect liveRect MEMBER liveRect)
public:
    using QArdunEMapIcon::QArdunEMapIcon;
    int iconType() const override { return Camera; }
    std::shared_ptr<ArdunEMapIconObj> toIconObj() const override;

    // The three JSON texts are not properties, so QML reaches them through these functions. They
    // are kept as plain text: nothing is parsed or checked here, and an unset text is an empty
    // string.
    Q_INVOKABLE QString getDetectLineJSON() const { return detectLineJson; }
    Q_INVOKABLE void setDetectLineJSON(const QString& json) { detectLineJson = json; }
    Q_INVOKABLE QString getCalibrationJSON() const { return calibrationJson; }
    Q_INVOKABLE void setCalibrationJSON(const QString& json) { calibrationJson = json; }
    Q_INVOKABLE QString getAiServiceJSON() const { return aiServiceJson; }
    Q_INVOKABLE void setAiServiceJSON(const QString& json) { aiServiceJson = json; }

    double rotation = 0;
    QString channelID;
    bool liveDisplayed = false;
    QRect liveRect;
    QString detectLineJson;
    QString calibrationJson;
    QString aiServiceJson;
};

class QArdunEMapEMapIcon : public QArdunEMapIcon {
    Q_OBJECT
    Q_PROPERTY(QString emapId MEMBER emapId)
public:
    using QArdunEMapIcon::QArdunEMapIcon;
    int iconType() const override { return EMap; }
    std::shared_ptr<ArdunEMapIconObj> toIconObj() const override;
    QString emapId;
};

// Has the same field as QArdunEMapEMapIcon but is a sibling class, not a derived one. A
// qobject_cast to one does not match the other, so code that handles both has to test for both.
class QArdunEMapEMapTreeIcon : public QArdunEMapIcon {
    Q_OBJECT
    Q_PROPERTY(QString emapId MEMBER emapId)
public:
    using QArdunEMapIcon::QArdunEMapIcon;
    int iconType() const override { return EmapTree; }
    std::shared_ptr<ArdunEMapIconObj> toIconObj() const override;
    QString emapId;
};

class QArdunEMapViewIcon : public QArdunEMapIcon {
    Q_OBJECT
    Q_PROPERTY(QString viewId MEMBER viewId)
public:
    using QArdunEMapIcon::QArdunEMapIcon;
    int iconType() const override { return View; }
    std::shared_ptr<ArdunEMapIconObj> toIconObj() const override;
    QString viewId;
};

// Some properties are read-only for QML although a C++ setter exists, for example createTime and
// lastModifiedUser; those are filled from C++. The position, name and map properties can be
// written from both sides.
class QArdunEMap : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool keepAspectRatio READ keepAspectRatio WRITE setKeepAspectRatio NOTIFY keepAspectRatioChanged)
    Q_PROPERTY(QQmlListProperty<QArdunEMapIcon> icons READ iconsList NOTIFY iconsChanged)
    Q_PROPERTY(QDateTime createTime READ createTime NOTIFY createTimeChanged)
    Q_PROPERTY(QString createUser READ createUser NOTIFY createUserChanged)
    Q_PROPERTY(QDateTime lastModifiedTime READ lastModifiedTime NOTIFY lastModifiedTimeChanged)
    Q_PROPERTY(QString lastModifiedUser READ lastModifiedUser NOTIFY lastModifiedUserChanged)
    Q_PROPERTY(QPointF ltPoint READ ltPoint WRITE setLtPoint NOTIFY ltPointChanged)
    Q_PROPERTY(QPointF rtPoint READ rtPoint WRITE setRtPoint NOTIFY rtPointChanged)
    Q_PROPERTY(QPointF lbPoint READ lbPoint WRITE setLbPoint NOTIFY lbPointChanged)
    Q_PROPERTY(int mapType READ mapType WRITE setMapType NOTIFY mapTypeChanged)
    Q_PROPERTY(QPointF mapCenter READ mapCenter WRITE setMapCenter NOTIFY mapCenterChanged)
    Q_PROPERTY(int zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)
    Q_PROPERTY(QString tileServerUrl READ tileServerUrl CONSTANT)
    Q_PROPERTY(QString styleJson READ styleJson WRITE setStyleJson NOTIFY styleJsonChanged)
    Q_PROPERTY(bool modified READ modified WRITE setModified NOTIFY modifiedChanged)
    Q_PROPERTY(bool downloaded READ downloaded NOTIFY downloadedChanged)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QString parentEmapGuid READ parentEmapGuid WRITE setParentEmapGuid NOTIFY parentEmapGuidChanged)
    Q_PROPERTY(QDateTime lastLoggedTime MEMBER m_lastLoggedTime)
public:
    explicit QArdunEMap(QObject* parent = nullptr);
    // A picture the user adds: the data service copies the file to `source`.
    QArdunEMap(const QString& name, const QString& imagePath, const QString& description, bool keepAspectRatio,
               QObject* parent);
    QArdunEMap(const ArdunEMapObj* record, QObject* parent);
    ~QArdunEMap() override;

    // saveProcess defaults to false in the four add functions, so a QML call that leaves out the
    // last argument runs with the flag off.
    Q_INVOKABLE void addCameraIcon(QString guid, double xRatio, double yRatio, QString channelID, double rotation,
                                   bool liveDisplayed, QRect liveRect, bool saveProcess = false);
    Q_INVOKABLE void addEMapIcon(QString guid, double xRatio, double yRatio, QString emapId, bool saveProcess = false);
    Q_INVOKABLE void addViewIcon(QString guid, double xRatio, double yRatio, QString viewId, bool saveProcess = false);
    Q_INVOKABLE void addEMapTreeIcon(QString guid, double xRatio, double yRatio, QString emapId,
                                     bool saveProcess = false);
    // The three JSON setters address a camera icon by its channel, while removeIcon() takes the
    // icon's own guid. The two ids must not be mixed up.
    Q_INVOKABLE void setDetectLineJSON(QString channelID, QString json);
    Q_INVOKABLE void setCalibrationJSON(QString channelID, QString json);
    Q_INVOKABLE void setAiServiceJSON(QString channelID, QString json);
    Q_INVOKABLE void clearIcons();
    // These three calls belong to one edit: take the backup before the first change, then recover
    // it if the edit is cancelled, or release it if not.
    Q_INVOKABLE void backupIconList();
    Q_INVOKABLE void recoverBackupIconList();
    Q_INVOKABLE void releaseBackupIconList();
    Q_INVOKABLE void removeIcon(QString guid);
    Q_INVOKABLE QStringList getChannelIDList() const;
    // The downloaded property has no WRITE, so QML has to call this function; assigning to the
    // property does not work.
    Q_INVOKABLE void setDownloaded(bool val);

    void updateFromEMapObj(const ArdunEMapObj* record);
    // Not const, unlike toEMapObjNoImage(), so it cannot be called through a const pointer and
    // callers should allow for it changing the object.
    std::shared_ptr<ArdunEMapObj> toEMapObj();
    std::shared_ptr<ArdunEMapObj> toEMapObjNoImage() const;
    // "%1/%2.%3" in the application-data folder; the id and extension are
    // made safe for a file name.
    static QString imagePath(const QString& guid, const QString& extension);
    static QPointF defaultOsmCenter();
    static QPointF defaultOsmCenter(int country);
    // createIcon() and cloneIcon() are static and have no e-map of their own, which is why the
    // caller has to name the parent for the new icon.
    static QArdunEMapIcon* createIcon(const ArdunEMapIconObj& record, QObject* parent);
    static QArdunEMapIcon* cloneIcon(const QArdunEMapIcon* icon, QObject* parent);
    // child.level = parent.level + 1, down the links of the e-map table;
    // each e-map is visited once, so a cycle of links ends.
    static void updateChildLevel(QArdunEMap* parent, QArdunEMap* child);

    // Returns a reference to the live list, not a snapshot of it. The list cannot be changed
    // through it, but the icons can. Copy the list before a loop whose body adds or removes icons.
    const QList<QArdunEMapIcon*>& icons() const { return m_icons; }
    const QList<QArdunEMapIcon*>& savedIcons() const { return m_savedIcons; }
    const QList<QArdunEMapIcon*>& backupIcons() const { return m_backupIcons; }
    QByteArray imageMd5() const { return m_md5; }

    QString guid() const { return m_guid; }
    QString source() const { return m_source; }
    void setSource(const QString& v);
    QString name() const { return m_name; }
    void setName(const QString& v);
    QString description() const { return m_description; }
    void setDescription(const QString& v);
    bool keepAspectRatio() const { return m_keepAspectRatio; }
    void setKeepAspectRatio(bool v);
    QQmlListProperty<QArdunEMapIcon> iconsList();
    QDateTime createTime() const { return m_createTime; }
    void setCreateTime(const QDateTime& v);
    QString createUser() const { return m_createUser; }
    void setCreateUser(const QString& v);
    QDateTime lastModifiedTime() const { return m_lastModifiedTime; }
    void setLastModifiedTime(const QDateTime& v);
    QString lastModifiedUser() const { return m_lastModifiedUser; }
    void setLastModifiedUser(const QString& v);
    QPointF ltPoint() const { return m_lt; }
    void setLtPoint(const QPointF& p);
    QPointF rtPoint() const { return m_rt; }
    void setRtPoint(const QPointF& p);
    QPointF lbPoint() const { return m_lb; }
    void setLbPoint(const QPointF& p);
    int mapType() const { return m_mapType; }
    void setMapType(int v);
    QPointF mapCenter() const { return m_mapCenter; }
    void setMapCenter(const QPointF& p);
    int zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(int v);
    // Declared CONSTANT, so QML does not watch it for changes; the value has to stay the same for
    // the life of the object.
    QString tileServerUrl() const;
    QString styleJson() const { return m_styleJson; }
    void setStyleJson(const QString& v);
    bool modified() const { return m_modified; }
    void setModified(bool v);
    bool downloaded() const { return m_downloaded; }
    int level() const { return m_level; }
    void setLevel(int v);
    QString parentEmapGuid() const { return m_parentEmapGuid; }
    void setParentEmapGuid(const QString& v);

signals:
    void sourceChanged();
    void nameChanged();
    void descriptionChanged();
    void keepAspectRatioChanged();
    void iconsChanged();
    void createTimeChanged();
    void createUserChanged();
    void lastModifiedTimeChanged();
    void lastModifiedUserChanged();
    void ltPointChanged();
    void rtPointChanged();
    void lbPointChanged();
    void mapTypeChanged();
    void mapCenterChanged();
    void zoomLevelChanged();
    void styleJsonChanged();
    void modifiedChanged();
    void downloadedChanged();
    void levelChanged();
    void parentEmapGuidChanged();
    // removed and updated are not the NOTIFY signal of a property. They report an event for the
    // whole e-map, and the flag tells listeners whether the server announced it.
    void removed(bool notifyByServer);
    void updated(bool notifyByServer);
    void detectlineChanged();

private:
    void buildIcons(const ArdunEMapObj& record);
    void readOsmJson(const std::string& text, bool notify);
    void appendIcon(QArdunEMapIcon* icon, bool saveProcess);
    // Returns a single icon, so the JSON setters can reach one camera icon per channel.
    QArdunEMapCameraIcon* cameraIcon(const QString& channelID) const;
    // The visited set is passed by reference, so the branches of the walk share it. With links A
    // to B and B back to A, the walk stops when it meets A again.
    static void updateChildLevel(QArdunEMap* parent, QArdunEMap* child, QSet<QArdunEMap*>& visited);

    QString m_guid;
    QString m_source;
    QString m_name;
    QString m_description;
    bool m_keepAspectRatio = false;
    // The lists hold raw pointers. Taking an icon out of a list does not delete it, and deleting
    // an icon does not take it out, so both steps have to be done for each list it is in.
    QList<QArdunEMapIcon*> m_icons;
    QList<QArdunEMapIcon*> m_savedIcons;
    QList<QArdunEMapIcon*> m_backupIcons;
    QDateTime m_createTime;
    QString m_createUser;
    QDateTime m_lastModifiedTime;
    QString m_lastModifiedUser;
    QPointF m_lt;
    QPointF m_rt;
    QPointF m_lb;
    int m_mapType = 0;
    QPointF m_mapCenter;
    int m_zoomLevel = 15;
    QString m_styleJson;
    bool m_modified = false;
    bool m_downloaded = false;
    // A top e-map stays at 0, its child gets 1 and the grandchild 2.
    int m_level = 0;
    QString m_parentEmapGuid;
    // Has no getter, setter or signal; outside code reaches it through the lastLoggedTime
    // property.
    QDateTime m_lastLoggedTime;
    QByteArray m_md5;
};
