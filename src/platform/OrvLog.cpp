/*
 * Defines the categories that the header declares, once for the whole program. A channel added
 * there needs its definition here as well, or code that logs to it will not link.
 */
#include "platform/OrvLog.h"

namespace orv::OrvLog {
Q_LOGGING_CATEGORY(general, "com.vorda.orvoperator.general", QtWarningMsg)
Q_LOGGING_CATEGORY(terminal, "com.vorda.orvoperator.terminal", QtWarningMsg)
Q_LOGGING_CATEGORY(ai, "com.vorda.orvoperator.ai", QtWarningMsg)
Q_LOGGING_CATEGORY(safety, "com.vorda.orvoperator.safety", QtWarningMsg)
Q_LOGGING_CATEGORY(config, "com.vorda.orvoperator.config", QtWarningMsg)
Q_LOGGING_CATEGORY(git, "com.vorda.orvoperator.git", QtWarningMsg)
Q_LOGGING_CATEGORY(whatsapp, "com.vorda.orvoperator.whatsapp", QtWarningMsg)
Q_LOGGING_CATEGORY(persistence, "com.vorda.orvoperator.persistence", QtWarningMsg)
} // namespace orv::OrvLog
