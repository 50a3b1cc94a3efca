#pragma once
// The popover in which a tag is named: from a tag it offers that tag's next names as
// buttons and starts with the first; a message makes an annotated tag. "Criar" (or
// Return) creates it on HEAD and closes at once. GUI thread.
#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orv {

class GitRefsModel;

class NewTagPopover : public QFrame {
    Q_OBJECT
public:
    NewTagPopover(GitRefsModel *refs, QString seedTag, QWidget *parent = nullptr);

    QString titleText() const;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *messageField() const { return m_message; }
    QPushButton *createButton() const { return m_create; }
    // The suggestions' names as offered, and the one shown as chosen (empty: none).
    QStringList suggestionNames() const;
    QString highlightedSuggestion() const;
    void commit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<GitRefsModel> m_refs;
    QString m_seedTag;
    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_message = nullptr;
    QPushButton *m_create = nullptr;
    QList<QPushButton *> m_suggestions;
};

} // namespace orv
