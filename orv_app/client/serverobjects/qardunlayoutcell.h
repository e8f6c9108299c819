#pragma once
// The layout cells of a view: one small object per tile, which QML reads and
// the live grid writes. Each kind converts to and from the server's cell
// record and clones itself for the edit backup and temporary views.

#include <QObject>
#include <QString>
#include <array>
#include <cmath>
#include <memory>

#include "useraddedresource.h"

using ArdunCellObj = ArdunAgentData::UserAddedResource::View::CellObj;
using ArdunCellObjPtr = std::shared_ptr<ArdunCellObj>;

// Writes of plain cell properties: store only a different value (a NaN is
// always different).
template <typename T> inline bool orvStoreChanged(T& field, const T& value)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (field == value && !std::isnan(field) && !std::isnan(value))
            return false;
    } else if (field == value) {
        return false;
    }
    field = value;
    return true;
}

#define ORV_CELL_PROPERTY(type, name, setter)                                                                          \
public:                                                                                                                \
    type name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(const type& value)                                                                                     \
    {                                                                                                                  \
        orvStoreChanged(m_##name, value);                                                                              \
    }                                                                                                                  \
                                                                                                                       \
protected:                                                                                                             \
    type m_##name

class QArdunLayoutCell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(int col READ col WRITE setCol NOTIFY colChanged)
    Q_PROPERTY(int colSpan READ colSpan WRITE setColSpan NOTIFY colSpanChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
    Q_PROPERTY(int rowSpan READ rowSpan WRITE setRowSpan NOTIFY rowSpanChanged)
    Q_PROPERTY(int type READ cellType CONSTANT)
    Q_PROPERTY(QString actionIcons READ actionIcons WRITE setActionIcons)
    Q_PROPERTY(QString versatilePropRaw READ versatilePropRaw WRITE setVersatilePropRaw)
public:
    enum CellType {
        Unknown = 0,
        Normal = 1,
        ROI = 2,
        EMap = 3,
        Fisheye = 4,
        VendorFisheye = 5,
        DZ = 6,
        HideOriginalFisheye = 7,
        WebBrowser = 8,
        Event = 20,
        DropTemp = 21,
        typeCount = 22
    };
    Q_ENUM(CellType)

    explicit QArdunLayoutCell(QObject* parent = nullptr) : QObject(parent) {}
    QArdunLayoutCell(const ArdunCellObj* record, QObject* parent);

    virtual int cellType() const { return Unknown; }
    // Same class, every field copied (guid too), same QObject parent.
    virtual QArdunLayoutCell* clone() const;
    // A new record of the cell; empty for a drop cell with nothing in it.
    virtual ArdunCellObjPtr toCellObj() const;

    QString guid() const { return m_guid; }
    void setGuid(const QString& guid) { m_guid = guid; }
    QString description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    int col() const { return m_col; }
    void setCol(int v);
    int colSpan() const { return m_colSpan; }
    void setColSpan(int v);
    int row() const { return m_row; }
    void setRow(int v);
    int rowSpan() const { return m_rowSpan; }
    void setRowSpan(int v);
    QString actionIcons() const { return m_actionIcons; }
    void setActionIcons(const QString& v) { orvStoreChanged(m_actionIcons, v); }
    QString versatilePropRaw() const { return m_versatilePropRaw; }
    void setVersatilePropRaw(const QString& v) { orvStoreChanged(m_versatilePropRaw, v); }

    // Cuts UTF-8 text to fit a record buffer of `width` bytes with its
    // terminating zero, at a whole character.
    static std::string fitText(const QString& text, size_t width);

signals:
    void colChanged();
    void colSpanChanged();
    void rowChanged();
    void rowSpanChanged();
    void typeChanged();

protected:
    // The base part of a record, without cell_type.
    ArdunCellObjPtr baseCellObj() const;
    void copyBaseTo(QArdunLayoutCell* other) const;

    QString m_guid;
    QString m_description;
    int m_col = 0;
    int m_colSpan = 1;
    int m_row = 0;
    int m_rowSpan = 1;
    QString m_actionIcons;
    QString m_versatilePropRaw;
};

class QArdunCameraCell : public QArdunLayoutCell {
    Q_OBJECT
    Q_PROPERTY(QString channelID READ channelID WRITE setChannelID)
    Q_PROPERTY(int streamIndex READ streamIndex WRITE setStreamIndex)
    Q_PROPERTY(int cameraSoruce READ cameraSoruce WRITE setCameraSoruce)
    Q_PROPERTY(bool keepAspectRatio READ keepAspectRatio WRITE setKeepAspectRatio)
    Q_PROPERTY(bool autoStreamEnabled READ autoStreamEnabled WRITE setAutoStreamEnabled)
    Q_PROPERTY(QString aiServiceSubject READ aiServiceSubject WRITE setAiServiceSubject)
    Q_PROPERTY(bool showFaceList READ showFaceList WRITE setShowFaceList)
    Q_PROPERTY(bool showMetaDataOSD READ showMetaDataOSD WRITE setShowMetaDataOSD)
    Q_PROPERTY(int dewarpType READ dewarpType WRITE setDewarpType)
    Q_PROPERTY(double yaw READ yaw WRITE setYaw)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch)
    Q_PROPERTY(double fov READ fov WRITE setFov)
public:
    explicit QArdunCameraCell(QObject* parent = nullptr) : QArdunLayoutCell(parent) {}
    QArdunCameraCell(const ArdunCellObj* record, QObject* parent);

    int cellType() const override { return Normal; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;
    virtual void fillCameraCellObj(ArdunCellObj& record) const;
    // Reads the camera fields back from the QML video item showing the cell.
    virtual void loadFromItem(QObject* item);

    ORV_CELL_PROPERTY(QString, channelID, setChannelID);
    ORV_CELL_PROPERTY(int, streamIndex, setStreamIndex) = 0;
    ORV_CELL_PROPERTY(int, cameraSoruce, setCameraSoruce) = 0;
    ORV_CELL_PROPERTY(bool, keepAspectRatio, setKeepAspectRatio) = false;
    ORV_CELL_PROPERTY(bool, autoStreamEnabled, setAutoStreamEnabled) = true;
    ORV_CELL_PROPERTY(QString, aiServiceSubject, setAiServiceSubject);
    ORV_CELL_PROPERTY(bool, showFaceList, setShowFaceList) = false;
    ORV_CELL_PROPERTY(bool, showMetaDataOSD, setShowMetaDataOSD) = true;
    ORV_CELL_PROPERTY(int, dewarpType, setDewarpType) = 0;
    ORV_CELL_PROPERTY(double, yaw, setYaw) = 0;
    ORV_CELL_PROPERTY(double, pitch, setPitch) = 0;
    ORV_CELL_PROPERTY(double, fov, setFov) = 90;

protected:
    void copyCameraTo(QArdunCameraCell* other) const;
};

class QArdunDZCell : public QArdunCameraCell {
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double w READ w WRITE setW)
    Q_PROPERTY(double h READ h WRITE setH)
public:
    explicit QArdunDZCell(QObject* parent = nullptr) : QArdunCameraCell(parent) {}
    QArdunDZCell(const ArdunCellObj* record, QObject* parent);
    int cellType() const override { return DZ; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;

    ORV_CELL_PROPERTY(double, x, setX) = 0;
    ORV_CELL_PROPERTY(double, y, setY) = 0;
    ORV_CELL_PROPERTY(double, w, setW) = 0;
    ORV_CELL_PROPERTY(double, h, setH) = 0;
};

class QArdunROICell : public QArdunCameraCell {
    Q_OBJECT
    Q_PROPERTY(QString parentCellId READ parentCellId WRITE setParentCellId)
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double w READ w WRITE setW)
    Q_PROPERTY(double h READ h WRITE setH)
public:
    explicit QArdunROICell(QObject* parent = nullptr) : QArdunCameraCell(parent) {}
    QArdunROICell(const ArdunCellObj* record, QObject* parent);
    // ROI while the width is 0 or more; an event crop otherwise (NaN too).
    int cellType() const override { return m_w >= 0.0 ? ROI : Event; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;
    void loadFromItem(QObject* item) override;

    ORV_CELL_PROPERTY(QString, parentCellId, setParentCellId);
    ORV_CELL_PROPERTY(double, x, setX) = 0;
    ORV_CELL_PROPERTY(double, y, setY) = 0;
    ORV_CELL_PROPERTY(double, w, setW) = 0;
    ORV_CELL_PROPERTY(double, h, setH) = 0;
};

class QArdunFisheyeCell : public QArdunCameraCell {
    Q_OBJECT
    Q_PROPERTY(QString parentCellId READ parentCellId WRITE setParentCellId)
    Q_PROPERTY(int fisheyeViewType READ fisheyeViewType WRITE setFisheyeViewType)
public:
    struct PtzPosition {
        float pan = 0;
        float tilt = 0;
        float zoom = 0;
    };
    explicit QArdunFisheyeCell(QObject* parent = nullptr) : QArdunCameraCell(parent) {}
    QArdunFisheyeCell(const ArdunCellObj* record, QObject* parent);
    int cellType() const override { return Fisheye; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;

    ORV_CELL_PROPERTY(QString, parentCellId, setParentCellId);
    ORV_CELL_PROPERTY(int, fisheyeViewType, setFisheyeViewType) = 0;

public:
    std::array<PtzPosition, 4> ptzPositions{};

protected:
    void copyFisheyeTo(QArdunFisheyeCell* other) const;
    void fillFisheyeCellObj(ArdunCellObj& record) const;
};

class QArdunVendorFisheyeCell : public QArdunFisheyeCell {
    Q_OBJECT
    Q_PROPERTY(int dewarpMethod READ dewarpMethod WRITE setDewarpMethod)
public:
    explicit QArdunVendorFisheyeCell(QObject* parent = nullptr) : QArdunFisheyeCell(parent) {}
    QArdunVendorFisheyeCell(const ArdunCellObj* record, QObject* parent);
    int cellType() const override { return VendorFisheye; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;

    ORV_CELL_PROPERTY(int, dewarpMethod, setDewarpMethod) = -1;
};

class QArdunHideOriginalFisheyeCell : public QArdunCameraCell {
    Q_OBJECT
public:
    explicit QArdunHideOriginalFisheyeCell(QObject* parent = nullptr) : QArdunCameraCell(parent) {}
    QArdunHideOriginalFisheyeCell(const ArdunCellObj* record, QObject* parent) : QArdunCameraCell(record, parent) {}
    int cellType() const override { return HideOriginalFisheye; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;
};

class QArdunDropTempCell : public QArdunCameraCell {
    Q_OBJECT
    Q_PROPERTY(QString emapId READ emapId WRITE setEmapId)
public:
    explicit QArdunDropTempCell(QObject* parent = nullptr) : QArdunCameraCell(parent) {}
    int cellType() const override { return DropTemp; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;

    ORV_CELL_PROPERTY(QString, emapId, setEmapId);
};

class QArdunEMapCell : public QArdunLayoutCell {
    Q_OBJECT
    Q_PROPERTY(QString emapId READ emapId WRITE setEmapId)
public:
    explicit QArdunEMapCell(QObject* parent = nullptr) : QArdunLayoutCell(parent) {}
    QArdunEMapCell(const ArdunCellObj* record, QObject* parent);
    int cellType() const override { return EMap; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;

    ORV_CELL_PROPERTY(QString, emapId, setEmapId);
};

class QArdunWebBrowserCell : public QArdunLayoutCell {
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl)
    Q_PROPERTY(bool isCustomizeTitle READ isCustomizeTitle WRITE setIsCustomizeTitle)
    Q_PROPERTY(QString customizeTitle READ customizeTitle WRITE setCustomizeTitle)
    Q_PROPERTY(float zoomFactor READ zoomFactor WRITE setZoomFactor)
    Q_PROPERTY(bool mute READ mute WRITE setMute)
    Q_PROPERTY(int retryCount READ retryCount WRITE setRetryCount)
    Q_PROPERTY(bool keepAspectRatio READ keepAspectRatio WRITE setKeepAspectRatio)
    Q_PROPERTY(bool displayOnly READ displayOnly WRITE setDisplayOnly)
    Q_PROPERTY(bool scaleByRealSize READ scaleByRealSize WRITE setScaleByRealSize)
    Q_PROPERTY(QString customHeaders READ customHeaders WRITE setCustomHeaders)
public:
    explicit QArdunWebBrowserCell(QObject* parent = nullptr) : QArdunLayoutCell(parent) {}
    QArdunWebBrowserCell(const ArdunCellObj* record, QObject* parent);
    int cellType() const override { return WebBrowser; }
    QArdunLayoutCell* clone() const override;
    ArdunCellObjPtr toCellObj() const override;

    ORV_CELL_PROPERTY(QString, url, setUrl);
    ORV_CELL_PROPERTY(bool, isCustomizeTitle, setIsCustomizeTitle) = false;
    ORV_CELL_PROPERTY(QString, customizeTitle, setCustomizeTitle);
    ORV_CELL_PROPERTY(float, zoomFactor, setZoomFactor) = 1.0f;
    ORV_CELL_PROPERTY(bool, mute, setMute) = true;
    ORV_CELL_PROPERTY(int, retryCount, setRetryCount) = 0;
    ORV_CELL_PROPERTY(bool, keepAspectRatio, setKeepAspectRatio) = true;
    ORV_CELL_PROPERTY(bool, displayOnly, setDisplayOnly) = true;
    ORV_CELL_PROPERTY(bool, scaleByRealSize, setScaleByRealSize) = false;
    ORV_CELL_PROPERTY(QString, customHeaders, setCustomHeaders);
};

#undef ORV_CELL_PROPERTY
