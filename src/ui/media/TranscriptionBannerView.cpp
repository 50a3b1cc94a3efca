/*
 * Draws the transcription job's state as a card and sends the user's clicks back. The constructor
 * makes the buttons once; after that each statusChanged from the controller runs refresh, which
 * asks TranscriptionBannerLogic for a card and derives the symbol, the texts and the visible
 * buttons from its look. Cancel and close go to the controller, the other buttons to the injected
 * actions. The open and reveal clicks share m_outputPath with refresh, which fills it just for a
 * finished card.
 */
#include "ui/media/TranscriptionBannerView.h"

#include "models/SettingsPane.h"
#include "platform/DesktopOpener.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace orv {

TranscriptionBannerView::TranscriptionBannerView(TranscriptionJobController &job, Actions actions, QWidget *parent)
    : MediaBannerCard(u"transcriptionBanner"_s, 520, parent), m_job(job), m_actions(std::move(actions))
{
    // A long title wraps without a limit.
    title()->setWordWrap(true);
    m_cancel = addButton(u"Cancelar"_s, u"transcriptionCancel"_s);
    m_open = addButton(u"Abrir"_s, u"transcriptionOpen"_s);
    m_finder = addButton(u"Arquivos"_s, u"transcriptionReveal"_s);
    m_settings = addButton(u"Configurações"_s, u"transcriptionSettings"_s);
    m_close = addCloseButton(u"transcriptionClose"_s);

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_job.cancel(); });
    // The path is read at the click and not captured here, so the button opens the transcript of
    // the card on screen.
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_outputPath.isEmpty())
            return;
        if (m_actions.open)
            m_actions.open(m_outputPath);
        else
            DesktopOpener::openWithDefaultApplication(m_outputPath);
    });
    connect(m_finder, &QPushButton::clicked, this, [this] {
        if (m_outputPath.isEmpty())
            return;
        if (m_actions.reveal)
            m_actions.reveal(m_outputPath);
        else
            DesktopOpener::reveal(m_outputPath);
    });
    connect(m_settings, &QPushButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    // Ignored while a job runs, so a click on a stale card never hides a running job.
    connect(m_close, &QToolButton::clicked, this, [this] { m_job.dismiss(); });
    connect(&m_job, &TranscriptionJobController::statusChanged, this, &TranscriptionBannerView::refresh);
    // The signal tells of later changes only; this call draws a job that was already under way
    // when the view was made.
    refresh();
}

void TranscriptionBannerView::refresh()
{
    using Look = TranscriptionBannerLogic::Card::Look;
    m_card = TranscriptionBannerLogic::card(m_job.status());
    const Look look = m_card.look;
    switch (look) {
    case Look::hidden:
        break;
    case Look::running:
        showSpinner();
        break;
    case Look::succeeded:
        showSymbol(u"checkmark.circle.fill"_s, OrvTheme::green());
        break;
    case Look::review:
        showSymbol(u"exclamationmark.circle.fill"_s, OrvTheme::orange());
        break;
    case Look::failed:
        showSymbol(u"xmark.circle.fill"_s, OrvTheme::red());
        break;
    }
    // A transcript marked for review counts as finished: it gets the orange symbol but the same
    // open, reveal and close buttons as a success.
    const bool finished = look == Look::succeeded || look == Look::review;
    // A failure's text is shown whole: the service's own words say what to do.
    const bool failed = look == Look::failed;
    // The detail goes either here or to setMessage, and the other one gets an empty string, so a
    // failure's text does not stay on the next card.
    setTexts(m_card.title, failed ? QString() : m_card.detail, look == Look::running ? 2 : 1, finished);
    setMessage(failed ? m_card.detail : QString());
    // Emptying the path for an unfinished look makes the open and reveal handlers return early.
    m_outputPath = finished ? m_job.status().outputPath : QString();
    m_cancel->setVisible(look == Look::running);
    m_open->setVisible(finished);
    m_finder->setVisible(finished);
    m_settings->setVisible(look == Look::failed && m_card.showsSettings);
    m_close->setVisible(finished || look == Look::failed);
    finish(look != Look::hidden);
}

} // namespace orv

#include "moc_TranscriptionBannerView.cpp"
