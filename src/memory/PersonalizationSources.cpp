#include "memory/PersonalizationSources.h"

#include <QPointer>

namespace orv::PersonalizationSources {

namespace {
QPointer<HistoryInsightsSource> g_insights;
QPointer<SystemProfileSource> g_profile;
} // namespace

HistoryInsightsSource *historyInsights()
{
    return g_insights.data();
}

SystemProfileSource *systemProfile()
{
    return g_profile.data();
}

void setHistoryInsights(HistoryInsightsSource *source)
{
    g_insights = source;
}

void setSystemProfile(SystemProfileSource *source)
{
    g_profile = source;
}

} // namespace orv::PersonalizationSources
