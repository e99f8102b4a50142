#pragma once
// Pictures and videos taken from the web as icons: the search page of the icon site, the
// address rules, and the download into the web-icon folder (the file named by the SHA-1 of its
// address, its extension from the address and the media type), checked to be a picture or a
// video by its first bytes and capped in size. Shared by the picker and the command-line tool.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace orvan::services {

// Bodies past this size are refused (100 MiB).
inline constexpr std::uint64_t WEB_ICON_MAX_BYTES = std::uint64_t(100) * 1024 * 1024;
inline constexpr double WEB_ICON_TIMEOUT_S = 20.0;

// The icon site's base address: ORVANTHELIS_STEAMGRIDDB_BASE, else "https://www.steamgriddb.com".
// Any thread.
QString web_site_base();
// The site's grid search page for `term` (percent-encoded as UTF-8; letters, digits, "_", ".",
// "-", "~" and "/" kept; a blank gives %20).
QString web_search_url(const QString& term);

// `_normalize_url`: trimmed; empty gives "about:blank"; text starting with ASCII letters and
// "://" unchanged; anything else gets "https://" in front.
QString _normalize_url(const QString& text);

// The picked address resolved against the page's address, without its fragment.
QString web_icon_final_address(const QString& picked, const QString& page_url);

// The extension of a downloaded file from the last segment of the address's path and the
// response's media type (lower case, without parameters).
QString web_icon_extension(const QString& address, const QString& content_type);

// "png", "jpeg", "gif", "webp", "ico", "mp4" or "webm" from a body's first bytes; empty for
// anything else.
QString sniff_media_kind(std::string_view head);

// The outcome of a download: the written file, or the box to show (or nothing when cancelled).
struct WebIconDownload {
    QString path;
    QString error_title;  // "Téléchargement" or "Enregistrement"
    QString error_text;   // the box's whole text
    bool cancelled = false;
    bool ok() const { return !path.isEmpty(); }
};

// Called with the bytes received and the expected total (0 when unknown); false cancels.
using DownloadProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// Fetches `final_address` (http or https only) with the browser's User-Agent and `referer`
// (the site's home page when empty), then writes it into `dir` whole or not at all. Touches no
// widget: any thread.
WebIconDownload download_web_icon(const QString& final_address, const QString& referer,
                                  const std::filesystem::path& dir, const DownloadProgress& progress = {},
                                  std::uint64_t max_bytes = WEB_ICON_MAX_BYTES);

// The path the picker hands over: the downloaded file once its snapshot is made (animations
// and videos), or the enhanced twin of a still picture when one was written. UI thread.
QString prepare_web_icon(const QString& downloaded);

// The media preparation of the icon taken from the web before it is stored: a twin the picker
// already made is kept as it is (enhancing it again would sharpen it twice). UI thread.
QString prepare_picked_icon(const QString& handed_over);

}  // namespace orvan::services
