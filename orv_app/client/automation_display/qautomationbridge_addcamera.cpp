// cameras.add: a camera put into a tile chosen by its window index (the tile
// is made when the index lies past the last one) or by a grid cell. Only
// camera-kind tiles take a camera, in either mode: an e-map or web tile is
// refused before anything changes.
#include "automation/qautomationbridge.h"

#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunchannel.h"

#include <QDebug>
#include <QRect>

using ErrorPayload = QAutomationServer::ErrorPayload;

// The comparison is exact and case-sensitive, and a kind not named here is refused. A new tile
// kind that can show a camera has to be added to this list before cameras.add accepts it.
bool QAutomationBridge::isCameraAssignableItemType(const QString& itemType)
{
    return itemType == QLatin1String("camera") || itemType == QLatin1String("fisheye") ||
           itemType == QLatin1String("roi");
}

namespace {
// The smallest n >= 1 with n * n >= count.
int squareSide(int count)
{
    // Counting up avoids rounding trouble with a square root. For a count of 5, 2 * 2 is too small
    // and 3 * 3 is enough, so the side is 3; a count of 0 gives 1, so the result can be used as a
    // divisor.
    int n = 1;
    while (n * n < count)
        ++n;
    return n;
}

// The pointer leads into the caller's list and is valid only until that list is assigned again, so
// callers look the tile up anew after each refresh. Null when no tile has the guid.
const QAutomationBridge::GridTile* tileByGuid(const QList<QAutomationBridge::GridTile>& tiles, const QString& guid)
{
    for (const QAutomationBridge::GridTile& tile : tiles)
        if (tile.guid == guid)
            return &tile;
    return nullptr;
}

ErrorPayload assignFailed(const char* message)
{
    return {QStringLiteral("ASSIGN_CAMERA_FAILED"), QString::fromLatin1(message), 500};
}

ErrorPayload notAssignable()
{
    return {QStringLiteral("INVALID_TARGET_WINDOW"), QStringLiteral("Target window does not support camera assignment"),
            400};
}
} // namespace

