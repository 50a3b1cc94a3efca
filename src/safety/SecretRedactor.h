#pragma once
// Masks credentials in text before it is stored, shown or sent to a model, and says
// which kinds it masked. The patterns are compiled once; usable from any thread.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace orv {

class SecretRedactor {
public:
    struct Pattern {
        QString name;             // the kind of credential, as the user reads it
        QRegularExpression regex;
        int valueGroup = 0;       // the capture group to replace; 0 for the whole match
    };

    struct Result {
        QString text;
        QStringList kinds; // names of the patterns that replaced something, in pattern order, each once
    };

    static inline const QString mark = QStringLiteral("[oculto]");

    [[nodiscard]] static Result redact(const QString &text);
    // redact()'s text alone (a filter for what reaches a log).
    static QString redactedText(const QString &text) { return redact(text).text; }
    static const QList<Pattern> &patterns();
};

} // namespace orv
