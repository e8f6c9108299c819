// Pins for the tests of TLS peers whose chain does not verify: the
// certificate a loopback server presents, read without any check as an
// operator's pin records it, and a pin record for it.
#pragma once

#include "core/media/tlspins.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <openssl/ssl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace tlstest {

inline std::array<uint8_t, 32> PresentedCertificate(uint16_t port)
{
    namespace ssl = boost::asio::ssl;
    boost::asio::io_context io;
    ssl::context ctx(ssl::context::tls_client);
    ctx.set_verify_mode(ssl::verify_none);
    ssl::stream<boost::asio::ip::tcp::socket> s(io, ctx);
    s.lowest_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    s.handshake(ssl::stream_base::client);
    X509* cert = SSL_get1_peer_certificate(s.native_handle());
    const auto sha = zplayer::CertificateSha256(cert);
    X509_free(cert);
    boost::system::error_code ec;
    s.lowest_layer().close(ec);
    return sha;
}

// A pin record of a certificate's fingerprint for host and port.
inline zplayer::TlsPinRecord PinRecord(const std::string& host, uint16_t port, const std::array<uint8_t, 32>& sha)
{
    zplayer::TlsPinRecord pin{};
    std::strncpy(pin.host, host.c_str(), sizeof pin.host - 1);
    pin.port = port;
    std::memcpy(pin.sha256, sha.data(), sha.size());
    return pin;
}

// The pin of the certificate presented at 127.0.0.1:port, for `host`.
inline zplayer::TlsPinRecord PinOf(uint16_t port, const std::string& host = "127.0.0.1")
{
    return PinRecord(host, port, PresentedCertificate(port));
}

} // namespace tlstest
