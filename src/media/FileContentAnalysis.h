#pragma once
// The analysis of one file by a language model, written beside it as Markdown
// ("<name>-analise.md", never over an existing file). Documents are cut into sections
// (PDF pages, slides, sheets) and summarised one section at a time, each section fenced
// as untrusted content after its secrets are hidden; a PDF page without text is sent
// as a picture to a model with vision; an image file is described whole. Blocking: run
// it on a worker thread. Keeps nothing between runs.
#include "models/FileAnalysisOptions.h"
#include "models/ProviderType.h"
#include "platform/Cancellation.h"

#include <QDateTime>
#include <QUrl>
#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace orv {

class ConfigStore;
class LLMSession;
struct DocumentAnalysisSection;
struct LLMMessage;
struct ProviderEndpoints;

// A failure of an analysis, with the text the user reads.
struct FileAnalysisError {
    enum class Kind {
        missingCredential,
        visionRequired,
        writeFailed,
        disabled,
        unsupported,
        imageDecodeFailed,
        emptyResult,
        extraction, // the document reader's own text
        provider,   // the provider's own text
        cancelled,
    };
    Kind kind = Kind::provider;
    QString message;

    // The banner offers the settings for these.
    bool needsSettings() const
    {
        return kind == Kind::missingCredential || kind == Kind::visionRequired || kind == Kind::disabled;
    }
    bool operator==(const FileAnalysisError &) const = default;

    static FileAnalysisError missingCredential(const QString &provider);
    static FileAnalysisError visionRequired(const QString &model);
    static FileAnalysisError writeFailed(const QString &path);
    static FileAnalysisError disabled();
    static FileAnalysisError unsupported();
    static FileAnalysisError imageDecodeFailed();
    static FileAnalysisError emptyResult();
};

namespace FileContentAnalysis {

struct Preferences {
    ProviderType provider = ProviderType::ollama;
    QString model;
    FileAnalysisDetail documentDetail = FileAnalysisDetail::detailed;
    FileAnalysisDetail imageDetail = FileAnalysisDetail::deep;
    bool includeSourceText = false;
    bool autoOpen = true;
    qint64 maxSections = 0; // below 1: all

    // The settings as they stand now.
    static Preferences fromSettings(const ConfigStore &config);
};

// What a run works with; tests give their own store, session and clock.
struct Services {
    ConfigStore &config;
    const LLMSession &session;
    QUrl openAIEndpoint;  // empty: the configured one
    QUrl geminiEndpoint;  // empty: the configured one
    std::function<QDateTime()> now; // unset: the current time
};

// Called on the worker for each step, in order ("Analisando Página 1 (1/3)…").
using Progress = std::function<void(const QString &step)>;

// The written file's path.
[[nodiscard]] std::expected<QString, FileAnalysisError> run(const QString &path, const Preferences &preferences,
                                                            const Progress &progress, const CancellationToken &cancel,
                                                            const Services &services);

// The two messages (system, user) for one document section / one picture.
QList<LLMMessage> documentMessages(const QString &fileName, const DocumentAnalysisSection &section,
                                   FileAnalysisDetail detail);
QList<LLMMessage> imageMessages(const QString &fileName, const QString &sectionTitle, const QString &base64Jpeg,
                                FileAnalysisDetail detail);
// A reply without surrounding white space and code fence.
QString cleanMarkdown(const QString &reply);

} // namespace FileContentAnalysis

} // namespace orv
