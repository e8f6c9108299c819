// The engine's one list of pinned TLS servers: a server whose certificate
// chain does not verify is still accepted when the certificate it presents is
// pinned for that host and port (the SHA-256 of its DER form). Never a
// blanket accept: without a matching pin a failed chain fails the handshake.
// Filled through the media service (MEDIA_SERVICE_PROP_TLS_PINS).
#pragma once

#include <zplayer/mediaservice.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;

namespace zplayer {

class CTlsPinList {
public:
    static CTlsPinList& Instance();

    // Replaces the list; false (list unchanged) for a size that is not a
    // whole number of records.
    bool Set(const void* records, size_t size);
    std::vector<TlsPinRecord> Get() const;
    bool Matches(std::string_view host, uint16_t port, const std::array<uint8_t, 32>& sha256) const;
    bool Matches(std::string_view host, uint16_t port, X509* certificate) const;

private:
    mutable std::mutex m_mutex;
    std::vector<TlsPinRecord> m_pins;
};

// SHA-256 of a certificate's DER form.
std::array<uint8_t, 32> CertificateSha256(X509* certificate);

} // namespace zplayer
