/*
 * Builds the text about the user's open tabs that goes with a request to the model. globalContext
 * joins up to four blocks: the list of tabs, the contents of other open editors, the embedded
 * browser's address and a plan for sending a file by WhatsApp. A block with nothing to say is left
 * out. The hooks in GlobalContextServices replace the local way of reading an editor, cleaning a
 * name or splitting a text when they are set; without them the code reads from disk and uses its
 * own rules. File contents are put inside PromptText::fenced, to mark them as data from a file.
 */
#include "agent/GlobalContextBuilder.h"

#include "agent/PromptText.h"
#include "agent/TabKindRegistry.h"
#include "mcp/WhatsAppMessageChunker.h"
#include "platform/Graphemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace orv::GlobalContextBuilder {

using namespace Qt::StringLiterals;

namespace {

// A value of a line of ours: control characters would start a new line of the block.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        // The Unicode line and paragraph separators have categories of their own, outside
        // Other_Control, so they are tested by name. A space takes the place of each, which keeps
        // the words apart.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

QString lastComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}

// UTF-8 when the bytes are valid UTF-8, else ISO Latin-1, which reads any bytes.
QString decodeText(const QByteArray &bytes)
{
    // Stateless makes an incomplete sequence at the end count as an error too, instead of being
    // held back for a next call that won't come.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// No value means the file could not be opened; an existing empty file gives an empty string.
// Callers that need content must test for both.
std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeText(file.readAll());
}

std::optional<QString> editorFullText(const TerminalTab &tab, const GlobalContextServices &services)
{
    // The hook comes first because an editor may hold text that is not on disk yet. In the
    // fallback a tab without a file becomes an empty path, which readText answers with no value.
    if (services.editorFullText)
        return services.editorFullText(tab);
    return readText(tab.editorFilePath.value_or(QString()));
}

QString editorBlock(const TerminalTab &tab, const QString &label, int maxBytes, const GlobalContextServices &services)
{
    if (services.editorBlock)
        return services.editorBlock(tab, label, maxBytes);
    if (!tab.editorFilePath)
        return u"[Editor de Texto] Aba editor sem arquivo aberto."_s;
    QFile file(*tab.editorFilePath);
    QString content;
    // Only the first maxBytes bytes are read, so a huge file doesn't get loaded for a short
    // excerpt. A file that can't be opened still gives the heading and the path, with no content
    // below.
    if (file.open(QIODevice::ReadOnly))
        content = decodeText(file.read(maxBytes));
    return u"=== "_s + label + u" ===\nArquivo: "_s + oneLine(*tab.editorFilePath) + u'\n' + content;
}

bool showsImage(const TerminalTab &tab)
{
    return tab.editorFilePath && isImagePath(*tab.editorFilePath);
}

bool containsAny(const QString &lowered, std::initializer_list<QStringView> fragments)
{
    return std::any_of(fragments.begin(), fragments.end(), [&](QStringView f) { return lowered.contains(f); });
}

// Reports through ok whether the candidate is usable as a name; ok is written on both paths and
// must not be null. Without the hook, the first three words are kept and the result needs a length
// of at least 3: "Maria da Silva Souza" gives "Maria da Silva", and "Jo" is refused.
QString cleanedName(const QString &candidate, const GlobalContextServices &services, bool *ok)
{
    if (services.cleanRecipientName) {
        const std::optional<QString> name = services.cleanRecipientName(candidate);
        *ok = name.has_value();
        return name.value_or(QString());
    }
    const QString name = candidate.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts).mid(0, 3).join(u' ');
    *ok = Graphemes::count(name) >= 3;
    return name;
}

// "para revisar", "pra ler": a lower-case infinitive after the preposition is a purpose,
// not a contact.
bool startsWithInfinitive(const QString &candidate)
{
    const QString first = candidate.section(QRegularExpression(u"\\s+"_s), 0, 0, QString::SectionSkipEmpty);
    // A capital letter marks a name, so "Omar" passes although it ends in "ar", while "revisar o
    // texto" is taken as a purpose.
    if (first.isEmpty() || first != first.toLower())
        return false;
    return first.endsWith(u"ar") || first.endsWith(u"er") || first.endsWith(u"ir");
}

