// CCenterServer: the engine's session with one Center server. It obtains an
// OAuth access token with the password grant, holds it as "type token",
// reports the login as event 2200 and invalidates the token on Logout() or
// release. No keep-alive, no refresh.
//
// CCenterServer::Impl runs the login loop (Idle, Login, Logout, Quit) on one
// timer on the engine's background I/O service; one loop per object, a
// Login() that arrives while a loop is still ending is carried out after it.
#pragma once

#include "session/center_requests.h"
#include "session/serverinterfaces.h"

#include <zcom/zcom_object.h>
#include <zplayer/propertystore.h>

#include <memory>

namespace zplayer {

class CCenterServer : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                      public CLogger1,
                      public IQMediaServerImpl<CCenterServer, IQMediaServer>,
                      public IQCenterServer,
                      public IQPropertyStore {
public:
    // The all-zero id is answered like any other: with a reference.
    ZCOM_BEGIN_INTERFACE_MAP(CCenterServer)
    ZCOM_INTERFACE_ENTRY(IQMediaServer)
    ZCOM_INTERFACE_ENTRY(IQCenterServer)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()

    CCenterServer();
    ~CCenterServer();

    ZRESULT FinalConstruct();
    void FinalRelease();

    bool IsServerTypeSupported(int32_t type) override;
    ZRESULT Login() override;
    void Logout() override;

    // 11001: connection time-out (uint32 ms), also the token request's time-out.
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

    const CLogger1& Log() const { return *this; }
    void StoreServerInfo(const MediaServerInfoBase& info);
    void LoadServerInfo(MediaServerInfoBase& info) const;

    class Impl;

private:
    void OnLoginResult(const http::RequestResult* result);

    std::shared_ptr<Impl> m_impl;
};

} // namespace zplayer
