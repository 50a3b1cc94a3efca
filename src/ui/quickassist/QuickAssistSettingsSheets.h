/*
 * Declares two dialogs that keep their data by value beside the widgets that edit it. Because the
 * widgets write into that value at once, the read accessors return the current draft, saved or
 * not. The callback receives the draft before the dialog is accepted, and is not called on cancel.
 */
#pragma once
// The two sheets of the Quick Assist pane: the editor of one custom action and the
// editor of one application profile. Each edits a copy and hands it back on "Salvar";
// nothing reaches a store before that. GUI thread.
#include "quickassist/QuickAssistProfileStore.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;

namespace orv {

class QuickAssistCustomActionEditor : public QDialog {
    Q_OBJECT
public:
    // isNew affects only the window title and heading; saving follows the same path in both cases.
    QuickAssistCustomActionEditor(const QuickAssistCustomAction &action, bool isNew,
                                  std::function<void(const QuickAssistCustomAction &)> onSave,
                                  QWidget *parent = nullptr);

    const QuickAssistCustomAction &action() const { return m_action; }
    QPushButton *saveButton() const { return m_save; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *objectiveEditor() const { return m_objective; }
    QPlainTextEdit *bundlesEditor() const { return m_bundles; }

private:
    void refreshSave();

    QuickAssistCustomAction m_action;
    // May be empty; the save button then just closes the dialog.
    std::function<void(const QuickAssistCustomAction &)> m_onSave;
    // The widgets are null until the constructor creates them, and Qt's parent ownership frees
    // them with the dialog.
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_objective = nullptr;
    QPlainTextEdit *m_bundles = nullptr;
    QPushButton *m_save = nullptr;
};

class QuickAssistAppProfileEditor : public QDialog {
    Q_OBJECT
public:
    QuickAssistAppProfileEditor(const QuickAssistAppProfile &profile,
                                std::function<void(const QuickAssistAppProfile &)> onSave, QWidget *parent = nullptr);

    const QuickAssistAppProfile &profile() const { return m_profile; }
    QComboBox *appMenu() const { return m_app; }
    QLineEdit *displayNameField() const { return m_displayName; }
    QLineEdit *bundleField() const { return m_bundle; }
    QPlainTextEdit *guidanceEditor() const { return m_guidance; }
    QPushButton *saveButton() const { return m_save; }
    QString title() const;

private:
    // Assigning m_profile.bundleID directly would leave the menu, the name and the ID field
    // behind; use this instead.
    void setBundleID(const QString &bundleID);
    void refresh();

    QuickAssistAppProfile m_profile;
    std::function<void(const QuickAssistAppProfile &)> m_onSave;
    QLabel *m_title = nullptr;
    QComboBox *m_app = nullptr;
    QLineEdit *m_displayName = nullptr;
    QLineEdit *m_bundle = nullptr;
    QPlainTextEdit *m_guidance = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace orv
