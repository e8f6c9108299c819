// CMediaServer: the engine's session with one recording server. It logs in
// through the authentication CGI, keeps the session alive, logs out when asked
// or released, and reports the login with the session id as event 2200.
//
// The object checks and stores settings; CMediaServer::Impl runs the state
// machine (Idle, Login, KeepAlive, Logout, Quit) on one timer on the engine's
// background I/O service. One loop runs per object: a Login() that arrives
// while the previous loop is still logging out is carried out once it ends.
#pragma once

#include "session/mediaserver_requests.h"
#include "session/serverinterfaces.h"

#include <zcom/zcom_object.h>
#include <zplayer/propertystore.h>

#include <memory>
#include <mutex>
#include <string>

namespace zplayer {

class CMediaServer : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                     public CLogger1,
                     public IQMediaServerImpl<CMediaServer, IQMediaServer>,
                     public IQPropertyStore {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaServer)
    ZCOM_INTERFACE_ENTRY(IQMediaServer)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_END_INTERFACE_MAP()

    CMediaServer();
    ~CMediaServer();

    ZRESULT FinalConstruct();
    void FinalRelease();

    // IQMediaServer (SetEvent, SetMediaServerInfo, GetMediaServerInfo from the template)
    bool IsServerTypeSupported(int32_t type) override;
    ZRESULT Login() override;
    void Logout() override;

    // IQPropertyStore: 11001 connection time-out (uint32 ms).
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

    // Used by the template.
    const CLogger1& Log() const { return *this; }
    void StoreServerInfo(const MediaServerInfoBase& info) { m_info = info; }
    void LoadServerInfo(MediaServerInfoBase& info) const { info = m_info; }

    class Impl;

private:
    void OnLoginResult(const media_server::LoginRequestResult* result);

    MediaServerInfoBase m_info{};
    std::string m_sid;
    uint32_t m_connectionTimeoutMs = 10000;
    std::shared_ptr<Impl> m_impl;
};

// Keep-alive period of sessions made from now on (60000 ms); tests shorten it.
void SetMediaServerKeepAliveIntervalMs(uint32_t ms);

} // namespace zplayer
