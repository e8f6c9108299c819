/*
 * Keeps the client's watermark items in step with the server. Requests are posted to the thread
 * pool through the session box, and the replies return as queued signals to the on...Completed
 * slots, which create, update or remove items in m_items. Loading takes two stages, a list of ids
 * and then one query per id. Saves and deletes carry a command id that is remembered, so that the
 * server's notice of this client's own change can be told from another client's. linkedBox must be
 * called before a request, since it connects the reply signals.
 */
#include "serverautonomy/qardunwatermarkcontrol.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "dataservice/zoltconcurrentrun.h"
#include "ifederatebox.h"
#include "serverautonomy/qardunwatrermarkitem.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QThreadPool>

namespace {

using ArdunAgentData::WatermarkData;
using ArdunAgentData::WatermarkListData;
using ArdunAgentData::WatermarkParamData;

// Converts to UTF-8 despite its name; watermarkText decodes UTF-8 as well, so text survives the
// way there and back.
std::string latin(const QString& s)
{
    return s.toUtf8().toStdString();
}

QString watermarkText(const std::string& s)
{
    return QString::fromStdString(s);
}

QString newCommandId()
{
    GlobalData* gd = GlobalData::instance();
    return gd ? gd->createGUID() : QString();
}

// Runs one box operation on the pool with the next request id; the task
// holds the current box until the operation returns (`box` is the same box,
// linked on this thread).
template <typename F> void onPool(IFederateBox* box, F&& call)
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || !box)
        return;
    // Taken before posting, on the caller's thread. Without a data service or a box nothing is
    // posted, and so no reply signal follows.
    const uint32_t id = ds->nextRequestId();
    zoltPoolPostOnBox(ds->federateBoxRef(), [id, call = std::forward<F>(call)](IFederateBox* b) {
        if (b)
            call(b, id);
    });
}

} // namespace

QArdunWatermarkControl::QArdunWatermarkControl(QObject* parent) : QObject(parent)
{
    // Queued connections copy their arguments through the meta-type system, which looks the type
    // up by name. The strings must match the spelling in the SIGNAL and SLOT signatures below, or
    // the connections cannot be made.
    qRegisterMetaType<std::shared_ptr<WatermarkListData>>("std::shared_ptr<ArdunAgentData::WatermarkListData>");
    qRegisterMetaType<std::shared_ptr<WatermarkParamData>>("std::shared_ptr<ArdunAgentData::WatermarkParamData>");
    qRegisterMetaType<std::shared_ptr<WatermarkData>>("std::shared_ptr<ArdunAgentData::WatermarkData>");
}

void QArdunWatermarkControl::setEnableWatermark(bool on)
{
    if (m_enableWatermark == on)
        return;
    m_enableWatermark = on;
    emit enableWatermarkChanged();
}

void QArdunWatermarkControl::setHasWatermark(bool on)
{
    if (m_hasWatermark == on)
        return;
    m_hasWatermark = on;
    emit hasWatermarkChanged();
}

IFederateBox* QArdunWatermarkControl::linkedBox()
{
    ZoltDataService* ds = ZoltDataService::instance();
    IFederateBox* box = ds ? ds->federateBox() : nullptr;
    // The interface itself is not used as a QObject, so the signals are reached through the
    // implementing object and connected by name. A box that is no QObject is still returned, but
    // nothing is connected to it.
    auto* object = dynamic_cast<QObject*>(box);
    // Skips a box that is already linked; connecting it again would run every slot twice per
    // reply. A new box first loses its predecessor's connections.
    if (object && object != m_linkedBox) {
        if (m_linkedBox)
            disconnect(m_linkedBox, nullptr, this, nullptr);
        // Queued, so the slots run on this object's thread whichever thread emits the signal, and
        // m_items is changed on that thread.
        const auto q = Qt::QueuedConnection;
        connect(object, SIGNAL(queryWatermarkListCompleted(std::shared_ptr<ArdunAgentData::WatermarkListData>)), this,
                SLOT(onQueryWatermarkListCompleted(std::shared_ptr<ArdunAgentData::WatermarkListData>)), q);
        connect(object, SIGNAL(insertWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData>)), this,
                SLOT(onInsertWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData>)), q);
        connect(object, SIGNAL(updateWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData>)), this,
                SLOT(onUpdateWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData>)), q);
        connect(object, SIGNAL(queryWatermarkInfoCompleted(std::shared_ptr<ArdunAgentData::WatermarkData>)), this,
                SLOT(onQueryWatermarkInfoCompleted(std::shared_ptr<ArdunAgentData::WatermarkData>)), q);
        connect(object, SIGNAL(deleteWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData>)), this,
                SLOT(onDeleteWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData>)), q);
        m_linkedBox = object;
    }
    return box;
}

