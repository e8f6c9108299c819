#pragma once
// What the permission check reads of the signed-in session: the account's
// access rights, the known cameras, views and e-maps, and the live grid's
// tiles. The data service and the grid provide it; tests use a fixture.
// Every call happens on the GUI thread.

#include <QString>
#include <optional>

class QAutomationRightsSource {
public:
    struct ChannelRight {
        bool videoRight = false;
        bool playbackRight = false;
        bool ptzRight = false;
        bool exportRight = false;
        bool bookmarkRight = false;
    };

    virtual ~QAutomationRightsSource() = default;

    // False while no access-right object exists yet.
    virtual bool hasAccessRights() const = 0;
    virtual bool rightsLoaded() const = 0;
    virtual bool logManagementRight() const = 0;
    virtual bool channelManagementRight() const = 0;
    virtual bool isAdminRole() const = 0;
    virtual bool isAdminGroup() const = 0;

    virtual bool hasChannel(const QString& channelId) const = 0;
    // Whether the camera's server distinguishes the export right.
    virtual bool supportExportRight(const QString& channelId) const = 0;
    virtual std::optional<ChannelRight> channelRight(const QString& channelId) const = 0;

    virtual bool hasView(const QString& viewId) const = 0;
    virtual bool viewShowRight(const QString& viewId) const = 0;
    virtual bool hasEmap(const QString& emapId) const = 0;
    virtual bool emapShowRight(const QString& emapId) const = 0;

    // The "channelID" of the active tile's video item, or empty.
    virtual QString activeTileChannelId() const = 0;
    // The "channelID" of the video item of the tile keyed `guid`, or empty.
    virtual QString tileChannelId(const QString& guid) const = 0;
};
