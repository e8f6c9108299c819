// What the automation permission check reads of the session: the signed-in
// user's access-right object, the cameras, views and e-maps the data service
// knows, and the live grid's tiles of the main window. GUI thread only.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "automation/qautomationrightssource.h"
#include "serverobjects/qardunaccessright.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Each question is answered from the data service at the moment it is asked, and nothing is
// cached, so a right that changes during the session counts from the next call. Wherever a link is
// absent (no service, no right object, no record for the camera, no grid) the answer is false,
// nullopt or an empty string, so missing data reads as a refusal.
class DataServiceRightsSource final : public QAutomationRightsSource {
public:
    explicit DataServiceRightsSource(ZoltDataService* service) : m_service(service) {}

    bool hasAccessRights() const override { return rights() != nullptr; }
    // The right object can exist before its rights are filled in. The single-right getters below
    // do not look at this, so their false means "denied" only once this returns true.
    bool rightsLoaded() const override { return rights() && rights()->isInitialized(); }
    bool logManagementRight() const override { return rights() && rights()->logManagementRight(); }
    bool channelManagementRight() const override { return rights() && rights()->channelManagementRight(); }
    bool isAdminRole() const override { return rights() && rights()->isAdminRole(); }
    bool isAdminGroup() const override { return rights() && rights()->isAdminGroup(); }

    bool hasChannel(const QString& channelId) const override
    {
        return m_service && m_service->getChannel(channelId) != nullptr;
    }
    bool supportExportRight(const QString& channelId) const override
    {
        const QArdunChannelRight* right = rights() ? rights()->getArdunChannelRight(channelId) : nullptr;
        return right && right->supportExportRight();
    }
    // nullopt says there is no right record for this camera, which differs from a record whose
    // flags are all false. The flags are copied, so the result does not depend on how long the
    // right object lives.
    std::optional<ChannelRight> channelRight(const QString& channelId) const override
    {
        const QArdunChannelRight* right = rights() ? rights()->getArdunChannelRight(channelId) : nullptr;
        if (!right)
            return std::nullopt;
        ChannelRight r;
        r.videoRight = right->videoRight();
        r.playbackRight = right->playbackRight();
        r.ptzRight = right->ptzRight();
        r.exportRight = right->exportRight();
        r.bookmarkRight = right->bookmarkRight();
        return r;
    }

    bool hasView(const QString& viewId) const override { return m_service && m_service->getViewById(viewId); }
    bool viewShowRight(const QString& viewId) const override { return rights() && rights()->viewShowRight(viewId); }
    bool hasEmap(const QString& emapId) const override { return m_service && m_service->getEMapById(emapId); }
    bool emapShowRight(const QString& emapId) const override { return rights() && rights()->emapShowRight(emapId); }

    QString activeTileChannelId() const override
    {
        QObject* grid = gridView();
        if (!grid)
            return QString();
        // A missing property, or one of another type, converts to a null item, which channelOf
        // turns into an empty string.
        return channelOf(grid->property("activeVideoItem").value<QQuickItem*>());
    }
    QString tileChannelId(const QString& guid) const override
    {
        QObject* grid = gridView();
        QQuickItem* item = nullptr;
        // The call fails when the grid has no getVideoItem with this signature. That gives the
        // same empty string as a tile without a camera.
        if (!grid || !QMetaObject::invokeMethod(grid, "getVideoItem", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(QString, guid)))
            return QString();
        return channelOf(item);
    }

private:
    // Goes through the QPointer on every call, so a service that is already destroyed reads as no
    // rights.
    QArdunAccessRight* rights() const { return m_service ? m_service->getArdunAccessRight() : nullptr; }

    // The main window's live grid, found by its object name.
    static QObject* gridView()
    {
        GlobalData* global = GlobalData::instance();
        auto* window = qobject_cast<QQuickWindow*>(global ? global->mainWindow() : nullptr);
        if (!window)
            return nullptr;
        if (QObject* grid = window->findChild<QObject*>(QStringLiteral("dynamicGridView")))
            return grid;
        // findChild follows QObject parents, not visual ones, so a grid not reached from the
        // window is looked for again below the content item.
        return window->contentItem() ? window->contentItem()->findChild<QObject*>(QStringLiteral("dynamicGridView"))
                                     : nullptr;
    }
    static QString channelOf(const QQuickItem* item)
    {
        // An item without a channelID property gives an invalid variant, whose string is empty.
        // Trimming keeps stray spaces from spoiling comparisons of ids.
        return item ? item->property("channelID").toString().trimmed() : QString();
    }

    QPointer<ZoltDataService> m_service;
};

} // namespace

std::unique_ptr<QAutomationRightsSource> ZoltDataService::makeAutomationRightsSource()
{
    // The caller owns the source. It holds the service weakly, so it does not keep it alive.
    return std::make_unique<DataServiceRightsSource>(this);
}
