// The session's views and view folders: the full list of a view notice
// rebuilt into QArdunView objects, their table (by view id) and the flat
// viewModel QML lists, in the user's sort order.
#include "dataservice/zoltdataservice.h"
#include "dataservice/zoltconcurrentrun.h"
#include "discovery/localmultiservercontrol.h"

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunview.h"
#include "serverobjects/viewordering.h"
#include "settings/listmodeltypes.h"
#include "settings/viewsortfilterproxymodel.h"
#include "settings/zoltsetting.h"

#include <QDateTime>
#include <QDebug>
#include <QFutureWatcher>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace ArdunAgentData;

// Keeps two containers in step: m_viewTable finds a view by id, and m_viewModel holds the same
// objects as rows. A full list is stored under a mutex and applied by updateViewAll, while single
// changes wait in m_pendingViewChanges until onNotifyViewChanged drains them. Local edits run the
// other way: addLocalView makes a view marked local, saveView sends it in the background, and
// finishViewSave settles the flags by the answer. The local mark decides whether a save adds or
// updates, and whether a rebuild keeps the view. The alert view lives outside both containers.
QObject* ZoltDataService::viewModelObject() const
{
    return m_viewModel;
}

void ZoltDataService::setupViewListModel()
{
    auto* list = new ViewSortFilterProxyModel(this);
    QQmlEngine::setObjectOwnership(list, QQmlEngine::CppOwnership);
    // The filter goes in before the source model, so rows are judged by rights from the start. It
    // reads m_accessright at each call, and with no rights object it hides every view.
    list->setViewShowRight([this](const QString& id) { return m_accessright && m_accessright->viewShowRight(id); });
    list->setSourceModel(m_viewModel);
    // A view the user may no longer see leaves the list (and one granted joins).
    connect(m_accessright, &QArdunAccessRight::someViewShowRightChanged, list,
            &ViewSortFilterProxyModel::scheduleRefresh);
    m_iface.sortedViewModel = list;
}

QObject* ZoltDataService::accessrightObject() const
{
    return m_accessright;
}

void ZoltDataService::setViewRecordList(const std::shared_ptr<UserAddedResource::View>& list)
{
    // Only the pointer is swapped under the lock. A reader that copied the old pointer keeps its
    // list alive until it is done.
    QMutexLocker lock(&m_serverInfoMutex);
    m_serverInfo.view = list;
}

void ZoltDataService::setLocalMultiServerViews(std::shared_ptr<UserAddedResource::View> list)
{
    setViewRecordList(list);
    // The rebuild is queued, so it runs from this object's event loop and not inside the caller.
    // The slot is found by its name at run time: renaming updateViewAll without changing this
    // string still compiles, but the call fails.
    QMetaObject::invokeMethod(this, "updateViewAll", Qt::QueuedConnection);
}

void ZoltDataService::setLocalMultiServerReady()
{
    setLoggedIn(true);
    setQuickDataReady(true);
    // Each ready signal goes out only on the change from false to true, so a second call does not
    // announce it again.
    if (!m_viewDataReady) {
        m_viewDataReady = true;
        emit viewDataReadyChanged();
    }
    if (!m_emapDataReady) {
        m_emapDataReady = true;
        emit emapDataReadyChanged();
    }
}

void ZoltDataService::appendToModel(TreeModel* model, QObject* object, const QModelIndex& parent)
{
    // Without explicit C++ ownership, the QML engine may garbage-collect an object that has no
    // parent once a script has touched it, leaving a dangling pointer in the model and table.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    model->insertRow(model->rowCount(parent), QVariant::fromValue<QObject*>(object), parent);
}

void ZoltDataService::prependToModel(TreeModel* model, QObject* object, const QModelIndex& parent)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    model->insertRow(0, QVariant::fromValue<QObject*>(object), parent);
}

void ZoltDataService::updateViewAll()
{
    qDebug() << "update all view";
    std::shared_ptr<UserAddedResource::View> list;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        // Copying the shared pointer keeps the lock short and the list alive, even if
        // setViewRecordList puts in another one during the rebuild.
        list = m_serverInfo.view;
    }
    removeStaleViews();
    if (list) {
        for (const auto& rec : list->view_list) {
            if (!rec)
                continue;
            auto* view = new QArdunView(rec.get(), this);
            QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
            // After removeStaleViews, an id still in the table belongs to a surviving local view
            // or to an earlier record of this same list. The newer object replaces it, so an id
            // never has two views.
            if (QArdunView* old = m_viewTable.value(view->viewID()); old && old != view) {
                m_viewModel->removeRowByData(QVariant::fromValue<QObject*>(old));
                old->deleteLater();
            }
            m_viewTable.insert(view->viewID(), view);
        }
    }
    // Parents are checked in a second pass because a child may come before its folder in the list.
    // With child A under B listed as A, B, a check during the first pass would wrongly move A to
    // the root.
    for (QArdunView* view : std::as_const(m_viewTable)) {
        if (!view->parentGUID().isEmpty() && !m_viewTable.contains(view->parentGUID())) {
            qDebug() << "view" << view->viewID() << view->viewName() << view->parentGUID()
                     << "parent not existed. set parent to root";
            view->setParentGUID(QString());
        }
    }
    updateViewTree();
    if (!m_viewDataReady) {
        m_viewDataReady = true;
        emit viewDataReadyChanged();
    }
    emit viewModelChanged();
}

