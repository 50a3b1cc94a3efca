/*
 * Guides the user through installing Ollama and a model, drawing whatever step the service
 * reports. Control runs in a loop: a button calls the service, the service emits changed, and
 * rebuild updates the banner and replaces the whole section below it with a new one from
 * stepSection. Because the section's widgets are short-lived, choices that must outlast a redraw,
 * namely the selected model and the two open or closed disclosures, are members of the view.
 * Clicks that alter only those members call rebuild directly.
 */
#include "ui/settings/OllamaSetupView.h"

#include "ai/OllamaSetupService.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

using Kind = OllamaSetupStep::Kind;

// Creates the wrapped label used throughout the wizard. Plain text format keeps model names and
// error messages from being read as markup. The font is set one pixel above the given size, so the
// default 12 gives 13 px.
QLabel *wizardLabel(const QString &text, QWidget *parent, const QColor &color = OrvTheme::textSecondary(), int size = 12,
              int weight = QFont::Normal)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(size + 1);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    OrvTheme::setTextColor(l, color);
    return l;
}

QLabel *wizardSymbol(const QString &name, const QColor &color, QWidget *parent, int size = 14)
{
    auto *l = new QLabel(parent);
    // Rendered at the parent's pixel ratio so that the symbol stays sharp on high-density screens.
    l->setPixmap(symbolPixmap(name, size, color, parent->devicePixelRatioF()));
    return l;
}

QProgressBar *wizardBusy(QWidget *parent, bool small)
{
    auto *bar = new QProgressBar(parent);
    // An equal minimum and maximum of zero turns a QProgressBar into a busy indicator, used here
    // because no percentage is at hand.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    if (small)
        bar->setFixedSize(40, 8);
    else
        bar->setFixedHeight(6);
    return bar;
}

// An empty icon name gives a button without an icon. A prominent button is filled with the accent
// colour, so its icon is drawn white to match its text.
QPushButton *wizardButton(const QString &text, const QString &icon, QWidget *parent, bool prominent = false)
{
    auto *b = new QPushButton(text, parent);
    if (!icon.isEmpty())
        b->setIcon(symbolIcon(icon, prominent ? QColor(Qt::white) : OrvTheme::textPrimary()));
    b->setCursor(Qt::PointingHandCursor);
    if (prominent)
        b->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 6px; "
                         u"padding: 4px 10px; }"_s.arg(OrvTheme::accent().name()));
    return b;
}

QLabel *wizardBadge(const QString &text, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(u"color: white; background: %1; border-radius: 7px; padding: 1px 6px; font-weight: bold; "
                     u"font-size: 10px;"_s.arg(color.name()));
    return l;
}

// Groups the steps by what they ask of the user: accent while work is running, red for missing or
// failed, orange where an action is still needed, green when done.
QColor wizardStatusColor(Kind kind)
{
    switch (kind) {
    case Kind::checking:
    case Kind::installingOllama:
    case Kind::pullingModel: return OrvTheme::accent();
    case Kind::notInstalled:
    case Kind::error: return OrvTheme::red();
    case Kind::ollamaInstalled:
    case Kind::ollamaRunning: return OrvTheme::orange();
    case Kind::ready: return OrvTheme::green();
    }
    return OrvTheme::textSecondary();
}

// Takes the id by value, so removing the tag leaves the caller's string alone. An id such as
// "name:latest" becomes "name", while "name:7b" comes back unchanged.
QString wizardWithoutLatest(QString id)
{
    return id.remove(u":latest"_s);
}

} // namespace

QString OllamaSetupView::statusText(const OllamaSetupStep &step, qsizetype installedCount)
{
    switch (step.kind) {
    case Kind::checking: return u"Verificando..."_s;
    case Kind::notInstalled: return u"Ollama não instalado"_s;
    case Kind::installingOllama: return u"Instalando Ollama..."_s;
    case Kind::ollamaInstalled: return u"Ollama instalado (parado)"_s;
    case Kind::ollamaRunning: return u"Ollama rodando — nenhum modelo instalado"_s;
    case Kind::pullingModel: return u"Baixando "_s + step.text + u"..."_s;
    case Kind::ready: return u"Ollama pronto — "_s + QString::number(installedCount) + u" modelo(s)"_s;
    case Kind::error: return u"Erro"_s;
    }
    return {};
}