QArdunWatrermarkItem* QArdunWatermarkControl::findItem(const QString& guid) const
{
    return m_items.value(guid);
}

QObject* QArdunWatermarkControl::getCurrentWatermark() const
{
    // The first entry of m_items counts as the current watermark, both for deleteCurrentWatermark
    // and for keeping the server's image on a save.
    return m_items.isEmpty() ? nullptr : m_items.first();
}

// ---- loading ----

void QArdunWatermarkControl::queryWatermarkList()
{
    IFederateBox* box = linkedBox();
    if (!box)
        return;
    qDebug() << "start query watermark list";
    auto list = std::make_shared<WatermarkListData>();
    onPool(box, [list](IFederateBox* b, uint32_t id) { b->QueryWatermarkList(id, list); });
}

void QArdunWatermarkControl::onQueryWatermarkListCompleted(std::shared_ptr<WatermarkListData> spResult)
{
    if (!spResult)
        return;
    qDebug() << "query watermark list completed. return code:" << spResult->ret_code
             << "watermark count:" << spResult->watermark_list.size();
    // Starts a separate query for each id, and each reply fills one item. Items missing from the
    // reply are not removed here; a full refresh needs clearWatermarks first.
    for (const std::string& guid : spResult->watermark_list) {
        qDebug().noquote() << "watermark id:" << watermarkText(guid);
        queryWatermarkInfo(watermarkText(guid));
    }
}

void QArdunWatermarkControl::queryWatermarkInfo(const QString& guid)
{
    IFederateBox* box = linkedBox();
    if (!box)
        return;
    qDebug().noquote() << "start query watermark info. guid:" << guid;
    auto param = std::make_shared<WatermarkParamData>();
    param->watermark_id = latin(guid);
    // Filled in by the box call, and shared with the pool task so that it lives until that call
    // has returned.
    auto record = std::make_shared<WatermarkData>();
    record->watermark_id = latin(guid); // the reply carries only content and image
    onPool(box, [param, record](IFederateBox* b, uint32_t id) { b->QueryWatermarkInfo(id, param, record); });
}

void QArdunWatermarkControl::onQueryWatermarkInfoCompleted(std::shared_ptr<WatermarkData> spResult)
{
    if (!spResult)
        return;
    qDebug().noquote() << "query watermark info completed:" << watermarkText(spResult->watermark_id)
                       << "return code:" << spResult->ret_code;
    // A failed reply carries no setting: it would replace a good one with
    // the document's defaults.
    if (spResult->ret_code != 0)
        return;
    applyWatermark(*spResult);
}

void QArdunWatermarkControl::applyWatermark(const WatermarkData& record)
{
    const QString guid = watermarkText(record.watermark_id);
    // The same path serves loading and saving: an unknown id creates an item, a known one is
    // updated in place, so objects already held by QML stay valid.
    QArdunWatrermarkItem* item = findItem(guid);
    if (!item) {
        item = new QArdunWatrermarkItem(this);
        // QML gets these items from getCurrentWatermark; the JavaScript engine must not destroy
        // them while m_items still points to them.
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        m_items.insert(guid, item);
        setHasWatermark(true);
    }
    item->setGuid(guid);
    item->applyContent(QByteArray::fromStdString(record.content));
    // An empty image means that the record brings none, so the item keeps the one it has. A
    // non-empty one is Base64 text around an encoded image file.
    if (!record.image.empty()) {
        const QImage image = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(record.image)));
        item->setServerImage(image);
        emit updateWatermarkimage();
    }
}

// ---- saving and deleting ----