// The server's views are rebuilt; views made on this client and never saved
// survive.
void ZoltDataService::removeStaleViews()
{
    // Walking from the last row down keeps the remaining indexes valid: removing row 2 of 3 leaves
    // rows 0 and 1 where they were.
    for (int row = m_viewModel->rowCount() - 1; row >= 0; --row) {
        auto* view = qobject_cast<QArdunView*>(m_viewModel->itemAt(row).value<QObject*>());
        if (!view || view->isLocal())
            continue;
        m_viewModel->removeRowByData(QVariant::fromValue<QObject*>(view));
        m_viewTable.remove(view->viewID());
        view->deleteLater();
    }
}

void ZoltDataService::clearViews()
{
    m_viewModel->clear();
    // Local views go too, unlike in removeStaleViews. Lookups fail at once, but the objects live
    // one more second for anything still holding a pointer. With the view as the timer's context,
    // the call is dropped if the view dies earlier.
    for (QArdunView* view : std::as_const(m_viewTable))
        QTimer::singleShot(1000, view, &QObject::deleteLater);
    m_viewTable.clear();
    if (m_alertView)
        QTimer::singleShot(1000, m_alertView, &QObject::deleteLater);
    m_alertView = nullptr;
}

void ZoltDataService::updateViewTree()
{
    // Only the rows go; the same objects are appended again in the order orderViews gives. An
    // unset sort property reads as mode 0.
    m_viewModel->removeAllRows();
    const int mode = ZoltSetting::instance()->property("viewSortOrder").toInt();
    for (QArdunView* view : orderViews(m_viewTable, mode))
        appendToModel(m_viewModel, view);
}

QArdunView* ZoltDataService::getViewById(const QString& guid) const
{
    if (guid.isEmpty())
        return nullptr;
    // The temporary and alert views are asked first, as the alert view is never put in the table
    // and a table lookup alone would miss it.
    if (m_activeTempView && m_activeTempView->viewID() == guid)
        return m_activeTempView;
    if (m_alertView && m_alertView->viewID() == guid)
        return m_alertView;
    return m_viewTable.value(guid);
}

bool ZoltDataService::hasAvailableView() const
{
    for (const QArdunView* view : m_viewTable)
        if (!view->isFolder())
            return true;
    return false;
}

QStringList ZoltDataService::getViewIdList() const
{
    return m_viewTable.keys();
}

QString ZoltDataService::makeUniqueViewName(const QString& wanted) const
{
    // The leading :: picks the free function, which this member of the same name would otherwise
    // hide.
    return ::makeUniqueViewName(wanted, m_viewTable);
}

QString ZoltDataService::addLocalView(const QString& name, const QString& parentID, bool folder)
{
    auto* view = new QArdunView(this);
    view->setViewName(makeUniqueViewName(name));
    view->setCols(1);
    view->setRows(1);
    view->setDescription(QString());
    view->setModified(true);
    // The local mark lets the view survive a rebuild and makes its first save an AddView. Nothing
    // is sent to the server here.
    view->setIsLocal(true);
    view->setCreateUser(m_user);
    view->setLastModifiedUser(m_user);
    const QDateTime now = QDateTime::currentDateTime();
    view->setCreateTime(now);
    view->setLastModifiedTime(now);
    view->setParentGUID(parentID);
    if (folder)
        view->setIsFolder(true);
    const QString id = view->viewID();
    // The show right is granted before the row is added, so the filtered list can accept the view
    // as soon as it appears.
    m_accessright->updateViewShowRight(id, true, false);
    m_viewTable.insert(id, view);
    appendToModel(m_viewModel, view);
    emit notifyAddView(id, parentID);
    return id;
}

QString ZoltDataService::addEmptyView(const QString& viewName, const QString& parentID)
{
    return addLocalView(viewName, parentID, false);
}

QString ZoltDataService::addFolder(const QString& folderName, const QString& parentID)
{
    return addLocalView(folderName, parentID, true);
}

