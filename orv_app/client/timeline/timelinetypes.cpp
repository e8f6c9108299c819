#include "timelinetypes.h"