bool QArdunWatermarkControl::imageToSend(bool hasImage, const QString& path, QByteArray& out) const
{
    // Returning false cancels the save. Returning true with an empty result lets the save go on
    // without image data, which covers a disabled image, an empty path, a refused path and a file
    // that cannot be opened.
    out.clear();
    if (path == QLatin1String(ProviderImage)) {
        // The user kept the image the server already has.
        auto* current = qobject_cast<QArdunWatrermarkItem*>(getCurrentWatermark());
        if (!current) {
            qDebug() << "get watermark image data error.";
            return false;
        }
        // The image is switched off, so nothing is encoded although the path still names the
        // server's image.
        if (!hasImage)
            return true;
        // No file exists for this image, so it is encoded as PNG in memory from the item's copy
        // and then turned into Base64 like a file would be.
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        current->serverImage().save(&buffer, "PNG");
        out = out.toBase64();
        return true;
    }
    if (!hasImage || path.isEmpty())
        return true;
    // Only the editor's copies in the data folder: a path from another
    // client's document must not make this client upload its files.
    GlobalData* gd = GlobalData::instance();
    // Canonical paths have links and ".." resolved, so the comparison below sees the real
    // location. A path that does not exist gives an empty string and is refused.
    const QString data = gd ? QDir(gd->dataDirPath()).canonicalPath() : QString();
    const QString file = QFileInfo(path).canonicalFilePath();
    // The added slash matters: with the data folder /a/data, the file /a/data2/x.png starts with
    // the folder's name but not with "/a/data/".
    if (data.isEmpty() || file.isEmpty() || !file.startsWith(data + QLatin1Char('/'))) {
        qWarning().noquote() << "watermark image outside the data folder is not sent:" << path;
        return true;
    }
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        out = f.readAll().toBase64();
    return true;
}

void QArdunWatermarkControl::saveWatermarkData(QString guid, bool hasTextWaterMark, QString textWaterMark,
                                               int textWaterMarkOpacity, QColor textWaterMarkColor,
                                               QString textWaterMarkFontFmaily, bool textWaterMarkFontBold,
                                               bool textWaterMarkFontItalic, bool textWaterMarkFontUnderline,
                                               bool textWaterMarkFonStrikeout, int textWaterMarkFontPixelSize,
                                               QString textWaterMarkFontStyleName, QRectF textWaterMarkRect,
                                               bool hasImageWaterMark, QString imageWaterMarkPath,
                                               int imageWaterMarkOpacity, QRectF imageWaterMarkRect)
{
    const QString path = QArdunWatrermarkItem::localPath(imageWaterMarkPath);
    // The content document, through an item that never touches files.
    QArdunWatrermarkItem doc;
    // A temporary item on the stack gathers the settings, so the saved document has the layout
    // that contentDocument defines. It is not added to m_items; the visible item changes when the
    // reply arrives.
    doc.setHasTextWaterMark(hasTextWaterMark);
    doc.setTextWaterMark(textWaterMark);
    doc.setTextWaterMarkOpacity(textWaterMarkOpacity);
    doc.setTextWaterMarkColor(textWaterMarkColor);
    doc.setTextWaterMarkFontFmaily(textWaterMarkFontFmaily);
    doc.setTextWaterMarkFontBold(textWaterMarkFontBold);
    doc.setTextWaterMarkFontItalic(textWaterMarkFontItalic);
    doc.setTextWaterMarkFontUnderline(textWaterMarkFontUnderline);
    doc.setTextWaterMarkFonStrikeout(textWaterMarkFonStrikeout);
    doc.setTextWaterMarkFontPixelSize(textWaterMarkFontPixelSize);
    doc.setTextWaterMarkFontStyleName(textWaterMarkFontStyleName);
    doc.setTextWaterMarkRect(textWaterMarkRect);
    doc.setHasImageWaterMark(hasImageWaterMark);
    doc.setImageWaterMarkOpacity(imageWaterMarkOpacity);
    doc.setImageWaterMarkRect(imageWaterMarkRect);
    QJsonObject content = doc.contentDocument();
    content[QStringLiteral("imageWaterMarkPath")] = path; // not through the item: it would track a copy

    auto record = std::make_shared<WatermarkData>();
    // The document travels as Base64 of compact JSON; an empty object {} would become "e30=". The
    // description set further down is sent as plain text instead.
    record->content = QJsonDocument(content).toJson(QJsonDocument::Compact).toBase64().toStdString();
    const QString commandId = newCommandId();
    // Remembered before the request is posted, because the server's notice may arrive ahead of the
    // reply. The record carries the same id, by which onWatermarkNotify recognises the change.
    m_pendingCommandIds.append(commandId);
    record->request_id = latin(commandId);
    QByteArray image;
    if (!imageToSend(hasImageWaterMark, path, image))
        return;
    record->image = image.toStdString();
    // Both placeholders are filled by a single arg call, so a "%2" typed into the watermark text
    // stays as it is instead of being replaced.
    QString description =
        (guid.isEmpty() ? QStringLiteral("Added Watermark. Text:%1, image:%2")
                        : QStringLiteral("Updated Watermark. Text:%1, image:%2"))
            .arg(textWaterMark, hasImageWaterMark ? QStringLiteral("include image") : QStringLiteral("no image"));
    // Keeps the description on one line: a text of two lines, A and B, is described as AB. The
    // content document keeps the line break.
    description.remove(QLatin1Char('\n'));
    record->text = latin(description);
    IFederateBox* box = linkedBox();
    if (!box)
        return;
    auto result = std::make_shared<WatermarkParamData>();
    // An empty id means a new watermark and the server's reply brings its id; otherwise the record
    // names the watermark to change.
    if (guid.isEmpty()) {
        qDebug() << "start add watermark";
        onPool(box, [record, result](IFederateBox* b, uint32_t id) { b->InsertWatermark(id, record, result); });
    } else {
        qDebug().noquote() << "start update watermark guid" << guid;
        record->watermark_id = latin(guid);
        onPool(box, [record, result](IFederateBox* b, uint32_t id) { b->UpdateWatermark(id, record, result); });
    }
}

