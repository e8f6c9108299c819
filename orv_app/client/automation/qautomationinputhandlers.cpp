// The input methods: input.mouse (a mouse gesture at window coordinates),
// input.key (text typed, or one named key, into what holds the focus) and
// ui.tree (the QML item tree with scene geometry). The events go to the main
// window; secret fields are reported masked, and nothing here is logged.
#include "automation/qautomationlogredaction.h"
#include "automation/qautomationserver.h"

#include "appstate/globaldata.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

namespace {
constexpr int kMaxKeyText = 1024;

Qt::MouseButton parseMouseButton(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("right"))
        return Qt::RightButton;
    if (w == QLatin1String("middle"))
        return Qt::MiddleButton;
    return Qt::LeftButton;
}

Qt::KeyboardModifiers parseKeyboardModifiers(const QString& text)
{
    Qt::KeyboardModifiers modifiers;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString w = piece.trimmed().toLower();
        if (w == QLatin1String("shift"))
            modifiers |= Qt::ShiftModifier;
        else if (w == QLatin1String("ctrl") || w == QLatin1String("control"))
            modifiers |= Qt::ControlModifier;
        else if (w == QLatin1String("alt"))
            modifiers |= Qt::AltModifier;
        else if (w == QLatin1String("meta") || w == QLatin1String("cmd"))
            modifiers |= Qt::MetaModifier;
    }
    return modifiers;
}

struct NamedKey {
    int key = 0;
    QString text;
    bool found = false;
};

NamedKey lookupNamedKey(const QString& name)
{
    static const QHash<QString, QPair<int, QString>> keys{
        {QStringLiteral("enter"), {Qt::Key_Return, QStringLiteral("\r")}},
        {QStringLiteral("return"), {Qt::Key_Return, QStringLiteral("\r")}},
        {QStringLiteral("numpad-enter"), {Qt::Key_Enter, QStringLiteral("\r")}},
        {QStringLiteral("numpadenter"), {Qt::Key_Enter, QStringLiteral("\r")}},
        {QStringLiteral("tab"), {Qt::Key_Tab, QStringLiteral("\t")}},
        {QStringLiteral("backspace"), {Qt::Key_Backspace, QString()}},
        {QStringLiteral("delete"), {Qt::Key_Delete, QString()}},
        {QStringLiteral("del"), {Qt::Key_Delete, QString()}},
        {QStringLiteral("escape"), {Qt::Key_Escape, QString()}},
        {QStringLiteral("esc"), {Qt::Key_Escape, QString()}},
        {QStringLiteral("space"), {Qt::Key_Space, QStringLiteral(" ")}},
        {QStringLiteral("up"), {Qt::Key_Up, QString()}},
        {QStringLiteral("down"), {Qt::Key_Down, QString()}},
        {QStringLiteral("left"), {Qt::Key_Left, QString()}},
        {QStringLiteral("right"), {Qt::Key_Right, QString()}},
        {QStringLiteral("home"), {Qt::Key_Home, QString()}},
        {QStringLiteral("end"), {Qt::Key_End, QString()}},
        {QStringLiteral("pageup"), {Qt::Key_PageUp, QString()}},
        {QStringLiteral("pagedown"), {Qt::Key_PageDown, QString()}}};
    const auto it = keys.constFind(name.trimmed().toLower());
    if (it == keys.cend())
        return {};
    return {it->first, it->second, true};
}

void sendMouseEvent(QWindow* window, QEvent::Type type, const QPointF& point, Qt::MouseButton button,
                    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, point, point, point, button, buttons, modifiers, QPointingDevice::primaryPointingDevice());
    QGuiApplication::sendEvent(window, &event);
}

void sendKey(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, false, 1);
    QGuiApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, false, 1);
    QGuiApplication::sendEvent(window, &release);
}

struct TreeFilter {
    QString objectName;
    QString type;
    QString text;
    bool visibleOnly = true;
    int maxDepth = 60;
    int maxNodes = 2000;
};

bool isMasked(const QQuickItem* item, const QString& className)
{
    const QVariant echo = item->property("echoMode");
    if (echo.isValid()) {
        bool ok = false;
        const int mode = echo.toInt(&ok);
        if (!ok || mode != 0)
            return true;
    }
    if (item->property("automationMaskedField").toBool())
        return true;
    return isSensitiveFieldName(item->objectName()) || isSensitiveFieldName(className);
}

