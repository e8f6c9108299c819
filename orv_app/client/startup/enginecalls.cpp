#include "startup/enginecalls.h"

#include "appstate/globaldata.h"

#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>

#include <QDebug>

void checkIsHEVCInstalled(zplayer::IQMediaService* service)
{
    if (!service) {
        qDebug() << "global data media service is null!!!";
        return;
    }
    zplayer::IQPropertyStore* store = nullptr;
    if (ZFAILED(service->QueryInterface(&zplayer::IID_IQPropertyStore, reinterpret_cast<void**>(&store))) || !store)
        return;
    uint8_t installed = 0;
    const bool value = ZSUCCEEDED(store->GetValue(zplayer::MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE, &installed, 1)) &&
                       installed != 0;
    GlobalData* gd = GlobalData::instance();
    if (value != gd->isHEVCInstalled()) {
        qDebug() << "check HEVC installed:" << value;
        gd->setHEVCInstalled(value);
    }
    const uint8_t flag = value ? 1 : 0;
    store->SetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &flag, 1);
    store->Release();
}

void checkPlayersReleased()
{
    qDebug() << "check player records: video players not built";
}
