#pragma once
// The log channels of the application, one category each under the subsystem
// identifier "com.vorda.orvoperator". Use as qCWarning(orv::OrvLog::config, ...).
// Info and debug are off unless QT_LOGGING_RULES turns them on.
#include <QLoggingCategory>

namespace orv::OrvLog {
Q_DECLARE_LOGGING_CATEGORY(general)
Q_DECLARE_LOGGING_CATEGORY(terminal)
Q_DECLARE_LOGGING_CATEGORY(ai)
Q_DECLARE_LOGGING_CATEGORY(safety)
Q_DECLARE_LOGGING_CATEGORY(config)
Q_DECLARE_LOGGING_CATEGORY(git)
Q_DECLARE_LOGGING_CATEGORY(whatsapp)
Q_DECLARE_LOGGING_CATEGORY(persistence)
} // namespace orv::OrvLog
