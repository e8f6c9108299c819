#pragma once

// The 3-D e-map's QML types, as the registry includes them: the surface,
// homography calibration, people projection and the marker model.

#include "homographycontroller.h"
#include "humanmapprojector.h"
#include "humanmarkermodel.h"
#include "zoltemapsurface.h"