// Decides the installed badge by prefix, so the tag counts. For "qwen2.5-coder:7b" an installed
// "qwen2.5-coder:7b" matches, but "qwen2.5-coder:1.5b" does not. A ":latest" tag is dropped first,
// so such an id also matches a name listed without a tag.
bool OllamaSetupView::rowIsInstalled(const QString &id, const QStringList &installed)
{
    const QString prefix = wizardWithoutLatest(id);
    for (const QString &name : installed) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

// Coarser than rowIsInstalled: only the part before the first colon is compared. For
// "qwen2.5-coder:7b" the base is "qwen2.5-coder", so an installed "qwen2.5-coder:1.5b" already
// takes the row off the list of further models. With nothing installed, every id is offered.
bool OllamaSetupView::rowIsOffered(const QString &id, const QStringList &installed)
{
    const QString base = id.section(u':', 0, 0);
    for (const QString &name : installed) {
        if (name.startsWith(base))
            return false;
    }
    return true;
}

// Builds the lasting parts, the banner and an empty holder for the section, and preselects a model
// so that the pull button has an id before any row is clicked. The closing rebuild draws the step
// the service is in at that moment; the check for the real state is left to showEvent.
OllamaSetupView::OllamaSetupView(OllamaSetupService &service, QWidget *parent)
    : QWidget(parent), m_service(service), m_selectedModel(u"qwen2.5-coder:7b"_s)
{
    setObjectName(u"ollamaSetup"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *banner = new QHBoxLayout;
    banner->setSpacing(8);
    m_statusDot = new QLabel(this);
    m_statusDot->setFixedSize(10, 10);
    // The dot is a bare label of 10 by 10 pixels; the 5 px radius set in rebuild makes it round.
    banner->addWidget(m_statusDot);
    m_statusText = wizardLabel({}, this, OrvTheme::textPrimary(), 12, QFont::Medium);
    m_statusText->setObjectName(u"ollamaStatus"_s);
    banner->addWidget(m_statusText, 1);
    auto *recheck = new QToolButton(this);
    recheck->setObjectName(u"ollamaRecheck"_s);
    recheck->setAutoRaise(true);
    recheck->setIcon(symbolIcon(u"arrow.clockwise"_s, OrvTheme::textSecondary()));
    recheck->setToolTip(u"Verificar novamente"_s);
    // The button has an icon only, so the tooltip doubles as the name a screen reader speaks.
    recheck->setAccessibleName(recheck->toolTip());
    connect(recheck, &QToolButton::clicked, this, [this] { m_service.checkStatus(); });
    banner->addWidget(recheck);
    column->addLayout(banner);

    m_sectionHolder = new QVBoxLayout;
    m_sectionHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_sectionHolder);

    // Connected before the first rebuild and kept for the view's lifetime; this is how results of
    // the service's work reach the screen.
    connect(&m_service, &OllamaSetupService::changed, this, &OllamaSetupView::rebuild);
    rebuild();
}

// Asks for the state again at each showing, because Ollama can be installed, started or stopped
// outside the program while the pane is hidden.
void OllamaSetupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_service.checkStatus();
}

// Passes the address to the desktop only if it is valid and uses http or https, so no other scheme
// can start some other handler.
void OllamaSetupView::openDownloadPage()
{
    const QUrl url(m_service.downloadPage());
    if (url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s))
        QDesktopServices::openUrl(url);
}

// Redraws the banner and swaps the section. On the first call m_section is still null and there is
// nothing to remove.
void OllamaSetupView::rebuild()
{
    const OllamaSetupStep &step = m_service.step();
    const QColor color = wizardStatusColor(step.kind);
    m_statusDot->setStyleSheet(u"background: %1; border-radius: 5px;"_s.arg(color.name()));
    m_statusText->setText(statusText(step, m_service.installedModels().size()));
    if (m_section) {
        // Out of the tree at once (a button of it may be mid-click); deleted later.
        m_sectionHolder->removeWidget(m_section);
        // Old and new sections use the same object names, so detaching the old one at once means a
        // lookup by name under this view finds only the current widgets.
        m_section->hide();
        m_section->setParent(nullptr);
        m_section->deleteLater();
    }
    m_section = stepSection();
    m_sectionHolder->addWidget(m_section);
}

// Builds the collapsible install log. It is used by both the installing and the error step, and
// m_showLog is common to them, so a log opened during the install stays open if the install ends
// in an error.
QWidget *OllamaSetupView::logDisclosure(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new QToolButton(holder);
    toggle->setObjectName(u"installLogToggle"_s);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(m_showLog ? Qt::DownArrow : Qt::RightArrow);
    toggle->setText(u"Log de instalação"_s);
    // Flipping the flag and rebuilding replaces this toggle too, which is why rebuild must not
    // delete the section immediately.
    connect(toggle, &QToolButton::clicked, this, [this] {
        m_showLog = !m_showLog;
        rebuild();
    });
    v->addWidget(toggle);
    if (m_showLog) {
        auto *log = new QPlainTextEdit(holder);
        log->setObjectName(u"installLog"_s);
        log->setReadOnly(true);
        log->setPlainText(m_service.installLog());
        log->setMaximumHeight(120);
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(11);
        log->setFont(f);
        // Each redraw makes a new text box that starts at the top; moving the cursor to the end
        // brings the latest output into view.
        log->moveCursor(QTextCursor::End);
        v->addWidget(log);
    }
    return holder;
}

