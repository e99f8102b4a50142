// Icons from the web: address rules, extensions, the first-bytes check and the download into
// the web-icon folder from a loopback server.
#include "services/media/web_icon.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>

#include "core/utils/text.h"
#include "support/http_server.h"
#include "support/test_env.h"

namespace orvan::services {
namespace {

using orvan::testing::CannedResponse;
using orvan::testing::HttpServer;

// Encodes a plain red picture in memory, so the servers and tables below have real PNG bytes
// without a fixture file.
std::string png_bytes(int w = 8, int h = 8) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

TEST(WebIconAddresses, NormalisationSearchPageAndResolution) {
    const std::pair<const char*, const char*> cases[] = {
        {"  steamgriddb.com/search ", "https://steamgriddb.com/search"},
        {"HTTP://Example.org/x", "HTTP://Example.org/x"},
        {"", "about:blank"},
        {"   ", "about:blank"},
        {"about:blank", "https://about:blank"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"1http://x", "https://1http://x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(_normalize_url(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    orvan::testing::TestEnv env;
    env.set("ORVANTHELIS_STEAMGRIDDB_BASE", "http://127.0.0.1:9/");
    // The final slash of the base is not doubled. The term is encoded as UTF-8, so "è" becomes
    // %C3%A8 and a space %20, while "/" and "~" stay as they are.
    EXPECT_EQ(web_search_url(QStringLiteral("Hadès II: a/b~c")),
              QStringLiteral("http://127.0.0.1:9/search/grids?term=Had%C3%A8s%20II%3A%20a/b~c"));
    EXPECT_EQ(web_search_url({}), QStringLiteral("http://127.0.0.1:9/search/grids?term="));
    env.set("ORVANTHELIS_STEAMGRIDDB_BASE", std::nullopt);
    EXPECT_EQ(web_site_base(), QStringLiteral("https://www.steamgriddb.com"));

    // The relative path starts at /p/q/, ".." leads up to /p/, and the fragment is dropped.
    EXPECT_EQ(web_icon_final_address(QStringLiteral("../img/a.png#frag"), QStringLiteral("http://h:1/p/q/page.html")),
              QStringLiteral("http://h:1/p/img/a.png"));
    EXPECT_EQ(web_icon_final_address(QStringLiteral("https://cdn/x.gif"), QStringLiteral("http://h/")),
              QStringLiteral("https://cdn/x.gif"));
}

TEST(WebIconAddresses, ExtensionFromAddressThenMediaType) {
    struct Case {
        const char* address;
        const char* type;
        const char* ext;
    };
    // When the two disagree the media type wins, as for a.png sent as image/jpeg. When they agree
    // the spelling of the address stays, so .jpeg does not turn into .jpg. Case, parameters after
    // ";" and the query are ignored. Without a type the path of the address decides, and with
    // neither the result is .png.
    const Case cases[] = {
        {"http://h/a.png", "image/jpeg", ".jpg"},
        {"http://h/a.jpeg", "image/jpeg", ".jpeg"},
        {"http://h/grid", "image/webp", ".webp"},
        {"http://h/grid", "video/webm; codecs=vp8", ".webm"},
        {"http://h/clip.MP4?x=1.png", "", ".mp4"},
        {"http://h/a.webp", "image/gif", ".gif"},
        {"http://h/a.gif", "IMAGE/GIF", ".gif"},
        {"http://h/a.ico", "image/x-icon", ".ico"},
        {"http://h/a.png", "video/mp4", ".mp4"},
        {"http://h/nothing", "", ".png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web_icon_extension(QString::fromUtf8(c.address), QString::fromUtf8(c.type)), QString::fromUtf8(c.ext))
            << c.address << " " << c.type;
}

TEST(WebIconAddresses, FirstBytesTellPicturesAndVideosFromAnythingElse) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes that a plain literal would end at. The mp4 literal is
    // split because "\x18f" would be read as one longer hex number. RIFF alone is not enough,
    // since WAVE files start with it too, and an icon header that counts zero pictures is refused.
    const std::pair<std::string, const char*> cases[] = {
        {png_bytes(), "png"},
        {"\xff\xd8\xff\xe0rest"s, "jpeg"},
        {"GIF89a...."s, "gif"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "webp"},
        {"\0\0\1\0\1\0\x10\x10"s, "ico"},
        {"\0\0\0\x18" "ftypisom\0\0"s, "mp4"},
        {"\x1a\x45\xdf\xa3\x9f"s, "webm"},
        {"<!DOCTYPE html><html>"s, ""},
        {"RIFF\x10\0\0\0WAVEfmt "s, ""},
        {"\0\0\1\0\0\0"s, ""},
        {""s, ""},
    };
    for (const auto& [bytes, kind] : cases) EXPECT_EQ(sniff_media_kind(bytes), QString::fromUtf8(kind)) << kind;
}

// The folder is left uncreated, so the download has to make it, and a test can put something else
// in its place.
struct WebIconDownloadTest : ::testing::Test {
    HttpServer server;
    QTemporaryDir dir;
    std::filesystem::path folder() const { return std::filesystem::path(dir.path().toStdString()) / "icons_web"; }
    QString at(const std::string& path) const { return QString::fromStdString(server.base_url() + path); }
};

TEST_F(WebIconDownloadTest, WritesTheFileNamedByTheAddressWithHeadersAndOverwritesIt) {
    // The body has just the opening bytes of a JPEG, so the download may check those but must not
    // need a picture that decodes.
    server.route("/g/pic.png", CannedResponse{200, "image/jpeg", "\xff\xd8\xff\xe0jpeg-body"});
    const QString address = at("/g/pic.png");
    auto d = download_web_icon(address, QStringLiteral("http://page/here"), folder());
    ASSERT_TRUE(d.ok()) << d.error_text.toStdString();
    // The name is the SHA-1 of the whole address, so the same address always leads to the same
    // file. The ending follows the media type, not the .png of the address.
    const auto expected = folder() / (text::sha1_hex(address.toStdString()) + ".jpg");
    EXPECT_EQ(d.path.toStdString(), expected.string());
    EXPECT_EQ(orvan::testing::read_text(expected), "\xff\xd8\xff\xe0jpeg-body");
    const auto req = server.requests_to("/g/pic.png");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].header("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    EXPECT_EQ(req[0].header("referer"), "http://page/here");

    server.route("/g/pic.png", CannedResponse{200, "image/jpeg", "\xff\xd8\xff\xe0second"});
    orvan::testing::TestEnv env;
    // With no page address given, the site base with a slash at its end is sent as the referer.
    env.set("ORVANTHELIS_STEAMGRIDDB_BASE", "http://127.0.0.1:9");
    auto again = download_web_icon(address, {}, folder());
    EXPECT_EQ(again.path, d.path);
    EXPECT_EQ(orvan::testing::read_text(expected), "\xff\xd8\xff\xe0second");
    EXPECT_EQ(server.requests_to("/g/pic.png").back().header("referer"), "http://127.0.0.1:9/");
}

TEST_F(WebIconDownloadTest, RefusalsShowTheDownloadBoxAndWriteNothing) {
    server.route("/page", CannedResponse{200, "text/html", "<html>pas une image</html>"});
    server.route("/missing.png", CannedResponse{404, "text/plain", "no"});
    server.route("/big.png", CannedResponse{200, "image/png", png_bytes(64, 64)});
    server.route("/slow.png", CannedResponse{200, "image/png", std::string(200000, 'x'), std::chrono::milliseconds(300)});
    struct Case {
        QString address;
        std::uint64_t cap;
        const char* says;
    };
    const Case cases[] = {
        {at("/page"), WEB_ICON_MAX_BYTES, "ni une image ni une vidéo (text/html)"},
        {at("/missing.png"), WEB_ICON_MAX_BYTES, "HTTP 404"},
        {at("/big.png"), 100, "trop volumineuse"},
        {QStringLiteral("ftp://127.0.0.1/a.png"), WEB_ICON_MAX_BYTES, "seules les adresses http et https"},
        {QStringLiteral("file:///etc/passwd"), WEB_ICON_MAX_BYTES, "seules les adresses http et https"},
        {QStringLiteral("http://127.0.0.1:1/a.png"), WEB_ICON_MAX_BYTES, ""},
    };
    for (const auto& c : cases) {
        auto d = download_web_icon(c.address, {}, folder(), {}, c.cap);
        EXPECT_FALSE(d.ok()) << c.address.toStdString();
        // Each refusal, from the server, the size cap or the address rule, gives the same title
        // and opening line; just the reason after it differs.
        EXPECT_EQ(d.error_title, QStringLiteral("Téléchargement"));
        EXPECT_TRUE(d.error_text.startsWith(QStringLiteral("Échec du téléchargement:\n"))) << d.error_text.toStdString();
        EXPECT_TRUE(d.error_text.contains(QString::fromUtf8(c.says))) << d.error_text.toStdString();
    }
    // A missing folder and an empty one both pass, since creating it early does no harm.
    EXPECT_FALSE(std::filesystem::exists(folder()) && !std::filesystem::is_empty(folder()));

    // Cancelled from the progress callback: no box, no file.
    std::atomic<int> calls{0};
    // Returning false from the callback stops the transfer. The body of slow.png is no picture, so
    // an empty title also shows that the cancel is reported and not a refusal of the content.
    auto d = download_web_icon(at("/slow.png"), {}, folder(), [&](std::uint64_t, std::uint64_t) {
        ++calls;
        return false;
    });
    EXPECT_TRUE(d.cancelled);
    EXPECT_TRUE(d.error_title.isEmpty());
    EXPECT_GT(calls.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder()) && !std::filesystem::is_empty(folder()));
}

TEST_F(WebIconDownloadTest, AWriteFailureShowsTheSaveBox) {
    server.route("/a.png", CannedResponse{200, "image/png", png_bytes()});
    // A plain file at that path keeps the folder from being created. The transfer itself succeeds,
    // so the failure must carry the title for saving and not the one for downloading.
    orvan::testing::write_text(folder(), "a file where the folder should be");
    auto d = download_web_icon(at("/a.png"), {}, folder());
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.error_title, QStringLiteral("Enregistrement"));
    EXPECT_TRUE(d.error_text.startsWith(QStringLiteral("Impossible d'enregistrer le média:\n"))) << d.error_text.toStdString();
}

}  // namespace
}  // namespace orvan::services
