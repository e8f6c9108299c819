// Property tables of the engine's players: one row per property id with its
// size, the name it is logged under, the player kinds it reaches, how its
// field is read and how a new value is applied. SetValue and GetValue of a
// layer become a look-up, a size check and the row's hook; ids a layer has
// no row for go to the layer below.
#pragma once

#include <zcom/result_codes.h>

#include <cstdint>
#include <cstring>
#include <span>

namespace zplayer {

// Player kinds a row reaches (bits of StreamPlayerKind's groups).
enum PropertyKinds : uint32_t {
    PROP_KINDS_LIVE = 0x1,
    PROP_KINDS_PLAYBACK = 0x2,
    PROP_KINDS_FILE = 0x4,
    PROP_KINDS_ANY = 0x7,
    // Values only the second-generation players have (refused by the first).
    PROP_SECOND_GENERATION = 0x8,
    // A value set with any length up to `size` (a text); read with `size`.
    // A text of no bytes at all has not even its terminator and is refused.
    PROP_ANY_LENGTH = 0x10,
};

// No property has id 0; a layer may refuse it before any look-up.
inline constexpr int32_t kNoPropertyId = 0;

template <class Owner> struct PropertyRow {
    int32_t id;
    uint32_t size;       // sizeof the value; callers pass at least this much
    const char* logName; // the name the value is logged under
    uint32_t kinds;      // PropertyKinds the value reaches
    // The field: writes `size` bytes to out. Null for a value that cannot be read.
    ZRESULT (*read)(Owner& owner, const PropertyRow& row, void* out);
    // The apply hook: `value` holds `given` bytes, at least `size` unless the
    // row takes any length. Null for a read-only value.
    ZRESULT (*apply)(Owner& owner, const PropertyRow& row, const void* value, uint64_t given);
};

template <class Owner> const PropertyRow<Owner>* FindPropertyRow(std::span<const PropertyRow<Owner>> rows, int32_t id)
{
    for (const auto& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// The value of a row, copied out of the caller's bytes (which may lie unaligned).
template <class T> T ReadPropertyValue(const void* value)
{
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

// Copies a field into the caller's bytes; for read hooks.
template <class T> ZRESULT WritePropertyValue(void* out, const T& v)
{
    std::memcpy(out, &v, sizeof v);
    return ZCOM_S_OK;
}

// True when the table has a settable row for id; *rc is then the result.
template <class Owner>
bool SetPropertyByTable(std::span<const PropertyRow<Owner>> rows, Owner& owner, int32_t id, const void* data,
                        uint64_t size, ZRESULT* rc)
{
    const PropertyRow<Owner>* row = FindPropertyRow(rows, id);
    if (!row || !row->apply)
        return false;
    const uint64_t need = (row->kinds & PROP_ANY_LENGTH) ? 1 : row->size;
    *rc = (!data || size < need) ? ZCOM_E_INVALIDARG : row->apply(owner, *row, data, size);
    return true;
}

// True when the table has a readable row for id; *rc is then the result.
template <class Owner>
bool GetPropertyByTable(std::span<const PropertyRow<Owner>> rows, Owner& owner, int32_t id, void* data, uint64_t size,
                        ZRESULT* rc)
{
    const PropertyRow<Owner>* row = FindPropertyRow(rows, id);
    if (!row || !row->read)
        return false;
    *rc = (!data || size < row->size) ? ZCOM_E_INVALIDARG : row->read(owner, *row, data);
    return true;
}

} // namespace zplayer
