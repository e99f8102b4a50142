/*
 * Follows an executable's icon from a launch command to a rendered picture: extracting the program
 * path, choosing a size among those offered, reading the icon group from a PE file and drawing it.
 * The file tests share a fixture that writes a generated executable with four icons into a
 * temporary folder. The last test feeds damaged copies of that file to the reader, where reaching
 * the end without a crash is the main result.
 */
#include "services/icons/exe_icon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "services/icons/pe_icons.h"
#include "qt_support/media_fixtures.h"

namespace orvan::services {
namespace {

using orvan::testing::build_pe_with_icons;
using orvan::testing::dib_icon;
using orvan::testing::png_icon;
using orvan::testing::write_bytes;

TEST(ExeFromCommand, Cases) {
    struct Case {
        const char* command;
        const char* exe;
    };
    // A quoted path ends at its closing quote. Without quotes, or with an unclosed one, the text
    // is cut after .exe or .bat in any letter case, which keeps spaces in folder names; an
    // unclosed opening quote stays in the result. Otherwise the first word is taken, and the
    // no-break and em spaces of the last row count as blanks.
    const Case cases[] = {
        {R"("C:\Games\My Game\game.exe" -windowed)", R"(C:\Games\My Game\game.exe)"},
        {R"(  "D:\a b\c.exe"  )", R"(D:\a b\c.exe)"},
        {R"(C:\Program Files\Big Game\GAME.EXE -fullscreen -x)",
         R"(C:\Program Files\Big Game\GAME.EXE)"},
        {"steam://rungameid/440 -silent", "steam://rungameid/440"},
        {R"("C:\unclosed\game.bat -x)", R"("C:\unclosed\game.bat)"},
        {R"("C:\unclosed\game.exe -x)", R"("C:\unclosed\game.exe)"},
        {R"(""C:\x\run.exe" arg)", R"(""C:\x\run.exe)"},
        {R"("" tool arg)", R"("")"},
        {"   \t ", ""},
        {"", ""},
        {"\u00a0launcher\u2003--flag", "launcher"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_extract_exe_from_command(QString::fromUtf8(c.command)), QString::fromUtf8(c.exe))
            << c.command;
}

TEST(ExeIcon, ChoosesTheLargestSizeThatFits) {
    const QList<QSize> offered{{16, 16}, {32, 32}, {48, 48}, {256, 256}};
    // For 128 the 256 picture is too large, so 48 is the best that fits.
    EXPECT_EQ(choose_icon_size(offered, 128), QSize(48, 48));
    EXPECT_EQ(choose_icon_size(offered, 256), QSize(256, 256));
    EXPECT_EQ(choose_icon_size(offered, 32), QSize(32, 32));
    // Nothing fits into 32 here, so the largest one offered is taken, to be scaled down.
    EXPECT_EQ(choose_icon_size({{64, 64}, {128, 128}}, 32), QSize(128, 128));
    // Both sides must fit: 40 × 10 is too wide for 35 despite its small height.
    EXPECT_EQ(choose_icon_size({{40, 10}, {20, 30}}, 35), QSize(20, 30));
    // With nothing offered, the requested square comes back.
    EXPECT_EQ(choose_icon_size({}, 77), QSize(77, 77));
}

class ExeIconFile : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // Initialised from m_dir, so it must stay declared after it.
    QString m_exe = m_dir.filePath(QStringLiteral("game.exe"));
    // Covers both encodings, DIB and PNG, and gives each size its own colour, so one pixel tells
    // which picture was used.
    QByteArray m_pe = build_pe_with_icons({dib_icon(16, Qt::red), dib_icon(32, Qt::green),
                                           dib_icon(48, Qt::blue), png_icon(256, Qt::yellow)});
    void SetUp() override { ASSERT_TRUE(write_bytes(m_exe, m_pe)); }
};

TEST_F(ExeIconFile, ReadsTheEmbeddedIconGroup) {
    // Pictures are expected in the order of the group, which is the order given to the builder.
    const QList<QImage> images = read_pe_icon_images(m_exe);
    ASSERT_EQ(images.size(), 4);
    const QList<QPair<int, QColor>> want{
        {16, Qt::red}, {32, Qt::green}, {48, Qt::blue}, {256, Qt::yellow}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(images[i].size(), QSize(want[i].first, want[i].first)) << i;
        EXPECT_EQ(images[i].pixelColor(want[i].first / 2, want[i].first / 2), want[i].second) << i;
    }
}

TEST_F(ExeIconFile, RendersFromTheLargestPictureThatFitsThenRounds) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the shell provides executable icons on Windows";
#endif
    const QIcon icon = _exe_file_icon(m_exe, 128);
    ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(128, 128)});
    // The ratio of 1.0 keeps the pixmap at 128 real pixels on any screen.
    const QImage img = icon.pixmap(QSize(128, 128), 1.0).toImage();
    EXPECT_EQ(img.pixelColor(64, 64), QColor(Qt::blue));  // the 48-pixel picture, scaled up
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    orvan::testing::save_artifact(img, QStringLiteral("exe_icon_128.png"));

    const QImage big = _exe_file_icon(m_exe, 256).pixmap(QSize(256, 256), 1.0).toImage();
    // 256 fits exactly, so the PNG picture is used this time.
    EXPECT_EQ(big.pixelColor(128, 128), QColor(Qt::yellow));
    // A request for 10 still gives a 64-pixel canvas.
    EXPECT_EQ(_exe_file_icon(m_exe, 10).availableSizes(), QList<QSize>{QSize(64, 64)});
    EXPECT_TRUE(_exe_file_icon(QString()).isNull());
}

