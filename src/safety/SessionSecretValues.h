#pragma once
// The values this run's shell lines gave to variables with a secret name (one that
// holds PASS, SECRET, TOKEN or KEY in any letter case): `export DB_PASS=…`,
// `DB_PASS=… cmd`, `declare -x`, `typeset`, `env`, fish's `set -x NAME …`, csh's
// `setenv`. The values are kept in memory only and never written anywhere; text that is
// stored or sent to a model passes through redact(), which applies the secret
// redactor's patterns and then masks every learned value with its mark, so that the
// output of `echo $DB_PASS` is masked as well as the line that set it.
//
// Made once by the composition root and handed to whoever records or sends lines and
// output. Any thread: learning and masking take one lock.
#include "safety/SecretRedactor.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace orv {

class SessionSecretValues {
public:
    // Shorter values are not learned: they would mask ordinary words and numbers.
    static constexpr qsizetype kMinLength = 4;

    SessionSecretValues();
    ~SessionSecretValues();
    SessionSecretValues(const SessionSecretValues &) = delete;
    SessionSecretValues &operator=(const SessionSecretValues &) = delete;

    // A line sent to a shell (typed by the user or run for the agent). Values built
    // from expansions ($VAR, $(…), `…`) are not known here and are not learned.
    void learnFromLine(QStringView line);

    // Every learned value in `text` becomes the mark; the marks already in it stay whole.
    [[nodiscard]] QString mask(const QString &text) const;
    // mask(), then the redactor's patterns; a masked value adds its kind to the list.
    [[nodiscard]] SecretRedactor::Result redact(const QString &text) const;

    qsizetype count() const;

    // The kind named for a masked session value.
    static const QString &kindName();
    // The values one line assigns to secret-named variables, in order (for tests).
    [[nodiscard]] static QStringList valuesAssignedIn(QStringView line);
    // Whether a variable name counts as secret.
    [[nodiscard]] static bool isSecretName(QStringView name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The redactor alone when there are no session values to apply.
[[nodiscard]] SecretRedactor::Result redactSecrets(const QString &text, const SessionSecretValues *values);

} // namespace orv
