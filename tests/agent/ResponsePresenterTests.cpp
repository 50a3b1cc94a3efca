// Command output read into figures, a table or a progress chart: which reader takes a
// text, and what it makes of it. Results are compared as compact JSON so a failure
// shows the whole value.
#include "agent/ResponsePresenter.h"

#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

QString shown(const std::optional<RichOutput> &output)
{
    return output ? QString::fromUtf8(QJsonDocument(output->toJson()).toJson(QJsonDocument::Compact)) : u"nil"_s;
}

QString table(const QStringList &headers, const QList<QStringList> &rows)
{
    RichOutput output;
    output.table = RichTable{std::nullopt, headers, rows};
    return shown(output);
}

QString progress(const QList<std::pair<QString, double>> &items)
{
    RichOutput output;
    output.chart = RichChart{std::nullopt, u"progress"_s, {}};
    for (const auto &[label, value] : items)
        output.chart->items.append({label, value, std::nullopt});
    return shown(output);
}

QString metrics(const QList<std::pair<QString, QString>> &pairs)
{
    RichOutput output;
    output.metrics = QList<RichMetric>{};
    for (const auto &[label, value] : pairs)
        output.metrics->append({label, value, std::nullopt, std::nullopt, std::nullopt});
    return shown(output);
}

QString lines(QStringView pattern, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << pattern.toString().arg(i);
    return out.join(u'\n');
}

struct Case {
    const char *name = "";
    QString input;
    QString expected;
};

const QString nil = u"nil"_s;

QList<Case> cases()
{
    const QString dfHeader = u"Filesystem      Size  Used Avail Use% Mounted on"_s;
    const QString longValue = QString(25, u'v');
    QStringList numbers;
    for (int i = 0; i < 60; ++i)
        numbers << QString::number(i);
    const QString nested = u"{\"list\":["_s + numbers.join(u',') + u"]}"_s;

    return {
        {"empty text", u""_s, nil},
        {"blanks and line breaks only", u" \n\t\r\n \u2028 "_s, nil},
        {"a single plain line", u"hello world"_s, nil},
        {"a single key-value line", u"CPU: 45%"_s, nil},
        {"percent lines become a progress chart, colon trimmed from the label",
         u"CPU: 45%\nMemória: 60%"_s, progress({{u"CPU"_s, 45}, {u"Memória"_s, 60}})},
        {"a comma fraction reads as a point, values are not clamped, the em dash is trimmed",
         u"disco — 12,5 %\r\nswap 150%"_s, progress({{u"disco"_s, 12.5}, {u"swap"_s, 150}})},
        {"a percentage without a label fails the chart",
         u"45%\nb: 60%\nc: 70%"_s, table({u"Item"_s}, {{u"45%"_s}, {u"b: 60%"_s}, {u"c: 70%"_s}})},
        {"only one of two lines has a percentage: key-value metric cards",
         u"nome: x\ntamanho: 12 KB"_s, metrics({{u"nome"_s, u"x"_s}, {u"tamanho"_s, u"12 KB"_s}})},
        {"the first separator of the list wins, at its first place",
         u"a=b: c\nk:\tv=w"_s, metrics({{u"a=b"_s, u"c"_s}, {u"k"_s, u"v=w"_s}})},
        {"seven short pairs are a table",
         lines(u"k%1=v", 7),
         table({u"Campo"_s, u"Valor"_s}, {{u"k1"_s, u"v"_s}, {u"k2"_s, u"v"_s}, {u"k3"_s, u"v"_s},
                                           {u"k4"_s, u"v"_s}, {u"k5"_s, u"v"_s}, {u"k6"_s, u"v"_s},
                                           {u"k7"_s, u"v"_s}})},
        {"a value of 25 characters makes two pairs a table",
         u"a: 1\nb: "_s + longValue, table({u"Campo"_s, u"Valor"_s}, {{u"a"_s, u"1"_s}, {u"b"_s, longValue}})},
        {"a key of 61 characters fails the key-value reader",
         QString(61, u'k') + u": 1\nb: 2"_s, nil},
        {"an empty value fails the key-value reader", u"a: 1\nb= \nc: 3"_s,
         table({u"Item"_s}, {{u"a: 1"_s}, {u"b="_s}, {u"c: 3"_s}})},
        {"an empty key fails the key-value reader", u"a: 1\n= 2\nc: 3"_s,
         table({u"Item"_s}, {{u"a: 1"_s}, {u"= 2"_s}, {u"c: 3"_s}})},
        {"a line without a separator fails the key-value reader", u"a: 1\nb 2"_s, nil},
        {"df output: seven header cells over six data cells is no column table",
         dfHeader + u"\n/dev/sda1        50G   20G   30G  40% /\ntmpfs           1,0G     0  1,0G   0% /dev/shm"_s,
         table({u"Item"_s}, {{dfHeader}, {u"/dev/sda1        50G   20G   30G  40% /"_s},
                             {u"tmpfs           1,0G     0  1,0G   0% /dev/shm"_s}})},
        {"columnar text whose first row holds a percentage gets generated headers",
         u"sda 12% ok\nsdb 40% ok\nsdc 3.5 ok"_s,
         table({u"Col 1"_s, u"Col 2"_s, u"Col 3"_s},
               {{u"sda"_s, u"12%"_s, u"ok"_s}, {u"sdb"_s, u"40%"_s, u"ok"_s}, {u"sdc"_s, u"3.5"_s, u"ok"_s}})},
        {"columnar text of words uses its first row as headers",
         u"name  size  kind\na     1     f\nb     2     d\nc 3 f"_s,
         table({u"name"_s, u"size"_s, u"kind"_s}, {{u"a"_s, u"1"_s, u"f"_s}, {u"b"_s, u"2"_s, u"d"_s},
                                                     {u"c"_s, u"3"_s, u"f"_s}})},
        {"four lines with three matching keep the matching ones",
         u"1 2 3\n4 5 6\n7 8\n9 10 11"_s,
         table({u"Col 1"_s, u"Col 2"_s, u"Col 3"_s}, {{u"1"_s, u"2"_s, u"3"_s}, {u"4"_s, u"5"_s, u"6"_s},
                                                        {u"9"_s, u"10"_s, u"11"_s}})},
        {"three lines with two matching keep too few rows and fall to plain lines",
         u"1 2 3\n4 5 6\n7 8"_s, table({u"Item"_s}, {{u"1 2 3"_s}, {u"4 5 6"_s}, {u"7 8"_s}})},
        {"a listing opened by a two-cell total line is one column of items",
         u"total 12\n-rw-r--r-- 1 u u 10 a.txt\n-rw-r--r-- 1 u u 20 b.txt"_s,
         table({u"Item"_s}, {{u"total 12"_s}, {u"-rw-r--r-- 1 u u 10 a.txt"_s}, {u"-rw-r--r-- 1 u u 20 b.txt"_s}})},
        {"a line of 161 characters is not a plain list",
         u"a\nb\n"_s + QString(161, u'x'), nil},
        {"a JSON object is sorted by key; null is a dash, a whole number has no fraction",
         u"{\"b\": 1.0, \"a\": null, \"B\": 2.5}"_s,
         table({u"Campo"_s, u"Valor"_s}, {{u"B"_s, u"2.5"_s}, {u"a"_s, u"—"_s}, {u"b"_s, u"1"_s}})},
        {"a nested JSON value is compact and cut to 120 characters; true shows as 1",
         u"{\"a\": "_s + nested + u", \"t\": true}"_s,
         table({u"Campo"_s, u"Valor"_s}, {{u"a"_s, nested.first(120)}, {u"t"_s, u"1"_s}})},
        {"a JSON array of numbers is a table of items", u"[1, 2, 3]"_s,
         table({u"Item"_s}, {{u"1"_s}, {u"2"_s}, {u"3"_s}})},
        {"an array mixing records and numbers is a table of items", u"[{\"a\":1}, 2]"_s,
         table({u"Item"_s}, {{u"{\"a\":1}"_s}, {u"2"_s}})},
        {"an empty JSON array yields nothing", u"[]"_s, nil},
        // Used to give a table without a single column, shown as an empty card.
        {"records without keys yield nothing", u"[{}, {}]"_s, nil},
        {"an empty JSON object yields nothing", u"{ }"_s, nil},
        {"a bracketed log level that is not JSON falls through to the line readers",
         u"[INFO] start\n[WARN] slow\n[INFO] done"_s,
         table({u"Item"_s}, {{u"[INFO] start"_s}, {u"[WARN] slow"_s}, {u"[INFO] done"_s}})},
        {"blank lines and other line breaks between lines are dropped",
         u"\u00a0 one\u2028\u2029two\x0b\x0c\u0085three \t"_s,
         table({u"Item"_s}, {{u"one"_s}, {u"two"_s}, {u"three"_s}})},
    };
}

} // namespace

