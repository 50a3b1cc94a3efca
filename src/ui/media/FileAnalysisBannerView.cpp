/*
 * Binds the analysis job to a floating card. A status change runs refresh, which turns the status
 * into a Card, keeps it in m_card and sets symbol, texts and buttons from it. Clicks go the other
 * way, to the job or to the given actions, and the card changes again when the job reports a new
 * status.
 */
#include "ui/media/FileAnalysisBannerView.h"

#include "media/FileAnalysisJobController.h"
#include "models/SettingsPane.h"
#include "platform/DesktopOpener.h"
#include "ui/base/OrvTheme.h"

#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace orv {

// The job is kept by reference and used by the click handlers, so it has to outlive their use.
// Buttons appear in the order they are added here.
FileAnalysisBannerView::FileAnalysisBannerView(FileAnalysisJobController &job, Actions actions, QWidget *parent)
    : MediaBannerCard(u"fileAnalysisBanner"_s, 560, parent), m_job(job), m_actions(std::move(actions))
{
    m_cancel = addButton(u"Cancelar"_s, u"fileAnalysisCancel"_s);
    m_open = addButton(u"Abrir"_s, u"fileAnalysisOpen"_s);
    m_finder = addButton(u"Arquivos"_s, u"fileAnalysisReveal"_s);
    m_settings = addButton(u"Configurações"_s, u"fileAnalysisSettings"_s);
    m_close = addCloseButton(u"fileAnalysisClose"_s);

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_job.cancel(); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        // The file of the card as drawn, even if the queue moved on since.
        if (m_card.openLabel && m_actions.openInEditor && !m_open->property("path").toString().isEmpty())
            m_actions.openInEditor(m_open->property("path").toString());
    });
    // Works from the job's current status rather than the drawn card, so a click does nothing once
    // the job has left the succeeded state or has no outputs.
    connect(m_finder, &QPushButton::clicked, this, [this] {
        const FileAnalysisStatus &status = m_job.status();
        if (status.kind != FileAnalysisStatus::Kind::succeeded || status.outputs.isEmpty())
            return;
        if (m_actions.reveal)
            m_actions.reveal(status.outputs);
        else
            DesktopOpener::reveal(status.outputs);
    });
    connect(m_settings, &QPushButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    connect(m_close, &QToolButton::clicked, this, [this] { m_job.dismiss(); });
    connect(&m_job, &FileAnalysisJobController::statusChanged, this, &FileAnalysisBannerView::refresh);
    // Draws the state the job is already in; the signal above tells of later changes only.
    refresh();
}

void FileAnalysisBannerView::refresh()
{
    using Look = FileAnalysisBannerLogic::Card::Look;
    m_card = FileAnalysisBannerLogic::card(m_job.status());
    const Look look = m_card.look;
    if (look == Look::running)
        showSpinner();
    else if (look == Look::succeeded)
        showSymbol(u"checkmark.circle.fill"_s, OrvTheme::green());
    else if (look == Look::failed)
        showSymbol(u"xmark.circle.fill"_s, OrvTheme::red());
    // A failure message goes into the detail text, which may take three lines, and the title stays
    // empty and hidden. Running allows two lines for the step, success one line in a fixed-width
    // font for the file name.
    setTexts(look == Look::failed ? QString() : m_card.title, look == Look::failed ? m_card.title : m_card.subtitle,
             look == Look::running ? 2 : look == Look::failed ? 3 : 1, look == Look::succeeded);
    m_cancel->setVisible(look == Look::running);
    m_open->setVisible(m_card.openLabel.has_value());
    m_open->setText(m_card.openLabel.value_or(QString()));
    // Keeps the path with the button for its click handler. value(0) gives an empty string when
    // there are no outputs, and the handler ignores an empty path.
    m_open->setProperty("path", m_job.status().outputs.value(0));
    m_finder->setVisible(look == Look::succeeded);
    m_settings->setVisible(look == Look::failed && m_card.showsSettings);
    m_close->setVisible(look == Look::succeeded || look == Look::failed);
    finish(look != Look::hidden);
}

} // namespace orv

#include "moc_FileAnalysisBannerView.cpp"
