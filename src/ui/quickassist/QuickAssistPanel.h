#pragma once
// The floating window of Quick Assist: a tool window above the others, taking the
// keyboard although it is not the main window. Escape closes it through the
// controller; the title bar's close button saves the frame and ends the session too; a
// resize saves the frame once it settles. It holds one QuickAssistView for its life.
// GUI thread.
#include <QTimer>
#include <QWidget>

namespace orv {

class QuickAssistController;
class QuickAssistView;

class QuickAssistPanel : public QWidget {
    Q_OBJECT
public:
    explicit QuickAssistPanel(QuickAssistController &controller, QWidget *parent = nullptr);

    QuickAssistView &view() const { return *m_view; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QuickAssistController &m_controller;
    QuickAssistView *m_view = nullptr;
    QTimer m_resizeSettled;
    bool m_closing = false;
};

} // namespace orv
