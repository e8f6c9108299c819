/*
 * Answers the live grid's questions about the session by asking the data service and settings
 * singletons at run time. Most members are looked up by signature or property name, so one that is
 * absent leads to null, an empty id, a fallback or no action; channelTable() and username() are
 * called directly and must exist at build time. View look-ups try the data service first and then
 * the table that registerView() fills. Callers reach all of this through instance(), which prefers
 * an installed host over the built-in one.
 */
#include "livegrid/livegridhost.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunview.h"
#include "settings/zoltsetting.h"

#include <QDebug>
#include <QMetaMethod>
#include <QMetaObject>

namespace {

// A plain pointer that is not owned: install(nullptr) has to run before an installed host is
// destroyed, or instance() would hand out a dangling one.
LiveGridHost* g_installed = nullptr;

// Finds only what the meta-object knows (signals, slots and invokable methods). The signature is
// normalized first because the look-up compares text exactly.
bool hasMethod(const QObject* object, const char* signature)
{
    return object && object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
}

// The data service's answer of a QObject-returning member, whichever of the
// two return types the member declares.
template <typename T> T* askForObject(QObject* object, const char* name, const QString& argument)
{
    const QByteArray signature = QByteArray(name) + "(QString)";
    const int index = object->metaObject()->indexOfMethod(signature);
    if (index < 0)
        return nullptr;
    const QMetaMethod method = object->metaObject()->method(index);
    // The return type named in the call must match the declared one. A QObject* is therefore
    // received as such and cast, which gives null for an object of another class.
    if (method.returnType() == QMetaType::QObjectStar) {
        QObject* result = nullptr;
        method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QObject*, result), Q_ARG(QString, argument));
        return qobject_cast<T*>(result);
    }
    T* result = nullptr;
    // The declared type name is passed on as it stands, so the call matches a method returning the
    // derived pointer.
    method.invoke(object, Qt::DirectConnection, QGenericReturnArgument(method.typeName(), &result),
                  Q_ARG(QString, argument));
    return result;
}

} // namespace

LiveGridHost* LiveGridHost::instance()
{
    static LiveGridHost defaultHost;
    return g_installed ? g_installed : &defaultHost;
}

void LiveGridHost::install(LiveGridHost* host)
{
    g_installed = host;
}

QArdunChannel* LiveGridHost::channel(const QString& channelId) const
{
    if (channelId.isEmpty())
        return nullptr;
    ZoltDataService* ds = ZoltDataService::instance();
    // When getChannel exists its answer is final, null included; the table is read only when the
    // method is absent. view() differs and falls through on null.
    if (hasMethod(ds, "getChannel(QString)"))
        return askForObject<QArdunChannel>(ds, "getChannel", channelId);
    return ds->channelTable().value(channelId);
}

QArdunView* LiveGridHost::view(const QString& viewId) const
{
    if (viewId.isEmpty())
        return nullptr;
    ZoltDataService* ds = ZoltDataService::instance();
    if (hasMethod(ds, "getViewById(QString)")) {
        if (QArdunView* view = askForObject<QArdunView>(ds, "getViewById", viewId))
            return view;
    }
    // An unknown id and a view deleted since it was registered both give null here.
    return m_views.value(viewId).data();
}

QString LiveGridHost::addEmptyView(const QString& name, const QString& parentId)
{
    ZoltDataService* ds = ZoltDataService::instance();
    QString id;
    if (hasMethod(ds, "addEmptyView(QString,QString)"))
        QMetaObject::invokeMethod(ds, "addEmptyView", Qt::DirectConnection, Q_RETURN_ARG(QString, id),
                                  Q_ARG(QString, name), Q_ARG(QString, parentId));
    return id;
}

void LiveGridHost::saveView(const QString& viewId)
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (hasMethod(ds, "saveView(QString)"))
        QMetaObject::invokeMethod(ds, "saveView", Qt::DirectConnection, Q_ARG(QString, viewId));
}

QVariant LiveGridHost::setting(const char* name, const QVariant& fallback) const
{
    // Only an undeclared name gives an invalid value; a setting that holds false or 0 is valid and
    // wins over the fallback.
    const QVariant value = ZoltSetting::instance()->property(name);
    return value.isValid() ? value : fallback;
}

void LiveGridHost::setSetting(const char* name, const QVariant& value)
{
    QObject* settings = ZoltSetting::instance();
    // Without this check setProperty() would add a dynamic property under the unknown name, and
    // setting() would then find it.
    if (settings->metaObject()->indexOfProperty(name) >= 0)
        settings->setProperty(name, value);
}

bool LiveGridHost::isFederate() const
{
    // An absent property reads as an invalid variant, which converts to false.
    return ZoltDataService::instance()->property("isFederate").toBool();
}

QString LiveGridHost::username() const
{
    return ZoltDataService::instance()->username();
}

bool LiveGridHost::supportUserActionLog() const
{
    return ZoltDataService::instance()->property("supportUserActionLog").toBool();
}

QObject* LiveGridHost::userActionLog() const
{
    return ZoltDataService::instance()->property("userActionLog").value<QObject*>();
}

QObject* LiveGridHost::keptUserActionLog() const
{
    return supportUserActionLog() ? userActionLog() : nullptr;
}

void LiveGridHost::recordUserAction(QObject* log, int action, const QStringList& args, const QString& resource)
{
    if (!QMetaObject::invokeMethod(log, "addUserActionLog", Q_ARG(int, action), Q_ARG(QStringList, args),
                                   Q_ARG(QString, resource)))
        qWarning() << "user action log took no entry" << Qt::hex << action;
}

void LiveGridHost::registerView(QArdunView* view)
{
    // The key is the view's id at this moment; registering another view under the same id replaces
    // the entry.
    if (view)
        m_views.insert(view->viewID(), view);
}

void LiveGridHost::unregisterView(const QString& viewId)
{
    m_views.remove(viewId);
}
