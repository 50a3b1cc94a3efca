/*
 * Turns live requests into per-model verdicts. For OpenAI and Gemini, the list functions hand a
 * single-model validator to probeAll(), which runs it on pool threads and gathers the results by
 * model name; each validator builds a body, sends it through the given session and looks for
 * non-empty reply text. For Ollama, getTags() reads the server's list once, and the catalogue is
 * matched against it without generating anything. Failures come back as LLMResult errors or empty
 * values and are turned into invalid verdicts at the end. The lazily built probe session is the
 * one object shared between calls.
 */
#include "ai/ModelValidationService.h"

#include "ai/LLMSession.h"
#include "ai/ModelCapabilities.h"
#include "ai/ProviderSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThreadPool>

#include <chrono>
#include <mutex>

using namespace Qt::StringLiterals;

namespace orv {

// The time stamp takes part in the defaulted operator==, so two valid verdicts made at different
// moments compare unequal.
ModelValidationResult ModelValidationResult::valid()
{
    return {true, std::nullopt, QDateTime::currentDateTimeUtc()};
}

ModelValidationResult ModelValidationResult::invalid(const QString &error)
{
    return {false, error, QDateTime::currentDateTimeUtc()};
}

namespace ModelValidationService {

namespace {

// Set both on the probe session and on each generation request, so a probe sent through another
// session keeps the same limit.
constexpr std::chrono::seconds kProbeTimeout{45};
// Listing tags needs no generation, so a server that stays silent for 3 seconds is treated as
// absent and the caller isn't held for long.
constexpr std::chrono::seconds kOllamaTimeout{3};

QString trimmedKey(const QString &key)
{
    return key.trimmed();
}

// Keeps the first occurrence of each name in catalogue order: a, b, a becomes a, b. Results are
// keyed by name, so probing a repeated model again would cost a request and add nothing.
QStringList distinct(const QStringList &catalog)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &m : catalog) {
        if (!seen.contains(m)) {
            seen.insert(m);
            out.append(m);
        }
    }
    return out;
}

// Every model probed at once, each on its own thread: a run lasts as long as its
// slowest probe.
template <typename Probe>
ModelValidationResults probeAll(const QString &apiKey, const QStringList &catalog, Probe probe)
{
    ModelValidationResults results;
    const QString key = trimmedKey(apiKey);
    const QStringList models = distinct(catalog);
    // Without a key no request is sent, yet every distinct model still gets an entry, so callers
    // can look up a catalogue name without a special case.
    if (key.isEmpty()) {
        for (const QString &m : models)
            results.insert(m, ModelValidationResult::invalid(u"API key ausente"_s));
        return results;
    }
    if (models.isEmpty())
        return results;
    std::mutex lock;
    QThreadPool pool;
    // A pool of its own, with as many threads as models, keeps a probe from queuing behind another
    // and leaves the global pool free while these threads block on the network.
    pool.setMaxThreadCount(int(models.size()));
    for (const QString &m : models) {
        // The name is copied into the task; key, probe, lock and results are captured by reference
        // and must outlive it.
        pool.start([&, m] {
            ModelValidationResult r = probe(key, m);
            // Taken only after the probe has returned. Holding it during the request would run the
            // probes one after another; it protects just the insertion into the shared hash.
            const std::scoped_lock guard(lock);
            results.insert(m, std::move(r));
        });
    }
    // Has to come before the return, because the running tasks still refer to this function's
    // locals.
    pool.waitForDone();
    return results;
}

// "HTTP <code>: " and the first 200 characters of the body, the key masked out first.
QString statusText(const LLMResponse &response, const QString &key)
{
    QString body = response.errorBodyText();
    // The truncation mark is four characters long: a space, two brackets and the ellipsis. It is
    // dropped so that it doesn't take up room in the excerpt.
    if (response.bodyTruncated && body.endsWith(u" […]"_s))
        body.chop(4);
    // An empty search string matches at every position and would fill the text with asterisks,
    // hence the test. Masking precedes the cut to 200 characters because a key lying across that
    // boundary would otherwise no longer match and its first part would stay readable.
    if (!key.isEmpty())
        body.replace(key, u"***"_s);
    return u"HTTP "_s + QString::number(response.status) + u": "_s + body.left(200);
}

// Used unchanged by both OpenAI request forms, as "input" in one and as "messages" in the other.
QJsonArray probeMessages()
{
    return QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, probeText()}}};
}

