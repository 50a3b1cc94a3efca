#include "platform/LocalizedStrings.h"

#include <cstring>

namespace orv {

namespace {
struct Entry {
    const char *key;
    const char *text;
};

constexpr Entry kCatalogue[] = {
    {"shelf.rename.issue.invalidName", "Nome inválido"},
    {"shelf.rename.issue.destinationExists", "Já existe um item com esse nome"},
    {"shelf.rename.issue.duplicateDestination", "Nome repetido no lote"},
    {"shelf.archive.preparing", "Preparando ZIP…"},
    {"shelf.archive.chooseDestination", "Escolha onde salvar o ZIP…"},
    {"shelf.archive.saving", "Salvando…"},
    {"shelf.archive.sharing", "Compartilhando…"},
    {"shelf.archive.saved.format", "ZIP salvo: %1"},
    {"shelf.archive.shared", "ZIP entregue para compartilhar."},
    {"shelf.export.queued.format", "Exportação de %1 item(ns) na fila."},
    {"shelf.error.noAvailableItems", "Nenhum arquivo disponível."},
    {"shelf.unsaved", "A prateleira não pôde ler seu arquivo: as mudanças não serão guardadas."},
    {"automations.unsaved", "O arquivo de automações não pôde ser lido: as mudanças não serão guardadas."},
    {"picker.context.automation.title", "Escolha a pasta a observar"},
    {"picker.action.observe", "Observar"},
    {"shelf.title", "Prateleira"},
    {"common.close", "Fechar"},
    {"common.cancel", "Cancelar"},
    {"shelf.mode.items", "Arquivos"},
    {"shelf.mode.collections", "Coleções"},
    {"shelf.selection.items.format", "%1 selecionado(s)"},
    {"shelf.selection.collections.format", "%1 coleção(ões) selecionada(s)"},
    {"shelf.selectAll", "Selecionar tudo"},
    {"shelf.remove.title", "Remover da prateleira?"},
    {"shelf.remove.message.format", "%1 item(ns) sairão da prateleira. Os arquivos não são apagados."},
    {"shelf.remove.confirm", "Remover"},
    {"shelf.remove.action", "Remover da prateleira"},
    {"shelf.remove.selected", "Remover selecionados"},
    {"shelf.reserve.add", "Reservar"},
    {"shelf.reserve.remove", "Liberar"},
    {"shelf.action.move", "Mover"},
    {"shelf.action.rename", "Renomear"},
    {"shelf.action.more", "Mais"},
    {"shelf.action.export", "Exportar pacote…"},
    {"shelf.action.compress", "Comprimir em ZIP…"},
    {"shelf.action.shareOriginals", "Compartilhar arquivos"},
    {"shelf.action.compressAndShare", "Comprimir e compartilhar"},
    {"shelf.attach", "Anexar ao prompt"},
    {"shelf.saveCollection", "Salvar como coleção…"},
    {"shelf.add", "Adicionar…"},
    {"shelf.add.title", "Adicionar à prateleira"},
    {"shelf.clear", "Limpar"},
    {"shelf.move.title", "Mover para"},
    {"shelf.export.title", "Exportar para"},
    {"shelf.archive.destinationTitle", "Salvar ZIP em"},
    {"shelf.archive.saveHere", "Salvar aqui"},
    {"shelf.output.defaultName", "Prateleira"},
    {"shelf.collection.createTitle", "Nova coleção"},
    {"shelf.collection.namePlaceholder", "Nome da coleção"},
    {"shelf.collection.save", "Salvar"},
    {"shelf.collection.open", "Abrir (substituir a prateleira)"},
    {"shelf.collection.merge", "Juntar à prateleira"},
    {"shelf.collection.update", "Atualizar com a prateleira"},
    {"shelf.collection.delete", "Apagar coleção"},
    {"shelf.collection.itemCount.format", "%1 item(ns)"},
    {"shelf.collection.missingCount.format", "%1 ausente(s)"},
    {"shelf.collections.empty.title", "Nenhuma coleção"},
    {"shelf.collections.empty.detail", "Salve a prateleira como coleção para reutilizá-la depois."},
    {"shelf.empty.title", "Prateleira vazia"},
    {"shelf.empty.detail", "Arraste arquivos para cá ou use \"Adicionar à prateleira\" no Explorer."},
    {"shelf.item.missing", "Arquivo ausente"},
    {"shelf.preview", "Abrir"},
    {"shelf.showInExplorer", "Mostrar no Explorer"},
    {"shelf.rename.title", "Renomear em lote"},
    {"shelf.rename.subtitle.format", "%1 arquivo(s)"},
    {"shelf.rename.prefix", "Prefixo"},
    {"shelf.rename.suffix", "Sufixo"},
    {"shelf.rename.prefixPlaceholder", "antes do nome"},
    {"shelf.rename.suffixPlaceholder", "depois do nome"},
    {"shelf.rename.sequence", "Numerar em sequência"},
    {"shelf.rename.start", "Início"},
    {"shelf.rename.padding", "Dígitos"},
    {"shelf.rename.preview", "Prévia"},
    {"shelf.rename.noChanges", "Nada mudaria."},
    {"shelf.rename.apply", "Renomear"},
    {"share.noServices", "Nenhum serviço de compartilhamento disponível"},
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
