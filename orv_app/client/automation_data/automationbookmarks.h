#pragma once
// The bookmark operations of the automation bridge: bookmark.add,
// bookmark.remove and bookmark.list (operation "bookmark.query") over the
// data service's bookmark cache. Each checks its parameters in order and
// answers the first error at once; otherwise it answers a pending result that
// resolves on the GUI thread once the data service has answered or the wait
// has ended.

#include <QJsonArray>
#include <QString>

#include "automation/qautomationbridge.h"

class ZoltDataService;

namespace automationdata {

// Waits, in milliseconds.
constexpr int kBookmarkIdWaitMs = 2000;
constexpr int kBookmarkRemoveWaitMs = 2000;
constexpr int kBookmarkRefreshWaitMs = 1500;

// bookmark.add: the id of the new bookmark, taken from a notice or the cache
// only when it is new since the add and has the requested time (to the
// second, as the server keeps it) and name.
QAutomationBridge::OperationResult addBookmark(ZoltDataService* service, const QString& requestId,
                                               const QAutomationParams& params);
// bookmark.remove: sent to the channel the bookmark is cached under; success
// once the data service reports the bookmark removed.
QAutomationBridge::OperationResult removeBookmark(ZoltDataService* service, const QString& requestId,
                                                  const QAutomationParams& params);
// bookmark.list: refreshes the range (at most 1500 ms), then lists the cache.
QAutomationBridge::OperationResult queryBookmarks(ZoltDataService* service, const QString& requestId,
                                                  const QAutomationParams& params);

// The cached bookmarks of one channel (exact id) or of all (empty id) whose
// time lies in [startMs, endMs], channels and guids in key order.
QJsonArray cachedBookmarkItems(ZoltDataService* service, const QString& channelId, qint64 startMs, qint64 endMs);

} // namespace automationdata
