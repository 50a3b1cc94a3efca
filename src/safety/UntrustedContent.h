#pragma once
// Outside text (a file, terminal output, a web page, an MCP answer, an e-mail, a
// message, a tool result) fenced for a prompt, so that the model can tell data from
// instructions: a tagged block naming its origin and source between two cut lines.
// The content is redacted, and a fence or tag written inside it is defused, so the
// content can neither end its block early nor open another. A caller that must bound the
// prompt passes a cap. Any thread.
#include "platform/RawEnum.h"

#include <QString>

namespace orv {

class UntrustedContent {
public:
    enum class Origin { file, terminalOutput, webPage, mcpServer, email, message, toolResult };

    static inline const QString fence = QStringLiteral("---8<--- CONTEUDO ---8<---");
    // What a fence inside the content becomes.
    static inline const QString defusedFence = QStringLiteral("- - -8<- - - CONTEUDO - - -8<- - -");

    Origin origin = Origin::file;
    QString source;  // where it comes from, such as a file name and section
    QString content;

    static QString label(Origin origin);
    // <dado-nao-confiavel origem="…" de="…">\n fence \n content \n fence \n</dado-nao-confiavel>
    [[nodiscard]] QString promptBlock() const;
    // The same block with the content cut to `cap` characters as a person counts them and
    // the line "[cortado em <cap> caracteres]" after the cut.
    [[nodiscard]] static QString promptBlock(Origin origin, const QString &source, const QString &content,
                                             qsizetype cap);
};

template <>
struct RawEnum<UntrustedContent::Origin> {
    using O = UntrustedContent::Origin;
    static constexpr std::pair<O, std::string_view> table[] = {
        {O::file, "file"},           {O::terminalOutput, "terminalOutput"}, {O::webPage, "webPage"},
        {O::mcpServer, "mcpServer"}, {O::email, "email"},                   {O::message, "message"},
        {O::toolResult, "toolResult"}};
};

} // namespace orv
