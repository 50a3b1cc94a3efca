/*
 * Turns fixed tables of shortcuts and features into a column of titled boxes. The constructor
 * walks the shortcut sections, adds a divider and then the feature section; a builder fills a
 * RowBox for each section, and sectionFrame puts the heading above it. Key texts are kept in one
 * symbol notation and translated only on display, by nativeKeys with the help of KeyMapping. The
 * builders and RowBox share one agreement: a row carries a "shaded" property, and the box paints
 * the stripe behind it.
 */
#include "ui/settings/ShortcutsGuideView.h"

#include "ui/base/KeyMapping.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orv {

namespace {

using Rows = QList<std::pair<QString, QString>>;

// Lets the tables below be written as plain literals. Decoding as UTF-8 matters: a symbol such as
// ⌘ has to arrive as one UTF-16 unit, because nativeKeys and qtKeyOf compare whole tokens and
// single characters.
Rows rows(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Rows out;
    for (const auto &[a, b] : list)
        out.append({QString::fromUtf8(a), QString::fromUtf8(b)});
    return out;
}

// The box of rows: a faint surface, rounded and outlined.
class RowBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The stripes are painted here and not by the rows, so that one clip path can round the
    // corners of a shaded first or last row. The order counts: background, clipped stripes, then
    // the outline on top with the clip off, so that its edge is not cut.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset is half the 0.5 wide pen used for the outline, so the stroke stays wholly
        // inside the widget's rectangle.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
        p.fillPath(path, withAlpha(OrvTheme::surface(), 0.2));
        p.setClipPath(path);
        // Only direct children are rows. Their geometry() is in this box's coordinates, so it can
        // be filled as it is; a deeper child's rectangle would be relative to its own row.
        for (QWidget *row : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (row->property("shaded").toBool())
                p.fillRect(row->geometry(), withAlpha(OrvTheme::surface(), 0.4));
        }
        p.setClipping(false);
        p.setPen(QPen(withAlpha(OrvTheme::border(), 0.4), 0.5));
        p.drawPath(path);
    }
};

// Maps one token to a Qt key code, or to 0 when it is not a single key, which makes nativeKeys
// keep the written text. Letters are raised to upper case because Qt's letter codes are those of
// the capitals: "t" and "T" both give 0x54, Qt::Key_T. Digits and ASCII punctuation have their
// character code as key code, so "," gives 0x2C, Qt::Key_Comma.
int qtKeyOf(const QString &token)
{
    if (token == u"Tab")
        return Qt::Key_Tab;
    // "Tab" is the one word accepted; a longer token such as "Esc" ends here with 0.
    if (token.size() != 1)
        return 0;
    switch (token.at(0).unicode()) {
    case u'←': return Qt::Key_Left;
    case u'→': return Qt::Key_Right;
    case u'↑': return Qt::Key_Up;
    case u'↓': return Qt::Key_Down;
    case u'⏎': return Qt::Key_Return;
    default: return token.at(0).isLetter() ? int(token.at(0).toUpper().unicode()) : int(token.at(0).unicode());
    }
}

} // namespace

// The list is built on the first call and then shared, so the returned reference stays valid and
// both the constructor and the width measurement read the same rows. For a row to be translated,
// its keys must be modifier symbols and one key, separated by single spaces; other texts are
// displayed as written. The dash in "1–9" has to match the literal tested in nativeKeys.
const QList<ShortcutsGuideView::Section> &ShortcutsGuideView::shortcutSections()
{
    static const QList<Section> sections{
        {QStringLiteral("Abas"), QStringLiteral("rectangle.stack"),
         rows({{"⌘ T", "Novo terminal"},
               {"⌘ ⇧ E", "Novo explorer"},
               {"⌘ G", "Nova aba Git (diretório atual)"},
               {"⌘ W", "Fechar aba ativa"},
               {"⌘ 1–9", "Ir para a aba pelo número"},
               {"⌘ ⇧ ]", "Próxima aba"},
               {"⌘ ⇧ [", "Aba anterior"},
               {"⌥ ⌘ →", "Próxima aba"},
               {"⌥ ⌘ ←", "Aba anterior"},
               {"⌃ Tab", "Próxima aba"},
               {"⌃ ⇧ Tab", "Aba anterior"}})},
        {QStringLiteral("Painéis"), QStringLiteral("sidebar.left"),
         rows({{"⌘ B", "Alternar sidebar (file browser)"},
               {"⌘ Y", "Alternar painel de histórico"},
               {"⌘ P", "Busca global de arquivos"},
               {"⌘ ⇧ K", "Cockpit multi-repo"},
               {"⌘ ⇧ T", "Execution Timeline"}})},
        {QStringLiteral("Foco & Edição"), QStringLiteral("text.cursor"),
         rows({{"⌘ L", "Focar no campo de input"},
               {"⏎ (Return)", "Enviar comando / prompt"},
               {"⇧ ⏎", "Nova linha no campo de input"},
               {"↑ / ↓", "Navegar histórico de comandos no input"},
               {"Esc", "Limpar input / fechar popup"},
               {"! / >", "Forçar envio como comando de terminal"}})},
        {QStringLiteral("Fonte"), QStringLiteral("textformat.size"),
         rows({{"⌘ +", "Aumentar fonte do terminal"},
               {"⌘ -", "Diminuir fonte do terminal"},
               {"⌘ 0", "Restaurar tamanho padrão"}})},
        {QStringLiteral("App"), QStringLiteral("gear"), rows({{"⌘ ,", "Abrir configurações"}})}};
    return sections;
}

