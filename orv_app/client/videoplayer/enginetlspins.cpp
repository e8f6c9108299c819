/*
 * Copies the stored certificate pins into fixed-size engine records and sets them as one value on
 * the property store queried from the media service. A pin that does not fit a record is logged
 * and skipped, so one bad entry does not hold back the others.
 */
#include "videoplayer/enginetlspins.h"

#include "appstate/certificatepinstore.h"

#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>

#include <QByteArray>
#include <QDebug>

#include <cstring>
#include <vector>

bool publishEngineTlsPins(zplayer::IQMediaService* service)
{
    if (!service)
        return false;
    std::vector<zplayer::TlsPinRecord> records;
    for (const CertificatePinStore::Pin& pin : CertificatePinStore().allPins()) {
        const QByteArray host = pin.host.toUtf8();
        const QByteArray digest = QByteArray::fromHex(pin.sha256.toLatin1());
        zplayer::TlsPinRecord record{};
        // The host must be shorter than its array so that the zeroed record keeps a terminator.
        // QByteArray::fromHex skips characters that are not hex digits, so a malformed digest
        // shows up here as a wrong length.
        if (host.isEmpty() || host.size() >= int(sizeof record.host) || pin.port <= 0 || pin.port > 65535 ||
            digest.size() != int(sizeof record.sha256)) {
            qWarning().noquote() << "engine TLS pin skipped:" << pin.host << pin.port;
            continue;
        }
        std::memcpy(record.host, host.constData(), size_t(host.size()));
        record.port = uint16_t(pin.port);
        std::memcpy(record.sha256, digest.constData(), sizeof record.sha256);
        records.push_back(record);
    }
    zplayer::IQPropertyStore* store = nullptr;
    if (ZFAILED(service->QueryInterface(&zplayer::IID_IQPropertyStore, reinterpret_cast<void**>(&store))) || !store)
        return false;
    // An empty list is sent too, as null with size 0.
    const ZRESULT hr = store->SetValue(zplayer::MEDIA_SERVICE_PROP_TLS_PINS, records.empty() ? nullptr : records.data(),
                                       uint32_t(records.size() * sizeof(zplayer::TlsPinRecord)));
    store->Release();
    if (ZFAILED(hr)) {
        qWarning().noquote() << "engine TLS pins refused" << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
        return false;
    }
    qInfo() << "engine TLS pins:" << records.size();
    return true;
}
