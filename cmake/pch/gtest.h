// GoogleTest, for the test sources (cmake/OrvPch.cmake).
#pragma once

#include <gtest/gtest.h>
