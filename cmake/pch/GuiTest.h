// Precompiled for the test executables of the widget libraries.
#pragma once
#include "Gui.h"
#include "Test.h"
