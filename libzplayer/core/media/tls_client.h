// The engine's TLS client check of a server: its certificate verified
// against the trust store of the context and its name against the host; the
// host goes out as server name indication when it is a name (an address
// literal is not one).
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>

#include <string>

namespace zplayer {

template <class Stream> void VerifyServerOf(Stream& tls, const std::string& host)
{
    tls.set_verify_mode(boost::asio::ssl::verify_peer);
    tls.set_verify_callback(boost::asio::ssl::host_name_verification(host));
    boost::system::error_code addressError;
    boost::asio::ip::make_address(host, addressError);
    if (addressError)
        SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
}

} // namespace zplayer