// Here the first text of a row is a feature name, so it does not go through nativeKeys. Shortcuts
// inside the descriptions are written without spaces, as in "⌘G", and are translated when the row
// is built. The overload that takes a Section builds the widget from this data.
const ShortcutsGuideView::Section &ShortcutsGuideView::featureSection()
{
    static const Section section{
        QStringLiteral("Funcionalidades"), QStringLiteral("sparkles"),
        rows({{"Terminal inteligente",
               "Terminal nativo com integração de IA para executar comandos via linguagem natural."},
              {"Explorer de arquivos",
               "Navegue por pastas e arquivos em abas dedicadas, com preview e ações de contexto."},
              {"Editor de texto",
               "Abra arquivos de texto no app (engine small/big), com find/replace e reload de mudanças externas."},
              {"Analisador de disco", "Treemap/sunburst/tabela para achar o que ocupa espaço e limpar com segurança."},
              {"Git workspace", "Branches, graph, staging, commit e terminal git na mesma aba (⌘G)."},
              {"WhatsApp", "Bridge local com pareamento por QR e chats no app (ativar em Settings)."},
              {"Cockpit multi-repo", "Visão de vários repositórios, PRs e busca cruzada (⌘⇧K)."},
              {"Agente de IA", "Descreva o que precisa e o agente planeja e executa os comandos automaticamente."},
              {"Múltiplos provedores",
               "Ollama, OpenAI e Gemini — provedor/modelo selecionáveis na barra de input."},
              {"Histórico de sessão", "Consulte comandos e execuções anteriores no painel lateral."},
              {"Skills personalizados", "Crie e gerencie skills que expandem o comportamento do agente."},
              {"MCP Servers", "Conecte servidores MCP para ferramentas externas disponíveis ao agente."},
              {"Browser integrado", "O agente pode abrir e interagir com páginas web dentro do app."},
              {"Plano de execução",
               "Visualize e aprove o plano antes da execução com modo de aprovação configurável."},
              {"Drag & drop de arquivos", "Arraste arquivos para o input para enviar como contexto ao agente."},
              {"Sidebar de arquivos", "Barra lateral para navegar o sistema de arquivos rapidamente."}})};
    return section;
}

// Parses leading modifier symbols, then exactly one key, and asks KeyMapping for the matching
// sequence. Each step that fails returns the input unchanged, so an unusual text is still shown.
// For "⌘ ⇧ E" the loop collects command and shift and stops at index 2, the last of three tokens,
// and "E" is looked up.
QString ShortcutsGuideView::nativeKeys(const QString &keys)
{
    const QStringList tokens = keys.split(u' ');
    ChordModifiers modifiers;
    qsizetype i = 0;
    // Afterwards `i` is the index of the first token that is not a modifier, or the token count if
    // all of them are.
    for (; i < tokens.size(); ++i) {
        const QString &t = tokens[i];
        if (t == u"⌘")
            modifiers |= ChordModifier::command;
        else if (t == u"⌥")
            modifiers |= ChordModifier::option;
        else if (t == u"⌃")
            modifiers |= ChordModifier::control;
        else if (t == u"⇧")
            modifiers |= ChordModifier::shift;
        else
            break;
    }
    // Requires at least one modifier and exactly one token after them. "↑ / ↓" stops at index 0
    // and is kept; "⇧ ⏎" stops at 1 of 2 and goes on. A text of modifiers alone leaves `i` equal
    // to the size and is returned here too, which keeps the index below in range.
    if (i == 0 || i != tokens.size() - 1)
        return keys;
    QString key = tokens[i];
    QString suffix;
    // A range is no key, so its first digit stands in for the lookup and the rest is put back
    // behind the result: "Ctrl+1" plus "–9".
    if (key == u"1–9") {
        key = QStringLiteral("1");
        suffix = QStringLiteral("–9");
    }
    const int qtKey = qtKeyOf(key);
    if (!qtKey)
        return keys;
    const QList<QKeySequence> sequences = KeyMapping::sequencesFor(modifiers, qtKey);
    // KeyMapping may offer several sequences for one chord; the guide shows the first, and the
    // written text when there is none.
    if (sequences.isEmpty())
        return keys;
    return sequences.constFirst().toString(QKeySequence::NativeText) + suffix;
}

