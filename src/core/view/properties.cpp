#include "core/view/properties.h"

#include <cmath>
#include <fmt/format.h>

#include "core/library/launch.h"
#include "core/utils/text.h"

namespace orvan::view {

namespace {

std::string field_or(const library::GameRecord& g, const char* key, const char* fallback) {
    return g.has(key) ? g.str(key) : std::string(fallback);
}

long long whole_seconds(const library::Json& sec) {
    if (sec.is_boolean()) return sec.get<bool>() ? 1 : 0;
    if (sec.is_number_integer()) return sec.get<long long>();
    if (sec.is_number_unsigned()) return static_cast<long long>(std::min<unsigned long long>(sec.get<unsigned long long>(), 9'000'000'000'000'000'000ULL));
    if (sec.is_number_float()) {
        const double d = sec.get<double>();
        return std::isfinite(d) ? static_cast<long long>(std::clamp(d, -9.0e18, 9.0e18)) : 0;
    }
    return 0;
}

}  // namespace

std::string properties_title(const library::GameRecord& g) {
    return "Propriétés — " + field_or(g, "name", "?");
}

std::string properties_play_time(const library::Json& sec) {
    const long long s = std::max(0LL, whole_seconds(sec));
    const long long d = s / 86400, h = (s % 86400) / 3600, m = (s % 3600) / 60;
    if (d > 0) return fmt::format("{} j {} h", d, h);
    if (h > 0) return fmt::format("{} h {} min", h, m);
    return fmt::format("{} min", m);
}

std::vector<std::pair<std::string, std::string>> properties_rows(const library::GameRecord& g) {
    const auto& data = g.data();
    const auto play_time = data.find("play_time_sec");
    return {
        {"Nom:", g.name()},
        {"Plateforme:", field_or(g, "platform", "?")},
        {"Chemin:", g.command()},
        {"Arguments:", g.args()},
        {"Dossier de travail:", g.workdir()},
        {"Lancements:", std::to_string(g.integer("play_count", 0))},
        {"Dernière fois:", field_or(g, "last_played", "—")},
        {"Temps joué:", properties_play_time(play_time == data.end() ? library::Json(0) : *play_time)},
    };
}

std::optional<std::string> properties_folder(const library::GameRecord& g) {
    if (!g.workdir().empty()) return g.workdir();
    if (g.command().empty()) return std::nullopt;
    return library::command_folder(g.command());
}

std::string properties_command_text(const library::GameRecord& g) {
    return text::strip("\"" + g.command() + "\" " + g.args());
}

}  // namespace orvan::view
