/*
 * Turns personality styles, history reports and system profiles into the texts and tones of a
 * settings pane, and delays the storing of typed text. The text functions are static and work from
 * their arguments alone. The writer holds at most one pending text: set() replaces it and restarts
 * the timer, and the timeout, the destructor or a direct call leads to flush(), which hands the
 * text to the store.
 */
#include "ui/agent/PersonalizationLogic.h"

#include "config/ConfigStore.h"
#include "platform/Graphemes.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace orv {

QString PersonalizationLogic::styleDescription(PersonalityStyle style)
{
    switch (style) {
    case PersonalityStyle::professional:
        return QStringLiteral("Respostas mais formais, estruturadas e neutras.");
    case PersonalityStyle::direct:
        return QStringLiteral("Objetividade, riscos e próximos passos. Sem enrolação.");
    case PersonalityStyle::friendly:
        return QStringLiteral("Tom acolhedor, próximo, com explicações didáticas.");
    case PersonalityStyle::technical:
        return QStringLiteral("Profundidade técnica, trade-offs e detalhes de engenharia.");
    }
    return {};
}

QList<PersonalizationLogic::Metric> PersonalizationLogic::healthMetrics(const HistoryAnalysisReport &report)
{
    const bool data = report.analyzedEntries > 0;
    // Cuts the fraction instead of rounding, so the text does not run ahead of the tone: a success
    // rate of 0.799 shows 79% in orange, not 80%.
    const auto percent = [&](double rate) {
        return data ? QString::number(qint64(std::trunc(rate * 100))) + QLatin1Char('%') : QStringLiteral("—");
    };
    const auto &s = report.summary;
    Tone health = Tone::secondary;
    // Both bounds are inclusive: 0.8 is green, 0.5 is orange, 0.49 is red. Without entries the
    // tone stays neutral, since a success rate of 0 would turn red.
    if (data)
        health = s.successRate >= 0.8 ? Tone::green : s.successRate >= 0.5 ? Tone::orange : Tone::red;
    return {
        {QStringLiteral("Saúde"), percent(s.successRate), health},
        {QStringLiteral("Cmds/turno"), data ? QString::asprintf("%.1f", s.avgCommandsPerTurn) : QStringLiteral("—"),
         Tone::accent},
        {QStringLiteral("Promessas"), percent(s.promiseRate), s.promiseRate > 0.1 ? Tone::red : Tone::green},
        {QStringLiteral("Truncadas"), percent(s.truncationRate), s.truncationRate > 0.1 ? Tone::orange : Tone::green},
    };
}

std::optional<QString> PersonalizationLogic::analysisLine(const HistoryAnalysisReport &report, const QDateTime &now)
{
    if (!report.generatedAt.isValid())
        return std::nullopt;
    const QDateTime local = report.generatedAt.toLocalTime();
    // Both dates are taken in local time: at UTC-3 a report of 01:30 UTC on the 5th belongs to the
    // 4th and shows 22:30 during that day.
    const QString when = local.date() == now.toLocalTime().date() ? local.toString(QStringLiteral("HH:mm"))
                                                                  : local.toString(QStringLiteral("dd/MM"));
    return QStringLiteral("Última análise: ") + when + QStringLiteral("  ·  ") + QString::number(report.analyzedEntries)
           + QStringLiteral(" interações");
}

QString PersonalizationLogic::emptyInsightsLine(bool isAnalyzing, bool historyIsEmpty, int analyzedEntries)
{
    // The order decides: a running analysis hides the other two lines, even with an empty history.
    if (isAnalyzing)
        return QStringLiteral("Analisando histórico…");
    if (historyIsEmpty)
        return QStringLiteral("Sem histórico para analisar ainda.");
    return QStringLiteral("Nenhum padrão problemático detectado nas últimas ") + QString::number(analyzedEntries)
           + QStringLiteral(" interações.");
}

QString PersonalizationLogic::hardwareLine(const SystemProfile &p)
{
    QStringList parts;
    // The model is used only when the chip is empty. Missing parts are left out before the join,
    // so no separator stands alone: "arm64 · 8P/8L cores · 16 GB RAM".
    const QString chip = p.hardware.chip.isEmpty() ? p.hardware.model : p.hardware.chip;
    if (!chip.isEmpty())
        parts << chip;
    if (!p.hardware.architecture.isEmpty())
        parts << p.hardware.architecture;
    if (p.hardware.physicalCores >= 1)
        parts << QString::number(p.hardware.physicalCores) + QStringLiteral("P/") + QString::number(p.hardware.logicalCores)
                     + QStringLiteral("L cores");
    if (p.hardware.memoryGB >= 1)
        parts << QString::number(p.hardware.memoryGB) + QStringLiteral(" GB RAM");
    return parts.join(QStringLiteral(" · "));
}

QString PersonalizationLogic::osLine(const SystemProfile &p)
{
    QString line = p.os.name + QLatin1Char(' ') + p.os.version;
    if (!p.os.build.isEmpty())
        line += QStringLiteral(" (") + p.os.build + QLatin1Char(')');
    return line + QStringLiteral(" · ") + p.os.timezone;
}

QString PersonalizationLogic::shellLine(const SystemProfile &p)
{
    QString line = p.shellEnv.defaultShell;
    if (p.shellEnv.pathHasHomebrew)
        line += QStringLiteral(" · Homebrew ✓");
    if (p.shellEnv.defaultEditor)
        line += QStringLiteral(" · EDITOR=") + *p.shellEnv.defaultEditor;
    return line;
}

std::optional<QString> PersonalizationLogic::shortenVersion(const QString &version)
{
    static const QRegularExpression number(QStringLiteral("\\d+\\.\\d+(\\.\\d+)?"));
    const QRegularExpressionMatch m = number.match(version);
    if (m.hasMatch())
        return m.captured(0);
    if (Graphemes::count(version) > 18)
        return std::nullopt;
    return version;
}

QString PersonalizationLogic::characterCount(const QString &text)
{
    return QString::number(Graphemes::count(text)) + QStringLiteral(" caracteres");
}

namespace {


} // namespace

DebouncedConfigWriter::DebouncedConfigWriter(ConfigStore &config, QString key, int delayMs, QObject *parent)
    : QObject(parent), m_config(config), m_key(std::move(key))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &DebouncedConfigWriter::flush);
}

DebouncedConfigWriter::~DebouncedConfigWriter()
{
    // Stores a text whose pause has not ended yet. This uses m_config, so the store must outlive
    // the writer.
    flush();
}

void DebouncedConfigWriter::set(const QString &text)
{
    m_pending = text;
    // start() on a running timer begins the interval again: with 400 ms, keys at 0, 300 and 600 ms
    // give one write at 1000 ms.
    m_timer.start();
}

void DebouncedConfigWriter::flush()
{
    m_timer.stop();
    if (!m_pending)
        return;
    // Empties m_pending before the store is called, so a flush() reached from within that call
    // finds nothing and does not write twice.
    const QString text = *std::exchange(m_pending, std::nullopt);
    ++m_writes;
    // The store writer takes the disk off the GUI thread.
    m_config.setText(m_key.toLatin1().constData(), text);
}

} // namespace orv

#include "moc_PersonalizationLogic.cpp"