TabSubject subjectOf(const TerminalTab &tab, const GlobalContextServices &services)
{
    // Without a registry of tab kinds each tab has the subject none, so no tab counts as an editor
    // or a project below.
    return services.kinds ? services.kinds->kind(tab.tabMode).prompt.subject : TabSubject::none;
}

bool isEditorTab(const TerminalTab &tab, const GlobalContextServices &services)
{
    return subjectOf(tab, services) == TabSubject::file;
}

} // namespace

bool isImagePath(const QString &path)
{
    static const QStringList extensions = {u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s,  u"bmp"_s, u"tiff"_s,
                                           u"tif"_s, u"heic"_s, u"heif"_s, u"webp"_s, u"ico"_s};
    // Judged by the last suffix alone, without opening the file; "PHOTO.JPG" counts because the
    // suffix is lower-cased.
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

std::optional<QString> tabRoster(const std::optional<QUuid> &activeTabId, const QList<TerminalTab> &tabs,
                                 const GlobalContextServices &services)
{
    // With a single tab there is nothing to choose between, so the block would only take up room
    // in the prompt.
    if (tabs.size() < 2)
        return std::nullopt;
    QStringList lines{u"=== ABAS ABERTAS (contexto global) ==="_s};
    for (const TerminalTab &tab : tabs) {
        // The title stands in where a tab has no folder or file to show, as with an editor that
        // has not been saved.
        QString place = tab.title;
        switch (subjectOf(tab, services)) {
        case TabSubject::folder:
        case TabSubject::project: place = tab.currentDirectory; break;
        case TabSubject::file:
            if (tab.editorFilePath)
                place = lastComponent(*tab.editorFilePath);
            break;
        case TabSubject::none: break;
        }
        // Without an active id no line gets the mark.
        const bool active = activeTabId && tab.id == *activeTabId;
        lines.append(u"• ["_s + toRaw(tab.tabMode) + u"] "_s + PromptText::inlineName(tab.title) + u" — "_s +
                     PromptText::inlineName(place) + (active ? u" ← ATIVA"_s : QString()));
    }
    lines.append(u"Priorize a aba ATIVA; use outras abas só se o pedido referir explicitamente a elas."_s);
    lines.append(u"=== FIM ABAS ==="_s);
    return lines.join(u'\n');
}

QString otherEditorContexts(const QUuid &activeTabId, const QList<TerminalTab> &tabs,
                            const GlobalContextServices &services)
{
    QList<TerminalTab> candidates;
    for (const TerminalTab &tab : tabs) {
        // The tab of the request is left out because this block is about the others, and images
        // because their bytes would be noise as text.
        if (isEditorTab(tab, services) && tab.id != activeTabId && !showsImage(tab))
            candidates.append(tab);
    }
    if (candidates.isEmpty())
        return {};
    QStringList parts{u"=== OUTROS ARQUIVOS ABERTOS NO EDITOR ==="_s};
    // At most four files of up to 4096 bytes each go into the prompt. With seven candidates, four
    // are shown and the closing line says "+3".
    for (const TerminalTab &tab : candidates.mid(0, 4)) {
        const QString source = tab.editorFilePath ? lastComponent(*tab.editorFilePath) : tab.title;
        parts.append(PromptText::fenced(UntrustedContent::Origin::file, source,
                                        editorBlock(tab, u"Editor (background)"_s, 4096, services)));
    }
    if (candidates.size() >= 5)
        parts.append(u"... +"_s + QString::number(candidates.size() - 4) + u" editor(es) não listados"_s);
    parts.append(u"=== FIM OUTROS EDITORES ==="_s);
    return parts.join(u"\n\n"_s);
}

std::optional<QString> browserContext(const std::optional<QUrl> &browserURL, const TerminalTab &)
{
    if (!browserURL)
        return std::nullopt;
    return u"=== BROWSER EMBUTIDO ABERTO ===\nURL: "_s + PromptText::inlineName(browserURL->toString()) +
           u"\nPedidos sobre \"site\", \"página\", \"formulário\" podem usar browserControl ou MCP browser.\n=== FIM "
           u"BROWSER ==="_s;
}

bool isSendRequest(const QString &userMessage)
{
    // These are fragments, not whole words: "encaminh" covers "encaminhar" and "encaminhe", and
    // "enviar" must appear in full.
    return containsAny(userMessage.toLower(),
                       {u"whatsapp", u"zap", u"wpp", u"mandar", u"manda", u"enviar", u"encaminh"});
}

// Picks the file the user most likely means, in three steps: the active editor's file, the first
// other editor's file, then a README or project manifest on disk. The first one with text wins.
// Words that point to the project skip the second step, so that a file open elsewhere doesn't
// stand in for the project's README.
std::optional<ShareFile> resolveShareFile(const QString &userMessage, const TerminalTab &activeTab,
                                          const QList<TerminalTab> &tabs, const GlobalContextServices &services)
{
    const QString lower = userMessage.toLower();
    // A project tab counts as a hint even when the message says nothing of a project.
    const bool projectHint =
        containsAny(lower, {u"projeto", u"repositório", u"repositorio", u"deste", u"esta pasta", u"essa pasta",
                            u"nesta pasta", u"este diretório", u"este diretorio", u"este repo", u"esse repo"}) ||
        subjectOf(activeTab, services) == TabSubject::project;

    // This step runs even with a project hint: a file in the active editor comes before the
    // project's own files.
    if (isEditorTab(activeTab, services) && activeTab.editorFilePath && !showsImage(activeTab)) {
        const std::optional<QString> text = editorFullText(activeTab, services);
        if (text && !text->isEmpty())
            return ShareFile{*activeTab.editorFilePath, *text};
    }

    if (!projectHint) {
        // The first editor tab decides alone: an empty or unsaved one ends this step.
        const auto first = std::find_if(tabs.cbegin(), tabs.cend(), [&services](const TerminalTab &tab) {
            return isEditorTab(tab, services) && !showsImage(tab);
        });
        if (first != tabs.cend() && first->editorFilePath) {
            const std::optional<QString> text = editorFullText(*first, services);
            if (text && !text->isEmpty())
                return ShareFile{*first->editorFilePath, *text};
        }
    }

    // The active tab's folder goes first and the editors' folders follow in tab order.
    // removeDuplicates keeps the first of each, so this order survives.
    QStringList folders{activeTab.currentDirectory};
    for (const TerminalTab &tab : tabs) {
        if (isEditorTab(tab, services) && tab.editorFilePath)
            folders.append(QFileInfo(*tab.editorFilePath).path());
    }
    folders.removeDuplicates();
    // The order is the preference: every name is tried in one folder before the next folder, so a
    // package.json in the active folder beats a README.md in an editor's folder.
    static const char *const names[] = {"README.md",      "readme.md",  "README",         "README.txt",
                                        "package.json",   "Cargo.toml", "pyproject.toml", "go.mod"};
    for (const QString &folder : std::as_const(folders)) {
        // An empty folder would make QDir use the process's current directory and pick up a file
        // unrelated to the user's tabs.
        if (folder.isEmpty())
            continue;
        for (const char *name : names) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            const std::optional<QString> text = readText(path);
            if (text && !text->isEmpty())
                return ShareFile{path, *text};
        }
    }
    return std::nullopt;
}

