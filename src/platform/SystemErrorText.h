#pragma once
// The user's words for a system error number: what a failed file operation, listing or
// attribute change says in the window. The C library's own messages follow the process
// locale, which is often English even where the interface is Portuguese.
#include <QString>

namespace orv {

// "Permissão negada" for EACCES; an unlisted number reads "Erro do sistema (código N)".
QString systemErrorText(int code);

} // namespace orv
