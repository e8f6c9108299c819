#pragma once
// The live-view tile grid: a matrix of equal cells (indices -75..75 on both
// axes) on which camera, e-map, web, drop-template and child tiles are
// placed. The grid owns the cell model (which tile covers which cells),
// creates tiles from the QML documents, pools removed camera and web tiles,
// keeps the active and the exclusive tile, draws grid lines and the drop
// highlight, and moves and scales its group item so that the used cells fill
// the visible area. DynamicGridView.qml instantiates it and supplies the
// child items it looks up by object name.
//
// Files: zoltdynamicgridview.cpp (data, geometry, creation and removal),
// zoltdynamicgridview_layout.cpp (drags, swaps, edge resizing, rows and
// columns, view fitting, grid lines), zoltdynamicgridview_drop.cpp (drops
// and stream choice), zoltdynamicgridview_view.cpp (views, queries,
// active / exclusive / lock, automation operations),
// zoltdynamicgridview_arrange.cpp (stepping, moves, sorting, auto shift),
// zoltdynamicgridview_talk.cpp (two-way talk, live-audio ducking, sync,
// seek and leaving exclusive mode).

#include "videoplayer/talk/twowayaudio.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QParallelAnimationGroup>
#include <QPointF>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QArdunLayoutCell;
class QArdunView;
class ZoltDataService;

// One tile of the grid.
struct VideoItemData {
    QRect rect = QRect(0, 0, 1, 1);
    QString guid;
    QString channelID;
    bool isDragging = false;
    bool isExclusive = false;
    QRectF resizeStartRect;
    QQuickItem* pVideoItem = nullptr;
    int cellType = 0;
};

// One tile to create.
struct CreateItemData {
    QString guid;
    int cellType = 1;
    QString channelID;
    int fisheyeViewType = 0;
    int streamId = 0;
    bool keepAspectRatio = false;
    bool autoSelectStreamEnabled = true;
    QString aiServiceSubject;
    QRect rect = QRect(0, 0, 1, 1);
    QRect areaRect = QRect(0, 0, 1, 1);
    QRectF realRect;
    QPoint gridPos;
    QQuickItem* pItem = nullptr;
    QObject* pCell = nullptr;
    QString url;
    // Set by placement: the record got a cell.
    bool placed = false;
};

class ZoltDynamicGridView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QRectF initialOriginalRect READ initialOriginalRect WRITE setInitialOriginalRect)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor)
    Q_PROPERTY(QColor validColor READ validColor WRITE setValidColor)
    Q_PROPERTY(QColor invalidColor READ invalidColor WRITE setInvalidColor)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth)
    Q_PROPERTY(
        QPointF gridLineStartDelta READ gridLineStartDelta WRITE setGridLineStartDelta NOTIFY gridLineStartDeltaChanged)
    Q_PROPERTY(QPointF gridLineEndDelta READ gridLineEndDelta WRITE setGridLineEndDelta NOTIFY gridLineEndDeltaChanged)
    Q_PROPERTY(double gridViewMargins READ gridViewMargins WRITE setGridViewMargins NOTIFY gridViewMarginsChanged)
    Q_PROPERTY(QPointF reSizeMin READ reSizeMin WRITE setReSizeMin)
    Q_PROPERTY(QString activeVideoItemID READ activeVideoItemID NOTIFY activeVideoItemChannelIDChanged)
    Q_PROPERTY(QQuickItem* activeVideoItem READ activeVideoItem NOTIFY activeVideoItemChanged)
    Q_PROPERTY(QDateTime activeVideoItemTimestamp READ activeVideoItemTimestamp NOTIFY activeVideoItemTimestampChanged)
    Q_PROPERTY(QQmlListProperty<QArdunLayoutCell> layoutCells READ getLayoutCells)
    Q_PROPERTY(double itemMarginRatio READ itemMarginRatio WRITE setItemMarginRatio NOTIFY itemMarginRatioChanged)
    Q_PROPERTY(bool itemFullGridMode READ itemFullGridMode WRITE setItemFullGridMode NOTIFY itemFullGridModeChanged)
    Q_PROPERTY(bool fullScreenMode READ fullScreenMode WRITE setFullScreenMode NOTIFY fullScreenModeChanged)
    Q_PROPERTY(bool isResizeItem READ isResizeItem WRITE setIsResizeItem NOTIFY isResizeItemChanged)
    Q_PROPERTY(QString exclusiveID READ exclusiveID NOTIFY exclusiveIDChanged)
    Q_PROPERTY(bool isRecycling READ isRecycling WRITE setIsRecycling NOTIFY isRecyclingChanged)
    Q_PROPERTY(bool isORVChannelExist READ isORVChannelExist NOTIFY isORVChannelExistChanged)
    Q_PROPERTY(int maxItemCount READ maxItemCount CONSTANT)
    Q_PROPERTY(bool createAnimationRunning READ createAnimationRunning WRITE setCreateAnimationRunning NOTIFY
                   createAnimationRunningChanged)
    Q_PROPERTY(bool animatingViewLoading READ animatingViewLoading WRITE setAnimatingViewLoading)
    Q_PROPERTY(int shiftMode READ shiftMode WRITE setShiftMode NOTIFY shiftModeChanged)

