#pragma once
// The "Tipos de arquivo" section of the integration pane: one row per text type the
// application can open by default, with who opens it now and a button to take it over
// or give it back, and one button for every type. Every value comes from the
// registrar and redraws when it changes; the rows are read again each time the section
// comes on screen. GUI thread.
#include "integration/DefaultAppRegistrar.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orv {

class DefaultAppSettings : public QWidget {
    Q_OBJECT
public:
    explicit DefaultAppSettings(DefaultAppRegistrar &registrar, QWidget *parent = nullptr);

    // The second line of a row and its button.
    static QString ownerText(const DefaultAppRegistrar::Entry &entry);
    static QString rowButtonText(const DefaultAppRegistrar::Entry &entry);
    static QString allButtonText(bool allAreDefault);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    DefaultAppRegistrar &m_registrar;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_all = nullptr;
};

} // namespace orv
