// Every class of the library, for the factories.
#pragma once

#include "colour.h"
#include "ffaudio.h"
#include "ffvideodec.h"
#include "ffvideoenc.h"
#include "jpeg.h"
#include "vivotek.h"
