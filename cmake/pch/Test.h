// Precompiled for the test executables of QtCore-only libraries.
#pragma once
#include "Core.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