public:
    enum ViewMode { Dynamic = 0, FullView = 1 };
    Q_ENUM(ViewMode)
    enum ViewType { Camera = 0, Layout = 1, View = 2, Emap = 3, DropTemplate = 4, None = 5 };
    Q_ENUM(ViewType)

    static constexpr int kMaxItemCount = 100;
    // Removed e-map tiles kept for reuse.
    static constexpr int kEMapPoolSize = 5;
    static constexpr int kIndexLimit = 75;

    explicit ZoltDynamicGridView(QQuickItem* parent = nullptr);
    ~ZoltDynamicGridView() override;

    // ---- properties ----
    QRectF initialOriginalRect() const { return m_initialOriginalRect; }
    void setInitialOriginalRect(const QRectF& r) { m_initialOriginalRect = r; }
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& c);
    QColor validColor() const { return m_validColor; }
    void setValidColor(const QColor& c);
    QColor invalidColor() const { return m_invalidColor; }
    void setInvalidColor(const QColor& c);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double w);
    QPointF gridLineStartDelta() const { return m_gridLineStartDelta; }
    void setGridLineStartDelta(const QPointF& p);
    QPointF gridLineEndDelta() const { return m_gridLineEndDelta; }
    void setGridLineEndDelta(const QPointF& p);
    double gridViewMargins() const { return m_gridViewMargins; }
    void setGridViewMargins(double m);
    QPointF reSizeMin() const { return m_reSizeMin; }
    void setReSizeMin(const QPointF& p);
    QString activeVideoItemID() const { return m_activeVideoItemID; }
    QQuickItem* activeVideoItem() const { return getVideoItem(m_activeVideoItemID); }
    QDateTime activeVideoItemTimestamp() const;
    double itemMarginRatio() const { return m_itemMarginRatio; }
    void setItemMarginRatio(double r);
    bool itemFullGridMode() const { return m_itemFullGridMode; }
    void setItemFullGridMode(bool on);
    bool fullScreenMode() const { return m_fullScreenMode; }
    void setFullScreenMode(bool on);
    bool isResizeItem() const { return m_isResizeItem; }
    void setIsResizeItem(bool on);
    QString exclusiveID() const { return m_exclusiveID; }
    bool isRecycling() const { return m_isRecycling; }
    void setIsRecycling(bool on);
    bool isORVChannelExist() const { return m_isORVChannelExist; }
    int maxItemCount() const { return kMaxItemCount; }
    bool createAnimationRunning() const { return m_createAnimationRunning; }
    void setCreateAnimationRunning(bool on);
    bool animatingViewLoading() const { return m_animatingViewLoading; }
    void setAnimatingViewLoading(bool on) { m_animatingViewLoading = on; }
    int shiftMode() const { return m_shiftMode; }
    void setShiftMode(int mode);

    // ---- QML interface ----
    Q_INVOKABLE void release();
    Q_INVOKABLE QQuickItem* createLiveChannelByAutoPos(const QString& channelID);
    Q_INVOKABLE QQuickItem* createEventChannelByAutoPos(const QString& sourceCellID = QString());
    Q_INVOKABLE QQuickItem* createMultiChannelsByDrop(int x, int y, const QVariant& qryChannelList,
                                                      const QString& subject = QString());
    Q_INVOKABLE void createPlaybackChannelByDrop(int x, int y, const QString& channelID, qlonglong eventTimeMs,
                                                 QObject* vdData = nullptr);
    Q_INVOKABLE void createMultiPlaybackChannelsByDrop(int x, int y, const QVariant& qryChannelList,
                                                       qlonglong eventTimeMs);
    Q_INVOKABLE void createEMapByDrop(int x, int y, const QString& emapID);
    Q_INVOKABLE void createChildItemByAutoPos(const QString& parentID, const QRectF& rcArea = QRectF(),
                                              int fisheyeType = 1, int iRegionIndex = 0);
    Q_INVOKABLE void onRemoveWindow(const QString& id, bool manual = false);
    Q_INVOKABLE void onSizeChange();
    Q_INVOKABLE void onSetMousePressed(bool, int, int) {}
    Q_INVOKABLE void onSetMouseMove(int, int) {}
    Q_INVOKABLE void onVideoItemPositionChanged(const QString& id, bool bIsLButtonDown, int iMouseX, int iMouseY);
    Q_INVOKABLE void onVideoItemPositionDroped(const QString& id, int iMouseX, int iMouseY);
    Q_INVOKABLE void onDropPositionChange(int x, int y, bool isValid = true);
    Q_INVOKABLE void onVideoItemClicked(const QString& id);
    Q_INVOKABLE void onVideoItemDoubleClicked(const QString& id);
    Q_INVOKABLE void onVideoItemTalkingProcess(const QString& id);
    Q_INVOKABLE void onVideoItemCloseTalking();
    Q_INVOKABLE void onTwoWayAudioTransmit(bool transmitting, bool suppressSpeakers);
    Q_INVOKABLE void onROI_ParentCloseChild(const QString& id);
    Q_INVOKABLE void onROI_ParentClose(const QString& parentID, const QString& childID, bool bIsCloseAllChild);
    Q_INVOKABLE void onROI_ParentModifyChild(const QString& childID, const QRectF& rcArea);
    Q_INVOKABLE void onRecvROI_ChildModify(const QString& childID, const QRectF& rcAreaCrop);
    Q_INVOKABLE void onActiveChildDewarpVideoItem(const QString& guid, int iFisheyeViewType);
    Q_INVOKABLE void onTranslate(int iDeltaX, int iDeltaY);
    Q_INVOKABLE void onROI_ChildIndexChanged(const QString& id, int index);
    Q_INVOKABLE void connectFisheyeParentChild(const QString& guid);
    Q_INVOKABLE void hideOriginalFisheye(const QString& guid);
    Q_INVOKABLE void showOriginalFisheye(const QString& guid);
    Q_INVOKABLE void showAllVideoItemPlayPauseIcon();
    Q_INVOKABLE void moveItem(const QString& guid, int idxX, int idxY, bool skipClearStartAni = true);
    Q_INVOKABLE void disableAllVideoItemAudio();
    Q_INVOKABLE bool isItemMapEmpty() const { return m_mapVideoItemData.isEmpty(); }
    Q_INVOKABLE int getMatrixRowCount() const;
    Q_INVOKABLE int getMatrixColumnCount() const;
    Q_INVOKABLE QSizeF getViewUnitRectRealSize(const QString& viewId) const;
    Q_INVOKABLE void emptyGrid();
    Q_INVOKABLE void loadGridFromView(const QString& id, bool logView = false, bool skipActvieFirstItem = false);
    Q_INVOKABLE void saveGridToExistingView(const QString& name, bool clearDropTemplate = false);
    Q_INVOKABLE QString saveGridToNewView(const QString& name, const QString& description);
    Q_INVOKABLE void saveGridToView(QArdunView* view, bool clone = false, bool clearDropTemplate = false);
    Q_INVOKABLE void onVideoItemResize(const QString& id, int iMouseX, int iMouseY, bool bLeft, bool bTop, bool bRight,
                                       bool bBottom);
    Q_INVOKABLE void insertRowCol(bool bIsRow, const QPoint& poProcessIdx);
    Q_INVOKABLE void deleteRowCol(bool bIsRow, const QPoint& poProcessIdx);
    Q_INVOKABLE void showInsertedRowCol() const;
    Q_INVOKABLE bool isRowColInserted(bool bIsRow, const QPoint& poProcessIdx) const;
    Q_INVOKABLE QQmlListProperty<QArdunLayoutCell> getLayoutCells();
    Q_INVOKABLE QVariant getVisibleChannelIDList() const;
    Q_INVOKABLE int getVideoItemCount() const;
    Q_INVOKABLE int getItemCount() const { return int(m_mapVideoItemData.size()); }
    Q_INVOKABLE void selectLockMode(bool bLock);
    Q_INVOKABLE void setAllVideoItemSync(bool isSync);
    Q_INVOKABLE void seekActiveVideoItem(qlonglong seekms, const QString& queryCmdID = QString());
    Q_INVOKABLE void disableExclusiveMode();
    Q_INVOKABLE void recvRTSPUrl(const QString& url, int mode);
    Q_INVOKABLE QQuickItem* getVideoItem(const QString& id) const;
    Q_INVOKABLE void addWebItem(const QString& url, bool isCustomizeTitle, const QString& customizeTitle,
                                float zoomFactor, bool displayOnly, bool mute, int retryCount, bool scaleByRealSize,
                                const QString& customHeaders = QString());
    Q_INVOKABLE void changeActiveVideoItem(bool next);
    Q_INVOKABLE void autoMoveGridCompoPosition(bool reset = false, bool bIsAnimation = true,
                                               const QRect& toCreateArea = QRect(), bool forceExecute = false);
    Q_INVOKABLE void recheckAllUserActionResource();
    // A snapshot of the channel's tile was saved: its user-action entry.
    Q_INVOKABLE void recordSnapshotAction(const QString& channelID);
    // The session's channel record (a QArdunChannel) as the grid looks it up,
    // for tiles on a data service that does not offer `getChannel` itself.
    Q_INVOKABLE QObject* getChannel(const QString& channelID) const;
    // A camera tile's snapshot taken now: {ok, name, format, folder} with
    // the folder of the settings, and `ask` (with `proposedFolder` and
    // `proposed`, the folder and file URLs to offer) when the user is to
    // choose the place. The picture waits on the tile until it is written or
    // discarded.
    Q_INVOKABLE QVariantMap takeTileSnapshot(QQuickItem* tile) const;
    // Writes the tile's taken picture into `folder` under `name`:
    // {ok, path, name}.
    Q_INVOKABLE QVariantMap writeTileSnapshot(QQuickItem* tile, const QString& folder, const QString& name) const;
    // Writes it where the user chose (a local file URL; the name is the
    // chosen file's); a folder written to becomes the last snapshot folder.
    Q_INVOKABLE QVariantMap writeChosenTileSnapshot(QQuickItem* tile, const QUrl& file) const;
    Q_INVOKABLE void discardTileSnapshot(QQuickItem* tile) const;
    // The view (a QArdunView) as the grid looks it up.
    Q_INVOKABLE QObject* getView(const QString& viewID) const;
    Q_INVOKABLE void autoSortAllItemPos();

    // ---- native operations other parts call ----
    VideoItemData* findVideoItemData(const QString& guid);
    const VideoItemData* findVideoItemData(const QString& guid) const;
    QQuickItem* createItem(CreateItemData& info);
    void createItemsFromList(QList<CreateItemData>& list);
    // The same over several turns of the event loop: the first record's
    // tile is made before this returns, the others a few per turn. `made`
    // wires each tile as soon as it exists, `done` runs after the last one.
    // The records (with their tiles as they come) are answered.
    std::shared_ptr<QList<CreateItemData>> createItemsOverTurns(QList<CreateItemData> list,
                                                                std::function<void(CreateItemData&)> made,
                                                                std::function<void(QList<CreateItemData>&)> done);
    // Tiles of a drop or a view load not made yet; they count against the
    // tile limit and their cells are taken.
    int pendingTileCount() const { return m_tileBatch ? m_tileBatch->remaining : 0; }
    // Makes the pending tiles of a drop or a view load now.
    void finishPendingTiles();
    void setupCreatedItem(QQuickItem* item, const CreateItemData& info);
    bool placeNewItems(int startCol, int startRow, QList<CreateItemData>& list);
    QRectF unitRect() const;
    QRectF cellRectToItemRect(const QRect& cells) const;
    QRect itemRectToCellRect(const QRectF& rect) const;
    QPoint cellAt(const QPointF& groupPoint) const;
    QPoint cellAtGridPoint(const QPointF& gridPoint) const;
    QRect matrixRect() const;
    bool isPointInGridArea(const QPointF& gridPoint) const;
    bool isCellOccupied(int x, int y, QList<QQuickItem*>* hits = nullptr) const;
    bool intersectsVisibleItem(const QRectF& rect, const QSet<QQuickItem*>& exclude,
                               QList<QQuickItem*>* hits = nullptr) const;
    bool findFreeCell(const QPoint& start, QPoint* out) const;
    QPoint autoPosOffset(int index) const { return m_mapAutoPosOrder.value(index); }
    void relayoutItems(bool animated);
    void showHoverRect(const QRectF& r);
    void activateVideoItem(const QString& guid);
    QString findTopLeftItemGuid() const;
    void disconnectVideoItemTimeStamp(const QString& guid);
    QRect contentCellBounds() const;
    void updateItemsBounds();
    QQuickItem* groupItem() const { return m_pGridAndVideoItemsGroup; }
    QQuickItem* hoverRect() const { return m_pHoverRect; }
    QList<QQuickItem*> recycledVideoItems() const { return m_listRecycleVideoItem; }
    QList<int> insertedRows() const { return m_listInsertedRow; }
    QList<int> insertedCols() const { return m_listInsertedCol; }
    const QMap<QString, VideoItemData>& itemData() const { return m_mapVideoItemData; }
    bool isSelectLocked() const { return m_bSelectLock; }
    // A fisheye child's dewarper and its parent's canvas (zoltdynamicgridview_fisheye.cpp).
    void connectDewarperToCanvas(QQuickItem* parent, QQuickItem* child);
    void disconnectDewarperFromCanvas(QQuickItem* parent, QQuickItem* child);
    // A new dewarped child: linked, and aimed at its region of the parent's picture.
    void connectNewFisheyeChild(QQuickItem* parent, QQuickItem* child, int regionIndex);
    static int cellTypeFromItemType(const QString& itemType);

    // ---- automation ----
    struct TileDescription {
        QString guid;
        QString channelID;
        QString kind;
        bool isActive = false;
        bool visible = false;
    };
    QList<TileDescription> describeItems() const;
    int activateItemByGuid(const QString& guid);
    int activateItemByChannel(const QString& channelId, QString* outGuid = nullptr);
    bool replaceItemChannel(const QString& guid, const QString& channelID);
    bool setChannelAtCell(int row, int col, const QString& channelID, QString* outGuid = nullptr);

    // ---- auto shift (zoltdynamicgridview_arrange.cpp) ----
    QQuickItem* dropMultiChannels(int x, int y, const QVariant& channelList);
    bool placeItemsAsBlock(int col, int row, QList<CreateItemData>& list);
    void makeRoomForArea(const QRect& area);
    void finishItemResize(const QString& guid);
    void pushAsideForResize(CreateItemData& rec, bool left, bool top, bool right, bool bottom);
    bool moveAnimationRunning() const { return m_moveAnimation.state() == QAbstractAnimation::Running; }

