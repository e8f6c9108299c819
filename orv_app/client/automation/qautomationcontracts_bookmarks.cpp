// Contracts of the bookmark edits bookmark.add and bookmark.remove
// (bookmark.list has a contract by rule). Each documents the fields the
// operation answers and every error it gives.
#include "automation/qautomationcatalogue.h"

namespace {
MethodContract bookmarkAdd()
{
    MethodContract c;
    c.name = QStringLiteral("bookmark.add");
    c.summary = QStringLiteral("Create a bookmark at a timestamp on a camera. channelId from cameras.list; timestamp is "
                               "Unix milliseconds.");
    c.required = {{"channelId", "string", "Target camera channel id."},
                  {"timestamp", "number", "Bookmark time, Unix milliseconds."},
                  {"name", "string", "Bookmark title."}};
    c.optional = {{"description", "string", "Optional description."}};
    c.response = {{"bookmarkID", "string", "Created bookmark id."},
                  {"channelID", "string", "The camera the bookmark was added to."},
                  {"timestamp", "number", "The requested time, Unix milliseconds (the server keeps whole seconds)."},
                  {"name", "string", "The bookmark title as stored (trimmed)."},
                  {"idResolved", "boolean", "Always true on success."}};
    c.errors = {{"INVALID_ARGUMENT", 400, "Missing channelId, timestamp, or name"},
                {"MISSING_PARAMETER", 400, "channelId or name is missing or blank"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelId"},
                {"BOOKMARK_ID_UNAVAILABLE", 504,
                 "No new bookmark with the requested time and name appeared within 2 s (the server may have refused "
                 "the add); nothing is undone"}};
    return c;
}

MethodContract bookmarkRemove()
{
    MethodContract c;
    c.name = QStringLiteral("bookmark.remove");
    c.summary = QStringLiteral("Delete a bookmark. Get bookmarkId + channelId from search.bookmark / bookmark.list.");
    c.required = {{"bookmarkId", "string", "Bookmark id to delete."},
                  {"channelId", "string", "Owning camera channel id."}};
    c.response = {{"status", "string", "Operation status."},
                  {"bookmarkID", "string", "The removed bookmark id."},
                  {"channelID", "string", "The camera the bookmark was removed from (where the client holds it)."}};
    c.errors = {{"MISSING_PARAMETER", 400, "Missing bookmarkId/channelId"},
                {"BOOKMARK_NOT_FOUND", 404, "The client holds no bookmark with this id; run bookmark.list first"},
                {"BOOKMARK_REMOVE_UNCONFIRMED", 504, "The removal was not confirmed within 2 s"}};
    return c;
}
} // namespace

QList<MethodContract> buildBookmarkEditContracts()
{
    return {bookmarkAdd(), bookmarkRemove()};
}
