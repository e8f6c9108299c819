#include "serverobjects/qardunlayoutcell.h"

#include "serverobjects/recordtext.h"

#include <QRectF>
#include <QVariant>

namespace {

// The record keeps a text up to its first zero byte.
QString upToZero(const std::string& s, size_t limit)
{
    const size_t zero = s.find('\0');
    return QString::fromUtf8(s.data(),
                             qsizetype(std::min({zero == std::string::npos ? s.size() : zero, limit, s.size()})));
}

constexpr size_t kChannelGuidWidth = 128;
constexpr size_t kSubjectWidth = 128;
constexpr size_t kIdWidth = 40;
constexpr size_t kUrlWidth = 512;
constexpr size_t kTitleWidth = 512;
constexpr size_t kHeadersWidth = 2048;

} // namespace

std::string QArdunLayoutCell::fitText(const QString& text, size_t width)
{
    QByteArray utf8 = text.toUtf8();
    if (width == 0)
        return {};
    if (size_t(utf8.size()) <= width - 1)
        return utf8.toStdString();
    qsizetype cut = qsizetype(width - 1);
    // Back off continuation bytes so the cut falls before a whole character.
    while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    return utf8.left(cut).toStdString();
}

// ---- base ----

QArdunLayoutCell::QArdunLayoutCell(const ArdunCellObj* record, QObject* parent) : QObject(parent)
{
    if (!record)
        return;
    m_guid = qs(record->guid);
    m_description = qs(record->description);
    m_col = record->col;
    m_colSpan = record->col_span;
    m_row = record->row;
    m_rowSpan = record->row_span;
    m_actionIcons = qs(record->action_icons);
    m_versatilePropRaw = qs(record->versatile_prop_raw);
}

void QArdunLayoutCell::setCol(int v)
{
    if (orvStoreChanged(m_col, v))
        emit colChanged();
}
void QArdunLayoutCell::setColSpan(int v)
{
    if (orvStoreChanged(m_colSpan, v))
        emit colSpanChanged();
}
void QArdunLayoutCell::setRow(int v)
{
    if (orvStoreChanged(m_row, v))
        emit rowChanged();
}
void QArdunLayoutCell::setRowSpan(int v)
{
    if (orvStoreChanged(m_rowSpan, v))
        emit rowSpanChanged();
}

void QArdunLayoutCell::copyBaseTo(QArdunLayoutCell* other) const
{
    other->m_guid = m_guid;
    other->m_description = m_description;
    other->m_col = m_col;
    other->m_colSpan = m_colSpan;
    other->m_row = m_row;
    other->m_rowSpan = m_rowSpan;
    other->m_actionIcons = m_actionIcons;
    other->m_versatilePropRaw = m_versatilePropRaw;
}

QArdunLayoutCell* QArdunLayoutCell::clone() const
{
    auto* c = new QArdunLayoutCell(parent());
    copyBaseTo(c);
    return c;
}

ArdunCellObjPtr QArdunLayoutCell::baseCellObj() const
{
    auto r = std::make_shared<ArdunCellObj>();
    r->guid = m_guid.toStdString();
    r->description = m_description.toStdString();
    r->col = m_col;
    r->col_span = m_colSpan;
    r->row = m_row;
    r->row_span = m_rowSpan;
    r->action_icons = m_actionIcons.toStdString();
    r->versatile_prop_raw = m_versatilePropRaw.toStdString();
    return r;
}

ArdunCellObjPtr QArdunLayoutCell::toCellObj() const
{
    return baseCellObj();
}

// ---- camera ----

QArdunCameraCell::QArdunCameraCell(const ArdunCellObj* record, QObject* parent) : QArdunLayoutCell(record, parent)
{
    if (!record)
        return;
    m_channelID = upToZero(record->channel_guid, kChannelGuidWidth);
    m_streamIndex = record->stream_idx;
    m_keepAspectRatio = record->keep_aspect_ratio;
    m_cameraSoruce = record->camera_source;
    m_autoStreamEnabled = record->auto_stream;
    m_aiServiceSubject = upToZero(record->ai_service_subject, kSubjectWidth);
    m_showFaceList = record->show_face_list;
    m_showMetaDataOSD = record->showMetaDataOSD;
    m_dewarpType = record->dewarp_type;
    m_yaw = record->yaw;
    m_pitch = record->pitch;
    m_fov = record->fov;
}

