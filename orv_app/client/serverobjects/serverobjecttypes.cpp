#include "serverobjecttypes.h"
