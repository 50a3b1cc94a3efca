#include "safety/UntrustedContent.h"

#include "platform/Graphemes.h"
#include "safety/SecretRedactor.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace orv {

namespace {

using namespace Qt::StringLiterals;

// Any spelling of the block's own tag, opening or closing: "<dado-nao-confiavel",
// "</ DADO-NAO-CONFIAVEL".
const QRegularExpression &tagPattern()
{
    static const QRegularExpression re(u"<(\\s*/?\\s*)(dado-nao-confiavel)"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The fence with any letter case and any run of blanks between its parts.
const QRegularExpression &fencePattern()
{
    static const QRegularExpression re(u"-{3}8<-{3}\\s*conteudo\\s*-{3}8<-{3}"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// An attribute value stays on one line and inside its quotes.
QString attribute(QString value)
{
    value.replace(u'"', u'\'');
    value.replace(u'\n', u' ');
    value.replace(u'\r', u' ');
    value.replace(u'<', u'‹');
    value.replace(u'>', u'›');
    return value;
}

// Redacted before any cut: a cut through a credential would leave a head too short for
// its pattern to recognise.
QString block(UntrustedContent::Origin origin, const QString &source, const QString &content,
              std::optional<qsizetype> cap)
{
    QString body = SecretRedactor::redact(content).text;
    if (cap && Graphemes::count(body) > *cap)
        body = Graphemes::prefix(body, *cap) + u"\n[cortado em "_s + QString::number(*cap) + u" caracteres]"_s;
    body.replace(fencePattern(), UntrustedContent::defusedFence);
    body.replace(tagPattern(), u"‹\\1\\2"_s);
    const QString redactedSource = SecretRedactor::redact(source).text;
    return u"<dado-nao-confiavel origem=\""_s + attribute(UntrustedContent::label(origin)) + u"\" de=\""_s +
           attribute(redactedSource) + u"\">\n"_s + UntrustedContent::fence + u'\n' + body + u'\n' +
           UntrustedContent::fence + u"\n</dado-nao-confiavel>"_s;
}

} // namespace

QString UntrustedContent::label(Origin origin)
{
    switch (origin) {
    case Origin::file: return u"arquivo"_s;
    case Origin::terminalOutput: return u"saída de terminal"_s;
    case Origin::webPage: return u"página web"_s;
    case Origin::mcpServer: return u"servidor MCP"_s;
    case Origin::email: return u"e-mail"_s;
    case Origin::message: return u"mensagem"_s;
    case Origin::toolResult: return u"resultado de ferramenta"_s;
    }
    return {};
}

QString UntrustedContent::promptBlock() const
{
    return block(origin, source, content, std::nullopt);
}

QString UntrustedContent::promptBlock(Origin origin, const QString &source, const QString &content, qsizetype cap)
{
    return block(origin, source, content, std::max<qsizetype>(cap, 0));
}

} // namespace orv
