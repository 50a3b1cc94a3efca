/*
 * Builds the replacement for one match in a single pass over the template.
 */
#include "editor/RegexTemplate.h"

#include <QRegularExpression>

namespace orv {

QString RegexTemplate::expand(const QString &templ, const QRegularExpressionMatch &match)
{
    const int groups = match.regularExpression().captureCount();
    QString out;
    out.reserve(templ.size());
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ.at(i);
        // A backslash at the very end has nothing to protect and is copied as it is.
        if (c == u'\\' && i + 1 < templ.size()) {
            out += templ.at(++i);
            continue;
        }
        if (c == u'$' && i + 1 < templ.size() && templ.at(i + 1).isDigit()) {
            int number = templ.at(i + 1).digitValue();
            qsizetype j = i + 2;
            // Take more digits only while the group number still exists.
            while (j < templ.size() && templ.at(j).isDigit() && number * 10 + templ.at(j).digitValue() <= groups) {
                // With 12 groups "$12" is group 12; with 3 groups it is group 1 followed by a
                // plain "2".
                number = number * 10 + templ.at(j).digitValue();
                ++j;
            }
            // A first digit beyond the last group is consumed and gives nothing.
            if (number <= groups)
                out += match.captured(number);
            // Stops on the last digit used, as the loop itself steps on.
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace orv
