#pragma once
// The greeting over an idle terminal tab: the product name, a hint that a shell command
// or a question in plain language both work, six example requests as cards and a
// button that leads to the terminal underneath. It keeps no state: it reports the
// user's choice and the root view decides what follows. It takes every click over its
// area, so nothing underneath is reached while it shows. GUI thread only.
#include <QList>
#include <QString>
#include <QWidget>

namespace orv {

struct WelcomeExample {
    QString icon;   // symbol name
    QString text;   // what the card shows; unique in the list
    QString prompt; // what is sent when the card is chosen
};

class WelcomeOverlay : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeOverlay(QWidget *parent = nullptr);

    // The six examples, in display order.
    static QList<WelcomeExample> examples();

Q_SIGNALS:
    // A card was clicked; carries the example's prompt, not its card text.
    void promptChosen(const QString &prompt);
    // "Ir para o terminal" was clicked.
    void dismissChosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace orv
