// The client's QML set-up for test and benchmark programs that load its
// documents: a private home (data, cache, config, runtime folders in a
// temporary folder), the application object, and the QML engine with
// GlobalData and the whole registry, in the client's start-up order; torn
// down in the client's shutdown order. Also the data service's cameras by
// name.
#pragma once

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "serverobjects/qardunchannel.h"
#include "sessionendsupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

namespace orvtest {

inline ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// The id of the data service's camera named `name`; empty when there is none.
inline QString idOf(const QString& name)
{
    for (QArdunChannel* c : ds()->channelTable())
        if (c->channelName() == name)
            return c->channelID();
    return {};
}

// The item named `name` below `at` in the item tree: items made by
// repeaters, and the contents of popups, have no object parent to find
// them by.
inline QQuickItem* itemInTree(QQuickItem* at, const QString& name)
{
    if (!at)
        return nullptr;
    for (QQuickItem* c : at->childItems()) {
        if (c->objectName() == name)
            return c;
        if (QQuickItem* found = itemInTree(c, name))
            return found;
    }
    return nullptr;
}

class ClientQmlProgram {
public:
    // `name` is the program's name as the application object sees it; false
    // when GlobalData cannot start.
    bool start(const char* name)
    {
        m_home = std::make_unique<QTemporaryDir>();
        const QString h = m_home->path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (h + "/run").toLocal8Bit());
        static int argc = 1;
        static char* argv[] = {nullptr, nullptr};
        argv[0] = const_cast<char*>(name);
        // Kept to the end of the process: objects of the registry outlive
        // any point at which it could be deleted safely.
        m_app = new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
        orv::registry::registerQt5CompatModules();
        m_engine = new QQmlApplicationEngine;
        if (!GlobalData::instance()->init(m_engine))
            return false;
        orv::registry::registerAll(m_engine, true);
        return true;
    }
    // The application object stays, so its end never joins the release
    // threads of the boxes and agents the session let go (a box's release
    // hands its agent to a release of its own, which deletes it with its
    // curl handles): joined here, before the caller cleans libcurl up and
    // the process's exit frees what they use.
    void stop()
    {
        endDataServiceSession();
        GlobalData::instance()->close();
        delete m_engine;
        m_engine = nullptr;
    }
    QQmlApplicationEngine* engine() const { return m_engine; }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QGuiApplication* m_app = nullptr;
    QQmlApplicationEngine* m_engine = nullptr;
};

} // namespace orvtest