void ZoltDataService::onNotifyViewChanged()
{
    bool processed = false;
    bool modelChanged = false;
    // Takes records until the queue is empty, so a burst of changes gives one viewModelChanged and
    // one viewEmapMembershipChanged at the end instead of one pair per record.
    while (auto rec = m_pendingViewChanges.take()) {
        processed = true;
        const QString id = QString::fromStdString(rec->guid);
        QArdunView* view = m_viewTable.value(id);
        switch (rec->retrieve) {
        case 0: {
            qDebug() << "on view added";
            // An add for a known id refreshes the existing object, which keeps pointers to it
            // valid and avoids a second row.
            if (view) {
                view->updateFromViewObj(rec.get());
                break;
            }
            view = new QArdunView(rec.get(), this);
            QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
            if (!view->parentGUID().isEmpty() && !m_viewTable.contains(view->parentGUID())) {
                qDebug() << "view" << view->viewID() << view->viewName() << view->parentGUID()
                         << "parent not existed. set parent to root";
                view->setParentGUID(QString());
            }
            m_viewTable.insert(view->viewID(), view);
            appendToModel(m_viewModel, view);
            emit notifyAddView(view->viewID(), view->parentGUID());
            modelChanged = true;
            break;
        }
        case 1:
            qDebug() << "on view removed";
            if (view) {
                m_viewModel->removeRowByData(QVariant::fromValue<QObject*>(view));
                emit notifyRemoveView(view->viewID(), view->parentGUID());
                m_viewTable.remove(id);
                // True marks a removal that came from a notice; removeView emits false for one
                // made here. The object is deleted three seconds later, so receivers can still
                // finish with it.
                emit view->removed(true);
                QTimer::singleShot(3000, view, &QObject::deleteLater);
                modelChanged = true;
            }
            break;
        case 2:
            qDebug() << "on view updated";
            if (view)
                view->updateFromViewObj(rec.get());
            break;
        case 0x10000000:
            qDebug() << "on view renamed";
            if (view) {
                // Only the name is taken from the record; the view's other fields stay as they
                // are.
                view->setViewName(QString::fromStdString(rec->name));
                emit view->updated(false);
                modelChanged = true;
            }
            break;
        default: qWarning() << rec->retrieve << "unknown view change reason, ignored"; break;
        }
    }
    if (modelChanged)
        emit viewModelChanged();
    // Sent for any record taken, since an update can change a view's cameras without setting
    // modelChanged.
    if (processed)
        emit viewEmapMembershipChanged();
}

QStringList ZoltDataService::channelIDsInAnyView() const
{
    QStringList ids;
    for (const QArdunView* view : m_viewTable)
        ids << view->getChannelIDList();
    return ids;
}

bool ZoltDataService::hasUnplacedCamera(const QStringList& placedIds) const
{
    // The ids may repeat when a camera sits in several views; the set drops the repeats. With
    // cameras a and b in the table and only a placed, b decides the answer.
    const QSet<QString> placed(placedIds.cbegin(), placedIds.cend());
    for (auto it = m_channelTable.cbegin(); it != m_channelTable.cend(); ++it) {
        if (!it.value() || placed.contains(it.key()))
            continue;
        // Only cameras the user may watch count; without a rights object
        // every camera does.
        if (m_accessright) {
            QArdunChannelRight* right = m_accessright->getArdunChannelRight(it.key());
            if (!right || !right->videoRight())
                continue;
        }
        return true;
    }
    return false;
}

bool ZoltDataService::hasUnplacedInView() const
{
    return hasUnplacedCamera(channelIDsInAnyView());
}

QString ZoltDataService::getAlertViewID()
{
    if (m_alertView)
        return m_alertView->viewID();
    auto* view = new QArdunView(this);
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setViewName(QStringLiteral("Alert View"));
    view->setCols(1);
    view->setRows(1);
    view->setDescription(QString());
    view->setModified(true);
    view->setIsLocal(true);
    view->setCreateUser(m_user);
    view->setLastModifiedUser(m_user);
    const QDateTime now = QDateTime::currentDateTime();
    view->setCreateTime(now);
    view->setLastModifiedTime(now);
    // Stored before the right is updated, so a handler of that change can already find the view
    // through getViewById. Later calls return the same id until clearViews drops the view.
    m_alertView = view;
    if (m_accessright)
        m_accessright->updateViewShowRight(view->viewID(), true, false);
    return view->viewID();
}

void ZoltDataService::renameView(QString id, QString name)
{
    if (QArdunView* view = m_viewTable.value(id))
        view->setViewName(name);
}

void ZoltDataService::handViewsToLocalMultiServer()
{
    auto* control = qobject_cast<QLocalMultiServerControl*>(m_localMultiServerControl.data());
    if (!control)
        return;
    // The whole table is handed over each time, so a removed view is conveyed simply by being
    // absent from the map.
    QVariantMap views;
    for (auto it = m_viewTable.cbegin(); it != m_viewTable.cend(); ++it)
        views.insert(it.key(), QVariant::fromValue<QObject*>(it.value()));
    control->buildViewCommand(views);
}

