/*
 * Carries out the Toolbox's actions on plain state fields. An action reads the input or the folder
 * fields, lets DeterministicTools do the work, and leaves the outcome in output, status, isError
 * or plannedPaths for a view to draw. Nothing here signals a change, so the caller has to redraw
 * after an action. The clipboard and the environment's callbacks are optional and are checked
 * before use.
 */
#include "ui/agent/ToolboxLogic.h"

#include "platform/PathNames.h"
#include "tools/DeterministicTools.h"

namespace orv {

namespace DT = DeterministicTools;

// Starts on the first template, the same one templateOf falls back to, so the list of templates
// must not be empty.
ToolboxLogic::ToolboxLogic(Environment environment)
    : selectedTemplate(DT::folderTemplates().first().id), m_env(std::move(environment))
{
}

QDateTime ToolboxLogic::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

// Clears the old results even when the same tool is chosen again. The input, the folder name and
// the chosen template survive the switch.
void ToolboxLogic::setTool(Tool tool)
{
    m_tool = tool;
    output.clear();
    status.reset();
    isError = false;
    plannedPaths.clear();
}

void ToolboxLogic::copyResult()
{
    // An empty result is not copied, so the clipboard keeps what it held.
    if (output.isEmpty() || !m_env.clipboard)
        return;
    m_env.clipboard->copy(output);
}

// The meaning of text depends on ok: the rewritten JSON on success, the reason for the failure
// otherwise. A failure empties output, so no earlier result can be copied as if it belonged to the
// present input.
void ToolboxLogic::showJSON(bool ok, const QString &text)
{
    if (ok) {
        output = text;
        status = QStringLiteral("JSON válido");
        isError = false;
    } else {
        output.clear();
        status = QStringLiteral("JSON inválido: ") + text;
        isError = true;
    }
}

void ToolboxLogic::formatJSON()
{
    const auto r = DT::formatJSON(input, true);
    showJSON(r.ok, r.text);
}

void ToolboxLogic::minifyJSON()
{
    const auto r = DT::minifyJSON(input);
    showJSON(r.ok, r.text);
}

// Compares the input with the clipboard after passing both through the same formatter. If either
// side cannot be formatted, the answer is "Diferentes". Only the status and the error flag change;
// output is left alone.
void ToolboxLogic::compareWithClipboard()
{
    const QString other = m_env.clipboard ? m_env.clipboard->text().value_or(QString()) : QString();
    const auto a = DT::formatJSON(input, true);
    bool equal = false;
    if (a.ok) {
        const auto b = DT::formatJSON(other, true);
        // Decomposed forms are compared, so an "é" stored as one code point equals an "e" followed
        // by a combining accent.
        equal = b.ok && a.text.normalized(QString::NormalizationForm_D) == b.text.normalized(QString::NormalizationForm_D);
    }
    isError = !equal;
    status = equal ? QStringLiteral("Equivalentes (mesma estrutura, ordem e espaço não contam)") : QStringLiteral("Diferentes");
}

void ToolboxLogic::convertTimestamp()
{
    // The current time goes in as the reference for the relative line, so an environment with its
    // own clock also controls that text.
    const auto r = DT::readTimestamp(input, now());
    if (!r) {
        output.clear();
        status = QStringLiteral("Não parece um timestamp");
        isError = true;
        return;
    }
    isError = false;
    status = QStringLiteral("Interpretado em ") + r->unit;
    output = QStringLiteral("Local: ") + r->localISO + QStringLiteral("\nUTC:   ") + r->utcISO + QStringLiteral("\nQuando: ")
        + r->relative;
}

// Fills in whole seconds and converts nothing; at midnight UTC on 1 January 2025 the input becomes
// 1735689600. The result appears only after convertTimestamp().
void ToolboxLogic::fillNow()
{
    input = QString::number(now().toSecsSinceEpoch());
}

void ToolboxLogic::inspectURL()
{
    const auto r = DT::readURL(input);
    if (!r) {
        output.clear();
        status = QStringLiteral("URL inválida");
        isError = true;
        return;
    }
    isError = false;
    status = QString::number(r->parameters.size()) + QStringLiteral(" parâmetro(s)");
    QStringList lines{QStringLiteral("Esquema: ") + r->scheme, QStringLiteral("Host:    ") + r->host,
                      QStringLiteral("Caminho: ") + r->path, QString(), QStringLiteral("Parâmetros:")};
    // The name is lowercased for the lookup only: UTM_SOURCE is looked up as utm_source but listed
    // as it was written.
    for (const auto &[name, value] : r->parameters)
        lines.append(QStringLiteral("  ") + name + QStringLiteral(" = ") + value
                     + (DT::trackingParameters().contains(name.toLower()) ? QStringLiteral("   ← rastreamento") : QString()));
    if (r->parameters.isEmpty())
        lines.append(QStringLiteral("  (nenhum)"));
    lines.append(QString());
    lines.append(QStringLiteral("Limpa: ") + r->cleaned);
    output = lines.join(u'\n');
}

// Reads the input again instead of relying on inspectURL(), so it works without a prior
// inspection. An unreadable URL leaves the clipboard and the status as they were.
void ToolboxLogic::copyCleanURL()
{
    const auto r = DT::readURL(input);
    if (!r)
        return;
    if (m_env.clipboard)
        m_env.clipboard->copy(r->cleaned);
    status = QStringLiteral("URL limpa copiada");
    isError = false;
}

std::optional<QString> ToolboxLogic::tabFile() const
{
    return m_env.tabFile ? m_env.tabFile() : std::nullopt;
}

void ToolboxLogic::fingerprint(const QString &path)
{
    const auto f = DT::fingerprint(path);
    if (!f) {
        output.clear();
        status = f.error();
        isError = true;
        return;
    }
    output = f->markdown();
    status = QStringLiteral("Metadados de ") + lastPathComponent(path);
    isError = false;
}

QString ToolboxLogic::destinationDirectory() const
{
    return m_env.destinationDirectory ? m_env.destinationDirectory() : QString();
}

QList<std::pair<QString, QString>> ToolboxLogic::templateChoices()
{
    QList<std::pair<QString, QString>> choices;
    for (const auto &t : DT::folderTemplates())
        choices.append({t.id, t.name + QStringLiteral(" — ") + t.detail});
    return choices;
}

namespace {

// Finds a template by id; an unknown id gives the first template instead of an error.
const DT::FolderTemplate &templateOf(const QString &id)
{
    for (const auto &t : DT::folderTemplates())
        if (t.id == id)
            return t;
    return DT::folderTemplates().first();
}

QStringList pathsOf(const QList<DT::PlannedPath> &planned)
{
    QStringList out;
    for (const auto &p : planned)
        out.append(p.path);
    return out;
}

} // namespace

// Tells whether a name remains once spaces and tabs are cut from both ends: " \t " gives false, "
// Acme " gives true. The trimming works on a copy, so folderName goes on to the plan untrimmed.
bool ToolboxLogic::canCreateTemplate() const
{
    QString name = folderName;
    while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'\t'))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'\t'))
        name.chop(1);
    return !name.isEmpty();
}

void ToolboxLogic::previewTemplate()
{
    plannedPaths = pathsOf(DT::plan(templateOf(selectedTemplate), destinationDirectory(), folderName));
    status = QStringLiteral("Nada foi criado ainda — isto é o que será criado.");
    isError = false;
}

void ToolboxLogic::createTemplate()
{
    // Read once, so that the creation and the listing after it use the same folder even if the
    // environment's answer changes in between.
    const QString destination = destinationDirectory();
    const auto created = DT::create(templateOf(selectedTemplate), destination, folderName);
    if (!created) {
        // A failure keeps the planned paths of an earlier preview and does not report changed
        // files.
        status = created.error();
        isError = true;
        return;
    }
    plannedPaths = pathsOf(DT::plan(templateOf(selectedTemplate), destination, folderName));
    status = QStringLiteral("Criado em ") + *created;
    isError = false;
    if (m_env.filesChanged)
        m_env.filesChanged();
}

} // namespace orv
