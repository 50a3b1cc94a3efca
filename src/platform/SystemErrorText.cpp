/*
 * Maps an errno value to a fixed Portuguese sentence, with a numbered text for the rest. The
 * number comes in as an argument and errno itself is not read here, so a caller can save it before
 * other calls overwrite it. The result does not depend on the locale.
 */
#include "platform/SystemErrorText.h"

#include <cerrno>

namespace orv {

QString systemErrorText(int code)
{
    // The cases are positive errno values; a negated one, as raw kernel interfaces return, ends in
    // the default text.
    switch (code) {
    case EPERM: return QStringLiteral("Operação não permitida");
    case ENOENT: return QStringLiteral("Arquivo ou pasta inexistente");
    case EIO: return QStringLiteral("Erro de entrada/saída");
    case ENXIO: return QStringLiteral("Dispositivo ou endereço inexistente");
    case EBADF: return QStringLiteral("Descritor de arquivo inválido");
    case ENOMEM: return QStringLiteral("Memória insuficiente");
    case EACCES: return QStringLiteral("Permissão negada");
    case EBUSY: return QStringLiteral("Dispositivo ou recurso ocupado");
    case EEXIST: return QStringLiteral("O arquivo já existe");
    case EXDEV: return QStringLiteral("Link inválido entre dispositivos");
    case ENODEV: return QStringLiteral("Dispositivo inexistente");
    case ENOTDIR: return QStringLiteral("Não é uma pasta");
    case EISDIR: return QStringLiteral("É uma pasta");
    case EINVAL: return QStringLiteral("Argumento inválido");
    // The first is the limit of the whole system, the second that of this process; both read the
    // same to the user.
    case ENFILE:
    case EMFILE: return QStringLiteral("Arquivos abertos demais");
    case ETXTBSY: return QStringLiteral("Arquivo de programa em uso");
    case EFBIG: return QStringLiteral("Arquivo grande demais");
    case ENOSPC: return QStringLiteral("Não há espaço disponível no dispositivo");
    case ESPIPE: return QStringLiteral("Posicionamento inválido");
    case EROFS: return QStringLiteral("Sistema de arquivos somente leitura");
    case EMLINK: return QStringLiteral("Links demais");
    case ENAMETOOLONG: return QStringLiteral("Nome de arquivo longo demais");
    case ENOTEMPTY: return QStringLiteral("A pasta não está vazia");
    case ELOOP: return QStringLiteral("Níveis demais de links simbólicos");
    // On Linux ENOTSUP has this same value, so a case of its own would be a duplicate and not
    // compile.
    case EOPNOTSUPP: return QStringLiteral("Operação não suportada");
    case ENODATA: return QStringLiteral("Dado não disponível");
    case ETIMEDOUT: return QStringLiteral("Tempo esgotado");
    case ESTALE: return QStringLiteral("Referência de arquivo de rede expirada");
    case EDQUOT: return QStringLiteral("Cota de disco excedida");
    case ECANCELED: return QStringLiteral("Operação cancelada");
    case EINTR: return QStringLiteral("Chamada de sistema interrompida");
    // EWOULDBLOCK is the same number on Linux and is covered here.
    case EAGAIN: return QStringLiteral("Recurso temporariamente indisponível");
    default: break;
    }
    // Keeps the number so that an unlisted error can still be looked up: 71 gives "Erro do sistema
    // (código 71)". Zero also lands here, so callers should ask only after a failure.
    return QStringLiteral("Erro do sistema (código %1)").arg(code);
}

} // namespace orv