signals:
    void gridViewMarginsChanged();
    void layoutCellsChanged();
    void visibleChannelsChanged();
    void layoutCellActiveChanged();
    void dragingVideoItemChanged();
    void activeVideoItemChanged();
    void activeVideoItemChannelIDChanged();
    void activeVideoItemTimestampChanged();
    void itemMarginRatioChanged();
    void itemFullGridModeChanged();
    void fullScreenModeChanged();
    void itemCountChanged();
    void viewModeChanged();
    void isResizeItemChanged();
    void exclusiveIDChanged();
    void isRecyclingChanged();
    void gridLineStartDeltaChanged();
    void gridLineEndDeltaChanged();
    void addRemoveItem(bool add, int cellType, const QString& guid);
    void createdVideoItem(const QString& guid, int cellType);
    void isORVChannelExistChanged();
    void loadNextPrevView(const QString& viewID, bool next);
    void loadNextPrevCamera(const QString& cameraID, bool next);
    void loadNextPrevLayout(const QString& layoutID, bool next);
    void loadNextPrevEmap(const QString& layoutID, bool next);
    void reachMaxItemCount();
    void createAnimationRunningChanged();
    void shiftModeChanged();
    void rightButtonClick(const QPoint& po);
    void aiServiceActived(const QString& type, const QString& subject, const QString& provider);

