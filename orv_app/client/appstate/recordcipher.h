#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

// The text form of every secret kept in appData.db.
//
// Values are written as "v2:" followed by the Base64 of nonce (12 bytes),
// AES-256-GCM ciphertext and tag (16 bytes) under the 32-byte installation key.
// ":" never occurs in Base64, so the prefix cannot be confused with the older
// form, which is still read: percent-encoding of the UTF-8 text, XOR with the
// 16-byte legacy record key, Base64. Older databases and the migrations of
// earlier records depend on that read path.
//
// An empty value is stored as an empty text in both forms. Without a legacy
// record key (none configured) an older-form value is not readable: it decodes
// to an empty text with *ok false, and the first such read logs why.
//
// Thread safety: a RecordCipher is immutable after construction; all const
// members may run on any thread at once.
class RecordCipher {
public:
    static constexpr int kLegacyKeySize = 16;
    static constexpr int kKeySize = 32;
    static constexpr int kNonceSize = 12;
    static constexpr int kTagSize = 16;
    static constexpr char kCurrentPrefix[] = "v2:";

    RecordCipher() = default;
    // legacyKey must hold 16 bytes or be empty (none configured); key 32 bytes or
    // be empty when the installation
    // key could not be loaded (then nothing can be written, see canEncrypt).
    RecordCipher(QByteArray legacyKey, QByteArray key);

    // True when the installation key is usable; writers must fail when it is not
    // instead of falling back to a weaker form.
    bool canEncrypt() const { return m_key.size() == kKeySize; }

    // Current form of value. *ok false (and a null text returned) when the
    // installation key is unusable or the cipher fails.
    QString encode(const QString& value, bool* ok = nullptr) const;

    // Full decoding: the original text. A current-form value that fails its
    // authentication (tampered, truncated, other key) yields an empty text and
    // *ok false; legacy values decode as the older readers did and fail only
    // when no legacy key is configured.
    QString decodeFull(const QString& stored, bool* ok = nullptr) const;

    // Short decoding: the text still percent-encoded (RFC 3986 unreserved
    // characters kept). Login requests put it into a URL query as it is.
    QString decodeShort(const QString& stored, bool* ok = nullptr) const;

    static bool isCurrentForm(const QString& stored);

    // True when stored reads, under the legacy key, as a percent-encoded text:
    // only unreserved characters and "%XX" sequences. Plain Base64 of a token
    // practically never passes, which lets a conversion skip values already in
    // the legacy record form.
    bool isLegacyRecordForm(const QString& stored) const;

    // The older form (a null text without a legacy key). Only for compatibility
    // fixtures and peers that still read it; new secrets always go through encode.
    QString encodeLegacy(const QString& value) const;

    // The 16-byte legacy record key (empty when none). Older login-profile
    // export files are sealed with it and are still read.
    const QByteArray& legacyKey() const { return m_legacyKey; }

private:
    QByteArray legacyXor(const QByteArray& data) const;
    // False, logged on the first call of this cipher and its copies, without a
    // legacy key.
    bool legacyReadable() const;

    QByteArray m_legacyKey;
    QByteArray m_key;
    std::shared_ptr<std::atomic<bool>> m_legacyUnreadableLogged = std::make_shared<std::atomic<bool>>(false);
};
