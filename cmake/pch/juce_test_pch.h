// The test programs' precompiled header: JUCE's headers and GoogleTest (cmake/JucePch.cmake).
#pragma once
#include "juce_pch.h"
#include <gtest/gtest.h>
