#pragma once
// The fixed catalogue of the 33 native tools, in priority order, and the choice of
// the tools a model may be offered. Built once, read-only afterwards; any thread.
#include "tools/OrvToolDefinition.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

namespace orv {
struct ModelCapabilities;
}

namespace orv::OrvToolRegistry {

const QList<OrvToolDefinition> &allTools();

// The seven tools that need file access: read_file, write_file, list_directory,
// inventory_directory, search_files, search_content, patch_open_editor.
const QSet<QString> &fileAccessTools();

// Why a catalogue tool cannot work on Linux (only macOS has what it drives); empty for
// the tools that work here. Such tools are never offered.
QString unavailableReason(const QString &name);

// The tools the model may be given, in catalogue order: none without tool calling or
// for a reasoning model that cannot reason with tools; none that only macOS can run;
// the file tools only with file access; the first maxToolCount when that is at least
// 1 and smaller than the rest.
QList<OrvToolDefinition> tools(const QString &model);
QList<OrvToolDefinition> tools(const ModelCapabilities &capabilities);

// One OpenAI function schema per tool of tools(model), in the same order.
QJsonArray openAITools(const QString &model);

} // namespace orv::OrvToolRegistry
