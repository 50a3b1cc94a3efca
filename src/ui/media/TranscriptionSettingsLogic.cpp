/*
 * Keeps the pane's three values in members and writes each change through to the settings store.
 * The getters answer from the members, which are filled once by the constructor and afterwards
 * changed by the setters alone. The API key is the exception: it stays in the store and is asked
 * for when needed. The static functions turn an engine or an installer stage into the text shown
 * for it.
 */
#include "ui/media/TranscriptionSettingsLogic.h"

#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/MediaSettings.h"

using namespace Qt::StringLiterals;

namespace orv {

TranscriptionSettingsLogic::TranscriptionSettingsLogic(ConfigStore &config, LocalWhisperInstaller &installer)
    : m_config(config), m_installer(installer), m_engine(config.get(Settings::transcriptionEngine)),
      m_model(config.get(Settings::localWhisperModel)), m_verify(config.get(Settings::localWhisperVerify))
{
}

void TranscriptionSettingsLogic::setEngine(TranscriptionEngine engine)
{
    // The member changes before the store is written, so a listener that reacts to the store and
    // asks this object already gets the new engine.
    m_engine = engine;
    m_config.set(Settings::transcriptionEngine, engine);
    if (engine == TranscriptionEngine::local)
        m_installer.refresh();
}

void TranscriptionSettingsLogic::setModel(const QString &model)
{
    m_model = model;
    m_config.set(Settings::localWhisperModel, model);
}

void TranscriptionSettingsLogic::setVerify(bool on)
{
    m_verify = on;
    m_config.set(Settings::localWhisperVerify, on);
}

bool TranscriptionSettingsLogic::hasAPIKey() const
{
    // The secret is only tested for being empty; its value is neither kept nor handed out.
    return !m_config.secret(Settings::openAIAPIKey).isEmpty();
}

const QStringList &TranscriptionSettingsLogic::models()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList list{u"tiny"_s, u"base"_s, u"small"_s, u"turbo"_s};
    return list;
}

QString TranscriptionSettingsLogic::engineTitle(TranscriptionEngine engine)
{
    return engine == TranscriptionEngine::local ? u"Whisper local (offline)"_s : u"OpenAI (nuvem)"_s;
}

QString TranscriptionSettingsLogic::engineNote(TranscriptionEngine engine)
{
    return engine == TranscriptionEngine::local ? u"FFmpeg + Whisper no seu computador. O áudio não sai da máquina."_s
                                                : u"Envia o áudio para a API da OpenAI. Precisa de chave."_s;
}

QString TranscriptionSettingsLogic::stageText(const LocalWhisperInstaller::Stage &stage)
{
    using Kind = LocalWhisperInstaller::Stage::Kind;
    switch (stage.kind) {
    case Kind::idle: return u"Não instalado"_s;
    case Kind::checking: return u"Verificando Whisper local..."_s;
    case Kind::copying: return u"Copiando transcriber..."_s;
    case Kind::creatingVenv: return u"Criando ambiente Python..."_s;
    case Kind::installingDeps: return u"Baixando Whisper e PyTorch (pode levar vários minutos)..."_s;
    case Kind::ready: return u"Pronto"_s;
    case Kind::failed: return stage.message;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

QString TranscriptionSettingsLogic::installTitle(bool ready)
{
    return ready ? u"Reinstalar"_s : u"Instalar Whisper local"_s;
}

} // namespace orv