QString shareMetaBlock(const QString &path, const QString &fileName, qsizetype charCount,
                       const std::optional<QString> &recipientHint, const std::optional<QString> &deliveryMode)
{
    QStringList lines{u"=== WHATSAPP SHARE META (runtime) ==="_s, u"path: "_s + oneLine(path),
                      u"fileName: "_s + oneLine(fileName), u"charCount: "_s + QString::number(charCount)};
    // An empty hint is treated like an absent one, so the block has no key without a value.
    if (recipientHint && !recipientHint->isEmpty())
        lines.append(u"recipientHint: "_s + oneLine(*recipientHint));
    if (deliveryMode && !deliveryMode->isEmpty())
        lines.append(u"deliveryMode: "_s + oneLine(*deliveryMode));
    lines.append(u"=== FIM WHATSAPP SHARE META ==="_s);
    return lines.join(u'\n');
}

// Finds who the message is for by looking for a name after a preposition, alone or after a sending
// verb. A capture is a letter and 2 to 48 more letters or spaces, so a comma or digit ends it:
// "manda para Maria Silva, por favor" gives "Maria Silva".
std::optional<QString> recipientHintFromMessage(const QString &message, const GlobalContextServices &services)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(u"\\b(?:para|pro|pra|to)\\s+(?:a\\s+)?([A-Za-zÀ-ÿ][A-Za-zÀ-ÿ\\s]{2,48})"_s,
                           QRegularExpression::CaseInsensitiveOption |
                               QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(
            u"\\b(?:manda(?:r)?|envi(?:ar|e))\\s+(?:para|pro|pra)\\s+(?:a\\s+)?([A-Za-zÀ-ÿ][A-Za-zÀ-ÿ\\s]{2,48})"_s,
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption),
    };
    // Later finds overwrite earlier ones, and the second pattern runs last, so a name tied to a
    // sending verb wins. In "manda para Ana, depois para Bruno" the first pattern leaves "Bruno"
    // and the second replaces it with "Ana".
    std::optional<QString> hint;
    for (const QRegularExpression &pattern : patterns) {
        if (!pattern.isValid())
            continue;
        for (auto it = pattern.globalMatch(message); it.hasNext();) {
            QString candidate = it.next().captured(1).trimmed();
            while (!candidate.isEmpty() && QStringView(u".,!?;:").contains(candidate.front()))
                candidate.remove(0, 1);
            while (!candidate.isEmpty() && QStringView(u".,!?;:").contains(candidate.back()))
                candidate.chop(1);
            // Skipping goes on to the next match, so a purpose such as "para revisar" doesn't hide
            // a name that follows it.
            if (candidate.isEmpty() || startsWithInfinitive(candidate))
                continue;
            bool ok = false;
            const QString name = cleanedName(candidate, services, &ok);
            if (ok)
                hint = name;
        }
    }
    return hint;
}

