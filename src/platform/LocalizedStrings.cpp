/*
 * Turns a message key into the Portuguese text to show. The texts sit in one constant table that
 * localized() scans from the top; nothing is cached or changed, so calls need no order and may
 * come from several threads. A lookup reports no failure, because an unknown key comes back as its
 * own text. Placeholders and unfinished sentences are returned as stored, and completing them is
 * left to the caller.
 */
#include "platform/LocalizedStrings.h"

#include <cstring>

namespace orv {

namespace {
// Both pointers refer to string literals, which live as long as the program, so nothing here is
// owned or freed.
struct Entry {
    const char *key;
    const char *text;
};

// Keys have to stay unique, since the first match wins and a later duplicate would never be
// returned. A text with %1 is a template for one value, such as the file name in
// "picker.overwrite.message". Texts that end in a colon or after an open parenthesis, such as
// "secret.error.keychainStatus", expect more text behind them.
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
    {"picker.error.invalidFileName", "Nome de arquivo inválido."},
    {"picker.error.noValidSelection", "Nenhum item válido selecionado."},
    {"picker.error.nameIsFolder", "Já existe uma pasta com esse nome. Escolha outro nome."},
    {"picker.error.invalidFolderName", "Nome de pasta inválido."},
    {"picker.error.authorizeFailed", "Não foi possível guardar a autorização de %1."},
    {"picker.action.authorize", "Autorizar…"},
    {"picker.action.newFolder", "Nova pasta"},
    {"picker.overwrite.replace", "Substituir"},
    {"picker.authorized.remove", "Remover autorização"},
    {"picker.search.placeholder", "Filtrar nesta pasta"},
    {"picker.save.namePlaceholder", "Nome do arquivo"},
    {"picker.newFolder.title", "Nova pasta"},
    {"picker.newFolder.placeholder", "Nome da nova pasta"},
    {"picker.newFolder.create", "Criar"},
    {"picker.overwrite.title", "Substituir arquivo?"},
    {"picker.overwrite.message", "\"%1\" já existe. Deseja substituí-lo?"},
    {"picker.sidebar.locations", "Locais"},
    {"picker.sidebar.recent", "Recentes"},
    {"picker.sidebar.authorized", "Autorizados"},
    {"picker.sidebar.workspaces", "Workspaces"},
    {"picker.location.home", "Início"},
    {"picker.location.desktop", "Área de Trabalho"},
    {"picker.location.documents", "Documentos"},
    {"picker.location.downloads", "Downloads"},
    {"picker.view.list", "Lista"},
    {"picker.view.columns", "Colunas"},
    {"picker.view.gallery", "Galeria"},
    {"picker.column.name", "Nome"},
    {"picker.column.modified", "Modificado"},
    {"picker.column.size", "Tamanho"},
    {"picker.column.kind", "Tipo"},
    {"picker.empty.title", "Nada aqui"},
    {"picker.empty.detail", "A pasta está vazia ou nada corresponde à busca."},
    {"picker.error.cannotOpen", "Não foi possível abrir a pasta"},
    {"picker.selection.count.format", "%1 selecionado(s)"},
    {"picker.action.reveal", "Mostrar no gerenciador de arquivos"},
    {"picker.context.terminalStart.title", "Pasta inicial do terminal"},
    {"picker.context.terminalStart.message", "Escolha a pasta onde o novo terminal deve iniciar."},
    {"common.cancel", "Cancelar"},
    {"settings.credential.saved", "Chave salva no chaveiro."},
    {"settings.credential.removed", "Chave removida do chaveiro."},
    {"settings.credential.saveFailed", "Não foi possível salvar a chave:"},
    {"settings.credential.inaccessible", "A chave salva não pôde ser lida:"},
};
} // namespace

QString localized(const char *key)
{
    for (const Entry &e : kCatalogue) {
        // Compares the characters, not the pointers, as equal literals in different source files
        // may have different addresses. The key must not be null: strcmp() needs a terminated
        // string.
        if (std::strcmp(e.key, key) == 0)
            return QString::fromUtf8(e.text);
    }
    // A mistyped key such as "picker.action.opne" therefore appears as written instead of leaving
    // a blank label.
    return QString::fromUtf8(key);
}

} // namespace orv
