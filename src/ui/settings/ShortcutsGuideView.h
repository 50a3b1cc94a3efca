#pragma once
// The read-only guide of the settings pane "Atalhos": the application's keyboard
// shortcuts in five titled sections, a divider, then its main features. Its texts are
// fixed; the keys are shown as this keyboard types them ("⌘ T" reads "Ctrl+T").
// GUI thread.
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

namespace orv {

class ShortcutsGuideView : public QWidget {
    Q_OBJECT
public:
    struct Section {
        QString title;
        QString icon; // symbol name
        QList<std::pair<QString, QString>> rows; // (keys or feature name, description)
    };

    explicit ShortcutsGuideView(QWidget *parent = nullptr);

    // The five sections of shortcuts, keys written with ⌘ ⌥ ⌃ ⇧.
    static const QList<Section> &shortcutSections();
    static const Section &featureSection();
    // A keys text as this keyboard types it: "⌘ ⇧ E" reads "Ctrl+Shift+E", "⌘ 1–9"
    // "Ctrl+1–9"; a text without modifier symbols stays as written.
    static QString nativeKeys(const QString &keys);

private:
    QWidget *shortcutSection(const Section &section);
    QWidget *featureSection(const Section &section);
    QWidget *sectionFrame(const Section &section, QWidget *box);
};

} // namespace orv