void collectUiTreeNodes(QQuickItem* item, const TreeFilter& filter, int depth, QJsonArray* nodes)
{
    if (!item || nodes->size() >= filter.maxNodes || depth > filter.maxDepth)
        return;
    if (filter.visibleOnly && !item->isVisible())
        return;
    const QString className = QString::fromLatin1(item->metaObject()->className());
    const bool masked = isMasked(item, className);
    const QVariant textValue = item->property("text");
    const QString text = !masked && textValue.isValid() ? textValue.toString() : QString();
    auto passes = [](const QString& wanted, const QString& subject) {
        return wanted.isEmpty() || subject.contains(wanted, Qt::CaseInsensitive);
    };
    if (passes(filter.objectName, item->objectName()) && passes(filter.type, className) && passes(filter.text, text)) {
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QJsonObject node{{QStringLiteral("depth"), depth},
                         {QStringLiteral("objectName"), item->objectName()},
                         {QStringLiteral("type"), className},
                         {QStringLiteral("x"), scene.x()},
                         {QStringLiteral("y"), scene.y()},
                         {QStringLiteral("width"), scene.width()},
                         {QStringLiteral("height"), scene.height()},
                         {QStringLiteral("centerX"), scene.center().x()},
                         {QStringLiteral("centerY"), scene.center().y()},
                         {QStringLiteral("visible"), item->isVisible()},
                         {QStringLiteral("enabled"), item->isEnabled()}};
        if (masked)
            node.insert(QStringLiteral("textMasked"), true);
        else if (!text.isEmpty())
            node.insert(QStringLiteral("text"), text);
        nodes->append(node);
    }
    for (QQuickItem* child : item->childItems())
        collectUiTreeNodes(child, filter, depth + 1, nodes);
}

QJsonObject invalidParams(const QString& message)
{
    return QAutomationServer::ErrorPayload{QStringLiteral("INVALID_PARAMS"), message, 400}.toJson();
}

QJsonObject windowNotFound()
{
    return QAutomationServer::ErrorPayload{QStringLiteral("WINDOW_NOT_FOUND"), QStringLiteral("Main window not available"),
                                           500}
        .toJson();
}

QQuickWindow* mainWindow()
{
    return qobject_cast<QQuickWindow*>(GlobalData::instance()->mainWindow());
}

QString stringParam(const QJsonObject& params, const char* key, const QString& fallback = QString())
{
    const QJsonValue value = params.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}
} // namespace

