/*
 * Produces the input files of the picture tests: flat pictures through Qt, clips through an ffmpeg
 * process, and a PE image assembled byte by byte in memory. The icon makers return raw resource
 * bytes in a PeIcon, and build_pe_with_icons packs a list of those behind hand-written headers.
 * The small put and get helpers carry the little-endian layout that both ICO and PE use. Failures
 * of files and processes come back as false, so a test can assert on them.
 */
#include "qt_support/media_fixtures.h"

#include "qt_support/artifacts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <map>

namespace orvan::testing {

namespace {

// Low byte first: 0x020b is stored as 0b 02. The buffer must already hold at + 2 bytes.
void put_u16(QByteArray& b, qsizetype at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put_u32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t get_u32(const QByteArray& b, qsizetype at) {
    uint32_t v = 0;
    // The step through uint8_t matters where char is signed: a byte such as 0xf0 would otherwise
    // widen to 0xfffffff0 and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return v;
}

}  // namespace

bool write_picture(const QString& path, int width, int height, const QColor& color,
                   const char* format) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(color);
    return img.save(path, format);
}

bool have_ffmpeg() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

bool run_ffmpeg(const QStringList& args) {
    if (!have_ffmpeg()) return false;
    QProcess p;
    // ffmpeg's error text goes straight to the test's own stderr, so a failed clip explains itself
    // in the log.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y")} +
                args);
    // False after two minutes, and also when the process could not start. The second wait after
    // kill lets the process end before the QProcess is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so both are checked.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool make_clip(const QString& path, int width, int height, int frames) {
    // At ten frames a second, 4 frames make a clip of 0.4 s.
    QStringList args{QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1x%2:rate=10").arg(width).arg(height),
                     QStringLiteral("-frames:v"),
                     QString::number(frames)};
    // Only the comparison is lower-cased; the file keeps the caller's spelling. A suffix without a
    // branch, such as .gif, leaves the encoder to ffmpeg. With yuv420p the chroma planes are
    // halved, so .mp4 clips need an even width and height.
    const QString lower = path.toLower();
    if (lower.endsWith(QStringLiteral(".mp4")))
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
    else if (lower.endsWith(QStringLiteral(".webm")))
        args << QStringLiteral("-c:v") << QStringLiteral("libvpx") << QStringLiteral("-b:v")
             << QStringLiteral("300k");
    else if (lower.endsWith(QStringLiteral(".webp")))
        args << QStringLiteral("-c:v") << QStringLiteral("libwebp_anim") << QStringLiteral("-loop")
             << QStringLiteral("0");
    args << path;
    return run_ffmpeg(args) && QFile::exists(path);
}

void save_artifact(const QImage& image, const QString& name) {
    save_test_picture(image, QStringLiteral("services"), name);
}

bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure.
    return f.write(bytes) == bytes.size();
}

PeIcon dib_icon(int side, const QColor& color) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray ico;
    QBuffer buf(&ico);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "ico");
    writer.write(img);
    buf.close();
    // The single picture of the icon file, without the file's own directory.
    const uint32_t size = get_u32(ico, 6 + 8);
    // An icon file starts with a 6-byte header, then 16 bytes per picture: the length is at byte 8
    // of that entry and the offset at byte 12, here 14 and 18.
    const uint32_t offset = get_u32(ico, 6 + 12);
    return PeIcon{side, side, 32, ico.mid(offset, size)};
}

PeIcon png_icon(int side, const QColor& color) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // A PNG is stored whole as the resource, so there is no directory to strip.
    return PeIcon{side, side, 32, png};
}