// The reply text of an OpenAI probe, or the error it ends with.
LLMResult<QString> postOpenAI(const QString &apiKey, const QUrl &endpoint, const QString &path,
                              const QJsonObject &payload, const LLMSession &session, const CancellationToken &cancel)
{
    if (!isHttpAddress(endpoint))
        return std::unexpected(LLMError::invalidURL());
    QUrl url = endpoint;
    // Trailing slashes are removed so that "/v1/" and "/v1" both lead to "/v1/responses". Only the
    // path component is replaced; the rest of the endpoint stays as given.
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);
    LLMRequest request = jsonPost(url, payload, {{"Authorization", "Bearer " + apiKey.toUtf8()}});
    request.timeout = kProbeTimeout;
    const LLMResult<LLMResponse> response = session.send(request, cancel);
    if (!response)
        return std::unexpected(response.error());
    // A rejected key gets the dedicated key error; other statuses are reported with their code and
    // an excerpt of the body.
    if (response->status == 401)
        return std::unexpected(LLMError::missingAPIKey());
    if (response->status != 200)
        return std::unexpected(LLMError::api(statusText(*response, apiKey)));
    const LLMResult<QJsonDocument> doc = response->json();
    if (!doc)
        return std::unexpected(doc.error());
    if (!doc->isObject())
        return std::unexpected(LLMError::invalidResponse());
    const QJsonObject object = doc->object();
    // The two endpoints answer in different shapes, so the path chosen by openAIProbe() also
    // selects how the reply is read.
    if (path == u"/responses"_s)
        return extractResponsesText(object);
    const QJsonArray choices = object.value(u"choices"_s).toArray();
    // first() must not be called on an empty array, so a missing or empty "choices" becomes an
    // undefined value that the next test rejects.
    const QJsonValue content =
        choices.isEmpty() ? QJsonValue() : choices.first().toObject().value(u"message"_s).toObject().value(u"content"_s);
    // A null or missing content is an invalid response. An empty string passes here and is judged
    // by validateOpenAIModel().
    if (!content.isString())
        return std::unexpected(LLMError::invalidResponse());
    return content.toString();
}

} // namespace

QString probeText()
{
    // The word JSON has to stay in the text: OpenAI's JSON mode refuses a request whose messages
    // don't mention it.
    return u"Reply with JSON: {\"ok\":true}"_s;
}

// Built on the first call, with initialisation that C++ makes thread-safe, and kept until the
// program ends, so the reference can serve as a default argument and be used from pool threads.
const LLMSession &probeSession()
{
    static const LLMSession session([] {
        LLMSession::Configuration c;
        c.requestTimeout = kProbeTimeout;
        c.resourceTimeout = std::chrono::seconds(60);
        c.waitsForConnectivity = false;
        return c;
    }());
    return session;
}

// The model's capabilities decide the endpoint, and path and body are returned together because
// neither is valid with the other's counterpart.
std::pair<QString, QJsonObject> openAIProbe(const QString &model)
{
    const ModelCapabilities caps = capabilities(model);
    if (caps.requiresResponsesAPI) {
        return {u"/responses"_s,
                QJsonObject{{u"model"_s, model},
                            {u"input"_s, probeMessages()},
                            {u"text"_s, QJsonObject{{u"format"_s, QJsonObject{{u"type"_s, u"json_object"_s}}}}},
                            {u"reasoning"_s, QJsonObject{{u"effort"_s, u"low"_s}}}}};
    }
    // The answer asked for is a few characters long, so 32 tokens bound the cost of a chat probe.
    QJsonObject body{{u"model"_s, model},
                     {u"messages"_s, probeMessages()},
                     {u"response_format"_s, QJsonObject{{u"type"_s, u"json_object"_s}}},
                     {u"max_tokens"_s, 32}};
    // Sent only to models reported as reasoning ones, since others may refuse the parameter.
    if (caps.supportsReasoning)
        body.insert(u"reasoning_effort"_s, u"low"_s);
    return {u"/chat/completions"_s, body};
}

QJsonObject geminiProbeBody()
{
    return QJsonObject{
        {u"contents"_s,
         QJsonArray{QJsonObject{{u"role"_s, u"user"_s},
                                {u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, probeText()}}}}}}},
        {u"generationConfig"_s, QJsonObject{{u"temperature"_s, 0},
                                            {u"maxOutputTokens"_s, 32},
                                            {u"responseMimeType"_s, u"application/json"_s}}}};
}