TEST_F(ExeIconFile, DamagedOrForeignFilesNeverCrash) {
    // Not executables at all: the provider's (here empty) icon is given unchanged.
    const QString txt = m_dir.filePath(QStringLiteral("readme.exe"));
    // Has the two-letter signature but ends long before any PE header.
    ASSERT_TRUE(write_bytes(txt, QByteArray("MZ but nothing else")));
    EXPECT_TRUE(read_pe_icon_entries(txt).isEmpty());
    (void)_exe_file_icon(txt, 64);
    EXPECT_TRUE(read_pe_icon_entries(m_dir.filePath(QStringLiteral("missing.exe"))).isEmpty());

    // Every truncation and thousands of random byte changes: bounded reads, no crash.
    const QString bad = m_dir.filePath(QStringLiteral("bad.exe"));
    // Cuts the file at every seventh length, beginning with an empty file. A cut may lose pictures
    // but must not yield more than the four put in.
    for (qsizetype len = 0; len < m_pe.size(); len += 7) {
        ASSERT_TRUE(write_bytes(bad, m_pe.left(len)));
        EXPECT_TRUE(read_pe_icon_images(bad).size() <= 4);
    }
    // A fixed seed repeats the same sequence, so a failing round can be reproduced.
    QRandomGenerator rng(1234);
    for (int round = 0; round < 1500; ++round) {
        QByteArray mutated = m_pe;
        const int flips = 1 + static_cast<int>(rng.bounded(8));
        // One to eight changes per round. Odd rounds stay below 0x300, that is the 0x200 bytes of
        // headers and the first 0x100 of the resource section; even rounds reach the whole file.
        for (int i = 0; i < flips; ++i) {
            // Mostly the headers and the resource directory, where lengths and offsets live.
            const auto at = static_cast<qsizetype>(rng.bounded(round % 2 ? 0x300 : mutated.size()));
            mutated[at] = static_cast<char>(rng.bounded(256));
        }
        ASSERT_TRUE(write_bytes(bad, mutated));
        EXPECT_LE(read_pe_icon_entries(bad).size(), 4);
    }
}

}  // namespace
}  // namespace orvan::services
