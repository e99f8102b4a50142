// Every symbol the interface's texts use has a glyph in the fonts the set-up script installs
// (through Qt's font fall-back, as the texts are drawn), and Qt's own texts come in French.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <set>

#include "services/i18n/i18n.h"

namespace {

// The symbols (not letters, digits, punctuation of ASCII, marks or variation selectors) that
// stand in the string literals of the program's sources.
std::set<char32_t> interface_symbols() {
    std::set<char32_t> out;
    const QString src = QStringLiteral(ORVAN_TEST_FIXTURES_DIR "/../../src");
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            for (const char32_t c : m.next().captured(1).toUcs4()) {
                if (c < 0x80) continue;
                const QChar::Category cat = QChar::category(c);
                if (cat <= QChar::Mark_Enclosing || (cat >= QChar::Letter_Uppercase && cat <= QChar::Letter_Other))
                    continue;
                if ((c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D) continue;  // selectors, joiner
                out.insert(c);
            }
        }
    }
    return out;
}

}  // namespace

TEST(Glyphs, EverySymbolOfTheInterfaceHasAGlyph) {
    const std::set<char32_t> symbols = interface_symbols();
    ASSERT_GT(symbols.size(), 20u) << "the sources were found";
    ASSERT_TRUE(symbols.count(0x23FB)) << "⏻ is among them";
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Arial")});
    font.setWeight(QFont::DemiBold);
    for (const char32_t c : symbols) {
        const QString s = QString::fromUcs4(&c, 1);
        QTextLayout layout(s, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool drawn = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            for (const quint32 g : run.glyphIndexes())
                if (g != 0 && raw.supportsCharacter(c)) drawn = true;
        }
        // The primary font's own answer, for the record: the fall-back list must cover the rest.
        const bool primary = QFontMetrics(font).inFontUcs4(c);
        EXPECT_TRUE(drawn || primary) << "U+" << std::hex << static_cast<unsigned>(c) << " " << s.toStdString()
                                      << " has no glyph in any installed font";
    }
}

TEST(Translations, QtsOwnTextsAreFrench) {
    EXPECT_EQ(orvan::services::qt_texts_locale(QString()).language(), QLocale::French);
    EXPECT_EQ(orvan::services::qt_texts_locale(QStringLiteral("system")).language(), QLocale::French);
    EXPECT_EQ(orvan::services::qt_texts_locale(QStringLiteral("de")).language(), QLocale::German);
    ASSERT_TRUE(orvan::services::apply_language(QStringLiteral("system")));
    // The texts of message boxes and of the file chooser.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Directory:"), QStringLiteral("Directory:"));
    orvan::services::apply_language(QStringLiteral("C"));  // leaves the other tests in English
}
