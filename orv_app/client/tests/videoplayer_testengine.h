#pragma once

// The engine and the session as the program has them, for the player test
// and the tiles benchmark: libzplayer.so loaded with dlopen and its media
// service published in GlobalData, and a directory that answers every
// channel with one server record (the simulator's).
#include "appstate/globaldata.h"
#include "serverdata/channelinformation.h"
#include "serverobjects/qardunchannel.h"
#include "sessionbox/ifederatebox.h"
#include "videoplayer/zoltplayerwencodec.h"

#include <zplayer/mediaservice.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace videotest {

// The session as the data service would describe it: one server record, the
// simulator's, for every channel.
class TestDirectory final : public PlayerDirectory {
public:
    AutonomyConnectInfo record;
    std::map<QString, QArdunChannel*> channels;
    bool autonomyInfoByChannelID(const QString&, AutonomyConnectInfo* info) override
    {
        *info = record;
        return true;
    }
    QArdunChannel* channel(const QString& id) override
    {
        auto& slot = channels[id];
        if (!slot) {
            // A camera of the session with one stream, index 0.
            ArdunAgentData::ChannelInformation::ChannelObj record;
            record.channel_guid = id.toStdString();
            auto stream = std::make_shared<ArdunAgentData::ChannelInformation::ChannelObj::MultiStreamObj>();
            stream->stream_id = 0;
            record.stream_info.multi_stream_list.push_back(stream);
            slot = new QArdunChannel(&record, qApp);
        }
        return slot;
    }
    QString autonomyNameByChannelID(const QString&) override { return QStringLiteral("nvr1"); }
    bool shouldRouteAutonomyViaProxy(const QString&) override { return false; }
    bool isChannelInVodiz(const QString&) override { return false; }
    QString centerHost() override { return {}; }
    uint16_t centerPort() override { return 0; }
    bool centerUseSsl() override { return false; }
};

// The engine as the program starts it: libzplayer.so beside the binaries, its
// media service published in GlobalData.
class Engine {
public:
    Engine()
    {
        // The default configuration beside the library, with the local
        // daemon off (this host is the simulator, not a daemon).
        const QString folder = m_dir.path();
        const std::string bin = std::string(std::getenv("ORV_BINARY_DIR")) + "/bin";
        std::ifstream defaults(bin + "/libzplayer.cfg");
        std::ofstream config(QDir(folder).filePath("libzplayer.cfg").toStdString());
        config << defaults.rdbuf() << "\n[ld]\nenable=0\n";
        config.close();
        ::setenv("LIBZPLAYER_CFG_PATH", folder.toLocal8Bit().constData(), 1);
        ::setenv("LIBZPLAYER_LOG_PATH", folder.toLocal8Bit().constData(), 1);
        const std::string path = bin + "/libzplayer.so";
        m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            throw std::runtime_error(::dlerror());
        auto create = reinterpret_cast<PFN_ZPlayerCreateInstance>(::dlsym(m_library, "ZPlayerCreateInstance"));
        void* out = nullptr;
        if (!create || create(&zplayer::CLSID_MediaService, &zplayer::IID_IQMediaService, &out) != 0)
            throw std::runtime_error("no media service");
        m_service = static_cast<zplayer::IQMediaService*>(out);
        m_service->Initialize();
        GlobalData::instance()->setMediaService(m_service);
    }
    QString logFile() const { return QDir(m_dir.path()).filePath("engine/libzplayer.log"); }
    ~Engine()
    {
        GlobalData::instance()->setMediaService(nullptr);
        m_service->Uninitialize();
        m_service->Release();
    }

private:
    QTemporaryDir m_dir;
    void* m_library = nullptr;
    zplayer::IQMediaService* m_service = nullptr;
};

} // namespace videotest
