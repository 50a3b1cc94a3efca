#pragma once
// How the git engine reaches a language model for a commit message without knowing the
// model layer: app fills the factory over ModelRouter.
#include "models/ProviderType.h"

#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace orv {

class CommitMessageClient {
public:
    virtual ~CommitMessageClient() = default;
    // One request that is not streamed; each message has "role" and "content".
    // Blocking; called from a worker. The error is the text to show.
    virtual std::expected<QString, QString> sendRaw(const QList<QMap<QString, QString>> &messages) = 0;
};

// The client of a provider and model (JSON mode as asked).
using CommitMessageRouter =
    std::function<std::shared_ptr<CommitMessageClient>(ProviderType provider, const QString &model, bool jsonMode)>;

} // namespace orv
