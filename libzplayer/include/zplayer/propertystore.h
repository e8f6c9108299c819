// IQPropertyStore: numeric property ids of an object, read and written in the
// width each id prescribes (a boolean as one byte, a 32-bit integer as four
// bytes, a record as its full size). Each class documents its own ids.
#pragma once

#include <zcom/iqunknown.h>

namespace zplayer {

struct IQPropertyStore : IQUnknown {
    ZCOM_INTERFACE_ID("009EB60E-C3F7-4C4B-B16B-86F0CBB3A5CD");

    // data: size bytes of the value (borrowed). Unknown id ZCOM_E_NOTSUPPORTED; null
    // data or size below the id's width ZCOM_E_INVALIDARG.
    virtual ZRESULT SetValue(int32_t id, const void* data, uint32_t size) = 0;
    // data: the caller's buffer of size bytes. Same failures as SetValue.
    virtual ZRESULT GetValue(int32_t id, void* data, uint32_t size) = 0;

protected:
    ~IQPropertyStore() = default;
};

inline constexpr ZIID IID_IQPropertyStore = IQPropertyStore::kIid;

} // namespace zplayer
