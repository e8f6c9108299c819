// What the session objects share beyond their public interfaces
// (<zplayer/serverinterfaces.h>): record texts and the template for their
// sink and record handling.
#pragma once

#include "core/utils/log_utils.h"

#include <zcom/iqunknown.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/serverinterfaces.h>

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace zplayer {

// "{type} {host}:{port}:{tls} {user}"; the password is never part of it.
std::string FormatServerInfo(const MediaServerInfoBase& info);
// "{value} ({category}) {message}" of a network library error.
std::string FormatErrorCode(const boost::system::error_code& ec);

// Copy of `info` with the host cut of leading "[ " and trailing "] "
// characters (a bracketed IPv6 literal loses its brackets); a host of only
// those characters stays as it is.
MediaServerInfoBase NormaliseServerInfo(const MediaServerInfoBase& info);

// Sink and record handling shared by the session objects. T provides
// Log() (a CLogger1), ObjectMutex(), IsServerTypeSupported(),
// StoreServerInfo(record) and LoadServerInfo(record&) (both called under the
// object mutex).
template <class T, class I> class IQMediaServerImpl : public I {
public:
    ZRESULT SetEvent(IQUnknown* sink) override
    {
        T& self = static_cast<T&>(*this);
        self.Log().Debug("SetEvent(%p)", static_cast<void*>(sink));
        IQMediaEvent* event = nullptr;
        if (sink) {
            const ZRESULT r = sink->QueryInterface(&IQMediaEvent::kIid, reinterpret_cast<void**>(&event));
            if (ZFAILED(r))
                return r;
        }
        IQMediaEvent* old = nullptr;
        {
            std::lock_guard lock(self.ObjectMutex());
            old = m_sink;
            m_sink = event; // the query's reference is the one we keep
        }
        if (old)
            old->Release();
        return ZCOM_S_OK;
    }

    ZRESULT SetMediaServerInfo(const MediaServerInfoBase* info, uint64_t size) override
    {
        T& self = static_cast<T&>(*this);
        self.Log().Debug("SetMediaServerInfo(0x%p, %zu)", static_cast<const void*>(info), static_cast<size_t>(size));
        if (!info) {
            self.Log().Warn("SetMediaServerInfo: return invalid pointer cuz server info is null.");
            return ZCOM_E_POINTER;
        }
        int32_t type = 0;
        std::memcpy(&type, info, sizeof type);
        if (!self.IsServerTypeSupported(type)) {
            self.Log().Warn("SetMediaServerInfo: server type (%d) is unsupported.", type);
            return ZCOM_E_NOTSUPPORTED;
        }
        if (size < sizeof(MediaServerInfoBase)) {
            self.Log().Warn("SetMediaServerInfo: return invalid arg cuz server info size is incorrect.");
            return ZCOM_E_INVALIDARG;
        }
        const MediaServerInfoBase copy = NormaliseServerInfo(*info);
        std::lock_guard lock(self.ObjectMutex());
        self.StoreServerInfo(copy);
        self.Log().Debug("set server info %s", FormatServerInfo(copy));
        return ZCOM_S_OK;
    }

    ZRESULT GetMediaServerInfo(MediaServerInfoBase* info, uint64_t* size) override
    {
        T& self = static_cast<T&>(*this);
        if (!size)
            return ZCOM_E_POINTER;
        std::lock_guard lock(self.ObjectMutex());
        if (!info) {
            *size = sizeof(MediaServerInfoBase);
            return ZCOM_S_OK;
        }
        if (*size < sizeof(MediaServerInfoBase))
            return ZCOM_E_BUFFER_TOO_SMALL;
        self.LoadServerInfo(*info);
        *size = sizeof(MediaServerInfoBase);
        return ZCOM_S_OK;
    }

protected:
    // Sends event 2200 to the current sink outside the object mutex, with a
    // reference held across the call.
    void FireLoginResult(const LoginResultEventData& data)
    {
        T& self = static_cast<T&>(*this);
        IQMediaEvent* sink = nullptr;
        {
            std::lock_guard lock(self.ObjectMutex());
            sink = m_sink;
            if (sink)
                sink->AddRef();
        }
        if (!sink)
            return;
        sink->OnEvent(static_cast<IQMediaServer*>(&self), MEDIA_SERVER_EVENT_LOGIN_RESULT, &data, 0);
        sink->Release();
    }

    void ReleaseSink()
    {
        if (IQMediaEvent* s = m_sink) {
            m_sink = nullptr;
            s->Release();
        }
    }

private:
    IQMediaEvent* m_sink = nullptr;
};

} // namespace zplayer
