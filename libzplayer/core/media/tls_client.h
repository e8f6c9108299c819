// The engine's TLS client check of a server: its certificate verified
// against the trust store of the context and its name against the host, or
// else the certificate it presents pinned for this host and port
// (core/media/tlspins.h); the host goes out as server name indication when it
// is a name (an address literal is not one).
#pragma once

#include <boost/asio/ip/address.hpp>
#include "core/media/tlspins.h"

#include <boost/asio/ssl.hpp>

#include <string>

namespace zplayer {

template <class Stream> void VerifyServerOf(Stream& tls, const std::string& host, uint16_t port)
{
    tls.set_verify_mode(boost::asio::ssl::verify_peer);
    tls.set_verify_callback([host, port, byName = boost::asio::ssl::host_name_verification(host)](
                                bool preverified, boost::asio::ssl::verify_context& ctx) {
        if (byName(preverified, ctx))
            return true;
        // The chain or the name failed: only a pin for this server accepts it.
        X509* leaf = X509_STORE_CTX_get0_cert(ctx.native_handle());
        return CTlsPinList::Instance().Matches(host, port, leaf);
    });
    boost::system::error_code addressError;
    boost::asio::ip::make_address(host, addressError);
    if (addressError)
        SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
}

} // namespace zplayer
