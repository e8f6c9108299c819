/*
 * Keeps the process-wide list of pinned certificates and answers whether a presented one is on it.
 * Set swaps in a whole new list while Get and Matches read the current one, all under one mutex,
 * so a reader sees either the old list or the new one. The certificate overload of Matches hashes
 * first and then asks the digest overload.
 */
#include "core/media/tlspins.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zplayer {

CTlsPinList& CTlsPinList::Instance()
{
    static CTlsPinList list;
    return list;
}

bool CTlsPinList::Set(const void* records, size_t size)
{
    // Size 0 is a valid list, even with a null pointer: the swap below then removes all pins.
    if (size % sizeof(TlsPinRecord) != 0 || (size > 0 && !records))
        return false;
    std::vector<TlsPinRecord> pins(size / sizeof(TlsPinRecord));
    if (size > 0)
        std::memcpy(pins.data(), records, size);
    // Matches reads host as a C string, so a record that fills the whole field must still end
    // inside it.
    for (auto& p : pins)
        p.host[sizeof p.host - 1] = 0;
    std::lock_guard lock(m_mutex);
    m_pins.swap(pins);
    return true;
}

std::vector<TlsPinRecord> CTlsPinList::Get() const
{
    std::lock_guard lock(m_mutex);
    return m_pins;
}

bool CTlsPinList::Matches(std::string_view host, uint16_t port, const std::array<uint8_t, 32>& sha256) const
{
    auto sameHost = [&](const char* pinned) {
        const std::string_view p(pinned);
        // Sizes are compared first because this form of std::equal reads as many characters from
        // host as the pin has.
        return p.size() == host.size() && std::equal(p.begin(), p.end(), host.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    std::lock_guard lock(m_mutex);
    return std::any_of(m_pins.begin(), m_pins.end(), [&](const TlsPinRecord& p) {
        return p.port == port && sameHost(p.host) && std::memcmp(p.sha256, sha256.data(), 32) == 0;
    });
}

bool CTlsPinList::Matches(std::string_view host, uint16_t port, X509* certificate) const
{
    return certificate && Matches(host, port, CertificateSha256(certificate));
}

std::array<uint8_t, 32> CertificateSha256(X509* certificate)
{
    std::array<uint8_t, 32> out{};
    unsigned int n = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), out.data(), &n) != 1 || n != out.size())
        out.fill(0);
    return out;
}

} // namespace zplayer
