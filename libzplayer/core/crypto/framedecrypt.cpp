#include "core/crypto/framedecrypt.h"

#include "core/config/globalresourcemanager.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace zplayer {
namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

CipherCtx NewCtrContext(const uint8_t key[32], const uint8_t iv[16])
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key, iv) != 1)
        return nullptr;
    return ctx;
}

// Counter mode: encryption and decryption are the same operation; the key
// stream position carries over between calls on the same context.
bool CtrInPlace(EVP_CIPHER_CTX* ctx, uint8_t* data, size_t n)
{
    constexpr size_t kStep = size_t(1) << 30;
    while (n > 0) {
        const size_t part = n < kStep ? n : kStep;
        int outl = 0;
        if (EVP_EncryptUpdate(ctx, data, &outl, data, static_cast<int>(part)) != 1 || size_t(outl) != part)
            return false;
        data += part;
        n -= part;
    }
    return true;
}

inline bool IsStartCode(const uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}
inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t Be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

bool ParseHexKey(const std::string& text, uint8_t key[32])
{
    if (text.size() != 64)
        return false;
    for (size_t i = 0; i < 32; ++i) {
        uint8_t b = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[2 * i + k];
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else
                return false;
            b = uint8_t((b << 4) | v);
        }
        key[i] = b;
    }
    return true;
}

bool ParseU32(const std::string& text, uint32_t& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || !end || *end != '\0' || text[0] == '-' || v > std::numeric_limits<uint32_t>::max())
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

const FrameCipherKeys& ConfiguredKeys()
{
    static const FrameCipherKeys keys = LoadFrameCipherKeys();
    return keys;
}

} // namespace

FrameCipherKeys LoadFrameCipherKeys()
{
    FrameCipherKeys keys;
    auto config = CGlobalResourceManager::GetInstance();
    if (!config)
        return keys;
    keys.hasH264Key = ParseHexKey(config->GetStringValue("crypto.h264_key", ""), keys.h264Key);
    if (!keys.hasH264Key)
        OPENSSL_cleanse(keys.h264Key, sizeof keys.h264Key);
    keys.hasJpegConstants = ParseU32(config->GetStringValue("crypto.jpeg_key_factor", ""), keys.jpegKeyFactor) &&
                            ParseU32(config->GetStringValue("crypto.jpeg_key_offset", ""), keys.jpegKeyOffset);
    return keys;
}

void BuildJpegFrameKey(uint32_t keyFactor, uint32_t keyOffset, uint8_t key[32])
{
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t w = keyFactor * i + keyOffset;
        key[4 * i + 0] = uint8_t(w);
        key[4 * i + 1] = uint8_t(w >> 8);
        key[4 * i + 2] = uint8_t(w >> 16);
        key[4 * i + 3] = uint8_t(w >> 24);
    }
}

size_t DecryptH264Frame(uint8_t* frame, size_t size, const uint8_t key[32])
{
    if (!frame || !key || size <= 3)
        return 0;
    const uint8_t iv[16] = {};
    CipherCtx ctx = NewCtrContext(key, iv);
    if (!ctx)
        return 0;

    size_t in = 0;
    size_t out = 0; // out <= in throughout: the plain frame only ever shrinks
    while (size - in >= 4 && IsStartCode(frame + in)) {
        std::memmove(frame + out, frame + in, 4);
        in += 4;
        out += 4;
        if (in == size)
            return out;
        const uint8_t header = frame[in++];
        frame[out++] = header;
        if (size - in < 4)
            return 0;
        const uint8_t nalType = header & 0x1F;
        const bool parameterSet = nalType == 7 || nalType == 8;
        for (;;) {
            const uint32_t len = Be32(frame + in);
            in += 4;
            if (len > size - in)
                return 0;
            // Move first, then decrypt where the bytes now lie: OpenSSL refuses
            // partially overlapping input and output.
            std::memmove(frame + out, frame + in, len);
            if (!parameterSet && !CtrInPlace(ctx.get(), frame + out, len))
                return 0;
            in += len;
            out += len;
            const size_t left = size - in;
            if (left < 4)
                return left == 0 ? out : 0;
            if (IsStartCode(frame + in))
                break;
        }
    }
    // A unit without a start code, or stray bytes at the end.
    return 0;
}

size_t DecryptH264Frame(uint8_t* frame, size_t size)
{
    const FrameCipherKeys& keys = ConfiguredKeys();
    if (!keys.hasH264Key)
        return 0;
    return DecryptH264Frame(frame, size, keys.h264Key);
}

bool DecryptJpegFrame(uint8_t* frame, size_t size, uint32_t keyFactor, uint32_t keyOffset)
{
    if (!frame || size < 8)
        return false;
    const size_t scanLen = frame[size - 2] == 0xD9 ? size - 1 : size;
    size_t seg = 0;
    bool found = false;
    for (size_t i = 0; i + 8 <= scanLen; ++i) {
        if (frame[i] == 0xFF && frame[i + 1] == 0xEA && std::memcmp(frame + i + 4, "SDE0", 4) == 0) {
            seg = i;
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    // The segment's fields run to byte 30 of the segment.
    if (size - seg < 30)
        return false;
    const uint64_t regionOffset = Be16(frame + seg + 24);
    const uint64_t regionLength = Be32(frame + seg + 26);
    // Both come from the frame itself: the region must lie wholly inside it.
    // 64-bit arithmetic: a 16-bit offset plus a 32-bit length cannot wrap.
    if (regionOffset + regionLength > size)
        return false;

    uint8_t iv[16] = {};
    std::memcpy(iv, frame + seg + 12, 12);
    uint8_t key[32];
    BuildJpegFrameKey(keyFactor, keyOffset, key);
    CipherCtx ctx = NewCtrContext(key, iv);
    OPENSSL_cleanse(key, sizeof key);
    if (!ctx)
        return false;
    return CtrInPlace(ctx.get(), frame + regionOffset, static_cast<size_t>(regionLength));
}

bool DecryptJpegFrame(uint8_t* frame, size_t size)
{
    const FrameCipherKeys& keys = ConfiguredKeys();
    if (!keys.hasJpegConstants)
        return false;
    return DecryptJpegFrame(frame, size, keys.jpegKeyFactor, keys.jpegKeyOffset);
}

} // namespace zplayer
