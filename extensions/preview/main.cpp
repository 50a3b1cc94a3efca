// orvane-preview FILE: a read-only window with the file's preview, offered by the
// desktop's "Abrir com" through orvane-preview.desktop.
#include "PreviewDocument.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <cstdio>

#include <unistd.h>

namespace {

// Only the page itself loads; every other request (remote or local) is refused.
class OnlyThePage final : public QWebEngineUrlRequestInterceptor {
public:
    explicit OnlyThePage(QUrl page) : m_page(std::move(page)) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url != m_page && url.scheme() != u"data")
            info.block(true);
    }

private:
    QUrl m_page;
};

} // namespace

int main(int argc, char **argv)
{
    // The web engine refuses to start for root with its sandbox on and only prints a
    // pointer to a bug tracker. The page runs no script and loads nothing else, so the
    // sandbox goes off for root, and the user is told.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("orvane-preview: executando como root, o sandbox do motor web fica desligado "
                   "(a página não roda scripts nem carrega nada de fora).\n",
                   stderr);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane-preview"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fputs("uso: orvane-preview ARQUIVO\n", stderr);
        return 2;
    }
    const QString path = args.at(1);
    const auto text = orv::PreviewDocument::read(path);
    if (!text) {
        QMessageBox::critical(nullptr, QStringLiteral("Pré-visualização"),
                              QStringLiteral("Não foi possível ler %1: %2").arg(path, text.error()));
        return 1;
    }
    const bool dark = app.palette().color(QPalette::Window).lightness() < 128;
    // Through a file: a page set from a string is limited to 2 MB.
    QTemporaryDir folder;
    const QString pagePath = folder.filePath(QStringLiteral("preview.html"));
    QFile pageFile(pagePath);
    if (!folder.isValid() || !pageFile.open(QIODevice::WriteOnly) ||
        pageFile.write(orv::PreviewDocument::page(path, *text, dark).toUtf8()) < 0) {
        QMessageBox::critical(nullptr, QStringLiteral("Pré-visualização"),
                              QStringLiteral("Não foi possível preparar a pré-visualização de %1.").arg(path));
        return 1;
    }
    pageFile.close();
    const QUrl pageUrl = QUrl::fromLocalFile(pagePath);

    QWebEngineProfile profile; // off the record: nothing kept between previews
    OnlyThePage interceptor(pageUrl);
    profile.setUrlRequestInterceptor(&interceptor);
    QWebEngineSettings *settings = profile.settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    auto *page = new QWebEnginePage(&profile);
    QWebEngineView view;
    view.setPage(page);
    view.setWindowTitle(QFileInfo(path).fileName());
    view.resize(800, 600);
    view.load(pageUrl);
    view.show();
    const int code = app.exec();
    delete page; // before its profile
    return code;
}