// Prefers the top-level "output_text" and otherwise walks the "output" list. With a "reasoning"
// item followed by a "message" whose content has an "output_text" part, the first is skipped and
// the part's text is returned. The first non-empty text wins; later parts are not joined to it.
QString extractResponsesText(const QJsonObject &object)
{
    const QString direct = object.value(u"output_text"_s).toString();
    if (!direct.isEmpty())
        return direct;
    for (const QJsonValue &item : object.value(u"output"_s).toArray()) {
        const QJsonObject o = item.toObject();
        if (o.value(u"type"_s).toString() != u"message"_s)
            continue;
        for (const QJsonValue &part : o.value(u"content"_s).toArray()) {
            const QJsonObject p = part.toObject();
            const QString text = p.value(u"text"_s).toString();
            if (p.value(u"type"_s).toString() == u"output_text"_s && !text.isEmpty())
                return text;
        }
    }
    // Missing or mistyped fields also end here, because the JSON conversions yield empty values
    // instead of failing. The caller reports this as an empty reply.
    return {};
}

// Any non-empty text makes the model valid. The reply isn't parsed or compared with the requested
// JSON, as the probe asks whether the model answers, not how well.
ModelValidationResult validateOpenAIModel(const QString &apiKey, const QString &model, const QUrl &endpoint,
                                          const LLMSession &session, const CancellationToken &cancel)
{
    const auto [path, payload] = openAIProbe(model);
    const LLMResult<QString> reply = postOpenAI(apiKey, endpoint, path, payload, session, cancel);
    if (!reply)
        return ModelValidationResult::invalid(reply.error().errorDescription());
    if (reply->isEmpty())
        return ModelValidationResult::invalid(path == u"/responses"_s ? u"Resposta vazia (Responses API)"_s
                                                                      : u"Resposta vazia (Chat Completions)"_s);
    return ModelValidationResult::valid();
}

ModelValidationResult validateGeminiModel(const QString &apiKey, const QString &model, const QUrl &baseURL,
                                          const LLMSession &session, const CancellationToken &cancel)
{
    if (!isHttpAddress(baseURL))
        return ModelValidationResult::invalid(u"URL inválida"_s);
    // The model is an escaped path segment; the key goes in a header, never the address.
    QByteArray address = baseURL.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The address is assembled as encoded bytes so that the model name remains one path segment: a
    // slash in it becomes %2F and can't add a path level.
    while (address.endsWith('/'))
        address.chop(1);
    address += "/v1beta/models/" + QUrl::toPercentEncoding(model) + ":generateContent";
    // Strict parsing reports a malformed address as invalid where the tolerant mode would try to
    // repair it.
    const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
    if (!url.isValid())
        return ModelValidationResult::invalid(u"URL inválida"_s);
    LLMRequest request = jsonPost(url, geminiProbeBody(), {{"x-goog-api-key", apiKey.toUtf8()}});
    request.timeout = kProbeTimeout;
    const LLMResult<LLMResponse> response = session.send(request, cancel);
    if (!response)
        return ModelValidationResult::invalid(response.error().errorDescription());
    if (response->status != 200)
        return ModelValidationResult::invalid(statusText(*response, apiKey));
    const LLMResult<QJsonDocument> doc = response->json();
    if (!doc)
        return ModelValidationResult::invalid(doc.error().errorDescription());
    // A document that isn't an object yields an empty object here, so an unexpected shape ends as
    // an empty reply further down.
    const QJsonArray candidates = doc->object().value(u"candidates"_s).toArray();
    const QJsonArray parts = candidates.isEmpty()
                                 ? QJsonArray()
                                 : candidates.first().toObject().value(u"content"_s).toObject().value(u"parts"_s).toArray();
    const QString text = parts.isEmpty() ? QString() : parts.first().toObject().value(u"text"_s).toString();
    if (text.isEmpty())
        return ModelValidationResult::invalid(u"Resposta vazia"_s);
    return ModelValidationResult::valid();
}

// The lambda may hold endpoint, session and token by reference because probeAll() returns only
// after its pool has finished.
ModelValidationResults validateOpenAIModels(const QString &apiKey, const QStringList &catalog, const QUrl &endpoint,
                                            const LLMSession &session, const CancellationToken &cancel)
{
    return probeAll(apiKey, catalog, [&](const QString &key, const QString &model) {
        return validateOpenAIModel(key, model, endpoint, session, cancel);
    });
}

