// Every class of the library, for the factories.
#pragma once

#include "colour.h"
#include "ffaudio.h"
