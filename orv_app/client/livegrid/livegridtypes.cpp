#include "livegridtypes.h"
