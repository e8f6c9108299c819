// Pictures of what the client shows: the application window or one panel of
// the main frame (screenshot.window, screenshot.layout), the active tile
// (screenshot.active), the tiles showing given cameras (screenshot.channel).
// Each request grabs the window once and crops from that grab, so every tile
// of a batch shows the same moment; the picture is saved as PNG or answered
// inline as Base64.
#include "automation/qautomationbridge.h"

#include "appstate/globaldata.h"
#include "livegrid/zoltdynamicgridview.h"
#include "settings/zoltsetting.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

using ErrorPayload = QAutomationServer::ErrorPayload;

namespace {
void setError(ErrorPayload* error, const char* code, const char* message, int status)
{
    *error = {QString::fromLatin1(code), QString::fromLatin1(message), status};
}

// Local time down to the millisecond, so that captures taken shortly after one another get
// different file names.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
}

QJsonObject imageSizeJson(const QSize& size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

// The opening fields shared by the answer for a single picture and the answer for a batch.
QJsonObject captureHead(const QString& requestId)
{
    return {{QStringLiteral("status"), QStringLiteral("ok")},
            {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
            {QStringLiteral("requestIdEcho"), requestId}};
}

// The head, the file or nothing yet (Base64 is added by the encoder), the
// size and the target's description.
QJsonObject captureResult(const QString& requestId, const QString& savedPath, const QImage& image,
                          const QJsonObject& metadata)
{
    QJsonObject result = captureHead(requestId);
    // In Base64 mode the path is empty and the key is left out altogether, so a client can tell
    // the two forms apart by whether it is present.
    if (!savedPath.isEmpty())
        result.insert(QStringLiteral("savedPath"), savedPath);
    result.insert(QStringLiteral("imageSize"), imageSizeJson(image.size()));
    result.insert(QStringLiteral("targetMetadata"), metadata);
    return result;
}

// The scope written here stands for a capture of the whole window; captureWindow replaces it when
// the caller named a panel.
QJsonObject makeWindowCaptureResult(const QString& requestId, const QString& savedPath, const QImage& image,
                                    const QString& screenName)
{
    return captureResult(requestId, savedPath, image,
                         {{QStringLiteral("type"), QStringLiteral("window")},
                          {QStringLiteral("scope"), QStringLiteral("appWindowWithPane")},
                          {QStringLiteral("screenName"), screenName}});
}

// The tile's details are read as dynamic properties, so an item that lacks one of them gives an
// empty text there and the capture still succeeds.
QJsonObject makeActiveCaptureResult(const QString& requestId, const QString& savedPath, const QImage& image,
                                    const QString& screenName, const QQuickItem* item)
{
    return captureResult(requestId, savedPath, image,
                         {{QStringLiteral("type"), QStringLiteral("active")},
                          {QStringLiteral("scope"), QStringLiteral("activeTileOrItem")},
                          {QStringLiteral("screenName"), screenName},
                          {QStringLiteral("guid"), item->property("guid").toString()},
                          {QStringLiteral("itemType"), item->property("itemType").toString()},
                          {QStringLiteral("channelId"), item->property("channelID").toString()}});
}

// Which tile was picked for a channel and how: selector tells whether the caller named the channel
// or the active tile was used instead.
struct TileChoice {
    QString channelId;
    QString tileId;
    QString itemType;
    QString selector;
    // Counts the chosen tile too, so 1 means that no other tile shows the channel.
    int duplicateCount = 1;
};

QJsonObject makeChannelCaptureResult(const QString& requestId, const QString& savedPath, const QImage& image,
                                     const QString& screenName, const TileChoice& tile)
{
    return captureResult(requestId, savedPath, image,
                         {{QStringLiteral("type"), QStringLiteral("camera")},
                          {QStringLiteral("screenName"), screenName},
                          {QStringLiteral("channelId"), tile.channelId},
                          {QStringLiteral("guid"), tile.tileId},
                          {QStringLiteral("itemType"), tile.itemType},
                          {QStringLiteral("selector"), tile.selector},
                          {QStringLiteral("duplicateMatchCount"), tile.duplicateCount}});
}

// Empty text or "file": false; "base64": true; anything else refused.
bool parseScreenshotFormat(const QAutomationParams& params, bool* base64, ErrorPayload* error)
{
    // Blanks around the word and its letter case do not matter, so " Base64 " is accepted.
    const QString word = params.value(QStringLiteral("format")).trimmed().toLower();
    *base64 = word == QLatin1String("base64");
    if (word.isEmpty() || word == QLatin1String("file") || *base64)
        return true;
    setError(error, "INVALID_ARGUMENT", "format must be file or base64", 400);
    return false;
}

// What one request shares among its crops.
struct CaptureContext {
    QImage image;
    // 0 means that the factor could not be worked out; scalesResolved turns that into an error
    // before a crop uses it.
    double scaleX = 0;
    double scaleY = 0;
    bool base64 = false;
    // Stays empty in Base64 mode, where no file is written.
    QString directory;
    QString requestId;
    QString screenName;
};

// One grab of the window and its scale factors (the device pixel ratio).
bool grabWindow(QQuickWindow* window, CaptureContext* context, ErrorPayload* error)
{
    // The window is rendered for this picture, which is the costly step, so a request does it once
    // and keeps the image in the context.
    context->image = window->grabWindow();
    if (context->image.isNull()) {
        setError(error, "CAPTURE_FAILED", "Failed to capture application window", 500);
        return false;
    }
    // A window 1920 units wide whose grab is 3840 pixels wide gives a factor of 2. A width below 1
    // gives 0 instead of a division by zero, and the grab still counts as successful because a
    // picture of the whole window needs no factors.
    context->scaleX = window->width() >= 1 ? double(context->image.width()) / window->width() : 0;
    context->scaleY = window->height() >= 1 ? double(context->image.height()) / window->height() : 0;
    return true;
}

bool scalesResolved(const CaptureContext& context, ErrorPayload* error)
{
    if (context.scaleX > 0 && context.scaleY > 0)
        return true;
    setError(error, "CAPTURE_FAILED", "Failed to resolve screenshot scale factors", 500);
    return false;
}

// boundingRect is in the item's own coordinates; mapping it to the scene applies the positions and
// scaling of its parents, giving a place within the window in logical units.
QRectF sceneRectOf(const QQuickItem* item)
{
    return item->mapRectToScene(item->boundingRect());
}

// The item's region of the grab, in pixels; empty when outside the picture.
QRect pixelRect(const QRectF& scene, const CaptureContext& context)
{
    // Position and size are rounded separately, with halves away from zero. At a factor of 1.5 an
    // item at (101, 20) sized 33 by 10 becomes (152, 30) sized 50 by 15.
    const QRect pixels(int(std::lround(scene.x() * context.scaleX)), int(std::lround(scene.y() * context.scaleY)),
                       int(std::lround(scene.width() * context.scaleX)), int(std::lround(scene.height() * context.scaleY)));
    // An item that sticks out of the window is cut at the picture's edge. Without this,
    // QImage::copy would fill the part outside with blank pixels.
    return pixels.intersected(context.image.rect());
}

// One item's crop of the grab, with the texts of the operation's failures:
// no area, no scale factors, an empty intersection, a null copy (null
// `nullMessage`: not checked).
struct CropTexts {
    // Just the missing area has its own code and status, because callers differ there: for the
    // active tile it means 404, for the others 500. The later failures are CAPTURE_FAILED with 500
    // throughout.
    const char* areaCode;
    const char* areaMessage;
    int areaStatus;
    const char* emptyMessage;
    const char* nullMessage;
};

// The picture is written only after the area, the factors and the intersection have passed, so on
// those failures the caller's image is left as it was.
bool cropItem(const CaptureContext& context, const QQuickItem* item, const CropTexts& texts, QImage* picture,
              ErrorPayload* error)
{
    const QRectF scene = sceneRectOf(item);
    // Written as a negated test so that a NaN size, which fails each comparison, is refused along
    // with zero and negative ones.
    if (!(scene.width() > 0 && scene.height() > 0)) {
        setError(error, texts.areaCode, texts.areaMessage, texts.areaStatus);
        return false;
    }
    if (!scalesResolved(context, error))
        return false;
    const QRect crop = pixelRect(scene, context);
    // The item has a size but lies wholly outside the grab, or is so small that it rounds to no
    // pixels.
    if (crop.isEmpty()) {
        setError(error, "CAPTURE_FAILED", texts.emptyMessage, 500);
        return false;
    }
    *picture = context.image.copy(crop);
    if (texts.nullMessage && picture->isNull()) {
        setError(error, "CAPTURE_FAILED", texts.nullMessage, 500);
        return false;
    }
    return true;
}

// Saves `image` under `name` in the context's directory; the path, or empty.
QString saveImage(const QImage& image, const CaptureContext& context, const QString& name, ErrorPayload* error)
{
    // An empty return is the sign of failure, and callers test for that; the error has been filled
    // in by then.
    const QString path = QDir(context.directory).filePath(name);
    if (image.save(path, "PNG"))
        return path;
    setError(error, "CAPTURE_FAILED", "Failed to save screenshot image", 500);
    return QString();
}

// One tile's crop of the request's grab, saved or encoded, and its answer.
bool captureChannelTile(const CaptureContext& context, QQuickItem* item, const TileChoice& tile, QJsonObject* result,
                        ErrorPayload* error)
{
    // The tile was found in the grid's description, but its visual item may still be null, so that
    // is tested before the item is used.
    if (!item) {
        setError(error, "TARGET_NOT_FOUND", "No tile found with the specified channelId", 404);
        return false;
    }
    QImage picture;
    if (!cropItem(context, item,
                  {"CAPTURE_FAILED", "Camera item is not available for capture", 500, "Camera crop area is empty",
                   "Failed to crop camera image"},
                  &picture, error))
        return false;
    QString savedPath;
    if (!context.base64) {
        // The channel id goes into the name in upper case, so the file name does not depend on how
        // the id was written. Together with the time it keeps the files of a batch with different
        // channels apart.
        savedPath = saveImage(picture, context, QStringLiteral("%1_%2.png").arg(tile.channelId.toUpper(), timeStamp()),
                              error);
        if (savedPath.isEmpty())
            return false;
    }
    *result = makeChannelCaptureResult(context.requestId, savedPath, picture, context.screenName, tile);
    // In file mode the answer is already complete and this is true at once. In Base64 mode the
    // encoder adds the picture, and its success decides the outcome.
    return !context.base64 || QAutomationBridge::encodeScreenshotPayload(result, picture, error);
}

// Format, the directory in file mode, the window and its screen name: what
// every capture checks first, in this order.
QQuickWindow* beginCapture(const QString& requestId, const QAutomationParams& params, CaptureContext* context,
                           ErrorPayload* error)
{
    context->requestId = requestId;
    if (!parseScreenshotFormat(params, &context->base64, error))
        return nullptr;
    // Base64 requests skip this, so they neither need nor create an output directory. In file mode
    // the directory is prepared before the window is looked up, so it may exist afterwards even if
    // no window is found.
    if (!context->base64) {
        context->directory = QAutomationBridge::prepareOutputDirectory(params, error);
        if (context->directory.isEmpty())
            return nullptr;
    }
    QQuickWindow* window = QAutomationBridge::requireApplicationWindow(error);
    if (window)
        context->screenName = QAutomationBridge::screenNameOfWindow(window);
    return window;
}

// Whether a file can be made in `directory`: the permission bits alone say
// yes to root for folders such as /proc, where nothing can be made.
bool isWritableDirectory(const QString& directory)
{
    // The cheap look at the permissions comes first and saves making a file where they already say
    // no.
    if (!QFileInfo(directory).isWritable())
        return false;
    // QTemporaryFile replaces the X letters with a unique ending, so the probe does not touch an
    // existing file, and it removes its file when it goes out of scope at the return.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".automation_probe_XXXXXX")));
    return probe.open();
}

// Exactly 32 hex digits in either case. The pattern is static so that it is compiled once and not
// for each id of a batch. Callers trim the text first, since $ would also match before a final
// line break.
const QRegularExpression& channelIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Fa-f0-9]{32}$"));
    return pattern;
}
} // namespace

