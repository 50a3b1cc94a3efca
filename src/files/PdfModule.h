#pragma once
// Qt Pdf (with the PDF engine inside it) is built as a module of its own and opened when
// the first PDF is read or shown: linked in, its libraries and their relocations were
// loaded at every start, before the first window, whether or not a PDF was ever opened.
//
// This header is all the program and the module share: interfaces without QObject, so
// no code of the program is linked into the module twice.
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtPlugin>

#include <memory>

class QWidget;

namespace orv::pdf {

// An open document. Any thread, one at a time.
class Document {
public:
    virtual ~Document() = default;
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    // The page drawn at `size` (transparent where nothing is drawn); null when it fails.
    virtual QImage render(int page, QSize size) = 0;
    virtual QString pageText(int page) = 0;
};

// The pages of a document one below the other, fitted to the view's width. The view is a
// QWidget (widget()) owned by the parent it was made with. GUI thread.
class Viewer {
public:
    virtual ~Viewer() = default;
    virtual QWidget *widget() = 0;
    // false, and nothing shown, when the file is no PDF that can be read.
    virtual bool load(const QString &path) = 0;
};

class Module {
public:
    virtual ~Module() = default;
    // null when the file cannot be opened as a PDF.
    virtual std::unique_ptr<Document> open(const QString &path) = 0;
    virtual Viewer *createViewer(QWidget *parent) = 0;
};

// The module, loaded on the first call from any thread; none (after a warning in the
// log) when it cannot be found or loaded.
Module *module();
// The document at `path` through the module; null when it cannot be opened or the
// module is missing.
std::unique_ptr<Document> open(const QString &path);

} // namespace orv::pdf

#define OrvPdfModule_iid "org.orvaneterm.PdfModule/1"
Q_DECLARE_INTERFACE(orv::pdf::Module, OrvPdfModule_iid)
