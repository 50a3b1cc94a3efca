#pragma once
// The explorer's own quick preview window: one non-modal window per application window
// that shows the file it was last asked for, large (pictures fitted to the window, PDFs page by page,
// text files as text, anything else by its icon, name and size). Asking again replaces
// the file shown. Space or Escape closes it. GUI thread.
#include <QDialog>

class QStackedWidget;
class QLabel;
class QPlainTextEdit;

namespace orv {

namespace pdf {
class Viewer;
}

class QuickLookPanel : public QDialog {
    Q_OBJECT
public:
    // The preview window of `anchor`'s window, made on first use; nothing without an anchor.
    static void showIn(QWidget *anchor, const QString &path);
    // A preview window of the owner's own (closed with it); asking again replaces the
    // file it shows.
    static void showOver(QWidget *owner, const QString &path);

    explicit QuickLookPanel(QWidget *owner = nullptr);

    QString path() const { return m_path; }
    void setFile(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void present(const QString &path);
    void refitPicture();

    QString m_path;
    QImage m_image;
    quint64 m_generation = 0;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_picture = nullptr;
    pdf::Viewer *m_pdf = nullptr; // owned by its widget
    QPlainTextEdit *m_text = nullptr;
    QWidget *m_iconPage = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_detail = nullptr;
};

} // namespace orv
