#include "platform/LocalizedStrings.h"

#include <cstring>

namespace orv {

namespace {
struct Entry {
    const char *key;
    const char *text;
};

constexpr Entry kCatalogue[] = {
    {"secret.error.encoding", "O segredo não pôde ser convertido em texto."},
    {"secret.error.verification", "O segredo gravado não pôde ser confirmado."},
    {"secret.error.locked", "O chaveiro está bloqueado. Desbloqueie-o e tente novamente."},
    {"secret.error.userCanceled", "A operação no chaveiro foi cancelada."},
    {"secret.error.keychainStatus", "Erro do chaveiro (código"},
    {"picker.context.screenshot.title", "Salvar screenshot do app"},
    {"picker.action.save", "Salvar"},
    {"picker.context.textFile.title", "Escolha o arquivo a editar"},
    {"picker.context.terminalFolder.title", "Escolha a pasta do novo terminal"},
    {"picker.action.open", "Abrir"},
    {"picker.context.autonomy.title", "Pastas de escrita automática"},
    {"picker.context.autonomy.message", "Escolha as pastas onde o agente pode escrever sem pedir aprovação."},
    {"picker.action.authorizeSelection", "Autorizar seleção"},
    {"picker.context.defaultFolder.title", "Escolha a pasta padrão dos novos terminais"},
    {"picker.action.choose", "Escolher"},
    {"settings.credential.saved", "Chave salva no chaveiro."},
    {"settings.credential.removed", "Chave removida do chaveiro."},
    {"settings.credential.saveFailed", "Não foi possível salvar a chave:"},
    {"settings.credential.inaccessible", "A chave salva não pôde ser lida:"},
};
} // namespace

QString localized(const char *key)
{
    for (const Entry &e : kCatalogue) {
        if (std::strcmp(e.key, key) == 0)
            return QString::fromUtf8(e.text);
    }
    return QString::fromUtf8(key);
}

} // namespace orv
