/*
 * Guesses the shape of printed text and turns it into structured output. derive() cuts and trims
 * the text, then hands the same string to the readers one after another until one returns a
 * result. The readers share the line splitting, trimming and cutting helpers and differ in the
 * line counts and shapes they accept. A single line that does not fit makes the percent, key-value
 * and plain readers decline, while the columnar reader tolerates some. Nothing is kept between
 * calls apart from constant patterns.
 */
#include "agent/ResponsePresenter.h"

#include "platform/Graphemes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace orv::ResponsePresenter {

namespace {

constexpr qsizetype kMaxCharacters = 200'000;
// Caps the rows taken from JSON arrays and columnar text. The fields of a single JSON object are
// not capped.
constexpr qsizetype kMaxRecordRows = 100;
constexpr qsizetype kMaxNestedJson = 120;
constexpr qsizetype kMaxLabel = 60;
constexpr qsizetype kMaxMetricValue = 24;
constexpr qsizetype kMaxMetrics = 6;
constexpr qsizetype kMaxPlainLine = 160;

// A count of user-perceived characters that skips the segmentation when the code units
// alone already settle it.
bool longerThan(const QString &text, qsizetype limit)
{
    // A character takes at least one code unit, so a size within the limit proves the count is
    // within it too. Only a larger size needs the slower count.
    return text.size() > limit && Graphemes::count(text) > limit;
}

QString cut(const QString &text, qsizetype limit)
{
    // The same shortcut: text with no more code units than the limit cannot hold more characters
    // than it. Graphemes::prefix then cuts between whole characters, so an emoji made of several
    // code units is not split.
    return text.size() <= limit ? text : Graphemes::prefix(text, limit);
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\v': case u'\f': case u'\r': case 0x0085: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

bool isHorizontalSpace(QChar c)
{
    // The category takes in the no-break space and other Unicode spaces besides the plain one.
    // Line breaks are not part of it.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(QStringView piece)
{
    qsizetype start = 0, end = piece.size();
    while (start < end && isHorizontalSpace(piece[start]))
        ++start;
    while (end > start && isHorizontalSpace(piece[end - 1]))
        --end;
    return piece.sliced(start, end - start).toString();
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    // The loop runs one step past the last character so that a final line without a terminator is
    // closed as well. In "a\r\nb" the empty piece between \r and \n is dropped, which leaves "a"
    // and "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        QString line = trimmedHorizontally(QStringView(text).sliced(start, i - start));
        if (!line.isEmpty())
            lines.append(std::move(line));
        start = i + 1;
    }
    return lines;
}

QStringList cells(const QString &line)
{
    // A run of blanks counts as one gap, so aligned columns split cleanly, but a value with a
    // space inside becomes two cells.
    static const QRegularExpression blanks(u"[ \t]+"_s);
    return line.split(blanks, Qt::SkipEmptyParts);
}

RichOutput tableOutput(QStringList headers, QList<QStringList> rows)
{
    RichOutput output;
    output.table = RichTable{std::nullopt, std::move(headers), std::move(rows)};
    return output;
}

// ---- JSON ----------------------------------------------------------------------------------

QString numberText(double value)
{
    // Whole numbers read as integers (3, not 3e+00 or 3.0); the rest as the shortest text
    // that reads back to the same double.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e18)
        return QString::number(qint64(value));
    // Fractions, non-finite values and magnitudes from 1e18 up end here. That bound keeps the
    // qint64 conversion above within its range.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString cellText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return numberText(value.toDouble());
    // The reader this follows hands booleans over as numbers.
    case QJsonValue::Bool: return value.toBool() ? u"1"_s : u"0"_s;
    // A JSON null shows as a dash, while a key missing from a record shows as an empty cell, so
    // the two stay distinct in a table.
    case QJsonValue::Null: return u"—"_s;
    case QJsonValue::Array:
        // The cut may fall in the middle of the nested JSON. The cell is text to read, not
        // something to parse again.
        return cut(QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)), kMaxNestedJson);
    case QJsonValue::Object:
        return cut(QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)), kMaxNestedJson);
    case QJsonValue::Undefined: break;
    }
    return {};
}

