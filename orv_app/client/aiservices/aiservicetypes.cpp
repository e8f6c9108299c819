#include "aiservicetypes.h"
