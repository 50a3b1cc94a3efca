/*
 * Builds the prompt block for the file open in an editor tab: the buffer is fetched and formatted
 * on the GUI thread, then the text is fenced as file content under the file's bare name.
 */
#include "agent/EditorTabContext.h"

#include "agent/PromptText.h"
#include "agent/TabKind.h"
#include "editor/EditorBuffer.h"
#include "editor/EditorContextBuilder.h"
#include "editor/PreviewKind.h"
#include "models/TerminalTab.h"
#include "tools/EditorAIBridge.h"

#include <QCoreApplication>
#include <QThread>

using namespace Qt::StringLiterals;

namespace orv {

QString EditorTabContext::block(const TabContextRequest &request, const EditorAIBridge *editors)
{
    const std::optional<QString> &path = request.tab.editorFilePath;
    if (path && PreviewKinds::from(*path) == PreviewKind::image)
        return {};
    QString text;
    // Buffers live on the GUI thread.
    const auto build = [&] {
        // The shared pointer keeps the buffer alive until formatForPrompt() has read it.
        std::shared_ptr<EditorBuffer> buffer;
        if (path && editors && editors->bufferResolver)
            buffer = editors->bufferResolver(*path);
        text = EditorContextBuilder::formatForPrompt(path, buffer.get(), u"EDITOR DE TEXTO ATIVO"_s,
                                                     kActiveEditorBytes);
    };
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to the thread the caller is already on would deadlock, so there the
    // lambda runs directly. From a worker, blocking also keeps the locals captured by reference
    // alive while it runs.
    if (!app || QThread::currentThread() == app->thread())
        build();
    else
        QMetaObject::invokeMethod(app, build, Qt::BlockingQueuedConnection);
    if (!path)
        return text;
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole path.
    const QString source = path->mid(path->lastIndexOf(u'/') + 1);
    return PromptText::fenced(UntrustedContent::Origin::file, source, text);
}

} // namespace orv
