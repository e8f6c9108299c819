// Every class of the library, for the factories.
#pragma once

#include "ffaudio.h"

namespace zcodec {
int ClassTableSize() noexcept;
}
