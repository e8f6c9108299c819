// The server's export watermark settings, one `QArdunWatrermarkItem` per
// watermark GUID (the current one is the smallest GUID): loaded after login,
// saved and deleted through the session box, and kept in step with the
// server's watermark notices, skipping the notices of this client's own
// changes. Also the user's switch whether exports are stamped. GUI thread
// only; the box runs its operations on the thread pool and answers through
// queued signals.
#pragma once

#include "serverdata/replyrecords.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <vector>

class QArdunWatrermarkItem;
class IFederateBox;

class QArdunWatermarkControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasWatermark READ hasWatermark NOTIFY hasWatermarkChanged)
    Q_PROPERTY(bool enableWatermark READ enableWatermark WRITE setEnableWatermark NOTIFY enableWatermarkChanged)
public:
    static constexpr const char* ProviderImage = "image://qProvider/watermarkImage";

    explicit QArdunWatermarkControl(QObject* parent = nullptr);

    bool hasWatermark() const { return m_hasWatermark; }
    bool enableWatermark() const { return m_enableWatermark; }
    void setEnableWatermark(bool on);
    QStringList pendingCommandIds() const { return m_pendingCommandIds; }
    int itemCount() const { return int(m_items.size()); }

    Q_INVOKABLE QObject* getCurrentWatermark() const;
    Q_INVOKABLE void saveWatermarkData(QString guid, bool hasTextWaterMark, QString textWaterMark,
                                       int textWaterMarkOpacity, QColor textWaterMarkColor,
                                       QString textWaterMarkFontFmaily, bool textWaterMarkFontBold,
                                       bool textWaterMarkFontItalic, bool textWaterMarkFontUnderline,
                                       bool textWaterMarkFonStrikeout, int textWaterMarkFontPixelSize,
                                       QString textWaterMarkFontStyleName, QRectF textWaterMarkRect,
                                       bool hasImageWaterMark, QString imageWaterMarkPath, int imageWaterMarkOpacity,
                                       QRectF imageWaterMarkRect);
    Q_INVOKABLE void deleteCurrentWatermark();
    // A watermark notice (queued by the data service).
    void onWatermarkNotify(QString commandID, std::vector<ArdunAgentData::WatermarkChange> list);

    void queryWatermarkList();
    void clearWatermarks();
    QArdunWatrermarkItem* findItem(const QString& guid) const;

signals:
    void createWatermarkResult(QString guid, int returnCode);
    void updateWatermarkResult(QString guid, int returnCode);
    void deleteWatermarkResult(QString guid, int returnCode);
    void hasWatermarkChanged();
    void watermarkItemModified();
    void updateWatermarkimage();
    void enableWatermarkChanged();

public slots:
    void onQueryWatermarkListCompleted(std::shared_ptr<ArdunAgentData::WatermarkListData> spResult);
    void onInsertWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);
    void onUpdateWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);
    void onQueryWatermarkInfoCompleted(std::shared_ptr<ArdunAgentData::WatermarkData> spResult);
    void onDeleteWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);

private:
    // The session box of the current login, its signals linked to this
    // controller (a later login's box replaces the earlier link).
    IFederateBox* linkedBox();
    void queryWatermarkInfo(const QString& guid);
    void deleteWatermark(const QString& guid);
    void removeWatermarkItem(const QString& guid, int returnCode);
    void applyWatermark(const ArdunAgentData::WatermarkData& record);
    void setHasWatermark(bool on);
    void finishChange(std::shared_ptr<ArdunAgentData::WatermarkParamData> result, bool insert);
    // The Base64 of the image to send with a save; false when none may be sent.
    bool imageToSend(bool hasImage, const QString& path, QByteArray& out) const;

    bool m_enableWatermark = false;
    bool m_hasWatermark = false;
    QMap<QString, QArdunWatrermarkItem*> m_items;
    QStringList m_pendingCommandIds;
    QPointer<QObject> m_linkedBox;
};
