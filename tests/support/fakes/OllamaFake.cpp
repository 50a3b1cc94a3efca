#include "support/fakes/OllamaFake.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <mutex>

namespace orv::test {

namespace {

// A fixed time keeps replies reproducible.
const char kCreatedAt[] = "2026-01-01T00:00:00.000000000Z";
const char kModel[] = "qwen2.5-coder:7b";

// The server's own name for a model: a name without a tag is its "latest".
QString canonical(const QString &name)
{
    return name.contains(u':') ? name : name + str(":latest");
}

QJsonObject assistant(const QString &content)
{
    return QJsonObject{{str("role"), str("assistant")}, {str("content"), content}};
}

// The counters the server adds to its closing object, in nanoseconds and tokens.
void addCounters(QJsonObject &object)
{
    object.insert(str("done_reason"), str("stop"));
    object.insert(str("total_duration"), 1200000000);
    object.insert(str("load_duration"), 20000000);
    object.insert(str("prompt_eval_count"), 12);
    object.insert(str("prompt_eval_duration"), 80000000);
    object.insert(str("eval_count"), 8);
    object.insert(str("eval_duration"), 900000000);
}

QJsonObject chatObject(const QString &model, const QString &content, bool done)
{
    QJsonObject object{{str("model"), model},
                       {str("created_at"), str(kCreatedAt)},
                       {str("message"), assistant(content)},
                       {str("done"), done}};
    if (done)
        addCounters(object);
    return object;
}

HttpReply ndjson(const QList<QByteArray> &lines, std::chrono::milliseconds pause)
{
    return HttpReply::streamed(lines, pause, "application/x-ndjson");
}

HttpReply streamFor(const QString &model, const QStringList &pieces, std::chrono::milliseconds pause)
{
    QList<QByteArray> lines;
    for (const QString &piece : pieces)
        lines.append(OllamaFake::line(chatObject(model, piece, false)));
    lines.append(OllamaFake::line(chatObject(model, QString(), true)));
    return ndjson(lines, pause);
}

QJsonObject tagEntry(const QString &name)
{
    const QString family = name.section(u':', 0, 0).section(u'.', 0, 0);
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QJsonObject{
        {str("name"), name},
        {str("model"), name},
        {str("modified_at"), str(kCreatedAt)},
        {str("size"), 4683087332LL},
        {str("digest"), QString::fromLatin1(digest)},
        {str("details"), QJsonObject{{str("parent_model"), str("")},
                                     {str("format"), str("gguf")},
                                     {str("family"), family},
                                     {str("families"), QJsonArray{family}},
                                     {str("parameter_size"), str("7.6B")},
                                     {str("quantization_level"), str("Q4_K_M")}}},
    };
}

} // namespace

struct OllamaFake::Private {
    mutable std::mutex lock;
    Scenario scenario = Scenario::ok;
    QStringList models{str("qwen2.5-coder:7b"), str("llama3.1:8b")};
    QString replyText = str("Hello from the loopback model.");

