#include "safety/SecretRedactor.h"

#include "platform/OrvLog.h"

#include <QRegularExpressionMatchIterator>

namespace orv {

namespace {

QList<SecretRedactor::Pattern> compilePatterns()
{
    struct Row {
        const char16_t *name;
        const char16_t *regex;
        int valueGroup;
    };
    // The vendor prefixes are the published forms of each credential: sk-ant- (Anthropic),
    // sk- (OpenAI), ghp_/gho_/ghu_/ghs_/ghr_ (GitHub), xoxb-/xoxa-/xoxp-/xoxr-/xoxs- (Slack),
    // AIza (Google API keys), AKIA (AWS access key ids); row 9 is the PEM marker pair of
    // RFC 7468 for any private-key label.
    static const Row rows[] = {
        {u"chave da Anthropic", uR"(\bsk-ant-[A-Za-z0-9_-]{16,}\b)", 0},
        {u"chave da OpenAI", uR"(\bsk-[A-Za-z0-9_-]{16,}\b)", 0},
        {u"token do GitHub", uR"(\bgh[pousr]_[A-Za-z0-9]{20,}\b)", 0},
        {u"token do Slack", uR"(\bxox[baprs]-[A-Za-z0-9-]{10,}\b)", 0},
        {u"chave do Google", uR"(\bAIza[A-Za-z0-9_-]{30,}\b)", 0},
        {u"chave da AWS", uR"(\bAKIA[A-Z0-9]{16}\b)", 0},
        {u"variável de ambiente",
         uR"((?i)\b([A-Za-z0-9_]*(?:TOKEN|SECRET|PASSWORD|PASSWD|APIKEY|API_KEY|PRIVATE_KEY|ACCESS_KEY)[A-Za-z0-9_]*)\s*[=:]\s*["']?([^\s"']{6,}))",
         2},
        {u"cabeçalho Authorization", uR"((?i)authorization:\s*(bearer|basic)\s+([A-Za-z0-9._~+/=-]{10,}))", 2},
        {u"chave privada", uR"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)", 0},
        {u"credencial em URL", uR"(://[^\s:/@]+:([^\s:/@]{3,})@)", 1},
        // Command lines: the password option of the MySQL/MariaDB clients and sshpass
        // (-pSECRET, -p SECRET) and --password=SECRET / --password SECRET of any program.
        // The value is a quoted word or a plain one; a following option ("-p -e ...")
        // is no password, and a value already masked is not counted twice.
        {u"senha em opção de comando",
         uR"((?|(?:^|[\s;&|(/`"'])(?:mysql\w*|mariadb\w*|sshpass)\b[^\n;&|]*?\s-p(?:\s+(?!-))?(?!\[oculto\])('[^'\n]*'|"[^"\n]*"|[^\s'"`;&|]+)|--password(?:=|\s+(?!-))(?!\[oculto\])('[^'\n]*'|"[^"\n]*"|[^\s'"`;&|]+)))",
         1},
        // Shell assignments of any length (PGPASSWORD=x, export DB_PASS=...), where row 7
        // leaves short values; a reference to another variable is no secret.
        {u"variável de senha ou token",
         uR"((?i)(?:^|[\s;&|(`"'])[A-Za-z_][A-Za-z0-9_]*(?:PASS|SECRET|TOKEN)[A-Za-z0-9_]*=(?!\[oculto\]|\$)('[^'\n]*'|"[^"\n]*"|[^\s'"`;&|]+))",
         1},
    };
    QList<SecretRedactor::Pattern> out;
    for (const Row &row : rows) {
        QRegularExpression regex(QString::fromUtf16(row.regex));
        if (!regex.isValid()) {
            qCWarning(OrvLog::safety, "Secret pattern %s left out: %s", qUtf8Printable(QString::fromUtf16(row.name)),
                      qUtf8Printable(regex.errorString()));
            continue;
        }
        // Compiled here, once, so that concurrent matches only read it.
        regex.optimize();
        out.append({QString::fromUtf16(row.name), std::move(regex), row.valueGroup});
    }
    return out;
}

} // namespace

const QList<SecretRedactor::Pattern> &SecretRedactor::patterns()
{
    static const QList<Pattern> list = compilePatterns();
    return list;
}

SecretRedactor::Result SecretRedactor::redact(const QString &text)
{
    Result result{text, {}};
    if (text.isEmpty())
        return result;
    for (const Pattern &pattern : patterns()) {
        // Each pattern sees the text as the earlier ones left it.
        QList<QRegularExpressionMatch> matches;
        QRegularExpressionMatchIterator it = pattern.regex.globalMatch(result.text);
        while (it.hasNext())
            matches.append(it.next());
        if (matches.isEmpty())
            continue;
        // Last to first, so the earlier ranges stay valid.
        for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
            const int group = pattern.valueGroup <= pattern.regex.captureCount() ? pattern.valueGroup : 0;
            const qsizetype start = m->capturedStart(group);
            if (start < 0)
                continue;
            result.text.replace(start, m->capturedLength(group), mark);
        }
        result.kinds.append(pattern.name);
    }
    return result;
}

} // namespace orv