// Unicode scalar order: QString compares UTF-16 units, which puts characters beyond the
// basic plane before U+E000..U+FFFF.
bool scalarLess(const QString &a, const QString &b)
{
    const QList<uint> ua = a.toUcs4(), ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

std::optional<RichOutput> fromJSON(const QString &text)
{
    // Works on the first character because derive() has already trimmed the text. Bare JSON values
    // such as 42 are left to the other readers.
    if (!text.startsWith(u'{') && !text.startsWith(u'['))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The whole text has to be one document: JSON followed by a log line fails to parse and goes
    // on to the next reader.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;

    if (document.isObject()) {
        const QJsonObject object = document.object();
        if (object.isEmpty())
            return std::nullopt;
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end(), scalarLess);
        QList<QStringList> rows;
        rows.reserve(keys.size());
        for (const QString &key : keys)
            rows.append({key, cellText(object.value(key))});
        return tableOutput({u"Campo"_s, u"Valor"_s}, std::move(rows));
    }

    const QJsonArray array = document.array();
    if (array.isEmpty())
        return std::nullopt;
    // One element that is not an object is enough to lose the record layout. [{"a":1}, 3] becomes
    // a single Item column with the cells {"a":1} and 3.
    const bool records = std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
    QList<QStringList> rows;
    if (!records) {
        for (qsizetype i = 0; i < array.size() && i < kMaxRecordRows; ++i)
            rows.append({cellText(array.at(i))});
        return tableOutput({u"Item"_s}, std::move(rows));
    }
    // Columns come from every record, so a key that only a late record has still shows.
    QStringList columns;
    // The set answers whether a key is known, the list keeps the order of first appearance.
    // [{"b":1},{"a":2,"b":3}] gives the columns b, a and the rows "1", "" and "3", "2".
    QSet<QString> seen;
    for (const QJsonValue &record : array) {
        const QJsonObject object = record.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                columns.append(it.key());
            }
        }
    }
    // Records without a single key would make a table with no column to show.
    if (columns.isEmpty())
        return std::nullopt;
    // Rows stop at 100 although the columns came from the full array, so a column may be empty in
    // the rows shown.
    for (qsizetype i = 0; i < array.size() && i < kMaxRecordRows; ++i) {
        const QJsonObject object = array.at(i).toObject();
        QStringList row;
        row.reserve(columns.size());
        for (const QString &column : std::as_const(columns))
            row.append(object.contains(column) ? cellText(object.value(column)) : QString());
        rows.append(std::move(row));
    }
    return tableOutput(std::move(columns), std::move(rows));
}

// ---- Percent lines -------------------------------------------------------------------------