public slots:
    void onAutoPosAnimationsFinished();
    void onParallelAniFinished();
    void onCreateItemsAnimationFinished();
    void onTimerResize();
    // A tile's create animation stopped or went: the last one ends the flag.
    void onCreateAnimationStopped();
    void onCreateAnimationGone(QObject* animation);
    void onRecvFisheyeParentDewarp(const QString& parentID, const QStringList& vecChildIDStack);
    // The intercom needs the audio: the grid's running talk stops.
    void onCloseAnotherTwoWayAudio();

public:
    // The talk object's notification callback (GUI thread).
    void onTwoWayAudioNotify(ITwoWayAudioInterface::eTwoWayAudioNotify code, int value, ITwoWayAudioInterface* talk);
    bool isTalking() const { return m_bTalking; }
    QString talkingChannelID() const { return m_strTalkingChannelID; }

protected:
    void componentComplete() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    QQmlComponent* component(const char* url);
    QQuickItem* createVideoItem(CreateItemData& info);
    QQuickItem* createEMapItem(const QString& emapId);
    QQuickItem* createDropTempItem();
    QQuickItem* createWebBrowserItem(const QString& guid, const QString& url);
    // Typed-in sources (web pages, RTSP addresses): one tile per line.
    QList<CreateItemData> placeTypedSources(const QString& lines, int cellType, bool viewShown);
    void writeAuditEntry(const CreateItemData& info);
    void recycleVideoItem(QQuickItem* item);
    void recycleWebItem(QQuickItem* item);
    void recycleEMapItem(QQuickItem* item);
    void recomputeORVChannelExist();
    QList<CreateItemData> recordsFromChannelList(const QVariant& list) const;
    void autoSelectStreams(QList<CreateItemData>& list);
    // The same choice for the camera tiles of a loaded view (by guid).
    void autoSelectLoadedStreams(QMap<QString, CreateItemData>& map);
    int chooseStream(QObject* item, const CreateItemData& record, float sx, float sy) const;
    // The group scale that fits cell area `bounds` into the grid (what
    // autoMoveGridCompoPosition goes to); 0 before the grid has a size.
    double fitScaleFor(const QRect& bounds) const;
    void invokeDocument(const char* method, const QVariant& a = QVariant(), const QVariant& b = QVariant());
    QQuickItem* createItemFromCell(CreateItemData& record, QArdunLayoutCell* cell);
    // The saved cell of a dewarped child or a vendor-dewarped tile; none without a dewarper.
    static QArdunLayoutCell* fisheyeCellFromItem(QQuickItem* item, bool vendor, const QString& parentGuid);
    QArdunLayoutCell* cellFromItem(const VideoItemData& entry, const QRect& matrix, const QString& guid,
                                   const QString& parentGuid, bool clearDropTemplate, bool* wasDropItem) const;
    void rebuildLayoutCells();
    void stepActiveSource(bool next);
    // One tile of a list being made: geometry, visibility, its create
    // animation started `d` steps after the list's start (`clock`).
    bool makeListEntry(QList<CreateItemData>& list, int d, const QElapsedTimer& clock, int* duration);
    // The tiles of one operation, made a few per turn of the event loop so
    // that the window goes on drawing and answering while they come.
    struct TileBatch {
        std::function<bool()> makeNext;  // makes the next tile; false once none is left
        std::function<void()> finish;    // the operation's steps after its last tile
        std::function<void()> cancelled; // what the operation undoes when the grid is emptied first
        int remaining = 0;               // tiles not made yet
        QRect area;                      // the cells the batch's tiles take, made or not
    };
    void startTileBatch(std::function<bool()> makeNext, std::function<void()> finish, std::function<void()> cancelled,
                        int count, const QRect& area = QRect());
    void runTileBatch(bool all);
    void cancelPendingTiles();
    void endCreateAnimationWhenStill();
    // A view load's steps after its last tile: children linked to their
    // parents, the lock, the fitting, the streams, the active tile, signals.
    void finishViewLoad(const QList<QPair<CreateItemData, QPointer<QArdunLayoutCell>>>& children,
                        QMap<QString, CreateItemData>& cameras, QObject* aiService, bool hadCells,
                        bool skipActvieFirstItem);

    // geometry and layout (zoltdynamicgridview_layout.cpp)
    void onCreateGridLine(QMap<int, QQuickItem*>& map, int& minIdx, int& maxIdx);
    QQuickItem* createGridLineItem();
    void layoutGridLines(QMap<int, QQuickItem*>& map, bool vertical);
    void layoutAllGridLines();
    bool computeDragTargetRect(const VideoItemData& entry, bool down, double mx, double my, int ix, int iy,
                               QRectF* out);
    QRectF snapItemRect(const QSizeF& size, double x, double y) const;
    bool trySwapItems(VideoItemData& entry, const QList<QQuickItem*>& hits, bool probe);
    void removeInsertedRowColsBetween(const QPoint& a, const QPoint& b);
    void removeInsertedRowColsUnder(QQuickItem* item);
    void addInsertedRow(int i);
    void addInsertedCol(int i);
    void finishEdgeResize();
    void applyGroupPosition(double x, double y, double s, double h, bool reset, bool animated);
    QPointF gridPointToGroup(const QPointF& p) const;
    QPointF groupPointToGrid(const QPointF& p) const;
    QRectF usableAreaInGroup() const;
    QRectF itemGeometry(QQuickItem* item) const;
    void setItemGeometry(QQuickItem* item, const QRectF& r) const;
    void setItemsLockDrag(bool lock);
    void setItemExclusive(const QString& id, bool on, bool animate);
    void startResizeAnimation(QQuickItem* item, const QRectF& target);

    // two-way talk (zoltdynamicgridview_talk.cpp)
    void connectSipInfo();
    void restoreDuckedLiveAudio();
    // Stop on the running talk, which waits for its end to be released;
    // the grid forgets it.
    void stopRunningTalk();
    void releaseOwnTalks();

    QQmlEngine m_lineEngine;
    QQmlComponent* m_pLineComponent = nullptr;
    QString m_activeVideoItemID;
    QPointer<QQuickItem> m_pGridAndVideoItemsGroup;
    QPointer<QQuickItem> m_pGridLinesGroup;
    QMap<QString, VideoItemData> m_mapVideoItemData;
    int m_iMinRowIdx = 0, m_iMaxRowIdx = 0;
    QMap<int, QQuickItem*> m_mapGridLineRow;
    int m_iMinColIdx = 0, m_iMaxColIdx = 0;
    QMap<int, QQuickItem*> m_mapGridLineCol;
    QMap<int, QPoint> m_mapAutoPosOrder;
    QQuickItem* m_pHoverRect = nullptr;
    bool m_bItemDragStarted = false;
    QPointF m_poPressPos;
    QPointer<QQuickItem> m_pCropRectangle;
    QRectF m_initialOriginalRect;
    QColor m_lineColor, m_validColor, m_invalidColor;
    double m_lineWidth = 1.0;
    QPointF m_gridLineStartDelta, m_gridLineEndDelta;
    double m_gridViewMargins = 0.0;
    QPointF m_reSizeMin;
    QString m_strResizeItemId;
    QPointF m_poLastMousePos;
    bool m_bResizeLeft = false, m_bResizeTop = false, m_bResizeRight = false, m_bResizeBottom = false;
    bool m_itemFullGridMode = false;
    double m_itemMarginRatio = double(0.03f);
    QString m_exclusiveID;
    QList<int> m_listInsertedRow, m_listInsertedCol;
    QParallelAnimationGroup m_swapAnimation;
    // The cells the last read of layoutCells handed out; kept as the same
    // objects across reads while their tiles exist.
    QList<QArdunLayoutCell*> m_listLayoutCells;
    QTimer m_resizeTimer;
    bool m_bSelectLock = false;
    // While a view loads: the scale its tiles will be shown at, so that each
    // camera tile's stream is chosen before its player starts (0 otherwise).
    double m_loadStreamScale = 0;
    std::shared_ptr<TileBatch> m_tileBatch;
    QTimer m_tileBatchTimer;
    QElapsedTimer m_tileBatchGap; // since the last turn of the pending batch ended
    bool m_inTileBatch = false;
    bool m_fullScreenMode = false;
    bool m_isResizeItem = false;
    bool m_isRecycling = true;
    QPoint m_poItemsTopLeft, m_poItemsBottomRight;
    ZoltDataService* m_pDataService = nullptr;
    QList<QQuickItem*> m_listRecycleVideoItem, m_listRecycleEMapItem, m_listRecycleWebItem;
    bool m_isORVChannelExist = false;
    bool m_createAnimationRunning = false;
    // The create animations started or still to start; the flag stays on
    // until the last of them stopped, however slowly the window's frames
    // drive them.
    QSet<QObject*> m_createAnimationsAhead;
    bool m_createAnimationEnding = false;
    bool m_animatingViewLoading = true;
    int m_shiftMode = 0;
    QParallelAnimationGroup m_moveAnimation;
    QMap<QByteArray, QQmlComponent*> m_components;
    QMetaObject::Connection m_activeTimeConnection;

    bool m_bTalking = false;
    ITwoWayAudioInterface* m_pTwoWayAudio = nullptr;
    QString m_strTalkingChannelID;
    QElapsedTimer m_talkClickTimer;
    bool m_bLiveAudioDucked = false;
    double m_dSavedAudioVolume = 0.0;
    // Talks this grid stopped that have not ended yet: released at their end
    // or failure, or with the grid.
    QList<ITwoWayAudioInterface*> m_stoppingTalks;
};
