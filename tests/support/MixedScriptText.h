#pragma once
// Random texts that mix the characters whose clusters depend on their neighbours
// (scripts with their own cluster rules, flags, joined emoji, CR LF, combining marks,
// lone surrogates) with plain Latin text, and the boundary finder's answers over a
// whole text, the oracle for anything that walks characters in pieces.
#include <QString>
#include <QTextBoundaryFinder>
#include <random>
#include <vector>

namespace orv::test {

inline const std::vector<QString> &mixedScriptFragments()
{
    static const std::vector<QString> fragments = {
        QStringLiteral("abc"),
        QStringLiteral("Olá"),
        QStringLiteral("ação"),
        QStringLiteral("x"),
        QStringLiteral(" "),
        QStringLiteral("  "),
        QStringLiteral("\n"),
        QStringLiteral("\n\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("\r"),
        QStringLiteral("```"),
        QStringLiteral("\t"),
        QStringLiteral("123"),
        QStringLiteral(". "),
        QStringLiteral("©"),
        QStringLiteral("×"),
        QStringLiteral("e\u0301"),
        QStringLiteral("\u0301"),
        QStringLiteral("a\u0308\u0304"),
        QStringLiteral("\u200D"),
        QStringLiteral("\u200C"),
        QStringLiteral("📌"),
        QStringLiteral("👍🏽"),
        QStringLiteral("👨\u200D👩\u200D👧"),
        QStringLiteral("❤\uFE0F"),
        QStringLiteral("©\u200D🔥"),
        QStringLiteral("🇧🇷"),
        QStringLiteral("🇺🇸"),
        QStringLiteral("🇧"),
        QStringLiteral("ภาษาไทย"),
        QStringLiteral("กำ"),
        QStringLiteral("น้ำ"),
        QStringLiteral("नमस्ते"),
        QStringLiteral("क्षि"),
        QStringLiteral("हिन्दी"),
        QStringLiteral("বাংলা"),
        QStringLiteral("தமிழ்"),
        QStringLiteral("ខ្មែរ"),
        QStringLiteral("བོད་ཡིག"),
        QStringLiteral("မြန်မာ"),
        QStringLiteral("\u1100\u1161\u11A8"),
        QStringLiteral("한국어"),
        QStringLiteral("\u0600\u0661"),
        QStringLiteral("العربية"),
        QStringLiteral("Привет"),
        QStringLiteral("ກຳ"), QStringLiteral("ພາສາລາວ"), QStringLiteral("漢字かなカナ"), QStringLiteral("ｶﾞ"),
        QStringLiteral("مَرْحَبًا"), QStringLiteral("שָׁלוֹם"), QStringLiteral("Ελληνικά"), QStringLiteral("и\u0306"),
        QStringLiteral("ℹ\uFE0F"), QStringLiteral("\u200Dℹ"), QStringLiteral("ᬅᬓ᭄ᬱᬭ"), QStringLiteral("ൎമ"),
        QStringLiteral("\u2014"), QStringLiteral("\u00A0"), QStringLiteral("«»"),
        QString(QChar(0xD83D)),
        QString(QChar(0xDCCC)),
    };
    return fragments;
}

// About `units` UTF-16 units of fragments drawn at random.
inline QString mixedScriptText(std::mt19937 &rng, qsizetype units)
{
    const std::vector<QString> &fragments = mixedScriptFragments();
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    QString text;
    while (text.size() < units)
        text += fragments[pick(rng)];
    return text;
}

// Every boundary of the whole text, 0 and the end included.
inline std::vector<qsizetype> finderBoundaries(const QString &text)
{
    std::vector<qsizetype> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos;
    while ((pos = finder.toNextBoundary()) != -1) {
        if (pos > 0)
            out.push_back(pos);
    }
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

} // namespace orv::test