void QArdunCameraCell::copyCameraTo(QArdunCameraCell* o) const
{
    copyBaseTo(o);
    o->m_channelID = m_channelID;
    o->m_streamIndex = m_streamIndex;
    o->m_cameraSoruce = m_cameraSoruce;
    o->m_keepAspectRatio = m_keepAspectRatio;
    o->m_autoStreamEnabled = m_autoStreamEnabled;
    o->m_aiServiceSubject = m_aiServiceSubject;
    o->m_showFaceList = m_showFaceList;
    o->m_showMetaDataOSD = m_showMetaDataOSD;
    o->m_dewarpType = m_dewarpType;
    o->m_yaw = m_yaw;
    o->m_pitch = m_pitch;
    o->m_fov = m_fov;
}

QArdunLayoutCell* QArdunCameraCell::clone() const
{
    auto* c = new QArdunCameraCell(parent());
    copyCameraTo(c);
    return c;
}

void QArdunCameraCell::fillCameraCellObj(ArdunCellObj& r) const
{
    r.channel_guid = fitText(m_channelID, kChannelGuidWidth);
    r.auto_stream = m_autoStreamEnabled;
    r.stream_idx = m_autoStreamEnabled ? 0 : m_streamIndex;
    r.keep_aspect_ratio = m_keepAspectRatio;
    r.camera_source = m_cameraSoruce;
    r.ai_service_subject = fitText(m_aiServiceSubject, kSubjectWidth);
    r.show_face_list = m_showFaceList;
    r.showMetaDataOSD = m_showMetaDataOSD;
    r.dewarp_type = m_dewarpType;
    r.yaw = m_yaw;
    r.pitch = m_pitch;
    r.fov = m_fov;
}

ArdunCellObjPtr QArdunCameraCell::toCellObj() const
{
    auto r = baseCellObj();
    r->cell_type = Normal;
    fillCameraCellObj(*r);
    return r;
}

void QArdunCameraCell::loadFromItem(QObject* item)
{
    if (!item)
        return;
    auto read = [item](const char* name) { return item->property(name); };
    m_channelID = read("channelID").toString();
    m_streamIndex = read("streamId").toInt();
    m_cameraSoruce = read("cameraSource").toInt();
    m_keepAspectRatio = read("keepAspectRatio").toBool();
    m_autoStreamEnabled = read("autoSelectStreamEnabled").toBool();
    m_aiServiceSubject = read("activeAiServiceSubject").toString();
    m_showFaceList = read("showFaceList").toBool();
    m_showMetaDataOSD = read("showMetaDataOSD").toBool();
    m_actionIcons = read("actionIcons").toString();
    m_versatilePropRaw = read("versatilePropRaw").toString();
}

// ---- digital zoom ----

QArdunDZCell::QArdunDZCell(const ArdunCellObj* record, QObject* parent) : QArdunCameraCell(record, parent)
{
    if (!record)
        return;
    m_x = record->x;
    m_y = record->y;
    m_w = record->w;
    m_h = record->h;
}

QArdunLayoutCell* QArdunDZCell::clone() const
{
    auto* c = new QArdunDZCell(parent());
    copyCameraTo(c);
    c->m_x = m_x;
    c->m_y = m_y;
    c->m_w = m_w;
    c->m_h = m_h;
    return c;
}

ArdunCellObjPtr QArdunDZCell::toCellObj() const
{
    auto r = baseCellObj();
    r->cell_type = DZ;
    fillCameraCellObj(*r);
    r->x = m_x;
    r->y = m_y;
    r->w = m_w;
    r->h = m_h;
    return r;
}

// ---- region of interest ----

