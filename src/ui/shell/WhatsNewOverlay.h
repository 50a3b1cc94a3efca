#pragma once
// "O que há de novo": a card over the whole window, on a dimmed backdrop that takes
// every click, holding the release notes with their dismiss bar. It follows its
// parent's size.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orv {

class ReleaseNotesView;

class WhatsNewOverlay : public QWidget {
    Q_OBJECT
public:
    WhatsNewOverlay(std::function<void()> onDismiss, QWidget *parent);

    ReleaseNotesView *notes() const { return m_notes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeCard();

    QWidget *m_card = nullptr;
    ReleaseNotesView *m_notes = nullptr;
    QPointer<QWidget> m_focusBefore;
};

} // namespace orv