void QArdunWatermarkControl::finishChange(std::shared_ptr<WatermarkParamData> result, bool insert)
{
    const char* word = insert ? "add" : "update";
    // Without a result there is no code to report, so neither result signal is emitted.
    if (!result) {
        qDebug() << (insert ? "Add watermark ERROR. get null pointer" : "Update watermark ERROR. get null pointer");
        return;
    }
    qDebug().noquote() << QStringLiteral("recv %1 watermark response. guid:").arg(QLatin1String(word))
                       << watermarkText(result->watermark_id) << "return code:" << result->ret_code;
    // The item is updated before the result signal, so a listener finds the new state. A failed
    // save leaves the item as it was.
    if (result->ret_code == 0 && result->watermark)
        applyWatermark(*result->watermark);
    qDebug() << "watermark count:" << m_items.size() << m_hasWatermark;
    // Empty when the reply has no record, which is possible on a failure; the return code is still
    // reported then.
    const QString guid = result->watermark ? watermarkText(result->watermark->watermark_id) : QString();
    if (insert)
        emit createWatermarkResult(guid, result->ret_code);
    else
        emit updateWatermarkResult(guid, result->ret_code);
}

void QArdunWatermarkControl::onInsertWatermarkCompleted(std::shared_ptr<WatermarkParamData> spResult)
{
    finishChange(std::move(spResult), true);
}

void QArdunWatermarkControl::onUpdateWatermarkCompleted(std::shared_ptr<WatermarkParamData> spResult)
{
    finishChange(std::move(spResult), false);
}

void QArdunWatermarkControl::deleteCurrentWatermark()
{
    auto* current = qobject_cast<QArdunWatrermarkItem*>(getCurrentWatermark());
    if (!current) {
        qDebug() << "delete watermark fail. can't get current item.";
        return;
    }
    deleteWatermark(current->guid());
}

