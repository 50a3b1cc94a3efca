/*
 * Finds the usable model providers in two chained pool jobs: the first reads the cloud keys and
 * asks the Ollama server, the second probes the models of the providers found usable. Jobs work on
 * copied settings and hand their results back as queued calls, so flags, lists and verdicts are
 * written on the service's own thread without a lock. m_generation decides whether a late result
 * may still be published, while m_runningValidations counts overlapping validation runs. The
 * getters combine this state on demand, so each change to it is followed by changed().
 */
#include "ai/ProviderAvailabilityService.h"

#include "ai/LLMSession.h"
#include "ai/ModelCapabilities.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/SecretStoring.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <future>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Whatever is not OpenAI gets the Gemini setting, so callers must rule out Ollama first.
const SecretSetting &keySetting(ProviderType provider)
{
    return provider == ProviderType::openAI ? Settings::openAIAPIKey : Settings::geminiAPIKey;
}

} // namespace

// m_session is a reference: a session passed in must outlive the service, because running jobs
// keep its address.
ProviderAvailabilityService::ProviderAvailabilityService(ConfigStore &config, const LLMSession *session,
                                                         QObject *parent)
    : ProviderAvailability(parent), m_config(config),
      m_session(session ? *session : ModelValidationService::probeSession())
{
    // Further jobs queue in the pool. The threads a validation run starts through std::async come
    // on top of this limit.
    m_pool.setMaxThreadCount(8);
}

ProviderAvailabilityService::~ProviderAvailabilityService()
{
    // Cancel before waiting, since the wait lasts until the last job has returned. It must end
    // before the members go, because jobs use `this` and the address of the session.
    m_cancel.cancel();
    m_pool.waitForDone();
}

// `work` must touch only what it captured, as it runs beside the owner's thread; `then` may use
// the members freely. Both are moved along, and the inner lambda is mutable so that the result can
// be moved into `then`.
template <typename Work, typename Then>
void ProviderAvailabilityService::offThread(Work work, Then then)
{
    m_pool.start([this, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        // The destructor waits for the pool, so `this` is alive here; a call still
        // queued when it goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); },
            Qt::QueuedConnection);
    });
}

// `done` runs after the validation that follows the probe, or early when a newer refresh has taken
// over. It is not called if the service is destroyed first.
void ProviderAvailabilityService::refresh(ConfigStore &config, std::function<void()> done)
{
    // With refresh 1 still out, a second call makes this 2; when the first one's answer arrives, 1
    // != 2 and it is discarded.
    const quint64 generation = ++m_generation;

    // The keyring is read on the pool too: a read can take a bus round trip, start a
    // keyring daemon or wait for an unlock, and the refresh at start would hold the
    // first prompt behind it.
    struct Keys {
        QMap<ProviderType, SecretState> states;
        ModelValidationService::OllamaStatus ollama;
    };
    // Read here, on the caller's thread; the job gets only the copy.
    const QString base = config.get(Settings::ollamaBaseURL);
    // Turns null if the store is destroyed while the job runs, which the completion tests before
    // it reads settings again.
    QPointer<ConfigStore> guard(&config);
    offThread(
        [this, secrets = &config.secrets(), base, session = &m_session, cancel = m_cancel, generation] {
            Keys found;
            for (const ProviderType provider : {ProviderType::openAI, ProviderType::gemini})
                found.states.insert(provider, secrets->state(keySetting(provider).name()));
            // The cloud flags show before the local server answers (it may take its time-out).
            // `this` outlives the job (the destructor waits for the pool); a call still
            // queued when it goes is dropped with it.
            QMetaObject::invokeMethod(
                this,
                [this, generation, states = found.states] {
                    // The returned keys are dropped here. The completion applies the same states
                    // again and passes the keys on to the validation.
                    if (generation == m_generation)
                        applyKeyStates(states);
                },
                Qt::QueuedConnection);
            found.ollama = ModelValidationService::checkOllama(base, *session, cancel);
            return found;
        },
        [this, generation, guard, done = std::move(done)](Keys found) {
            // A newer refresh has taken over: what this one found is already stale.
            if (generation != m_generation || !guard) {
                // A superseded refresh still reports back, so its caller is not left waiting.
                if (done)
                    done();
                return;
            }
            const QMap<ProviderType, QString> keys = applyKeyStates(found.states);
            m_ollamaAvailable = found.ollama.running;
            m_ollamaModels.clear();
            // The default tag is cut, so "llama3:latest" is listed as "llama3" while "llama3:8b"
            // stays as it is. The loop copies each name because remove() edits in place.
            for (QString name : std::as_const(found.ollama.models))
                m_ollamaModels.append(name.remove(u":latest"_s));
            // Set before the signal, so that a receiver asking hasChecked() already gets true.
            m_hasChecked = true;
            Q_EMIT changed();
            validateAllModels(*guard, generation, keys, std::move(done));
        });
}