ShortcutsGuideView::ShortcutsGuideView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutsGuide"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(28);
    for (const Section &section : shortcutSections())
        page->addWidget(shortcutSection(section));
    auto *divider = new QWidget(this);
    auto *dividerRow = new QVBoxLayout(divider);
    dividerRow->setContentsMargins(0, 4, 0, 4);
    dividerRow->addWidget(dividerLine(Qt::Horizontal, divider));
    page->addWidget(divider);
    // The inner call, without an argument, fetches the data; the outer one builds the widget from
    // it.
    page->addWidget(featureSection(featureSection()));
    // The stretch takes up spare height, so the sections stay together at the top instead of
    // spreading apart.
    page->addStretch(1);
}

// Wraps a finished box in a frame with an icon and title above it. The box arrives without a
// parent and belongs to the frame afterwards, so callers must not delete it or reuse it elsewhere.
QWidget *ShortcutsGuideView::sectionFrame(const Section &section, QWidget *box)
{
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("guideSection"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *label = new QWidget(frame);
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(6);
    auto *icon = new QLabel(label);
    icon->setFixedWidth(18);
    // The pixmap is rendered for the device pixel ratio the guide has at this moment, which keeps
    // the icon sharp on high-density screens.
    icon->setPixmap(symbolPixmap(section.icon, 12, OrvTheme::accent(), devicePixelRatioF()));
    labelRow->addWidget(icon);
    auto *title = new QLabel(section.title, label);
    title->setObjectName(QStringLiteral("guideSectionTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(scaledFont(title->font(), 13, QFont::DemiBold));
    OrvTheme::setTextColor(title, OrvTheme::textPrimary());
    labelRow->addWidget(title);
    labelRow->addStretch(1);
    column->addWidget(label);
    box->setParent(frame);
    column->addWidget(box);
    return frame;
}

// Builds one row per shortcut: translated keys in a fixed-width column, the description in the
// remaining width.
QWidget *ShortcutsGuideView::shortcutSection(const Section &section)
{
    auto *box = new RowBox();
    auto *rowsColumn = new QVBoxLayout(box);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    // Size and weight come from the scaled font, and only the family is replaced by the system's
    // fixed-width one. The measurement below must use this same font, or the labels could be cut
    // off.
    QFont mono = scaledFont(font(), 12, QFont::Medium);
    mono.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // One keys column for every section: at least 100 wide, wider where this keyboard's
    // names of a combination need it.
    int keysWidth = 100;
    const QFontMetrics metrics(mono);
    // Measures the rows of all sections, not just this one, so that each call arrives at the same
    // width and the descriptions line up across boxes. The 8 added pixels leave room after the
    // longest text: an advance of 120 gives a column of 128, one of 80 leaves it at 100.
    for (const Section &s : shortcutSections()) {
        for (const auto &row : s.rows)
            keysWidth = std::max(keysWidth, metrics.horizontalAdvance(nativeKeys(row.first)) + 8);
    }
    for (qsizetype i = 0; i < section.rows.size(); ++i) {
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("guideRow"));
        // Marks the second, fourth and further even rows; RowBox reads the property while
        // painting.
        row->setProperty("shaded", i % 2 == 1);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 5, 10, 5);
        auto *keys = new QLabel(nativeKeys(section.rows[i].first), row);
        keys->setObjectName(QStringLiteral("guideKeys"));
        keys->setTextFormat(Qt::PlainText);
        keys->setFont(mono);
        keys->setFixedWidth(keysWidth);
        OrvTheme::setTextColor(keys, OrvTheme::accent());
        line->addWidget(keys);
        auto *description = new QLabel(section.rows[i].second, row);
        description->setObjectName(QStringLiteral("guideDescription"));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setFont(scaledFont(description->font(), 12));
        OrvTheme::setTextColor(description, OrvTheme::textSecondary());
        line->addWidget(description, 1);
        rowsColumn->addWidget(row);
    }
    return sectionFrame(section, box);
}

// Builds rows with the name above its description, as the feature texts are too long for a column
// beside the name. The shading agreement with RowBox is the same as for shortcuts.
QWidget *ShortcutsGuideView::featureSection(const Section &section)
{
    auto *box = new RowBox();
    auto *rowsColumn = new QVBoxLayout(box);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    for (qsizetype i = 0; i < section.rows.size(); ++i) {
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("guideRow"));
        row->setProperty("shaded", i % 2 == 1);
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(10, 6, 10, 6);
        column->setSpacing(2);
        auto *name = new QLabel(section.rows[i].first, row);
        name->setTextFormat(Qt::PlainText);
        name->setFont(scaledFont(name->font(), 12, QFont::DemiBold));
        OrvTheme::setTextColor(name, OrvTheme::textPrimary());
        column->addWidget(name);
        // Translates the shortcuts embedded in running text, such as "(⌘G)", where nativeKeys
        // would find no separate tokens.
        auto *description = new QLabel(KeyMapping::nativeShortcutText(section.rows[i].second), row);
        description->setObjectName(QStringLiteral("guideDescription"));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setFont(scaledFont(description->font(), 11));
        OrvTheme::setTextColor(description, OrvTheme::textSecondary());
        column->addWidget(description);
        rowsColumn->addWidget(row);
    }
    return sectionFrame(section, box);
}

} // namespace orv

#include "moc_ShortcutsGuideView.cpp"