// Gives the share details followed by one of three plans, chosen by the delivery mode. There is no
// value when the message doesn't ask to send something or when no file with text is found, so an
// ordinary request gets no sending instructions.
std::optional<QString> whatsAppExportPlan(const QString &userMessage, const TerminalTab &activeTab,
                                          const QList<TerminalTab> &tabs, const GlobalContextServices &services)
{
    if (!isSendRequest(userMessage))
        return std::nullopt;
    const std::optional<ShareFile> file = resolveShareFile(userMessage, activeTab, tabs, services);
    if (!file)
        return std::nullopt;

    const QString fileName = lastComponent(file->path);
    const qsizetype count = Graphemes::count(file->text);
    // Without the hook the mode is a summary alone, which is also what the last branch does with a
    // mode it doesn't know. A long file is therefore sent whole only when that was recognized as
    // the wish.
    const QString mode = services.deliveryIntent ? services.deliveryIntent(userMessage) : u"summaryOnly"_s;
    const QString meta =
        shareMetaBlock(file->path, fileName, count, recipientHintFromMessage(userMessage, services), mode);
    const QString countText = QString::number(count);
    // Both modes that send the full text split it through this one function, so the announced
    // number of messages comes from a real split and not from an estimate.
    const auto messages = [&](const QString &preamble) {
        return services.chunks ? services.chunks(file->text, preamble)
                               : WhatsAppMessageChunker::chunks(file->text, preamble);
    };

    QString plan;
    if (mode == u"summaryAndFull") {
        // The plan announces at least one message, even if the split returns none.
        const qsizetype n = std::max<qsizetype>(1, messages(u"📄 "_s + fileName).size());
        plan = u"=== PLANO DE ENVIO WHATSAPP ===\nModo: resumo na 1ª mensagem + "_s + QString::number(n) +
               u" mensagem(ns) com conteúdo completo.\n=== FIM PLANO ==="_s;
    } else if (mode == u"fullContent") {
        // The preamble is passed to the splitter along with the file, so it is part of what the
        // count below is based on.
        const QStringList chunks =
            messages(u"📄 "_s + fileName +
                     u"\nGere um resumo curto (3–6 linhas) e inclua na 1ª mensagem WhatsApp antes do conteúdo.\n"
                     u"Escreva a mensagem em português do Brasil, mesmo que o arquivo esteja em outro idioma "
                     u"(traduza/reescreva o conteúdo para pt-BR), salvo se o usuário pedir outro idioma "
                     u"explicitamente."_s);
        if (chunks.size() < 2) {
            plan = u"=== PLANO DE ENVIO WHATSAPP ===\nArquivo: "_s + oneLine(file->path) + u" ("_s + countText +
                   u" chars) — cabe em 1 mensagem.\n=== FIM PLANO ==="_s;
        } else {
            const QString n = QString::number(chunks.size());
            plan = u"=== WHATSAPP — ARQUIVO GRANDE ===\nPath: "_s + oneLine(file->path) + u"\nArquivo: "_s +
                   oneLine(fileName) + u" ("_s + countText + u" caracteres)\nEnvio requer "_s + n +
                   u" mensagem(ns) sequenciais via whatsapp_send_message.\nREGRAS:\n- Inclua um resumo curto na 1ª "
                   u"mensagem antes do conteúdo.\n- Use mcpToolCalls com UMA send_message por chunk (mesmo "
                   u"instanceId e destino).\n- NÃO prometa enviar — execute todas as send_message nesta sessão "
                   u"MCP.\n- O runtime também divide automaticamente se uma message exceder "_s +
                   QString::number(WhatsAppMessageChunker::kMessageLimit) + u" chars.\n=== FIM WHATSAPP ARQUIVO GRANDE ==="_s;
            plan += u"\n\nPrévia dos chunks ("_s + n + u"):\n"_s;
            // The preview shows at most two chunks, each cut to 400 by redactedPrefix and then
            // fenced, while the heading gives the full count. With five chunks the heading says 5
            // and the first two appear.
            for (qsizetype i = 0; i < std::min<qsizetype>(2, chunks.size()); ++i) {
                plan += u"--- Chunk "_s + QString::number(i + 1) + u" ---\n"_s +
                        PromptText::fenced(UntrustedContent::Origin::file, fileName,
                                           PromptText::redactedPrefix(chunks[i], 400)) +
                        u'\n';
            }
        }
    } else {
        plan = u"=== PLANO DE ENVIO WHATSAPP ===\nArquivo: "_s + oneLine(file->path) + u" ("_s + countText +
               u" chars)\nModo: RESUMO FUNCIONAL — envie UMA única mensagem WhatsApp (não chunkar o arquivo).\n=== "
               u"FIM PLANO ==="_s;
    }
    return meta + u"\n\n"_s + plan;
}

