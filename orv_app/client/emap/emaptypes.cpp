#include "emaptypes.h"
