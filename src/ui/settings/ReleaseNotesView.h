#pragma once
// The release notes: the packages at the left (newest first, the running version
// badged "ATUAL"), the chosen package's title, date and changes at the right, and, in
// the "what's new" overlay, a bar whose button dismisses it.
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace orv {

class ReleaseNotesView : public QWidget {
    Q_OBJECT
public:
    ReleaseNotesView(std::optional<QString> initialVersion, bool showsDismissButton,
                     std::function<void()> onDismiss, QWidget *parent = nullptr);

    QString selectedVersion() const { return m_selectedVersion; }
    void select(const QString &version);
    // The dismiss button's text, empty without the bar.
    QString dismissText() const;

private:
    void rebuildList();
    void rebuildDetail();

    bool m_showsDismissButton = false;
    std::function<void()> m_onDismiss;
    QString m_selectedVersion;
    QVBoxLayout *m_list = nullptr;
    QVBoxLayout *m_detail = nullptr;
    QPushButton *m_dismiss = nullptr;
};

} // namespace orv
