#include "services/media/web_icon.h"

#include <QUrl>

#include "core/logging/log.h"
#include "core/steam/steam_http.h"
#include "core/utils/files.h"
#include "core/utils/text.h"
#include "platform/os.h"
#include "services/media/media_files.h"
#include "services/media/prepare.h"

namespace orvan::services {

namespace {

const log::Logger& lg() {
    static const log::Logger l = log::get("webpicker");
    return l;
}

constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

bool is_kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '~' || c == '/';
}

WebIconDownload fetch_failed(const QString& why) {
    WebIconDownload d;
    d.error_title = QStringLiteral("Téléchargement");
    d.error_text = QStringLiteral("Échec du téléchargement:\n") + why;
    return d;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

QString web_site_base() {
    QString base = QString::fromStdString(platform::os().getenv("ORVANTHELIS_STEAMGRIDDB_BASE").value_or(""));
    base = base.trimmed();
    if (base.isEmpty()) base = QStringLiteral("https://www.steamgriddb.com");
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString web_search_url(const QString& term) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : term.toStdString()) {
        if (is_kept(static_cast<char>(c))) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return web_site_base() + QStringLiteral("/search/grids?term=") + QString::fromStdString(encoded);
}

QString _normalize_url(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("about:blank");
    int i = 0;
    while (i < t.size() && t[i].unicode() < 128 && t[i].isLetter()) ++i;
    if (i > 0 && t.mid(i, 3) == QStringLiteral("://")) return t;
    return QStringLiteral("https://") + t;
}

QString web_icon_final_address(const QString& picked, const QString& page_url) {
    QUrl url(picked.trimmed());
    if (url.isRelative() && !page_url.isEmpty()) url = QUrl(page_url).resolved(url);
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

QString web_icon_extension(const QString& address, const QString& content_type) {
    QString ext = QStringLiteral(".png");
    try {
        const QString last = QUrl(address).path().section(QLatin1Char('/'), -1).toLower();
        for (const char* candidate : {".png", ".jpg", ".jpeg", ".webp", ".ico", ".gif", ".mp4", ".webm"}) {
            if (last.endsWith(QLatin1String(candidate))) {
                ext = QLatin1String(candidate);
                break;
            }
        }
    } catch (...) {
        // the extension stays at what was reached
    }
    const QString type = content_type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type.contains(QLatin1String("jpeg")) && ext == QLatin1String(".png")) ext = QStringLiteral(".jpg");
    if (type.contains(QLatin1String("webp")) && ext != QLatin1String(".webp")) ext = QStringLiteral(".webp");
    if (type.contains(QLatin1String("gif")) && ext != QLatin1String(".gif")) ext = QStringLiteral(".gif");
    if (type.contains(QLatin1String("mp4")) && ext != QLatin1String(".mp4")) ext = QStringLiteral(".mp4");
    if (type.contains(QLatin1String("webm")) && ext != QLatin1String(".webm")) ext = QStringLiteral(".webm");
    return ext;
}

QString sniff_media_kind(std::string_view h) {
    if (starts_with(h, "\x89PNG\r\n\x1a\n")) return QStringLiteral("png");
    if (starts_with(h, "\xff\xd8\xff")) return QStringLiteral("jpeg");
    if (starts_with(h, "GIF87a") || starts_with(h, "GIF89a")) return QStringLiteral("gif");
    if (h.size() >= 12 && starts_with(h, "RIFF") && h.substr(8, 4) == "WEBP") return QStringLiteral("webp");
    if (h.size() >= 6 && starts_with(h, std::string_view("\0\0\1\0", 4)) && (h[4] != 0 || h[5] != 0))
        return QStringLiteral("ico");
    if (h.size() >= 12 && h.substr(4, 4) == "ftyp") return QStringLiteral("mp4");
    if (starts_with(h, "\x1a\x45\xdf\xa3")) return QStringLiteral("webm");
    return {};
}

WebIconDownload download_web_icon(const QString& final_address, const QString& referer,
                                  const std::filesystem::path& dir, const DownloadProgress& progress,
                                  std::uint64_t max_bytes) {
    const QUrl url(final_address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fetch_failed(QStringLiteral("adresse non prise en charge (seules les adresses http et https sont "
                                           "téléchargées) : ") +
                            final_address);
    steam::HttpClient client(kUserAgent, static_cast<std::size_t>(max_bytes));
    steam::GetOptions options;
    const QString ref = referer.isEmpty() ? web_site_base() + QLatin1Char('/') : referer;
    options.headers.push_back("Referer: " + ref.toStdString());
    options.progress = progress;
    const std::string address = final_address.toStdString();
    steam::HttpResult r = client.get(address, {}, WEB_ICON_TIMEOUT_S, options);
    if (r.cancelled) {
        WebIconDownload d;
        d.cancelled = true;
        return d;
    }
    if (!r.transport_ok) return fetch_failed(QString::fromStdString(r.error));
    if (r.http_error())
        return fetch_failed(QStringLiteral("HTTP %1 pour l'adresse %2").arg(r.status).arg(final_address));
    if (sniff_media_kind(r.body).isEmpty())
        return fetch_failed(QStringLiteral("le contenu reçu n'est ni une image ni une vidéo (%1)")
                                .arg(r.content_type.empty() ? QStringLiteral("type inconnu")
                                                            : QString::fromStdString(r.content_type)));

    const QString ext = web_icon_extension(final_address, QString::fromStdString(r.content_type));
    const std::filesystem::path target = dir / (text::sha1_hex(address) + ext.toStdString());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const files::WriteResult w = files::write_atomic(target, target.string() + ".part", r.body);
    if (!w) {
        lg().error("Enregistrement du média impossible: {}", w.error);
        WebIconDownload d;
        d.error_title = QStringLiteral("Enregistrement");
        d.error_text = QStringLiteral("Impossible d'enregistrer le média:\n") + QString::fromStdString(w.error);
        return d;
    }
    WebIconDownload d;
    d.path = to_qpath(target);
    return d;
}

QString prepare_web_icon(const QString& downloaded) {
    return prepare_icon_media(downloaded);
}

QString prepare_picked_icon(const QString& handed_over) {
    if (handed_over.toLower().endsWith(QLatin1String(".hq.png"))) return handed_over;
    return prepare_icon_media(handed_over);
}

}  // namespace orvan::services