ModelValidationResults validateGeminiModels(const QString &apiKey, const QStringList &catalog, const QUrl &baseURL,
                                            const LLMSession &session, const CancellationToken &cancel)
{
    return probeAll(apiKey, catalog, [&](const QString &key, const QString &model) {
        return validateGeminiModel(key, model, baseURL, session, cancel);
    });
}

namespace {

// GET <base>/api/tags; nothing when no exchange took place or the answer is no JSON.
std::optional<std::pair<int, QJsonDocument>> getTags(const QString &baseURL, const LLMSession &session,
                                                            const CancellationToken &cancel)
{
    const QUrl url(baseURL + u"/api/tags"_s, QUrl::StrictMode);
    if (!url.isValid() || !isHttpAddress(url))
        return std::nullopt;
    LLMRequest request;
    request.url = url;
    request.method = "GET";
    request.timeout = kOllamaTimeout;
    const LLMResult<LLMResponse> response = session.send(request, cancel);
    if (!response)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response->body, &error);
    // The status is kept even when the body isn't JSON, paired with a null document. checkOllama()
    // tests for that null; modelNames() rejects it as not being an object.
    if (error.error != QJsonParseError::NoError)
        return std::pair{response->status, QJsonDocument()};
    return std::pair{response->status, doc};
}

// Nothing means the document has the wrong shape, while an empty list means the server reported no
// models. Entries without a string "name" are skipped and don't spoil the rest.
std::optional<QStringList> modelNames(const QJsonDocument &doc)
{
    if (!doc.isObject())
        return std::nullopt;
    const std::optional<QJsonArray> models = objectArray(doc.object().value(u"models"_s));
    if (!models)
        return std::nullopt;
    QStringList names;
    for (const QJsonValue &m : *models) {
        const QJsonValue name = m.toObject().value(u"name"_s);
        if (name.isString())
            names.append(name.toString());
    }
    return names;
}

QString withoutLatest(QString name)
{
    return name.remove(u":latest"_s);
}

} // namespace

QStringList fetchOllamaInstalledModels(const QString &baseURL, const LLMSession &session, const CancellationToken &cancel)
{
    const auto tags = getTags(baseURL, session, cancel);
    if (!tags || tags->first != 200)
        return {};
    return modelNames(tags->second).value_or(QStringList());
}

OllamaStatus checkOllama(const QString &baseURL, const LLMSession &session, const CancellationToken &cancel)
{
    const auto tags = getTags(baseURL, session, cancel);
    if (!tags || tags->first != 200 || tags->second.isNull())
        return {};
    return {true, modelNames(tags->second).value_or(QStringList())};
}

// Names match when equal after dropping ":latest", or when one is the other plus a tag. Catalogue
// "llama3.1" accepts installed "llama3.1:8b", and catalogue "mistral:7b" accepts installed
// "mistral:latest", which is reduced to "mistral". The colon in the prefix test keeps "llama3"
// from matching "llama3.1:8b", and two different tags such as ":7b" and ":16b" don't match.
bool ollamaHasModel(const QStringList &installed, const QString &model)
{
    const QString n = withoutLatest(model);
    for (const QString &i : installed) {
        const QString j = withoutLatest(i);
        if (j == n || i == model || j.startsWith(n + u':') || n.startsWith(j + u':'))
            return true;
    }
    return false;
}

ModelValidationResults validateOllamaModels(const QString &baseURL, const QStringList &catalog,
                                            const LLMSession &session, const CancellationToken &cancel)
{
    // Fetched once for the whole catalogue, so all verdicts rest on the same list.
    const QStringList installed = fetchOllamaInstalledModels(baseURL, session, cancel);
    ModelValidationResults results;
    for (const QString &m : catalog) {
        // An empty list stands for a failed fetch as well as for a server without models; both get
        // this verdict.
        if (installed.isEmpty())
            results.insert(m, ModelValidationResult::invalid(u"Ollama indisponível"_s));
        else if (ollamaHasModel(installed, m))
            results.insert(m, ModelValidationResult::valid());
        else
            results.insert(m, ModelValidationResult::invalid(u"Modelo não instalado localmente"_s));
    }
    return results;
}

} // namespace ModelValidationService

} // namespace orv