void ZoltDataService::saveView(QString id)
{
    QArdunView* view = m_viewTable.value(id);
    if (!view || !m_federateBox.load())
        return;
    if (inLocalMultiServerMode()) {
        handViewsToLocalMultiServer();
        // This mode has no answer to wait for, so the view counts as saved at once.
        markViewSaved(view, view->isLocal());
    } else if (m_viewSavesInFlight.contains(id)) {
        // One save at a time per view: a second AddView of a view still
        // local would add it twice.
        m_viewSavesInFlight[id] = true;
    } else {
        startViewSave(view);
    }
    qDebug() << "Save view" << view->viewName() << id;
    // The edit backup goes now, as the grid takes a fresh one right after
    // asking for the save.
    view->releaseLayoutBackup();
}

void ZoltDataService::startViewSave(QArdunView* view)
{
    IFederateBox* box = m_federateBox.load();
    const QString id = view->viewID();
    if (!box)
        return;
    // Whether this is an add is fixed now and travels with the request, because the answer must be
    // judged by what was sent. The lambda holds the id, not the pointer, as the view may be
    // deleted before the answer comes.
    const bool add = view->isLocal();
    m_viewSavesInFlight.insert(id, false);
    auto record = view->toViewObj();
    auto* watcher = new QFutureWatcher<uint32_t>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, add] {
        watcher->deleteLater();
        finishViewSave(id, watcher->result(), add);
    });
    // The future is set after the connection, so a call that finishes quickly cannot slip past the
    // handler.
    watcher->setFuture(
        zoltConcurrentRun(federateBoxRef(), add ? &IFederateBox::AddView : &IFederateBox::UpdateView, record));
}

void ZoltDataService::finishViewSave(const QString& id, uint32_t code, bool added)
{
    // The entry is taken out first because startViewSave inserts a new one. For a new view saved
    // twice, the flag goes false, then true; after success the second round finds the view no
    // longer local and sends UpdateView.
    const bool again = m_viewSavesInFlight.take(id);
    QArdunView* view = m_viewTable.value(id);
    if (!view) {
        // Removed meanwhile: a view the server just added goes there too.
        FederateBoxRef box = federateBoxRef();
        // The remove call stands first in the condition so that the id is forgotten even when the
        // save failed or there is no box.
        if (m_viewsRemovedDuringSave.remove(id) && added && code == 0 && box)
            zoltPoolPost(std::move(box), &IFederateBox::RemoveView, id.toStdString());
        return;
    }
    if (code != 0) {
        // The operator's edits stay: a local view stays local, so the next
        // rebuild from the server's list keeps it, and it can be saved again.
        qWarning().noquote() << "Save view" << view->viewName() << id << "failed, 0x" + QString::number(code, 16);
        emit viewSaveFailed(id, code);
        if (again)
            startViewSave(view);
        return;
    }
    markViewSaved(view, added);
    if (again)
        startViewSave(view);
}

void ZoltDataService::markViewSaved(QArdunView* view, bool added)
{
    const QDateTime now = QDateTime::currentDateTime();
    view->setModified(false);
    view->setLastModifiedTime(now);
    view->setLastModifiedUser(m_user);
    // Clearing the local mark turns later saves into updates and lets the next rebuild replace the
    // view with the server's record.
    if (added) {
        view->setCreateTime(now);
        view->setIsLocal(false);
    }
    emit view->updated(false);
    emit viewModelChanged();
    emit viewEmapMembershipChanged();
}

void ZoltDataService::removeView(QString id)
{
    QArdunView* view = m_viewTable.value(id);
    if (!view)
        return;
    m_viewModel->removeRowByData(QVariant::fromValue<QObject*>(view));
    emit notifyRemoveView(id, view->parentGUID());
    const bool localMulti = inLocalMultiServerMode();
    if (!localMulti) {
        // A local view is unknown to the server, so no removal is sent for it here.
        if (FederateBoxRef box = federateBoxRef(); box && !view->isLocal())
            zoltPoolPost(std::move(box), &IFederateBox::RemoveView, id.toStdString());
        if (m_accessright && m_accessright->viewManagementRight())
            m_accessright->updateViewShowRight(id, false, false);
    }
    // A local view with a save running may reach the server after it is gone here. The remembered
    // id lets finishViewSave send the removal once the add has succeeded.
    if (m_viewSavesInFlight.contains(id) && view->isLocal())
        m_viewsRemovedDuringSave.insert(id);
    m_viewTable.remove(id);
    emit view->removed(false);
    view->deleteLater();
    // Must follow the table removal, or the map handed over would still contain the view.
    if (localMulti)
        handViewsToLocalMultiServer();
    emit viewModelChanged();
    emit viewEmapMembershipChanged();
}