// The checks run from cheap to costly: parameters first, then the camera, then the grid. Each
// failure fills out.error and returns at once, and the first call that changes the display comes
// after all of these have passed.
QAutomationBridge::OperationResult QAutomationBridge::addCamera(const QString& requestId,
                                                               const QAutomationParams& params)
{
    OperationResult out;
    // A parameter that is absent and one that holds just blanks both read as empty text, so both
    // count as not given.
    auto text = [&params](const char* key) { return params.value(QString::fromLatin1(key)).trimmed(); };
    const QString rowText = text("row");
    const QString colText = text("col");
    // True when exactly one of the two was given; both or neither passes.
    if (rowText.isEmpty() != colText.isEmpty()) {
        out.error = {QStringLiteral("INVALID_WINDOW_COORDINATE"), QStringLiteral("row and col must be provided together"),
                     400};
        return out;
    }
    int row = 0;
    int col = 0;
    // Row and col take precedence: when they are given, windowIndex is neither checked nor used.
    const bool cellMode = !rowText.isEmpty();
    if (cellMode) {
        bool rowOk = false;
        bool colOk = false;
        // Base 10 is fixed, so 010 reads as ten and 0x10 is refused. Coordinates count from 1, so
        // 0 is refused as well.
        row = rowText.toInt(&rowOk, 10);
        col = colText.toInt(&colOk, 10);
        if (!rowOk || !colOk || row < 1 || col < 1) {
            out.error = {QStringLiteral("INVALID_WINDOW_COORDINATE"),
                         QStringLiteral("row and col must be positive integers"), 400};
            return out;
        }
    }
    bool indexOk = false;
    const int windowIndex = text("windowIndex").toInt(&indexOk, 10);
    if (!cellMode && (!indexOk || windowIndex < 1)) {
        out.error = {QStringLiteral("INVALID_WINDOW_INDEX"), QStringLiteral("windowIndex must be a positive integer"),
                     400};
        return out;
    }
    const QString cameraId = text("cameraId");
    const QString cameraName = text("cameraName");
    // Equal emptiness means both selectors or neither was given, and each of these is refused.
    if (cameraId.isEmpty() == cameraName.isEmpty()) {
        out.error = {QStringLiteral("INVALID_ARGUMENT"),
                     QStringLiteral("Provide exactly one selector: cameraId or cameraName"), 400};
        return out;
    }
    ZoltDataService* data = ZoltDataService::instance();
    QString id = cameraId;
    if (!cameraName.isEmpty()) {
        QStringList matches;
        // The whole name must match, apart from upper and lower case. An id whose channel object
        // is not there is skipped.
        for (const QString& channelId : data->getChannelIdList())
            if (QArdunChannel* channel = data->getChannel(channelId);
                channel && channel->channelName().compare(cameraName, Qt::CaseInsensitive) == 0)
                matches.append(channelId);
        if (matches.isEmpty()) {
            out.error = {QStringLiteral("CAMERA_NOT_FOUND"),
                         QStringLiteral("No camera found with the specified cameraName"), 404};
            return out;
        }
        // Camera names need not be unique. The request is refused rather than settled by list
        // order, and the caller can repeat it with the cameraId.
        if (matches.size() > 1) {
            out.error = {QStringLiteral("AMBIGUOUS_CAMERA_NAME"),
                         QStringLiteral("Multiple cameras matched the specified cameraName"), 409};
            return out;
        }
        id = matches.first();
    } else if (!data->getChannel(cameraId)) {
        out.error = {QStringLiteral("CAMERA_NOT_FOUND"), QStringLiteral("No camera found with the specified cameraId"),
                     404};
        return out;
    }
    ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
    if (!grid)
        return out;
    QList<GridTile> tiles = collectGridTiles(grid);
    QJsonObject target;
    if (cellMode) {
        // A tile already on exactly that cell must be one that shows cameras.
        const QRect cell(col - 1, row - 1, 1, 1);
        for (const VideoItemData& entry : grid->itemData()) {
            // The rectangles must be equal, so a tile that spans several cells is not judged by
            // this check, even if it covers the requested one.
            const GridTile* tile = entry.rect == cell ? tileByGuid(tiles, entry.guid) : nullptr;
            if (tile && !isCameraAssignableItemType(tile->itemType)) {
                out.error = notAssignable();
                return out;
            }
        }
        QString guid;
        if (!grid->setChannelAtCell(row, col, id, &guid)) {
            out.error = assignFailed("Failed to assign camera to target coordinate");
            return out;
        }
        // The list was collected before the camera was placed and may lack a new tile or hold old
        // indexes, so it is collected again and the tile found by the guid the grid handed back.
        tiles = collectGridTiles(grid);
        const GridTile* tile = tileByGuid(tiles, guid);
        if (!tile) {
            out.error = assignFailed("Assigned coordinate window could not be resolved");
            return out;
        }
        // gridSize is large enough for the number of tiles and for the requested cell. With 5
        // tiles and the camera at row 1, col 4, the tiles need a side of 3 but the column needs 4,
        // so 4 is reported.
        target = {{QStringLiteral("windowIndex"), tile->windowIndex},
                  {QStringLiteral("guid"), tile->guid},
                  {QStringLiteral("row"), row},
                  {QStringLiteral("col"), col},
                  {QStringLiteral("gridSize"), qMax(squareSide(int(tiles.size())), qMax(row, col))}};
    } else {
        const GridTile* tile = nullptr;
        for (const GridTile& candidate : tiles)
            if (candidate.windowIndex == windowIndex)
                tile = &candidate;
        if (!tile) {
            // The index is turned into a cell by counting row by row in a square that holds both
            // the index and the present tiles. For windowIndex 7 with 3 tiles the sides are 3 and
            // 2, so 3 is used, and 6 / 3 + 1 and 6 % 3 + 1 give row 3, col 1.
            const int side = qMax(squareSide(windowIndex), squareSide(int(tiles.size())));
            QString guid;
            if (!grid->setChannelAtCell((windowIndex - 1) / side + 1, (windowIndex - 1) % side + 1, id, &guid)) {
                out.error = assignFailed("Failed to auto-create target window for windowIndex");
                return out;
            }
            // Assigning the list ends the life of the old elements, so the tile pointer is set
            // again from the new list.
            tiles = collectGridTiles(grid);
            tile = tileByGuid(tiles, guid);
            if (!tile) {
                out.error = assignFailed("Auto-created target window could not be resolved");
                return out;
            }
        }
        // For a tile that was already there this comes before any change, so an e-map or web tile
        // keeps its content.
        if (!isCameraAssignableItemType(tile->itemType)) {
            out.error = notAssignable();
            return out;
        }
        // A tile found by its index and one just made both come through here; for the new one the
        // same camera id is set once more.
        if (!grid->replaceItemChannel(tile->guid, id)) {
            out.error = assignFailed("Failed to assign camera to target window");
            return out;
        }
        // A tile made for a high index may be numbered differently by the grid, so the answer
        // gives the actual index, the requested one and whether they agree.
        target = {{QStringLiteral("windowIndex"), tile->windowIndex},
                  {QStringLiteral("requestedWindowIndex"), windowIndex},
                  {QStringLiteral("windowIndexMatched"), tile->windowIndex == windowIndex},
                  {QStringLiteral("guid"), tile->guid}};
    }
    qInfo().nospace() << "[automation][window] camera assigned to layout cell requestId: " << requestId
                      << " cameraId: " << id;
    // Looked up again because the name has to be reported even when the camera was chosen by id. A
    // channel that is no longer found gives an empty name instead of a failure, since the camera
    // is already placed.
    QArdunChannel* channel = data->getChannel(id);
    out.result = {{QStringLiteral("status"), QStringLiteral("ok")},
                  {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
                  {QStringLiteral("requestIdEcho"), requestId},
                  {QStringLiteral("operation"), QStringLiteral("add.camera")},
                  {QStringLiteral("target"), target},
                  {QStringLiteral("camera"), QJsonObject{{QStringLiteral("cameraId"), id},
                                                         {QStringLiteral("cameraName"),
                                                          channel ? channel->channelName() : QString()}}}};
    return out;
}
