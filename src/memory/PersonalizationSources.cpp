#include "memory/PersonalizationSources.h"

namespace orv {

void SystemProfileSource::requestIfStale()
{
    // On the source's thread at once, from a prompt builder's thread on its next turn.
    QMetaObject::invokeMethod(this, [this] { refresh(false); });
}

} // namespace orv

#include "moc_PersonalizationSources.cpp"
