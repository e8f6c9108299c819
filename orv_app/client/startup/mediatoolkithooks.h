#pragma once
// The media toolkit the client's players share: GlobalData holds one
// reference, made at init through the engine's export and released at close.

#include "appstate/globaldata.h"

#include <zplayer/mediatoolkit.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

// Fills the toolkit hooks of hooks from the engine's export; without an
// engine (create null) they stay empty and the run has no toolkit.
inline void setMediaToolkitHooks(GlobalData::Hooks& hooks, PFN_ZPlayerCreateInstance create)
{
    if (!create)
        return;
    hooks.createMediaToolkit = [create]() -> zplayer::IQMediaToolkit* {
        void* out = nullptr;
        if (ZFAILED(create(&zplayer::CLSID_MediaToolkit, &zplayer::IID_IQMediaToolkit, &out)))
            return nullptr;
        return static_cast<zplayer::IQMediaToolkit*>(out);
    };
    hooks.releaseMediaToolkit = [](zplayer::IQMediaToolkit* toolkit) {
        if (toolkit)
            toolkit->Release();
    };
}