void QArdunWatermarkControl::deleteWatermark(const QString& guid)
{
    // The description sent with the request is built from the local item, so an id that is not
    // loaded here cannot be deleted.
    QArdunWatrermarkItem* item = findItem(guid);
    if (!item) {
        qDebug().noquote() << "delete watermark error. can't get watermark item" << guid;
        return;
    }
    IFederateBox* box = linkedBox();
    if (!box)
        return;
    qDebug().noquote() << "start delete watermark" << guid;
    const QString commandId = newCommandId();
    // Remembered for the same reason as in saveWatermarkData: the notice about this deletion must
    // be recognised as the client's own.
    m_pendingCommandIds.append(commandId);
    auto param = std::make_shared<WatermarkParamData>();
    param->request_id = latin(commandId);
    param->watermark_id = latin(guid);
    param->text = latin(QStringLiteral("Deleted Watermark. Text:%1, image:%2")
                            .arg(item->textWaterMark(), item->hasImageWaterMark() ? QStringLiteral("include image")
                                                                                 : QStringLiteral("no image")));
    // The box deletes the watermark of the attached record, whose text goes
    // with the request.
    param->watermark = std::make_shared<WatermarkData>();
    param->watermark->request_id = param->request_id;
    param->watermark->watermark_id = param->watermark_id;
    param->watermark->text = param->text;
    param->watermark->content = param->text;
    auto result = std::make_shared<WatermarkParamData>();
    // The item stays in m_items until the reply reports success, so a refused deletion leaves it
    // in place.
    onPool(box, [param, result](IFederateBox* b, uint32_t id) { b->DeleteWatermark(id, param, result); });
}

void QArdunWatermarkControl::onDeleteWatermarkCompleted(std::shared_ptr<WatermarkParamData> spResult)
{
    if (!spResult) {
        qDebug() << "Delete watermark ERROR. get null pointer";
        return;
    }
    const QString guid = watermarkText(spResult->watermark_id);
    qDebug().noquote() << "recv delete watermark response. guid:" << guid << "return code:" << spResult->ret_code;
    // Done before the signal, so a listener sees the list without the deleted item. On a failure
    // the item stays, and the code tells the listener why.
    removeWatermarkItem(guid, spResult->ret_code);
    emit deleteWatermarkResult(guid, spResult->ret_code);
}

void QArdunWatermarkControl::removeWatermarkItem(const QString& guid, int returnCode)
{
    // Called for a reply with its return code and for a notice with 0. If the item has already
    // gone by one way, the other one ends here.
    QArdunWatrermarkItem* item = findItem(guid);
    if (!item) {
        qDebug().noquote() << "delete watermark error. can't get watermark item. in recv cgi response." << guid;
        return;
    }
    if (returnCode == 0) {
        // Deferred, since QML may still be using the item in the current event.
        item->deleteLater();
        m_items.remove(guid);
        // Recomputed from the list, because other watermarks may remain.
        setHasWatermark(!m_items.isEmpty());
    }
    qDebug() << "watermark count:" << m_items.size() << m_hasWatermark;
}

// ---- notices ----

void QArdunWatermarkControl::onWatermarkNotify(QString commandID, std::vector<ArdunAgentData::WatermarkChange> list)
{
    // The reply to the client's own request already updates the items, so its notice is skipped.
    // The id is forgotten after this match, so a later notice with the same id is treated as
    // someone else's.
    if (m_pendingCommandIds.contains(commandID)) {
        m_pendingCommandIds.removeAll(commandID);
        qDebug().noquote() << "skip self watermark notify" << commandID;
        return;
    }
    for (const auto& change : list) {
        // A value of 1 removes just the named item, while 0 and 2 lead to a full reload. Other
        // values change no item, though watermarkItemModified is still emitted for a list that is
        // not empty.
        if (change.retrieve == 1) {
            qDebug().noquote() << "delete watermark by web socket notify" << watermarkText(change.guid);
            removeWatermarkItem(watermarkText(change.guid), 0);
        } else if (change.retrieve == 0 || change.retrieve == 2) {
            // Clearing first also drops items that the server no longer lists. It unlinks the box
            // too, and queryWatermarkList links it again straight away.
            clearWatermarks();
            queryWatermarkList();
        }
    }
    if (!list.empty())
        emit watermarkItemModified();
}

void QArdunWatermarkControl::clearWatermarks()
{
    for (QArdunWatrermarkItem* item : std::as_const(m_items))
        item->deleteLater();
    m_items.clear();
    setHasWatermark(false);
    // The next operation links the box of the login it runs in.
    if (m_linkedBox)
        disconnect(m_linkedBox, nullptr, this, nullptr);
    // Forgetting the box makes linkedBox treat even the same box as new and connect its signals
    // again.
    m_linkedBox.clear();
}
