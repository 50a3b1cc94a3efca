#pragma once
// The local model setup wizard at the top of the providers pane: a status banner and
// one section per step of the setup service, whose operations its buttons start. It
// keeps only the model chosen for download and whether the log is open. GUI thread.
#include <QWidget>

class QVBoxLayout;
class QLabel;

namespace orv {

class OllamaSetupService;
struct OllamaSetupStep;

class OllamaSetupView final : public QWidget {
    Q_OBJECT
public:
    explicit OllamaSetupView(OllamaSetupService &service, QWidget *parent = nullptr);

    // The banner's text and colour name for a step and installed count.
    static QString statusText(const OllamaSetupStep &step, qsizetype installedCount);
    // A catalogue row counts as installed in the selection step / is offered again in
    // the ready step.
    static bool rowIsInstalled(const QString &id, const QStringList &installed);
    static bool rowIsOffered(const QString &id, const QStringList &installed);

    const QString &selectedModel() const { return m_selectedModel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *stepSection();
    QWidget *logDisclosure(QWidget *parent);
    void openDownloadPage();

    OllamaSetupService &m_service;
    QString m_selectedModel;
    bool m_showLog = false;
    bool m_showMore = false;
    QLabel *m_statusDot = nullptr;
    QLabel *m_statusText = nullptr;
    QVBoxLayout *m_sectionHolder = nullptr;
    QWidget *m_section = nullptr;
};

} // namespace orv
