// Figures of the camera list model for a large Center: 256 servers with 64
// cameras each (16,384 channel objects in a TreeModel): a full grouped
// rebuild, a rebuild after one camera changed, and one filter keystroke of the
// camera search (flat list) and its clearing, and sort changes of the whole
// grouped list (each one GUI-thread turn). Prints figures; times nothing.
#include "settings/camerasortfilterproxymodel.h"
#include "settings/treemodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kServers = 256, kCameras = 64;
    std::vector<std::unique_ptr<QObject>> objects;
    QList<QObject*> servers;
    TreeModel source({QStringLiteral("Name")}, nullptr);
    for (int s = 0; s < kServers; ++s) {
        auto server = std::make_unique<QObject>();
        const QString guid = QStringLiteral("server-%1").arg(s, 3, 10, QLatin1Char('0'));
        server->setProperty("guid", guid);
        server->setProperty("name", QStringLiteral("NVR %1").arg(s));
        server->setProperty("ip", QStringLiteral("10.0.%1.%2").arg(s / 250).arg(s % 250));
        server->setProperty("isSpare", false);
        servers << server.get();
        objects.push_back(std::move(server));
        for (int c = 0; c < kCameras; ++c) {
            auto ch = std::make_unique<QObject>();
            ch->setProperty("channelID", QStringLiteral("%1-ch%2").arg(guid).arg(c));
            ch->setProperty("channelName", QStringLiteral("Camera %1 of %2").arg(c).arg(s));
            ch->setProperty("displayName", QStringLiteral("Camera %1 of %2").arg(c).arg(s));
            ch->setProperty("channelIndex", c);
            ch->setProperty("federationID", guid);
            source.insertRow(source.rowCount(), QVariant::fromValue(ch.get()));
            objects.push_back(std::move(ch));
        }
    }
    CameraSortFilterProxyModel model;
    model.setSourceModel(&source);
    model.setAutonomies(servers);
    auto measure = [&](const char* what, const std::function<void()>& step) {
        QElapsedTimer t;
        t.start();
        step();
        std::printf("%-44s %8.1f ms  (%d rows)\n", what, t.nsecsElapsed() / 1e6, model.count());
    };
    measure("first grouped rebuild (256 x 64)", [&] { model.refresh(); });
    measure("rebuild, nothing changed", [&] { model.refresh(); });
    objects.back()->setProperty("channelName", QStringLiteral("Renamed"));
    measure("rebuild after one camera renamed", [&] { model.refresh(); });
    measure("filter keystroke \"7\" (flat list)", [&] { model.setFilterText(QStringLiteral("7")); });
    measure("filter keystroke \"7 \" -> \"7 o\"", [&] { model.setFilterText(QStringLiteral("7 o")); });
    measure("filter cleared (back to grouped)", [&] { model.setFilterText(QString()); });
    measure("sort by name descending", [&] { model.setSortOrder(CameraSortFilterProxyModel::NameDescending); });
    measure("sort by name ascending", [&] { model.setSortOrder(CameraSortFilterProxyModel::NameAscending); });
    measure("sort back by index", [&] { model.setSortOrder(CameraSortFilterProxyModel::ByIndexAscending); });
    return 0;
}