// Creates the widgets for the current step and returns them under one parent. The section is not
// in a layout yet; rebuild places it. Every button connects with this view as context, so its
// handler goes when either the button or the view is destroyed.
QWidget *OllamaSetupView::stepSection()
{
    auto *section = new QWidget(this);
    section->setObjectName(u"ollamaStep"_s);
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const OllamaSetupStep &step = m_service.step();
    const QStringList &installed = m_service.installedModels();

    switch (step.kind) {
    case Kind::checking:
        v->addWidget(wizardLabel(u"Verificando instalação do Ollama..."_s, section), 0, Qt::AlignHCenter);
        v->addWidget(wizardBusy(section, false));
        break;
    case Kind::notInstalled: {
        v->addWidget(wizardLabel(u"O Ollama permite rodar modelos de IA localmente, sem custo e com total privacidade."_s,
                           section));
        auto *cards = new QHBoxLayout;
        // Makes one clickable card and adds it to the row. It captures the surrounding locals by
        // reference, which is fine because it is called only within this case; the action is
        // copied into the connection and outlives it.
        const auto card = [&](const QString &icon, const QString &title, const QString &subtitle, bool recommended,
                              const char *name, std::function<void()> action) {
            auto *b = new QPushButton(section);
            b->setObjectName(QString::fromLatin1(name));
            // The card's texts are its labels; a reader hears them as the button's name.
            b->setAccessibleName(title);
            b->setAccessibleDescription(recommended ? subtitle + u" (Recomendado)"_s : subtitle);
            b->setCursor(Qt::PointingHandCursor);
            // QPushButton works out its size hint from its own text and icon, not from a layout
            // placed inside it, so without a minimum height the card would be too low for its
            // labels.
            b->setMinimumHeight(96);
            b->setStyleSheet(u"QPushButton { border: %1; border-radius: 8px; background: palette(button); }"_s.arg(
                recommended ? u"1.5px solid rgba(0,122,255,0.4)"_s : u"1px solid "_s + OrvTheme::border().name(QColor::HexArgb)));
            auto *inner = new QVBoxLayout(b);
            inner->setContentsMargins(12, 12, 12, 12);
            inner->addWidget(wizardSymbol(icon, recommended ? OrvTheme::accent() : OrvTheme::textSecondary(), b, 22), 0,
                             Qt::AlignHCenter);
            auto *t = wizardLabel(title, b, OrvTheme::textPrimary(), 12, QFont::DemiBold);
            t->setAlignment(Qt::AlignHCenter);
            inner->addWidget(t);
            auto *st = wizardLabel(subtitle, b, OrvTheme::textSecondary(), 10);
            st->setAlignment(Qt::AlignHCenter);
            st->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            inner->addWidget(st);
            if (recommended)
                inner->addWidget(wizardBadge(u"Recomendado"_s, OrvTheme::accent(), b), 0, Qt::AlignHCenter);
            // The labels cover the button; letting mouse events pass through them makes the whole
            // card clickable. The loop has to follow the last label added, including the badge.
            for (QLabel *l : b->findChildren<QLabel *>())
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(b, &QPushButton::clicked, this, action);
            cards->addWidget(b, 1);
        };
        // The automatic install takes Homebrew where it is present, else Ollama's own script.
        const bool brew = !QStandardPaths::findExecutable(u"brew"_s).isEmpty();
        // Only the caption, command and icon depend on whether brew was found; the action is
        // installOllama in both cases. The search is repeated whenever this step is drawn, so a
        // brew installed meanwhile changes the card.
        card(brew ? u"mug"_s : u"terminal.fill"_s, brew ? u"Via Homebrew"_s : u"Via script oficial"_s,
             brew ? u"brew install ollama"_s : u"ollama.com/install.sh"_s, true, "installViaBrew",
             [this] { m_service.installOllama(); });
        // This card installs nothing by itself: it opens the download page and leaves the step as
        // it is.
        card(u"arrow.down.circle"_s, u"Instalador Oficial"_s, m_service.downloadPageShort(), false,
             "officialInstaller", [this] { openDownloadPage(); });
        v->addLayout(cards);
        v->addWidget(wizardLabel(u"Requisitos: Linux x86-64 ou ARM64, ~8 GB RAM livre para modelos 7B"_s, section,
                           OrvTheme::textSecondary(), 10));
        break;
    }
    case Kind::installingOllama: {
        auto *row = new QHBoxLayout;
        row->addWidget(wizardBusy(section, true));
        row->addWidget(wizardLabel(u"Instalando Ollama..."_s, section), 1);
        v->addLayout(row);
        // The disclosure appears once there is output to show, so an install that has printed
        // nothing has no empty log.
        if (!m_service.installLog().isEmpty())
            v->addWidget(logDisclosure(section));
        break;
    }
    case Kind::ollamaInstalled: {
        v->addWidget(wizardLabel(u"Ollama está instalado mas não está rodando."_s, section));
        auto *start = wizardButton(u"Iniciar Ollama"_s, u"play.circle.fill"_s, section, true);
        start->setObjectName(u"startOllama"_s);
        connect(start, &QPushButton::clicked, this, [this] { m_service.startOllama(); });
        v->addWidget(start, 0, Qt::AlignLeft);
        v->addWidget(wizardLabel(u"Ou rode no terminal: ollama serve"_s, section, OrvTheme::textSecondary(), 10));
        break;
    }
    case Kind::ollamaRunning: {
        v->addWidget(wizardLabel(u"Escolha um modelo para usar com o OrvaneTerm:"_s, section));
        for (const OllamaModelInfo &info : OllamaSetupService::recommendedModels()) {
            // Selection is compared by the full id, tag included, so two sizes of one model count
            // as separate choices.
            const bool selected = m_selectedModel == info.id;
            auto *row = new QPushButton(section);
            row->setObjectName(u"modelRow:"_s + info.id);
            row->setCursor(Qt::PointingHandCursor);
            row->setStyleSheet(selected ? u"QPushButton { background: rgba(0,122,255,0.08); border: 1px solid "
                                          u"rgba(0,122,255,0.3); border-radius: 6px; text-align: left; }"_s
                                        : u"QPushButton { background: transparent; border: none; text-align: left; }"_s);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(8, 8, 8, 8);
            h->addWidget(wizardSymbol(selected ? u"checkmark.circle.fill"_s : u"circle"_s,
                                selected ? OrvTheme::accent() : OrvTheme::textSecondary(), row),
                         0, Qt::AlignTop);
            auto *col = new QVBoxLayout;
            auto *line = new QHBoxLayout;
            line->addWidget(wizardLabel(info.name, row, OrvTheme::textPrimary(), 12, QFont::Medium));
            line->addWidget(wizardLabel(info.size, row, OrvTheme::textSecondary(), 10));
            if (info.recommended)
                line->addWidget(wizardBadge(u"Recomendado"_s, OrvTheme::accent(), row));
            if (rowIsInstalled(info.id, installed))
                line->addWidget(wizardBadge(u"Instalado"_s, OrvTheme::green(), row));
            line->addStretch(1);
            col->addLayout(line);
            col->addWidget(wizardLabel(info.description, row));
            h->addLayout(col, 1);
            for (QLabel *l : row->findChildren<QLabel *>())
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            // As with the cards, the button ignores its inner layout when sizing itself. The
            // height is taken from the layout, so this must come after all the labels are in it;
            // otherwise a row with a description would be cut off.
            row->setMinimumHeight(h->sizeHint().height());
            // The id is copied into the handler because info is gone by the time of a click.
            // Rebuilding then moves the check mark and highlight to the new row.
            connect(row, &QPushButton::clicked, this, [this, id = info.id] {
                m_selectedModel = id;
                rebuild();
            });
            v->addWidget(row);
        }
        auto *pull = wizardButton(u"Instalar Modelo Selecionado"_s, u"arrow.down.circle.fill"_s, section, true);
        pull->setObjectName(u"pullSelected"_s);
        // Reads m_selectedModel at the time of the click and not when the button is built, so it
        // pulls whichever row was chosen last.
        connect(pull, &QPushButton::clicked, this, [this] { m_service.pullModel(m_selectedModel); });
        v->addWidget(pull, 0, Qt::AlignLeft);
        break;
    }
    case Kind::pullingModel: {
        auto *row = new QHBoxLayout;
        row->addWidget(wizardBusy(section, true));
        row->addWidget(wizardLabel(u"Baixando "_s + step.text + u"..."_s, section), 1);
        v->addLayout(row);
        auto *progress = wizardLabel(m_service.pullProgress(), section, OrvTheme::textSecondary(), 11);
        progress->setObjectName(u"pullProgress"_s);
        progress->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // Limits the progress text to two lines, so long output does not push the layout around: a
        // line spacing of 15 px gives 15 * 2 + 2 = 32 px. The spacing comes from the label's
        // current font, so the font has to be set before this.
        progress->setMaximumHeight(progress->fontMetrics().lineSpacing() * 2 + 2);
        v->addWidget(progress);
        v->addWidget(wizardLabel(u"Isso pode levar alguns minutos dependendo da sua conexão."_s, section,
                           OrvTheme::textSecondary(), 10));
        break;
    }
    case Kind::ready: {
        auto *row = new QHBoxLayout;
        row->addWidget(wizardSymbol(u"checkmark.seal.fill"_s, OrvTheme::green(), section));
        row->addWidget(wizardLabel(u"Ollama configurado e pronto!"_s, section, OrvTheme::textPrimary(), 12, QFont::DemiBold), 1);
        v->addLayout(row);
        v->addWidget(wizardLabel(u"Modelos instalados:"_s, section));
        // Lists the names exactly as the service reports them, tags included.
        for (const QString &name : installed) {
            auto *line = new QHBoxLayout;
            line->addWidget(wizardSymbol(u"cube.fill"_s, OrvTheme::accent(), section, 12));
            auto *n = wizardLabel(name, section, OrvTheme::textPrimary(), 11);
            n->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            line->addWidget(n, 1);
            v->addLayout(line);
        }
        v->addWidget(dividerLine(Qt::Horizontal, section));
        auto *more = new QToolButton(section);
        more->setObjectName(u"installMore"_s);
        more->setAutoRaise(true);
        more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        more->setArrowType(m_showMore ? Qt::DownArrow : Qt::RightArrow);
        more->setText(u"Instalar mais modelos"_s);
        connect(more, &QToolButton::clicked, this, [this] {
            m_showMore = !m_showMore;
            rebuild();
        });
        v->addWidget(more);
        // The extra models are created only while the disclosure is open, so opening it also works
        // them out against the current installed list.
        if (m_showMore) {
            for (const OllamaModelInfo &info : OllamaSetupService::recommendedModels()) {
                // Leaves out models already present in any tag. If every recommended model is
                // installed, the open disclosure has no rows.
                if (!rowIsOffered(info.id, installed))
                    continue;
                auto *line = new QHBoxLayout;
                auto *col = new QVBoxLayout;
                col->addWidget(wizardLabel(info.name, section, OrvTheme::textPrimary(), 12));
                col->addWidget(wizardLabel(info.size, section, OrvTheme::textSecondary(), 10));
                line->addLayout(col, 1);
                auto *install = new QPushButton(u"Instalar"_s, section);
                install->setObjectName(u"install:"_s + info.id);
                // Pulls this row's model directly and leaves m_selectedModel alone, since that
                // member belongs to the list shown when no model is installed.
                connect(install, &QPushButton::clicked, this, [this, id = info.id] { m_service.pullModel(id); });
                line->addWidget(install);
                v->addLayout(line);
            }
        }
        break;
    }
    case Kind::error: {
        auto *row = new QHBoxLayout;
        row->addWidget(wizardSymbol(u"xmark.octagon.fill"_s, OrvTheme::red(), section), 0, Qt::AlignTop);
        // In this step step.text is the error message, while in the pulling step the same field is
        // shown as the thing being downloaded.
        auto *message = wizardLabel(step.text, section);
        message->setObjectName(u"ollamaError"_s);
        row->addWidget(message, 1);
        v->addLayout(row);
        auto *buttons = new QHBoxLayout;
        auto *retry = wizardButton(u"Tentar novamente"_s, u"arrow.clockwise"_s, section);
        retry->setObjectName(u"ollamaRetry"_s);
        // Retrying checks the state again instead of repeating the action that failed; the step
        // found then decides which buttons the user gets.
        connect(retry, &QPushButton::clicked, this, [this] { m_service.checkStatus(); });
        buttons->addWidget(retry);
        auto *manual = wizardButton(u"Baixar manualmente"_s, u"safari"_s, section);
        connect(manual, &QPushButton::clicked, this, [this] { openDownloadPage(); });
        buttons->addWidget(manual);
        buttons->addStretch(1);
        v->addLayout(buttons);
        // The log is offered only if an install left output, so an error from elsewhere with an
        // empty log shows its message alone.
        if (!m_service.installLog().isEmpty())
            v->addWidget(logDisclosure(section));
        break;
    }
    }
    return section;
}

} // namespace orv

#include "moc_OllamaSetupView.cpp"
