#include "discoverytypes.h"