// Works in two passes: the first only advances a cursor to give each directory, entry and data
// block its offset, the second writes them with links to those offsets. The headers are then put
// in front. Ids come from list order, starting at 1.
QByteArray build_pe_with_icons(const QList<PeIcon>& icons) {
    // The section has two addresses: 0x1000 once loaded, 0x200 in the file. A reader turns one
    // into the other through the section header.
    constexpr uint32_t kSectionRva = 0x1000;
    constexpr uint32_t kRawPointer = 0x200;

    // Resource leaves: type -> (id, bytes).
    QByteArray group(6 + 14 * icons.size(), '\0');
    put_u16(group, 2, 1);
    put_u16(group, 4, static_cast<uint16_t>(icons.size()));
    for (int i = 0; i < icons.size(); ++i) {
        const qsizetype at = 6 + 14 * i;
        // The field is one byte, so 256 cannot be stored and 0 stands for it.
        group[at] = static_cast<char>(icons[i].width >= 256 ? 0 : icons[i].width);
        group[at + 1] = static_cast<char>(icons[i].height >= 256 ? 0 : icons[i].height);
        put_u16(group, at + 4, 1);
        put_u16(group, at + 6, static_cast<uint16_t>(icons[i].bit_count));
        put_u32(group, at + 8, static_cast<uint32_t>(icons[i].data.size()));
        // Must equal the id the picture gets as a type 3 leaf below, since this is how the group
        // finds it.
        put_u16(group, at + 12, static_cast<uint16_t>(i + 1));
    }
    // The map iterates in ascending key order, which resource directories require of their ids: 3
    // comes before 14.
    std::map<uint16_t, QList<QPair<uint16_t, QByteArray>>> types;
    for (int i = 0; i < icons.size(); ++i) types[3].append({uint16_t(i + 1), icons[i].data});
    types[14].append({uint16_t(1), group});

    // Layout: root dir, type dirs, name dirs (one language each), data entries, then data.
    const auto dir_size = [](qsizetype entries) { return 16 + 8 * entries; };
    // With four icons the root takes 16 + 8 * 2 = 32 bytes, the type directories start at 32 and
    // 80, the name directories at 104, the data entries at 224 and the data at 304.
    qsizetype cursor = dir_size(static_cast<qsizetype>(types.size()));
    std::map<uint16_t, qsizetype> type_dir_at;
    for (const auto& [type, leaves] : types) {
        type_dir_at[type] = cursor;
        cursor += dir_size(leaves.size());
    }
    std::map<std::pair<uint16_t, uint16_t>, qsizetype> name_dir_at, entry_at, data_at;
    for (const auto& [type, leaves] : types)
        for (const auto& leaf : leaves) {
            name_dir_at[{type, leaf.first}] = cursor;
            cursor += dir_size(1);
        }
    for (const auto& [type, leaves] : types)
        for (const auto& leaf : leaves) {
            entry_at[{type, leaf.first}] = cursor;
            cursor += 16;
        }
    for (const auto& [type, leaves] : types)
        for (const auto& leaf : leaves) {
            data_at[{type, leaf.first}] = cursor;
            // Rounds up to a multiple of 8, so 13 bytes take 16; the entry still records the true
            // length.
            cursor += (leaf.second.size() + 7) / 8 * 8;
        }
    QByteArray rsrc(cursor, '\0');
    put_u16(rsrc, 14, static_cast<uint16_t>(types.size()));
    int ti = 0;
    for (const auto& [type, leaves] : types) {
        put_u32(rsrc, 16 + 8 * ti, type);
        // The high bit says that the offset leads to another directory. Offsets in the tree count
        // from the start of the section.
        put_u32(rsrc, 16 + 8 * ti + 4, 0x80000000u | static_cast<uint32_t>(type_dir_at[type]));
        ++ti;
        const qsizetype td = type_dir_at[type];
        put_u16(rsrc, td + 14, static_cast<uint16_t>(leaves.size()));
        for (int li = 0; li < leaves.size(); ++li) {
            const auto key = std::make_pair(type, leaves[li].first);
            put_u32(rsrc, td + 16 + 8 * li, leaves[li].first);
            put_u32(rsrc, td + 16 + 8 * li + 4,
                    0x80000000u | static_cast<uint32_t>(name_dir_at[key]));
            const qsizetype nd = name_dir_at[key];
            put_u16(rsrc, nd + 14, 1);
            put_u32(rsrc, nd + 16, 0x409);
            put_u32(rsrc, nd + 20, static_cast<uint32_t>(entry_at[key]));
            // Unlike the links of the tree, a data entry holds an address in the loaded image,
            // hence the added section address.
            put_u32(rsrc, entry_at[key], kSectionRva + static_cast<uint32_t>(data_at[key]));
            put_u32(rsrc, entry_at[key] + 4, static_cast<uint32_t>(leaves[li].second.size()));
            rsrc.replace(data_at[key], leaves[li].second.size(), leaves[li].second);
        }
    }

    QByteArray pe(kRawPointer, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    put_u32(pe, 0x3c, 0x40);
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    pe.replace(0x40, 4, QByteArray("PE\0\0", 4));
    const qsizetype coff = 0x44;
    put_u16(pe, coff, 0x8664);
    put_u16(pe, coff + 2, 1);
    // 240 = 112 fixed bytes + 16 data directories of 8 bytes. The resource directory has index 2,
    // so it lies at 112 + 16.
    put_u16(pe, coff + 16, 240);
    put_u16(pe, coff + 18, 0x22);
    const qsizetype opt = coff + 20;
    put_u16(pe, opt, 0x20b);
    put_u32(pe, opt + 108, 16);
    put_u32(pe, opt + 112 + 16, kSectionRva);
    put_u32(pe, opt + 112 + 20, static_cast<uint32_t>(rsrc.size()));
    const qsizetype sect = opt + 240;
    pe.replace(sect, 5, QByteArray(".rsrc"));
    put_u32(pe, sect + 8, static_cast<uint32_t>(rsrc.size()));
    put_u32(pe, sect + 12, kSectionRva);
    put_u32(pe, sect + 16, static_cast<uint32_t>(rsrc.size()));
    put_u32(pe, sect + 20, kRawPointer);
    return pe + rsrc;
}

}  // namespace orvan::testing
