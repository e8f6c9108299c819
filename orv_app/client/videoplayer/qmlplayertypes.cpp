#include "qmlplayertypes.h"