QArdunROICell::QArdunROICell(const ArdunCellObj* record, QObject* parent) : QArdunCameraCell(record, parent)
{
    if (!record)
        return;
    m_parentCellId = upToZero(record->parent_guid, kIdWidth);
    m_x = record->x;
    m_y = record->y;
    m_w = record->w;
    m_h = record->h;
}

QArdunLayoutCell* QArdunROICell::clone() const
{
    auto* c = new QArdunROICell(parent());
    copyCameraTo(c);
    c->m_parentCellId = m_parentCellId;
    c->m_x = m_x;
    c->m_y = m_y;
    c->m_w = m_w;
    c->m_h = m_h;
    return c;
}

ArdunCellObjPtr QArdunROICell::toCellObj() const
{
    auto r = baseCellObj();
    r->cell_type = ROI; // an event crop is saved as a region too
    fillCameraCellObj(*r);
    r->parent_guid = fitText(m_parentCellId, kIdWidth);
    r->x = m_x;
    r->y = m_y;
    r->w = m_w;
    r->h = m_h;
    return r;
}

void QArdunROICell::loadFromItem(QObject* item)
{
    QArdunCameraCell::loadFromItem(item);
    if (!item)
        return;
    const QRectF crop = item->property("cropRect").toRectF();
    m_x = crop.x();
    m_y = crop.y();
    m_w = crop.width();
    m_h = crop.height();
    m_parentCellId = item->property("parentCellGUID").toString();
}

// ---- fisheye ----

QArdunFisheyeCell::QArdunFisheyeCell(const ArdunCellObj* record, QObject* parent) : QArdunCameraCell(record, parent)
{
    if (!record)
        return;
    m_parentCellId = upToZero(record->parent_cell_guid, kIdWidth);
    m_fisheyeViewType = record->fisheye_view_type;
    for (size_t i = 0; i < ptzPositions.size(); ++i) {
        ptzPositions[i].pan = float(record->ptz_list[i].pan);
        ptzPositions[i].tilt = float(record->ptz_list[i].tilt);
        ptzPositions[i].zoom = float(record->ptz_list[i].zoom);
    }
}

void QArdunFisheyeCell::copyFisheyeTo(QArdunFisheyeCell* c) const
{
    copyCameraTo(c);
    c->m_parentCellId = m_parentCellId;
    c->m_fisheyeViewType = m_fisheyeViewType;
    c->ptzPositions = ptzPositions;
}

void QArdunFisheyeCell::fillFisheyeCellObj(ArdunCellObj& r) const
{
    fillCameraCellObj(r);
    r.parent_cell_guid = fitText(m_parentCellId, kIdWidth);
    r.fisheye_view_type = m_fisheyeViewType;
    for (size_t i = 0; i < ptzPositions.size(); ++i)
        r.ptz_list[i] = {double(ptzPositions[i].pan), double(ptzPositions[i].tilt), double(ptzPositions[i].zoom)};
}

QArdunLayoutCell* QArdunFisheyeCell::clone() const
{
    auto* c = new QArdunFisheyeCell(parent());
    copyFisheyeTo(c);
    return c;
}

ArdunCellObjPtr QArdunFisheyeCell::toCellObj() const
{
    auto r = baseCellObj();
    r->cell_type = Fisheye;
    fillFisheyeCellObj(*r);
    return r;
}

QArdunVendorFisheyeCell::QArdunVendorFisheyeCell(const ArdunCellObj* record, QObject* parent)
    : QArdunFisheyeCell(record, parent)
{
    if (record)
        m_dewarpMethod = record->dewarp_method;
}

QArdunLayoutCell* QArdunVendorFisheyeCell::clone() const
{
    auto* c = new QArdunVendorFisheyeCell(parent());
    copyFisheyeTo(c);
    c->m_dewarpMethod = m_dewarpMethod;
    return c;
}

ArdunCellObjPtr QArdunVendorFisheyeCell::toCellObj() const
{
    auto r = baseCellObj();
    r->cell_type = VendorFisheye;
    fillFisheyeCellObj(*r);
    r->dewarp_method = m_dewarpMethod;
    return r;
}