QMap<ProviderType, QString> ProviderAvailabilityService::applyKeyStates(const QMap<ProviderType, SecretState> &states)
{
    // Applied twice per refresh (as soon as read, then with the server's answer): said once.
    const bool first = m_keysGeneration != m_generation;
    // In refresh 3 the early call finds 2 here and counts as first; the completion then finds 3,
    // so it neither logs nor signals again.
    m_keysGeneration = m_generation;
    const bool openAIBefore = m_openAIAvailable;
    const bool geminiBefore = m_geminiAvailable;
    QMap<ProviderType, QString> inaccessible;
    QMap<ProviderType, QString> keys;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const ProviderType provider = it.key();
        const SecretState &state = it.value();
        bool available = false;
        // A key made only of blanks trims to empty: the provider counts as unavailable, yet no
        // reason is recorded as it would be for an unreadable key.
        if (state.kind == SecretState::Kind::present) {
            keys.insert(provider, state.value.trimmed());
            available = !keys.value(provider).isEmpty();
        } else if (state.kind == SecretState::Kind::unreadable) {
            const QString reason = state.error ? state.error->reason() : QString();
            inaccessible.insert(provider, reason);
            if (first)
                qCCritical(OrvLog::config, "Credential inaccessible for %s: %s", qUtf8Printable(toRaw(provider)),
                           qUtf8Printable(reason));
        }
        (provider == ProviderType::openAI ? m_openAIAvailable : m_geminiAvailable) = available;
    }
    // Every view of the providers rebuilds on the signal: nothing new, no signal.
    const bool differs = openAIBefore != m_openAIAvailable || geminiBefore != m_geminiAvailable
                         || inaccessible != m_inaccessible;
    // Overwritten only after the comparison above, which needs the previous reasons.
    m_inaccessible = inaccessible;
    // The second application stays silent because refresh() emits changed() itself right after it.
    if (first && differs)
        Q_EMIT changed();
    return keys;
}