TEST(ResponsePresenter, EachReaderTakesTheTextsItFitsAndDeclinesTheRest)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(ResponsePresenter::derive(c.input)), c.expected);
    }
}

TEST(ResponsePresenter, RecordsGiveAHundredRowsWithColumnsFromEveryRecord)
{
    QJsonArray records;
    for (int i = 0; i < 150; ++i) {
        QJsonObject record{{u"id"_s, i}};
        if (i == 149)
            record.insert(u"late"_s, u"x"_s); // only the last record has it
        records.append(record);
    }
    const std::optional<RichOutput> output =
        ResponsePresenter::derive(QString::fromUtf8(QJsonDocument(records).toJson()));
    ASSERT_TRUE(output && output->table);
    EXPECT_EQ(output->table->headers, (QStringList{u"id"_s, u"late"_s}));
    ASSERT_EQ(output->table->rows.size(), 100);
    EXPECT_EQ(output->table->rows.first(), (QStringList{u"0"_s, QString()}));
    EXPECT_EQ(output->table->rows.last(), (QStringList{u"99"_s, QString()}));
}

TEST(ResponsePresenter, OnlyTheFirst200000CharactersAreJudged)
{
    // Three short lines, then blanks up to the limit and a line beyond it, which would
    // be a fourth item if it were read.
    const QString head = u"a\nb\nc\n"_s;
    const QString filler(200'000 - head.size(), u' ');
    EXPECT_EQ(shown(ResponsePresenter::derive(head + filler + u"this line lies beyond the limit"_s)),
              table({u"Item"_s}, {{u"a"_s}, {u"b"_s}, {u"c"_s}}));

    // A JSON text cut by the limit no longer parses.
    const QString json = u"[\""_s + QString(200'000, u'x') + u"\"]"_s;
    EXPECT_EQ(shown(ResponsePresenter::derive(json)), nil);
}