QArdunLayoutCell* QArdunHideOriginalFisheyeCell::clone() const
{
    auto* c = new QArdunHideOriginalFisheyeCell(parent());
    copyCameraTo(c);
    return c;
}

ArdunCellObjPtr QArdunHideOriginalFisheyeCell::toCellObj() const
{
    auto r = QArdunCameraCell::toCellObj();
    r->cell_type = HideOriginalFisheye;
    return r;
}

// ---- drop, e-map and web page ----

QArdunLayoutCell* QArdunDropTempCell::clone() const
{
    auto* c = new QArdunDropTempCell(parent());
    copyCameraTo(c);
    c->m_emapId = m_emapId;
    return c;
}

ArdunCellObjPtr QArdunDropTempCell::toCellObj() const
{
    if (!m_channelID.isEmpty())
        return QArdunCameraCell::toCellObj();
    if (!m_emapId.isEmpty()) {
        auto r = baseCellObj();
        r->cell_type = EMap;
        r->emap_guid = fitText(m_emapId, kIdWidth);
        return r;
    }
    return {}; // nothing dropped: the tile is not saved
}

QArdunEMapCell::QArdunEMapCell(const ArdunCellObj* record, QObject* parent) : QArdunLayoutCell(record, parent)
{
    if (record)
        m_emapId = upToZero(record->emap_guid, kIdWidth);
}

QArdunLayoutCell* QArdunEMapCell::clone() const
{
    auto* c = new QArdunEMapCell(parent());
    copyBaseTo(c);
    c->m_emapId = m_emapId;
    return c;
}

ArdunCellObjPtr QArdunEMapCell::toCellObj() const
{
    auto r = baseCellObj();
    r->cell_type = EMap;
    r->emap_guid = fitText(m_emapId, kIdWidth);
    return r;
}

QArdunWebBrowserCell::QArdunWebBrowserCell(const ArdunCellObj* record, QObject* parent)
    : QArdunLayoutCell(record, parent)
{
    if (!record)
        return;
    m_url = upToZero(record->url, kUrlWidth);
    m_isCustomizeTitle = record->isCustomizeTitle;
    m_customizeTitle = upToZero(record->customizeTitle, kTitleWidth);
    m_zoomFactor = float(record->zoomFactor);
    m_mute = record->mute;
    m_retryCount = record->retryCount;
    m_keepAspectRatio = record->keepAspectRatio;
    m_displayOnly = record->displayOnly;
    m_scaleByRealSize = record->scaleByRealSize;
    m_customHeaders = upToZero(record->customHeaders, kHeadersWidth);
}

QArdunLayoutCell* QArdunWebBrowserCell::clone() const
{
    auto* c = new QArdunWebBrowserCell(parent());
    copyBaseTo(c);
    c->m_url = m_url;
    c->m_isCustomizeTitle = m_isCustomizeTitle;
    c->m_customizeTitle = m_customizeTitle;
    c->m_zoomFactor = m_zoomFactor;
    c->m_mute = m_mute;
    c->m_retryCount = m_retryCount;
    c->m_keepAspectRatio = m_keepAspectRatio;
    c->m_displayOnly = m_displayOnly;
    c->m_scaleByRealSize = m_scaleByRealSize;
    c->m_customHeaders = m_customHeaders;
    return c;
}

ArdunCellObjPtr QArdunWebBrowserCell::toCellObj() const
{
    auto r = baseCellObj();
    r->cell_type = WebBrowser;
    r->url = fitText(m_url, kUrlWidth);
    r->isCustomizeTitle = m_isCustomizeTitle;
    r->customizeTitle = fitText(m_customizeTitle, kTitleWidth);
    r->zoomFactor = double(m_zoomFactor);
    r->mute = m_mute;
    r->retryCount = m_retryCount;
    r->keepAspectRatio = m_keepAspectRatio;
    r->displayOnly = m_displayOnly;
    r->scaleByRealSize = m_scaleByRealSize;
    r->customHeaders = fitText(m_customHeaders, kHeadersWidth);
    return r;
}