void ProviderAvailabilityService::validateAllModels(ConfigStore &config, quint64 generation,
                                                    const QMap<ProviderType, QString> &keys,
                                                    std::function<void()> done)
{
    // A counter, not a flag, because runs of successive refreshes can overlap: with two under way,
    // the end of the older leaves 1 and isValidatingModels() stays true.
    ++m_runningValidations;
    Q_EMIT changed();

    // A snapshot by value, so the job reads neither the store nor the members from another thread.
    struct Run {
        bool openAI, gemini, ollama;
        QString openAIKey, geminiKey, ollamaBase;
        QUrl openAIEndpoint, geminiBase;
        QStringList ollamaList;
    };
    // The values follow the declaration order of Run, so a new field needs its value at the same
    // position. A provider without a key in the map gets an empty string.
    const Run run{m_openAIAvailable,
                  m_geminiAvailable,
                  m_ollamaAvailable,
                  keys.value(ProviderType::openAI),
                  keys.value(ProviderType::gemini),
                  config.get(Settings::ollamaBaseURL),
                  QUrl(config.get(Settings::openAIBaseURL)),
                  QUrl(config.get(Settings::geminiBaseURL)),
                  ollamaList()};
    struct Outcome {
        ModelValidationResults openAI, gemini, ollama;
    };
    offThread(
        [run, session = &m_session, cancel = m_cancel] {
            using namespace ModelValidationService;
            // The two cloud providers get a thread each and Ollama uses the pool thread, so the
            // run lasts about as long as the slowest of the three. Capturing by reference holds
            // because both futures are waited for before this job's locals go.
            auto openAI = std::async(std::launch::async, [&] {
                return run.openAI ? validateOpenAIModels(run.openAIKey, modelCatalogue(ProviderType::openAI),
                                                         run.openAIEndpoint, *session, cancel)
                                  : ModelValidationResults();
            });
            auto gemini = std::async(std::launch::async, [&] {
                return run.gemini ? validateGeminiModels(run.geminiKey, modelCatalogue(ProviderType::gemini),
                                                         run.geminiBase, *session, cancel)
                                  : ModelValidationResults();
            });
            ModelValidationResults ollama =
                run.ollama ? validateOllamaModels(run.ollamaBase, run.ollamaList, *session, cancel)
                           : ModelValidationResults();
            return Outcome{openAI.get(), gemini.get(), std::move(ollama)};
        },
        [this, generation, done = std::move(done)](Outcome outcome) {
            // Counted down for superseded runs too; otherwise isValidatingModels() would stay true
            // for good.
            --m_runningValidations;
            // Only the newest refresh publishes its verdicts.
            if (generation == m_generation) {
                const std::pair<ProviderType, const ModelValidationResults *> maps[] = {
                    {ProviderType::openAI, &outcome.openAI},
                    {ProviderType::gemini, &outcome.gemini},
                    {ProviderType::ollama, &outcome.ollama}};
                // Verdicts are merged by model name: a model this run did not probe keeps its
                // earlier one.
                for (const auto &[provider, results] : maps) {
                    for (auto it = results->cbegin(); it != results->cend(); ++it)
                        m_results.insert(it.key(), it.value());
                }
                // The passed sets, by contrast, are replaced outright. A provider that was not
                // probed ends with an empty set, which sends filterValidated() to its fallback
                // rules.
                for (const auto &[provider, results] : maps) {
                    QSet<QString> passed;
                    for (auto it = results->cbegin(); it != results->cend(); ++it) {
                        if (it.value().isValid)
                            passed.insert(it.key());
                    }
                    m_validated.insert(provider, passed);
                }
                for (const auto &[provider, results] : maps)
                    logValidationSummary(*results, provider);
            }
            // Sent even when the verdicts were discarded, since the end of a run can change
            // isValidatingModels().
            Q_EMIT changed();
            if (done)
                done();
        });
}

void ProviderAvailabilityService::revalidateModel(const QString &model, ProviderType provider)
{
    revalidateModel(model, provider, {});
}

// Takes no part in the generations: the verdict is stored whenever it arrives, for this one model,
// and the other verdicts stay untouched.
void ProviderAvailabilityService::revalidateModel(const QString &model, ProviderType provider,
                                                  std::function<void()> done)
{
    QString key;
    // Ollama is probed without a key, and keySetting() would return Gemini's for it.
    if (provider != ProviderType::ollama)
        key = m_config.secrets().value(keySetting(provider).name()).value_or(QString());
    QString target;
    if (provider == ProviderType::ollama)
        target = m_config.get(Settings::ollamaBaseURL);
    else
        target = m_config.get(provider == ProviderType::openAI ? Settings::openAIBaseURL : Settings::geminiBaseURL);
    offThread(
        [model, provider, key, target, session = &m_session, cancel = m_cancel] {
            using namespace ModelValidationService;
            switch (provider) {
            case ProviderType::ollama: return validateOllamaModels(target, {model}, *session, cancel);
            case ProviderType::openAI: return validateOpenAIModels(key, {model}, QUrl(target), *session, cancel);
            case ProviderType::gemini: return validateGeminiModels(key, {model}, QUrl(target), *session, cancel);
            }
            // Reached only for a value no case covers; the empty result then becomes a failed
            // verdict below.
            return ModelValidationResults();
        },
        [this, model, provider, done = std::move(done)](const ModelValidationResults &results) {
            // A probe that returned no entry for the model counts as failed, with this fixed text
            // as its error.
            const ModelValidationResult result =
                results.value(model, ModelValidationResult::invalid(u"Validação falhou"_s));
            m_results.insert(model, result);
            // operator[] creates an empty set for a provider that has none yet, so the reference
            // can be edited directly.
            QSet<QString> &set = m_validated[provider];
            if (result.isValid) {
                set.insert(model);
            } else {
                set.remove(model);
                qCCritical(OrvLog::ai, "Modelo %s (%s) inválido: %s", qUtf8Printable(model),
                           qUtf8Printable(displayName(provider)), qUtf8Printable(result.error.value_or(QString())));
            }
            Q_EMIT changed();
            if (done)
                done();
        });
}