// Returns the directory's path once it exists and a file could be made in it, or an empty text
// with the error filled in. The error is cleared at the start, so an earlier one cannot be taken
// for this call's.
QString QAutomationBridge::prepareOutputDirectory(const QAutomationParams& params, ErrorPayload* error)
{
    *error = ErrorPayload{};
    const QString requested = params.value(QStringLiteral("outputDir")).trimmed();
    QString directory;
    if (requested.isEmpty()) {
        const ZoltSetting* setting = ZoltSetting::instance();
        // Without an outputDir the first candidate that is not blank is used: the client's
        // snapshot path, then the last snapshot path, then the documents folder. Later ones are
        // not tried if the chosen one turns out unusable. Missing settings just make the first two
        // blank.
        for (const QString& candidate : {setting ? setting->snapshotClientPath().trimmed() : QString(),
                                         setting ? setting->lastSnapshotPath().trimmed() : QString(),
                                         GlobalData::instance()->documentDirPath()}) {
            if (!candidate.isEmpty()) {
                directory = absoluteCleanPath(candidate);
                break;
            }
        }
    } else {
        // Cleaning resolves inner steps first, so /a/../b becomes /b and is accepted; the check
        // for .. further down sees those that cleaning could not resolve. Native separators are
        // converted before that, so splitting at / works on Windows too.
        const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(requested));
        if (!QDir::isAbsolutePath(cleaned)) {
            setError(error, "INVALID_PATH", "Output directory must be an absolute path", 400);
            return QString();
        }
        if (cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral(".."))) {
            setError(error, "INVALID_PATH", "Output directory contains invalid traversal", 400);
            return QString();
        }
        directory = absoluteCleanPath(cleaned);
    }
    const QFileInfo info(directory);
    if (!info.exists()) {
        // Parents are made first and the last folder by itself. The result of mkpath is not
        // needed, because mkdir fails when the parent is not there and that failure is reported.
        const QString parent = QFileInfo(directory).absolutePath();
        QDir().mkpath(parent);
        if (!QDir(parent).mkdir(QFileInfo(directory).fileName())) {
            qWarning().noquote() << "[automation][capture] output directory create failed dirPath:" << directory;
            setError(error, "DIR_CREATE_FAILED", "Failed to create output directory", 500);
            return QString();
        }
        qInfo().noquote() << "[automation][capture] created output directory dirPath:" << directory;
    }
    // Applies to a folder just made as well as to one that was there. A path that names an
    // existing file passes the exists test above but is refused here, because no probe file can be
    // made beneath it.
    if (!isWritableDirectory(directory)) {
        setError(error, "PERMISSION_DENIED", "Output directory is not writable", 403);
        return QString();
    }
    return directory;
}

