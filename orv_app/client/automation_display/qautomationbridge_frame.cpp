// The bridge object, the lookups of the running UI and the small functions
// every operation shares.
#include "automation/qautomationbridge.h"

#include "appstate/globaldata.h"
#include "livegrid/zoltdynamicgridview.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

using ErrorPayload = QAutomationServer::ErrorPayload;

QAutomationBridge::QAutomationBridge(QAutomationServer* server) : QObject(server) {}

QAutomationBridge::~QAutomationBridge() = default;

QAutomationServer::HandlerReply QAutomationBridge::OperationResult::toReply() const
{
    if (pending)
        return pending;
    return toJson();
}

namespace {
void setFrameError(ErrorPayload* error, const char* code, const char* message, int status)
{
    if (error)
        *error = {QString::fromLatin1(code), QString::fromLatin1(message), status};
}
} // namespace

QQuickWindow* QAutomationBridge::requireApplicationWindow(ErrorPayload* error)
{
    if (error)
        *error = ErrorPayload{};
    auto* window = qobject_cast<QQuickWindow*>(GlobalData::instance()->mainWindow());
    if (!window)
        setFrameError(error, "WINDOW_NOT_READY", "Application window is not available", 503);
    return window;
}

QObject* QAutomationBridge::requireMainFrame(ErrorPayload* error)
{
    QQuickWindow* window = requireApplicationWindow(error);
    if (!window)
        return nullptr;
    auto* frame = window->property("frame").value<QObject*>();
    if (!frame)
        setFrameError(error, "UI_NOT_READY", "Main frame is not available", 503);
    return frame;
}

ZoltDynamicGridView* QAutomationBridge::requireDynamicGridView(ErrorPayload* error)
{
    QObject* frame = requireMainFrame(error);
    if (!frame)
        return nullptr;
    auto* grid = qobject_cast<ZoltDynamicGridView*>(frame->property("dynamicGridView").value<QObject*>());
    if (!grid)
        setFrameError(error, "UI_NOT_READY", "Dynamic grid view is not available", 503);
    return grid;
}

QQuickItem* QAutomationBridge::requireActiveTarget(ErrorPayload* error)
{
    ZoltDynamicGridView* grid = requireDynamicGridView(error);
    if (!grid)
        return nullptr;
    QQuickItem* item = grid->getVideoItem(grid->activeVideoItemID());
    if (item && item->isVisible())
        return item;
    setFrameError(error, "ACTIVE_TARGET_NOT_FOUND", "No active tile or item is available", 404);
    return nullptr;
}

QString QAutomationBridge::screenNameOfWindow(QWindow* window)
{
    if (window && window->screen() && !window->screen()->name().isEmpty())
        return window->screen()->name();
    return GlobalData::instance()->mainScreenName();
}

QString QAutomationBridge::absoluteCleanPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool QAutomationBridge::parseBoolParam(const QString& text, bool* flag)
{
    if (!flag)
        return false;
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes")) {
        *flag = true;
        return true;
    }
    if (word == QLatin1String("0") || word == QLatin1String("false") || word == QLatin1String("no")) {
        *flag = false;
        return true;
    }
    return false;
}
