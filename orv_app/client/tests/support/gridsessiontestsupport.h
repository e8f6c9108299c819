// A session on a simulator server for programs that show live tiles: the
// server's channels and views read from its own notices, its rights applied
// to the data service's rights object, and the server record every player
// connects with. It is the grid's session host and the players' directory
// while it lives.
#pragma once

#include "dataservice/zoltdataservice.h"
#include "livegrid/livegridhost.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunview.h"
#include "sessionbox/ifederatebox.h"
#include "videoplayer/zoltplayerwencodec.h"

#include "../simnotice_testsupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvtest {

// Logs in to a local simulator server, asks it in turn for channels, views and access rights, and
// then registers itself as both the grid's host and the players' directory. All loading happens in
// the constructor, and each step returns early on failure, so a session that is not ok() may hold
// part of the data but is never registered. Afterwards the lookups answer from the loaded objects
// without asking the server again, and the session must outlive whatever uses the pointers it
// hands out.
class SimulatorGridSession : public LiveGridHost, public PlayerDirectory {
public:
    // Reads the server at `httpPort`; `ok()` tells whether it answered.
    explicit SimulatorGridSession(int httpPort)
    {
        using namespace ArdunAgentData;
        const std::string sid = simulatorAdminSid(httpPort);
        if (sid.empty())
            return;
        record.serverType = 0;
        record.host = "127.0.0.1";
        record.port = uint16_t(httpPort);
        record.sid = sid;
        record.webPrefix = "orvpro";
        record.serverKey = "nvr1";
        NoticeSocket ws(httpPort);
        if (!ws.connected())
            return;
        // The counter gives each request its own command id: the three calls below send grid-1,
        // grid-2 and grid-3.
        int counter = 0;
        auto ask = [&](int type, int action) {
            auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
            r->type = type;
            r->action = action;
            r->command_id = "grid-" + std::to_string(++counter);
            r->sid = sid;
            r->client_ip = "127.0.0.1";
            return ws.ask(r);
        };
        auto channelNotice = ask(3, 0);
        ChannelObjList records;
        if (!channelNotice || ParseAutonomyChannelList(channelNotice->c_str(), records) != 0)
            return;
        for (const auto& r : records) {
            auto channel = std::make_unique<QArdunChannel>(r.get(), nullptr);
            // The map sorts by id, so the order in which the server listed the channels is kept
            // separately here. The id is read before the channel is moved into the map, as the
            // local pointer is empty after that.
            channelOrder.push_back(channel->channelID());
            channels[channel->channelID()] = std::move(channel);
        }
        auto viewNotice = ask(5, 5000);
        std::shared_ptr<UserAddedResource::View> viewList;
        if (!viewNotice || UserAddedResource::ParseViewListNotice(viewNotice->c_str(), viewList) != 0)
            return;
        for (const auto& v : viewList->view_list)
            views.push_back(std::make_unique<QArdunView>(v.get(), nullptr));
        auto rights = ask(10, 0);
        AccessRightObj access;
        if (!rights || ParseAccessRightNotice(rights->c_str(), &access) != 0 ||
            !ZoltDataService::instance()->accessright())
            return;
        ZoltDataService::instance()->accessright()->applyAccessRight(&access);
        // Registration comes last, so the grid and the players cannot reach a half-loaded session
        // through these two entries.
        LiveGridHost::install(this);
        PlayerDirectory::setCurrent(this);
        m_ok = true;
    }
    ~SimulatorGridSession() override
    {
        // Only a session that registered itself clears the entries; one that failed to load leaves
        // another's registration alone. This body runs before the members are destroyed, so both
        // entries are gone before the channels and views are freed.
        if (m_ok) {
            LiveGridHost::install(nullptr);
            PlayerDirectory::setCurrent(nullptr);
        }
    }
    bool ok() const { return m_ok; }

    // The first view with this name wins; an unknown name gives an empty id, for which view()
    // returns null.
    QString viewId(const QString& name) const
    {
        for (const auto& v : views)
            if (v->viewName() == name)
                return v->viewID();
        return {};
    }

    // ---- LiveGridHost ----
    QArdunChannel* channel(const QString& id) const override
    {
        auto it = channels.find(id);
        return it == channels.end() ? nullptr : it->second.get();
    }
    QArdunView* view(const QString& id) const override
    {
        if (id.isEmpty())
            return nullptr;
        for (const auto& v : views)
            if (v->viewID() == id)
                return v.get();
        return nullptr;
    }
    QVariant setting(const char* name, const QVariant& fallback) const override
    {
        // A value stored through setSetting() wins, even an invalid one, because presence of the
        // key is what counts; other names go to the base class.
        return settings.contains(name) ? settings.value(name) : LiveGridHost::setting(name, fallback);
    }
    // Kept in this object's map only, so a changed setting ends with the session.
    void setSetting(const char* name, const QVariant& value) override { settings.insert(name, value); }

    // ---- PlayerDirectory ----
    bool autonomyInfoByChannelID(const QString&, AutonomyConnectInfo* info) override
    {
        *info = record;
        return true;
    }
    // The two bases declare channel() with different constness. as_const picks the const overload
    // above; without it this function would call itself without end.
    QArdunChannel* channel(const QString& id) override { return std::as_const(*this).channel(id); }
    QString autonomyNameByChannelID(const QString&) override { return QStringLiteral("nvr1"); }
    bool shouldRouteAutonomyViaProxy(const QString&) override { return false; }
    bool isChannelInVodiz(const QString&) override { return false; }
    QString centerHost() override { return {}; }
    uint16_t centerPort() override { return 0; }
    bool centerUseSsl() override { return false; }

    AutonomyConnectInfo record;
    std::map<QString, std::unique_ptr<QArdunChannel>> channels;
    std::vector<std::unique_ptr<QArdunView>> views;
    std::vector<QString> channelOrder;
    QVariantMap settings;

private:
    bool m_ok = false;
};

} // namespace orvtest
