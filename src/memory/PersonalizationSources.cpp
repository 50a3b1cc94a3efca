#include "memory/PersonalizationSources.h"

#include <QPointer>

namespace orv {

void SystemProfileSource::requestIfStale()
{
    // On the source's thread at once, from a prompt builder's thread on its next turn.
    QMetaObject::invokeMethod(this, [this] { refresh(false); });
}

} // namespace orv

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