void ProviderAvailabilityService::logValidationSummary(const ModelValidationResults &results,
                                                       ProviderType provider) const
{
    // A provider that was not probed has no results and gets no summary line.
    if (results.isEmpty())
        return;
    // long matches the %ld in the format. Five results with three valid ones print "3 OK, 2
    // falhou", followed by one line per failure.
    long ok = 0;
    for (const ModelValidationResult &r : results)
        ok += r.isValid ? 1 : 0;
    qCInfo(OrvLog::ai, "%s model validation: %ld OK, %ld falhou", qUtf8Printable(displayName(provider)), ok,
           long(results.size()) - ok);
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        if (!it.value().isValid)
            qCCritical(OrvLog::ai, "  ✗ %s: %s", qUtf8Printable(it.key()),
                       qUtf8Printable(it.value().error.value_or(u"erro desconhecido"_s)));
    }
}

bool ProviderAvailabilityService::isAvailable(ProviderType provider) const
{
    switch (provider) {
    case ProviderType::ollama: return m_ollamaAvailable;
    case ProviderType::openAI: return m_openAIAvailable;
    case ProviderType::gemini: return m_geminiAvailable;
    }
    return false;
}

QList<ProviderType> ProviderAvailabilityService::availableProviders() const
{
    QList<ProviderType> out;
    // This order is also the order of preference when the default provider is unavailable.
    for (const ProviderType p : {ProviderType::ollama, ProviderType::openAI, ProviderType::gemini}) {
        if (isAvailable(p))
            out.append(p);
    }
    return out;
}

// With Gemini as the default but only Ollama and OpenAI available, the answer is Ollama, the first
// in the list.
std::optional<ProviderType> ProviderAvailabilityService::bestAvailableProvider() const
{
    const QList<ProviderType> available = availableProviders();
    const ProviderType preferred = m_config.get(Settings::defaultProvider);
    if (available.contains(preferred))
        return preferred;
    if (available.isEmpty())
        return std::nullopt;
    return available.first();
}

// The validation run probes this same list, so the built-in names are tried when a running server
// listed none.
QStringList ProviderAvailabilityService::ollamaList() const
{
    return m_ollamaModels.isEmpty() ? modelCatalogue(ProviderType::ollama) : m_ollamaModels;
}

QStringList ProviderAvailabilityService::availableModels(ProviderType provider) const
{
    // Ollama gets a list even while its server is down, whereas a cloud provider without a usable
    // key gets none.
    if (provider == ProviderType::ollama)
        return filterValidated(ollamaList(), provider);
    if (!isAvailable(provider))
        return {};
    return filterValidated(modelCatalogue(provider), provider);
}

// Also true before the first refresh and when a running server lists no models.
bool ProviderAvailabilityService::modelsAreFallback(ProviderType provider) const
{
    return provider == ProviderType::ollama && m_ollamaModels.isEmpty();
}

QStringList ProviderAvailabilityService::filterValidated(const QStringList &list, ProviderType provider) const
{
    const QSet<QString> validated = m_validated.value(provider);
    QStringList out;
    // Walking the list rather than the set keeps its order: a, b, c with c and a validated gives
    // a, c.
    if (!validated.isEmpty()) {
        for (const QString &m : list) {
            if (validated.contains(m))
                out.append(m);
        }
        return out;
    }
    // Nothing has passed yet but probes are running, so the full list is offered until they
    // report.
    if (isValidatingModels())
        return list;
    // Only known failures are dropped: if a failed and b was never probed, b remains. When every
    // model has failed, the list is empty.
    for (const QString &m : list) {
        const auto it = m_results.constFind(m);
        if (it == m_results.cend() || it->isValid)
            out.append(m);
    }
    return out;
}

} // namespace orv

#include "moc_ProviderAvailabilityService.cpp"
