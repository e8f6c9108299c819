// The class table behind ZPlayerCreateInstance and IQMediaService::CreateInstance.
//
// The rows (class ids in search order) are fixed in classtable.cpp. A class
// joins its row from its own .cpp file with
//
//     ZPLAYER_REGISTER_CLASS(zplayer::CLSID_MediaPlayer2, CMediaPlayer2Factory);
//
// where the factory has the signature of ClassFactoryFn (usually
// zcom_ext::CreateComObject<zplayer::CMediaPlayer2>). A row nobody registered
// answers ZCOM_E_CLASS_NOT_AVAILABLE ("class not available"). Registrations run while the
// library loads, before any call can reach the table; a class id that has no
// row is appended after the fixed rows.
#pragma once

#include <zcom/zcom_types.h>

namespace zplayer {

using ClassFactoryFn = ZRESULT (*)(const ZIID* iid, void** out);

class ClassRegistrar {
public:
    ClassRegistrar(const ZCLSID& clsid, ClassFactoryFn factory) noexcept;
};

// Looks clsid up in table order and runs its factory. ZCOM_E_POINTER for a null
// clsid, iid or out; ZCOM_E_CLASS_NOT_AVAILABLE for an unknown or unavailable class (out
// untouched); otherwise the factory's result.
ZRESULT CreateClassInstance(const ZCLSID* clsid, const ZIID* iid, void** out) noexcept;

// Number of fixed rows (tests).
int FixedClassRowCount() noexcept;

} // namespace zplayer

#define ZPLAYER_CLASS_CAT2(a, b) a##b
#define ZPLAYER_CLASS_CAT(a, b) ZPLAYER_CLASS_CAT2(a, b)
#define ZPLAYER_REGISTER_CLASS(clsid, factory)                                                                         \
    static const ::zplayer::ClassRegistrar ZPLAYER_CLASS_CAT(s_zplayerClassRegistrar_, __LINE__)(clsid, factory)