// The blocks keep a fixed order, from the tabs in general to the file to send, with a blank line
// between them. If none applies the result is an empty string.
QString globalContext(const QString &userMessage, const TerminalTab &requestTab,
                      const std::optional<QUuid> &activeTabId, const QList<TerminalTab> &tabs,
                      const std::optional<QUrl> &activeBrowserURL, const GlobalContextServices &services)
{
    QStringList blocks;
    if (std::optional<QString> roster = tabRoster(activeTabId, tabs, services))
        blocks.append(*roster);
    // When the request comes from an editor, the other editors' contents are left out, so that
    // they don't compete with the file being worked on.
    if (!isEditorTab(requestTab, services)) {
        const QString editors = otherEditorContexts(requestTab.id, tabs, services);
        if (!editors.isEmpty())
            blocks.append(editors);
    }
    // The address belongs to the active tab's browser, so it is dropped when no tab is active.
    if (std::optional<QString> browser = browserContext(activeTabId ? activeBrowserURL : std::nullopt, requestTab))
        blocks.append(*browser);
    if (std::optional<QString> share = whatsAppExportPlan(userMessage, requestTab, tabs, services))
        blocks.append(*share);
    return blocks.join(u"\n\n"_s);
}

} // namespace orv::GlobalContextBuilder
