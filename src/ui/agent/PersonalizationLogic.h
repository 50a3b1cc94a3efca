#pragma once
// What the personalisation pane shows, without a window: the style texts, the health
// figures and status lines of the history insights, the lines of the system profile
// summary; and the writer that stores text typed per keystroke.
#include "models/HistoryInsight.h"
#include "models/PersonalityStyle.h"
#include "models/SystemProfile.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace orv {

class ConfigStore;

class PersonalizationLogic {
public:
    enum class Tone { green, orange, red, accent, secondary };
    struct Metric {
        QString label;
        QString value;
        Tone tone;
    };
    static QString styleDescription(PersonalityStyle style);
    // Saúde, Cmds/turno, Promessas, Truncadas; "—" before any analysed entry.
    static QList<Metric> healthMetrics(const HistoryAnalysisReport &report);
    // "Última análise: 09:05  ·  120 interações"; nothing before any analysis.
    static std::optional<QString> analysisLine(const HistoryAnalysisReport &report,
                                               const QDateTime &now = QDateTime::currentDateTime());
    // The status line of an empty insight list.
    static QString emptyInsightsLine(bool isAnalyzing, bool historyIsEmpty, int analyzedEntries);

    static QString hardwareLine(const SystemProfile &p);
    static QString osLine(const SystemProfile &p);
    static QString shellLine(const SystemProfile &p);
    // "24.0.7" from "Docker version 24.0.7, build 7"; a text without such a number is kept
    // up to 18 characters and left out beyond.
    static std::optional<QString> shortenVersion(const QString &version);
    static QString characterCount(const QString &text); // "%1 caracteres", as a person counts
};

// Stores a text setting typed per keystroke: the last text wins after a pause, and the
// write of config.json runs off the GUI thread; changed() of the store follows on the
// GUI thread. flush() writes a pending text at once (the pane closing).
class DebouncedConfigWriter : public QObject {
    Q_OBJECT
public:
    DebouncedConfigWriter(ConfigStore &config, QString key, int delayMs = 400, QObject *parent = nullptr);
    ~DebouncedConfigWriter() override;
    void set(const QString &text);
    void flush();
    int writesStarted() const { return m_writes; }

private:
    ConfigStore &m_config;
    QString m_key;
    QTimer m_timer;
    std::optional<QString> m_pending;
    int m_writes = 0;
};

} // namespace orv
