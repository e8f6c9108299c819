#include "recordcipher.h"

#include <QDebug>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool aesGcmEncrypt(const QByteArray& key, const QByteArray& plain, QByteArray* out)
{
    QByteArray nonce(RecordCipher::kNonceSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), nonce.size()) != 1)
        return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1)
        return false;
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    if (!plain.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size()) != 1)
        return false;
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + total, &len) != 1)
        return false;
    total += len;
    cipher.resize(total);
    QByteArray tag(RecordCipher::kTagSize, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag.size(), tag.data()) != 1)
        return false;
    *out = nonce + cipher + tag;
    return true;
}

bool aesGcmDecrypt(const QByteArray& key, const QByteArray& blob, QByteArray* out)
{
    if (blob.size() < RecordCipher::kNonceSize + RecordCipher::kTagSize)
        return false;
    const QByteArray nonce = blob.left(RecordCipher::kNonceSize);
    const QByteArray tag = blob.right(RecordCipher::kTagSize);
    const QByteArray cipher =
        blob.mid(RecordCipher::kNonceSize, blob.size() - RecordCipher::kNonceSize - RecordCipher::kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1)
        return false;
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    if (!cipher.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size()) != 1)
        return false;
    total = len;
    QByteArray tagCopy = tag;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagCopy.size(), tagCopy.data()) != 1)
        return false;
    // A failing final step is the authentication check: tampered or foreign data.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) != 1)
        return false;
    total += len;
    plain.resize(total);
    *out = plain;
    return true;
}

} // namespace

RecordCipher::RecordCipher(QByteArray legacyKey, QByteArray key)
    : m_legacyKey(std::move(legacyKey)), m_key(std::move(key))
{
    if (m_key.size() != kKeySize)
        m_key.clear();
    if (m_legacyKey.size() != kLegacyKeySize)
        m_legacyKey.clear();
}

bool RecordCipher::legacyReadable() const
{
    if (!m_legacyKey.isEmpty())
        return true;
    if (!m_legacyUnreadableLogged->exchange(true))
        qWarning() << "[RecordCipher] no legacy record key configured: stored secrets of the older form are not "
                      "readable";
    return false;
}

bool RecordCipher::isCurrentForm(const QString& stored)
{
    return stored.startsWith(QLatin1String(kCurrentPrefix));
}

QByteArray RecordCipher::legacyXor(const QByteArray& data) const
{
    QByteArray out = data;
    const int n = m_legacyKey.size();
    if (n == 0)
        return out;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ m_legacyKey[int(i % n)]);
    return out;
}

QString RecordCipher::encode(const QString& value, bool* ok) const
{
    if (ok)
        *ok = false;
    if (!canEncrypt()) {
        qWarning() << "[RecordCipher] installation key unusable, secret not stored";
        return {};
    }
    if (value.isEmpty()) {
        if (ok)
            *ok = true;
        return QString(QLatin1String(""));
    }
    QByteArray blob;
    if (!aesGcmEncrypt(m_key, value.toUtf8(), &blob)) {
        qWarning() << "[RecordCipher] encryption failed";
        return {};
    }
    if (ok)
        *ok = true;
    return QLatin1String(kCurrentPrefix) + QString::fromLatin1(blob.toBase64());
}

QString RecordCipher::decodeFull(const QString& stored, bool* ok) const
{
    if (ok)
        *ok = true;
    if (stored.isEmpty())
        return QString(QLatin1String(""));
    if (isCurrentForm(stored)) {
        QByteArray plain;
        const QByteArray blob = QByteArray::fromBase64(stored.mid(int(sizeof(kCurrentPrefix)) - 1).toLatin1());
        if (!canEncrypt() || !aesGcmDecrypt(m_key, blob, &plain)) {
            qWarning() << (canEncrypt() ? "[RecordCipher] stored secret failed authentication"
                                        : "[RecordCipher] installation key unusable, stored secret not readable");
            if (ok)
                *ok = false;
            return {};
        }
        return QString::fromUtf8(plain);
    }
    if (!legacyReadable()) {
        if (ok)
            *ok = false;
        return {};
    }
    const QByteArray b = legacyXor(QByteArray::fromBase64(stored.toLatin1()));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(b));
}

QString RecordCipher::decodeShort(const QString& stored, bool* ok) const
{
    if (isCurrentForm(stored)) {
        bool decoded = false;
        const QString plain = decodeFull(stored, &decoded);
        if (ok)
            *ok = decoded;
        if (!decoded)
            return {};
        return QString::fromLatin1(plain.toUtf8().toPercentEncoding());
    }
    if (ok)
        *ok = true;
    if (stored.isEmpty())
        return QString(QLatin1String(""));
    if (!legacyReadable()) {
        if (ok)
            *ok = false;
        return {};
    }
    return QString::fromUtf8(legacyXor(QByteArray::fromBase64(stored.toLatin1())));
}

bool RecordCipher::isLegacyRecordForm(const QString& stored) const
{
    if (stored.isEmpty() || isCurrentForm(stored) || m_legacyKey.isEmpty())
        return false;
    const QByteArray b = legacyXor(QByteArray::fromBase64(stored.toLatin1()));
    if (b.isEmpty())
        return false;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (isUnreserved(c))
            continue;
        if (c == '%' && i + 2 < b.size() && isHexDigit(b[i + 1]) && isHexDigit(b[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

QString RecordCipher::encodeLegacy(const QString& value) const
{
    if (m_legacyKey.isEmpty())
        return {};
    if (value.isEmpty())
        return QString(QLatin1String(""));
    return QString::fromLatin1(legacyXor(value.toUtf8().toPercentEncoding()).toBase64());
}
