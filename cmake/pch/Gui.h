// Precompiled for the widget libraries: Core.h plus the widgets most views use.
#pragma once
#include "Core.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
