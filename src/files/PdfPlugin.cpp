// The PDF module: Qt Pdf's documents and view behind the interfaces of PdfModule.h. Only
// Qt's libraries are linked here.
#include "files/PdfModule.h"

#include <QObject>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>

namespace orv::pdf {

namespace {

// QPdfDocument sits here as a plain member with no QObject parent, so the unique_ptr handed to the
// caller is its only owner. The page calls mean something only after load() has returned true.
class QtDocument final : public Document {
public:
    int pageCount() const override { return m_document.pageCount(); }
    QSizeF pagePointSize(int page) const override { return m_document.pagePointSize(page); }
    QImage render(int page, QSize size) override { return m_document.render(page, size); }
    QString pageText(int page) override { return m_document.getAllText(page).text(); }

    bool load(const QString &path) { return m_document.load(path) == QPdfDocument::Error::None; }

private:
    QPdfDocument m_document;
};

// The view is owned by its parent widget, and this object by the view. Get rid of it by deleting
// the widget: the destroyed signal then deletes this object, so it must have no other owner.
class QtViewer final : public Viewer {
public:
    explicit QtViewer(QWidget *parent) : m_view(new QPdfView(parent))
    {
        // As a child of the view, the document needs no delete here.
        m_document = new QPdfDocument(m_view);
        m_view->setDocument(m_document);
        m_view->setPageMode(QPdfView::PageMode::MultiPage);
        m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        // The view owns this object: it goes with the widget.
        QObject::connect(m_view, &QObject::destroyed, [this] { delete this; });
    }

    QWidget *widget() override { return m_view; }
    bool load(const QString &path) override
    {
        if (m_document->load(path) == QPdfDocument::Error::None)
            return true;
        // Closing after a failed load leaves the view with an empty document, and a later load()
        // can still fill it.
        m_document->close();
        return false;
    }

private:
    QPdfView *m_view;
    QPdfDocument *m_document = nullptr;
};

class Plugin final : public QObject, public Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvPdfModule_iid)
    Q_INTERFACES(orv::pdf::Module)
public:
    std::unique_ptr<Document> open(const QString &path) override
    {
        auto document = std::make_unique<QtDocument>();
        if (!document->load(path))
            return nullptr;
        return document;
    }
    Viewer *createViewer(QWidget *parent) override { return new QtViewer(parent); }
};

} // namespace

} // namespace orv::pdf

#include "PdfPlugin.moc"
