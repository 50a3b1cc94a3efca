/*
 * Answers whether an engine can run in two halves, probing and judging. gather fills only the
 * facts its engine needs and leaves the others at false; issue turns the facts into the message
 * for the first thing missing. Both must be given the same engine, or facts that were never looked
 * up would read as missing.
 */
#include "media/TranscriptionReadiness.h"

#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "media/AudioExtractor.h"
#include "media/LocalWhisperInstaller.h"

using namespace Qt::StringLiterals;

namespace orv::TranscriptionReadiness {

std::optional<QString> issue(TranscriptionEngine engine, const Facts &facts)
{
    switch (engine) {
    case TranscriptionEngine::openai:
        if (!facts.hasAPIKey)
            return u"Chave da OpenAI não configurada. Abra Configurações → Transcrição."_s;
        return std::nullopt;
    case TranscriptionEngine::local:
        if (!facts.ffmpegFound)
            return u"FFmpeg não encontrado. Instale com sudo apt install ffmpeg."_s;
        if (!facts.runtimeReady)
            return u"Whisper local ainda não foi instalado. Abra Configurações → Transcrição."_s;
        return std::nullopt;
    }
    return std::nullopt;
}

Facts gather(TranscriptionEngine engine, const ConfigStore &config, const QString &runtimeFolder)
{
    Facts facts;
    if (engine == TranscriptionEngine::openai) {
        facts.hasAPIKey = !config.secret(Settings::openAIAPIKey).isEmpty();
        return facts;
    }
    facts.ffmpegFound = AudioExtractor::findFFmpeg().has_value();
    // ffmpeg is looked up first because the runtime check takes that answer as an argument.
    facts.runtimeReady = LocalWhisperInstaller::runtimeReady(runtimeFolder, config, facts.ffmpegFound);
    return facts;
}

} // namespace orv::TranscriptionReadiness