void QAutomationServer::registerInputHandlers()
{
    // Runs `job` on the GUI thread and answers its object.
    auto onGui = [this](std::function<QJsonObject()> job) {
        DispatchOutcome outcome;
        dispatchOnGuiThread(outcome, std::move(job), 30000);
        return outcomeToJson(outcome);
    };
    m_handlers.insert(QStringLiteral("input.mouse"), [onGui](const QString&, const QJsonObject& params) -> HandlerReply {
        if (!params.contains(QLatin1String("x")) || !params.contains(QLatin1String("y")))
            return invalidParams(QStringLiteral("x and y are required"));
        const double x = params.value(QLatin1String("x")).toDouble(0);
        const double y = params.value(QLatin1String("y")).toDouble(0);
        const double x2 = params.value(QLatin1String("x2")).toDouble(x);
        const double y2 = params.value(QLatin1String("y2")).toDouble(y);
        const QString action = stringParam(params, "action", QStringLiteral("click")).trimmed().toLower();
        const Qt::MouseButton button = parseMouseButton(stringParam(params, "button"));
        const Qt::KeyboardModifiers modifiers = parseKeyboardModifiers(stringParam(params, "modifiers"));
        return onGui([=]() -> QJsonObject {
            QQuickWindow* window = mainWindow();
            if (!window)
                return windowNotFound();
            const QPointF p(x, y);
            const QPointF e(x2, y2);
            if (action == QLatin1String("move")) {
                sendMouseEvent(window, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, modifiers);
            } else if (action == QLatin1String("press")) {
                sendMouseEvent(window, QEvent::MouseButtonPress, p, button, button, modifiers);
            } else if (action == QLatin1String("release")) {
                sendMouseEvent(window, QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
            } else if (action == QLatin1String("click") || action == QLatin1String("doubleclick")) {
                sendMouseEvent(window, QEvent::MouseButtonPress, p, button, button, modifiers);
                sendMouseEvent(window, QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
                if (action == QLatin1String("doubleclick")) {
                    sendMouseEvent(window, QEvent::MouseButtonDblClick, p, button, button, modifiers);
                    sendMouseEvent(window, QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
                }
            } else if (action == QLatin1String("drag")) {
                sendMouseEvent(window, QEvent::MouseButtonPress, p, button, button, modifiers);
                for (int i = 1; i <= 8; ++i)
                    sendMouseEvent(window, QEvent::MouseMove, i == 8 ? e : p + (e - p) * i / 8.0, Qt::NoButton, button,
                                   modifiers);
                sendMouseEvent(window, QEvent::MouseButtonRelease, e, button, Qt::NoButton, modifiers);
            } else {
                return invalidParams(QStringLiteral("unknown action: ") + action);
            }
            return {{QStringLiteral("status"), QStringLiteral("ok")},
                    {QStringLiteral("action"), action},
                    {QStringLiteral("x"), x},
                    {QStringLiteral("y"), y}};
        });
    });
    m_handlers.insert(QStringLiteral("input.key"), [onGui](const QString&, const QJsonObject& params) -> HandlerReply {
        const QString text = stringParam(params, "text");
        const QString key = stringParam(params, "key");
        const Qt::KeyboardModifiers modifiers = parseKeyboardModifiers(stringParam(params, "modifiers"));
        if (text.isEmpty() && key.isEmpty())
            return invalidParams(QStringLiteral("text or key is required"));
        if (text.size() > kMaxKeyText)
            return invalidParams(QStringLiteral("text must not exceed %1 characters; received %2")
                                     .arg(kMaxKeyText)
                                     .arg(text.size()));
        return onGui([=]() -> QJsonObject {
            QQuickWindow* window = mainWindow();
            if (!window)
                return windowNotFound();
            int sent = 0;
            if (key.isEmpty()) {
                for (const QChar c : text) {
                    sendKey(window, 0, modifiers, QString(c));
                    ++sent;
                }
            } else {
                const NamedKey named = lookupNamedKey(key);
                if (!named.found)
                    return QAutomationServer::ErrorPayload{QStringLiteral("UNKNOWN_KEY"),
                                                           QStringLiteral("unknown key name: ") + key, 400}
                        .toJson();
                sendKey(window, named.key, named.key == Qt::Key_Enter ? modifiers | Qt::KeypadModifier : modifiers,
                        named.text);
                sent = 1;
            }
            return {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("sentCount"), sent}};
        });
    });
    m_handlers.insert(QStringLiteral("ui.tree"), [onGui](const QString&, const QJsonObject& params) -> HandlerReply {
        TreeFilter filter;
        filter.objectName = stringParam(params, "objectName");
        filter.type = stringParam(params, "type");
        filter.text = stringParam(params, "text");
        filter.visibleOnly = params.value(QLatin1String("visibleOnly")).toBool(true);
        const QJsonValue depth = params.value(QLatin1String("maxDepth"));
        filter.maxDepth = depth.isDouble() ? depth.toInt(60) : 60;
        const QJsonValue nodes = params.value(QLatin1String("maxNodes"));
        filter.maxNodes = std::clamp(nodes.isDouble() ? nodes.toInt(2000) : 2000, 1, 5000);
        return onGui([filter]() -> QJsonObject {
            QQuickWindow* window = mainWindow();
            if (!window)
                return windowNotFound();
            QJsonArray items;
            collectUiTreeNodes(window->contentItem(), filter, 0, &items);
            return {{QStringLiteral("status"), QStringLiteral("ok")},
                    {QStringLiteral("count"), int(items.size())},
                    {QStringLiteral("truncated"), items.size() >= filter.maxNodes},
                    {QStringLiteral("items"), items}};
        });
    });
}