// Changes the result only after the picture has been encoded and its size accepted, so on failure
// the result keeps the fields it came with.
bool QAutomationBridge::encodeScreenshotPayload(QJsonObject* result, const QImage& image, ErrorPayload* error,
                                                qint64 maxPngBytes)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        setError(error, "CAPTURE_FAILED", "Failed to encode screenshot image", 500);
        return false;
    }
    // The limit applies to the PNG bytes of one picture, and exactly the limit still passes.
    // Base64 makes the text about a third longer: 9 MB of PNG become 12 MB in the answer.
    if (png.size() > maxPngBytes) {
        setError(error, "PAYLOAD_TOO_LARGE", "Screenshot binary payload exceeds 10MB limit before base64 encoding", 413);
        return false;
    }
    // An answer holds either a path or the inline picture, so a path that might be there is taken
    // out.
    result->remove(QStringLiteral("savedPath"));
    result->insert(QStringLiteral("format"), QStringLiteral("base64"));
    result->insert(QStringLiteral("mimeType"), QStringLiteral("image/png"));
    result->insert(QStringLiteral("imageBase64"), QString::fromLatin1(png.toBase64()));
    return true;
}

QAutomationBridge::OperationResult QAutomationBridge::captureWindow(const QString& requestId,
                                                                    const QAutomationParams& params)
{
    OperationResult out;
    CaptureContext context;
    QQuickWindow* window = beginCapture(requestId, params, &context, &out.error);
    // The grab comes before the scope is looked at, so an unknown scope is reported only once the
    // window could be captured.
    if (!window || !grabWindow(window, &context, &out.error))
        return out;
    const QString scope = params.value(QStringLiteral("scope")).trimmed();
    QImage picture = context.image;
    // An empty scope and window both mean the whole grab, which is already in picture. Unlike
    // format, the scope is compared with its letter case, so Window is refused as unknown.
    if (!scope.isEmpty() && scope != QLatin1String("window")) {
        QObject* frame = requireMainFrame(&out.error);
        if (!frame)
            return out;
        // Maps the accepted words to the main frame's property names. Several words may lead to
        // one panel: left, leftPanel and sidePanel all read the property sidePanel.
        static const QHash<QString, const char*> panels{
            {QStringLiteral("right"), "rightPanel"},    {QStringLiteral("rightPanel"), "rightPanel"},
            {QStringLiteral("left"), "sidePanel"},      {QStringLiteral("leftPanel"), "sidePanel"},
            {QStringLiteral("sidePanel"), "sidePanel"}, {QStringLiteral("timeline"), "timelinePanel"},
            {QStringLiteral("timelinePanel"), "timelinePanel"}, {QStringLiteral("top"), "topPanel"},
            {QStringLiteral("topPanel"), "topPanel"}};
        QObject* target = nullptr;
        if (scope == QLatin1String("mainFrame")) {
            target = frame;
        } else if (const char* property = panels.value(scope)) {
            // A word that is not in the table gives a null property name and falls through to the
            // refusal below. A property that is missing or holds no object gives a null target,
            // which is answered with 404 further down.
            target = frame->property(property).value<QObject*>();
        } else {
            setError(&out.error, "INVALID_ARGUMENT",
                     "scope must be one of: window, mainFrame, leftPanel, rightPanel, timelinePanel, topPanel", 400);
            return out;
        }
        // The cast gives null for a null target and for an object that is not a visual item, so
        // one test covers both.
        auto* item = qobject_cast<QQuickItem*>(target);
        if (!item) {
            setError(&out.error, "TARGET_NOT_FOUND", "Requested scope item is not available", 404);
            return out;
        }
        // The null message at the end means that a failed copy is not reported at this step, as
        // the notes on CropTexts say.
        if (!cropItem(context, item,
                      {"CAPTURE_FAILED", "Requested scope area is empty", 500, "Requested scope crop area is empty",
                       nullptr},
                      &picture, &out.error))
            return out;
    }
    QString savedPath;
    if (!context.base64) {
        savedPath = saveImage(picture, context, QStringLiteral("window_%1.png").arg(timeStamp()), &out.error);
        if (savedPath.isEmpty())
            return out;
    }
    out.result = makeWindowCaptureResult(requestId, savedPath, picture, context.screenName);
    if (context.base64 && !encodeScreenshotPayload(&out.result, picture, &out.error))
        return out;
    // The metadata was built with the fixed scope of a window capture, so the caller's word is put
    // in its place, as it was written: left stays left. toObject returns a copy, which is why the
    // changed object has to be inserted again.
    if (!scope.isEmpty() && scope != QLatin1String("window")) {
        QJsonObject metadata = out.result.value(QStringLiteral("targetMetadata")).toObject();
        metadata.insert(QStringLiteral("scope"), scope);
        out.result.insert(QStringLiteral("targetMetadata"), metadata);
    }
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::captureActiveItem(const QString& requestId,
                                                                        const QAutomationParams& params)
{
    OperationResult out;
    CaptureContext context;
    QQuickWindow* window = beginCapture(requestId, params, &context, &out.error);
    if (!window)
        return out;
    // The active tile is looked up before the grab, so a request without one is refused without
    // rendering the window.
    QQuickItem* item = requireActiveTarget(&out.error);
    if (!item || !grabWindow(window, &context, &out.error))
        return out;
    QImage picture;
    // An active tile without an area is answered as if there were none, with 404 and the same kind
    // of code, since there is nothing to show to the caller.
    if (!cropItem(context, item,
                  {"ACTIVE_TARGET_NOT_FOUND", "Active item is not available for capture", 404,
                   "Active item crop area is empty", "Failed to crop active item image"},
                  &picture, &out.error))
        return out;
    QString savedPath;
    if (!context.base64) {
        savedPath = saveImage(picture, context, QStringLiteral("active_%1.png").arg(timeStamp()), &out.error);
        if (savedPath.isEmpty())
            return out;
    }
    out.result = makeActiveCaptureResult(requestId, savedPath, picture, context.screenName, item);
    // The return value is not needed, because nothing follows and a failure is already in
    // out.error.
    if (context.base64)
        encodeScreenshotPayload(&out.result, picture, &out.error);
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::captureChannel(const QString& requestId,
                                                                     const QAutomationParams& params)
{
    OperationResult out;
    CaptureContext context;
    QQuickWindow* window = beginCapture(requestId, params, &context, &out.error);
    if (!window)
        return out;
    ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
    // The factors are checked here once for the request. A failure then refuses a batch as a whole
    // instead of repeating the same error in each of its items.
    if (!grid || !grabWindow(window, &context, &out.error) || !scalesResolved(context, &out.error))
        return out;

    // The parameter may hold several ids. None means the active tile, one gives a plain answer,
    // and more give a list with a result for each.
    const QStringList values = params.values(QStringLiteral("channelId"));
    if (values.isEmpty()) {
        QQuickItem* item = requireActiveTarget(&out.error);
        // A null item gives an empty id, so no active tile and an active tile without a channel
        // end in the same error. That one replaces whatever requireActiveTarget had written.
        const QString channelId = item ? item->property("channelID").toString().trimmed() : QString();
        if (channelId.isEmpty()) {
            setError(&out.error, "ACTIVE_CHANNEL_NOT_FOUND", "No active channel frame is available", 404);
            return out;
        }
        const TileChoice tile{channelId, item->property("guid").toString(), item->property("itemType").toString(),
                              QStringLiteral("activeFallback"), 1};
        captureChannelTile(context, item, tile, &out.result, &out.error);
        return out;
    }

    // Described once, so all ids of a batch are matched against the same state of the grid.
    const QList<ZoltDynamicGridView::TileDescription> tiles = grid->describeItems();
    // Handles one id, for a single request and for a batch alike. It writes to the result and
    // error it is given and not to out, so one id's failure leaves the others alone.
    auto captureOne = [&](const QString& value, QJsonObject* result, ErrorPayload* error) {
        if (!channelIdPattern().match(value).hasMatch()) {
            setError(error, "INVALID_CHANNEL_ID", "Invalid channelId format. Expected 32 hex characters", 400);
            return false;
        }
        QList<ZoltDynamicGridView::TileDescription> matches;
        for (const ZoltDynamicGridView::TileDescription& tile : tiles)
            if (tile.channelID.compare(value, Qt::CaseInsensitive) == 0)
                matches.append(tile);
        if (matches.isEmpty()) {
            setError(error, "TARGET_NOT_FOUND", "No tile found with the specified channelId", 404);
            return false;
        }
        // Several tiles may show the same channel. Sorting by guid, without regard to letter case,
        // makes the choice the same each time, whatever order the grid lists them in: of B1 and
        // a2, a2 comes first.
        std::sort(matches.begin(), matches.end(),
                  [](const auto& a, const auto& b) { return a.guid.toLower() < b.guid.toLower(); });
        // The active tile wins over the sorted order; the first by guid is used when none of the
        // matches is active.
        const auto active = std::find_if(matches.cbegin(), matches.cend(), [](const auto& t) { return t.isActive; });
        const ZoltDynamicGridView::TileDescription& chosen = active != matches.cend() ? *active : matches.first();
        // The channel id is taken from the tile and not from the request, so the answer shows it
        // as the grid writes it.
        const TileChoice tile{chosen.channelID, chosen.guid, chosen.kind, QStringLiteral("channelId"),
                              int(matches.size())};
        return captureChannelTile(context, grid->getVideoItem(chosen.guid), tile, result, error);
    };

    // With a single id a failure is the error of the whole request. In a batch it is recorded in
    // its item, and the request itself succeeds even when no picture could be made.
    if (values.size() == 1) {
        captureOne(values.first().trimmed(), &out.result, &out.error);
        return out;
    }
    QJsonArray items;
    int succeeded = 0;
    for (int i = 0; i < values.size(); ++i) {
        // Items keep the order of the request and carry their index. An id given twice is captured
        // twice and gives two items.
        const QString value = values.at(i).trimmed();
        // Made afresh in each round, so a failed id cannot pass on fields or an error from the one
        // before.
        QJsonObject capture;
        ErrorPayload error;
        QJsonObject item{{QStringLiteral("index"), i}, {QStringLiteral("channelId"), value}};
        if (captureOne(value, &capture, &error)) {
            ++succeeded;
            // Only the picture's own fields are copied; status, version and request id stand once
            // at the head of the batch. The file path or the Base64 fields are present depending
            // on the format, hence the test for each key.
            for (const char* key : {"savedPath", "format", "mimeType", "imageBase64", "imageSize", "targetMetadata"})
                if (capture.contains(QLatin1String(key)))
                    item.insert(QLatin1String(key), capture.value(QLatin1String(key)));
            item.insert(QStringLiteral("success"), true);
        } else {
            item.insert(QStringLiteral("success"), false);
            item.insert(QStringLiteral("error"),
                        QJsonObject{{QStringLiteral("code"), error.code}, {QStringLiteral("message"), error.message}});
        }
        items.append(item);
    }
    const int total = int(values.size());
    out.result = captureHead(requestId);
    out.result.insert(QStringLiteral("items"), items);
    // Partial means that some worked and some did not: 3 of 4 gives failed 1 and partial true,
    // while 0 of 4 and 4 of 4 both give partial false. A client tells those two apart by the
    // counts.
    out.result.insert(QStringLiteral("summary"),
                      QJsonObject{{QStringLiteral("total"), total},
                                  {QStringLiteral("succeeded"), succeeded},
                                  {QStringLiteral("failed"), total - succeeded},
                                  {QStringLiteral("partial"), succeeded > 0 && succeeded < total}});
    return out;
}