    HttpReply answer(const HttpRequest &request);
    HttpReply chat(const HttpRequest &request, Scenario scenario, const QStringList &installed, const QString &text);
};

HttpReply OllamaFake::Private::answer(const HttpRequest &request)
{
    Scenario currentScenario;
    QStringList installed;
    QString text;
    {
        std::lock_guard guard(lock);
        currentScenario = scenario;
        installed = models;
        text = replyText;
    }

    const QByteArray path = request.path();
    if (request.method == "GET" && path == "/")
        return HttpReply::text(200, "Ollama is running");
    if (request.method == "GET" && path == "/api/version")
        return HttpReply::json(200, R"({"version":"0.6.5"})");
    if (request.method == "GET" && path == "/api/tags") {
        QJsonArray entries;
        for (const QString &name : installed)
            entries.append(tagEntry(canonical(name)));
        return HttpReply::json(200, compactJson(QJsonObject{{str("models"), entries}}));
    }
    if (request.method == "POST" && path == "/api/chat")
        return chat(request, currentScenario, installed, text);
    // The server's router answers unknown routes in plain text.
    return HttpReply::text(404, "404 page not found");
}

HttpReply OllamaFake::Private::chat(const HttpRequest &request, Scenario currentScenario, const QStringList &installed,
                                    const QString &text)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (request.body.isEmpty())
        return OllamaFake::error(400, str("EOF"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return OllamaFake::error(400, str("invalid character looking for beginning of value"));
    const QJsonObject body = document.object();
    const QString model = body.value(u"model").toString();
    if (model.isEmpty())
        return OllamaFake::error(400, str("model is required"));
    bool known = false;
    for (const QString &name : installed)
        known = known || canonical(name) == canonical(model);
    if (!known)
        return OllamaFake::error(404, str("model \"") + model + str("\" not found, try pulling it first"));
    const QJsonValue messages = body.value(u"messages");
    if (!messages.isUndefined() && !messages.isNull() && !messages.isArray())
        return OllamaFake::error(400, str("json: cannot unmarshal string into Go struct field ChatRequest.messages of "
                                          "type []api.Message"));
    for (const QJsonValue &m : messages.toArray()) {
        const QJsonObject message = m.toObject();
        const QString role = message.value(u"role").toString();
        if (role != u"system" && role != u"user" && role != u"assistant" && role != u"tool")
            return OllamaFake::error(400, str("invalid role: ") + role);
        if (!message.value(u"content").isString() && !message.value(u"content").isUndefined())
            return OllamaFake::error(400, str("json: cannot unmarshal into Go struct field Message.messages.content "
                                              "of type string"));
    }
    const QJsonValue format = body.value(u"format");
    if (format.isString() && format.toString() != u"json" && !format.toString().isEmpty())
        return OllamaFake::error(400, str("invalid format: \"") + format.toString() +
                                          str("\"; expected \"json\" or a valid JSON Schema"));

    if (currentScenario == Scenario::serverError)
        return OllamaFake::error(500, str("llama runner process has terminated: exit status 2"));

    // Streaming is the server's default.
    const bool stream = !body.contains(u"stream") || body.value(u"stream").toBool();
    if (!stream)
        return HttpReply::json(200, compactJson(chatObject(model, text, true)));
    const QStringList pieces = wordPieces(text);
    if (currentScenario == Scenario::streamError) {
        QList<QByteArray> lines{OllamaFake::line(chatObject(model, pieces.value(0), false)),
                                OllamaFake::line(QJsonObject{{str("error"), str("an error was encountered while "
                                                                                  "running the model: unexpected EOF")}})};
        return ndjson(lines, std::chrono::milliseconds(0));
    }
    return streamFor(model, pieces, std::chrono::milliseconds(0));
}

namespace {
const NamedScenario<OllamaFake::Scenario> kOllamaScenarios[] = {
    {"ok", OllamaFake::Scenario::ok},
    {"server-error", OllamaFake::Scenario::serverError},
    {"stream-error", OllamaFake::Scenario::streamError},
};
} // namespace

OllamaFake::OllamaFake(Scenario scenario) : d(std::make_shared<Private>())
{
    d->scenario = scenario;
    answerWith([state = d](const HttpRequest &request) { return state->answer(request); });
}

OllamaFake::~OllamaFake() = default;

std::unique_ptr<OllamaFake> OllamaFake::forScenario(const QString &scenario)
{
    return fakeForScenario<OllamaFake>(kOllamaScenarios, scenario);
}

QStringList OllamaFake::scenarioNames()
{
    return namesOf(kOllamaScenarios);
}

void OllamaFake::setScenario(Scenario scenario)
{
    std::lock_guard guard(d->lock);
    d->scenario = scenario;
}

void OllamaFake::setModels(const QStringList &models)
{
    std::lock_guard guard(d->lock);
    d->models = models;
}

void OllamaFake::setReplyText(const QString &text)
{
    std::lock_guard guard(d->lock);
    d->replyText = text;
}

HttpReply OllamaFake::chat(const QString &content)
{
    return HttpReply::json(200, compactJson(chatObject(str(kModel), content, true)));
}

QJsonObject OllamaFake::chunk(const QString &piece, bool done)
{
    return chatObject(str(kModel), piece, done);
}

QByteArray OllamaFake::line(const QJsonObject &object)
{
    return compactJson(object) + '\n';
}

HttpReply OllamaFake::chatStream(const QStringList &pieces, std::chrono::milliseconds pause)
{
    return streamFor(str(kModel), pieces, pause);
}

HttpReply OllamaFake::error(int status, const QString &message)
{
    return HttpReply::json(status, compactJson(QJsonObject{{str("error"), message}}));
}

} // namespace orv::test