QString trimmedOfLabelMarks(const QString &text)
{
    // Stripped from the ends only: "cpu-0: " becomes "cpu-0" with its inner hyphen intact.
    const auto isMark = [](QChar c) { return c == u' ' || c == u'\t' || c == u':' || c == u'-' || c == u'—'; };
    qsizetype start = 0, end = text.size();
    while (start < end && isMark(text[start]))
        ++start;
    while (end > start && isMark(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

std::optional<RichOutput> fromPercentLines(const QString &text)
{
    const QStringList lines = nonEmptyLines(text);
    if (lines.size() < 2 || lines.size() > 20)
        return std::nullopt;
    static const QRegularExpression percent(uR"((\d{1,3}(?:[.,]\d+)?)\s*%)"_s);
    RichChart chart;
    chart.type = u"progress"_s;
    for (const QString &line : lines) {
        // Only the first percentage in a line is read and removed from the label; a second one
        // stays in the label.
        const QRegularExpressionMatch match = percent.match(line);
        if (!match.hasMatch())
            return std::nullopt;
        const double value = match.captured(1).replace(u',', u'.').toDouble();
        QString label = line;
        label.remove(match.capturedStart(0), match.capturedLength(0));
        label = trimmedOfLabelMarks(label);
        // A bare "45%" has nothing to name its bar, so the whole text is declined.
        if (label.isEmpty())
            return std::nullopt;
        chart.items.append(RichChartItem{cut(label, kMaxLabel), value, std::nullopt});
    }
    RichOutput output;
    output.chart = std::move(chart);
    return output;
}

// ---- Key-value lines -----------------------------------------------------------------------

QString trimmedOfBlanks(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start).toString();
}

std::optional<RichOutput> fromKeyValueLines(const QString &text)
{
    const QStringList lines = nonEmptyLines(text);
    if (lines.size() < 2 || lines.size() > 80)
        return std::nullopt;
    // Tried in this order, whatever their position in the line: "url: a=b" splits at the colon
    // into url and a=b. A colon without a blank or tab after it does not split, so "12:30" alone
    // is no pair.
    static const QString separators[] = {u": "_s, u":\t"_s, u"="_s};
    QList<std::pair<QString, QString>> pairs;
    bool shortValues = true;
    for (const QString &line : lines) {
        qsizetype at = -1;
        qsizetype length = 0;
        for (const QString &separator : separators) {
            at = line.indexOf(separator);
            if (at >= 0) {
                length = separator.size();
                break;
            }
        }
        if (at < 0)
            return std::nullopt;
        QString key = trimmedOfBlanks(QStringView(line).first(at));
        QString value = trimmedOfBlanks(QStringView(line).sliced(at + length));
        // One bad line rejects the whole text. A key over 60 characters is more likely a sentence
        // than a field name.
        if (key.isEmpty() || value.isEmpty() || longerThan(key, kMaxLabel))
            return std::nullopt;
        // Once one value is too long this stays false, and the pairs become a table.
        shortValues = shortValues && !longerThan(value, kMaxMetricValue);
        pairs.append({std::move(key), std::move(value)});
    }
    RichOutput output;
    // Six pairs with values of up to 24 characters become metrics. A seventh pair, or one longer
    // value, turns the whole set into a two-column table.
    if (pairs.size() <= kMaxMetrics && shortValues) {
        QList<RichMetric> metrics;
        for (auto &[key, value] : pairs)
            metrics.append(RichMetric{key, value, std::nullopt, std::nullopt, std::nullopt});
        output.metrics = std::move(metrics);
        return output;
    }
    QList<QStringList> rows;
    for (auto &[key, value] : pairs)
        rows.append({key, value});
    return tableOutput({u"Campo"_s, u"Valor"_s}, std::move(rows));
}

// ---- Columnar text -------------------------------------------------------------------------

// A C-locale decimal or exponent form with an optional sign, nothing around it.
bool readsAsNumber(QString cell)
{
    static const QRegularExpression number(uR"(\A[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\z)"_s);
    // Lets "12%" count as a number. "12G" and "1,234" still do not match.
    cell.remove(u'%');
    return number.match(cell).hasMatch();
}

std::optional<RichOutput> fromColumnarText(const QString &text)
{
    const QStringList lines = nonEmptyLines(text);
    const qsizetype n = lines.size();
    if (n < 3 || n > 200)
        return std::nullopt;
    // The first line sets the column count for the rest, so a title line above the table usually
    // makes this reader decline.
    const qsizetype k = cells(lines.first()).size();
    if (k < 3 || k > 12)
        return std::nullopt;
    QList<QStringList> rows;
    for (const QString &line : lines) {
        QStringList row = cells(line);
        if (row.size() == k)
            rows.append(std::move(row));
    }
    if (rows.size() < 3 * n / 4 || rows.size() < 3)
        return std::nullopt;
    QStringList headers;
    // A number in the first row marks it as data, so it stays in the table under the made-up
    // headers "Col 1", "Col 2" and so on. Otherwise it is taken out as the header, which leaves at
    // least two rows.
    if (std::any_of(rows.first().begin(), rows.first().end(), readsAsNumber)) {
        for (qsizetype i = 1; i <= k; ++i)
            headers.append(u"Col "_s + QString::number(i));
    } else {
        headers = rows.takeFirst();
    }
    // Cut after the header is taken out, so the limit counts data rows.
    if (rows.size() > kMaxRecordRows)
        rows.resize(kMaxRecordRows);
    if (rows.isEmpty())
        return std::nullopt;
    return tableOutput(std::move(headers), std::move(rows));
}

// ---- Plain lines ---------------------------------------------------------------------------

std::optional<RichOutput> fromPlainLines(const QString &text)
{
    const QStringList lines = nonEmptyLines(text);
    if (lines.size() < 3 || lines.size() > 100)
        return std::nullopt;
    QList<QStringList> rows;
    for (const QString &line : lines) {
        // A long line points to prose, which is better shown as it stands than as a table.
        if (longerThan(line, kMaxPlainLine))
            return std::nullopt;
        rows.append({line});
    }
    return tableOutput({u"Item"_s}, std::move(rows));
}

} // namespace

std::optional<RichOutput> derive(const QString &output)
{
    // Cutting comes before parsing, so JSON longer than the limit loses its end, no longer parses
    // and falls through to the line readers.
    const QString text = cut(output, kMaxCharacters).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The order decides ties. Lines such as "cpu: 40%" fit both the percent and the key-value
    // reader and become a progress chart. Plain lines come last because that reader accepts nearly
    // any text of 3 to 100 short lines and would hide the columnar one.
    for (const auto reader : {fromJSON, fromPercentLines, fromKeyValueLines, fromColumnarText, fromPlainLines}) {
        if (std::optional<RichOutput> result = reader(text))
            return result;
    }
    return std::nullopt;
}

} // namespace orv::ResponsePresenter
