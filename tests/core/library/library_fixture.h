#pragma once
// Small libraries built in memory for the library tests, and a compact view of the result.

#include <optional>
#include <string>
#include <vector>

#include "core/library/game_record.h"

namespace orvan::testing {

inline library::GamePtr game(const std::string& id, const std::string& name, const std::string& command = "",
                             const std::string& platform = "Custom") {
    library::Json j = {{"id", id}, {"name", name}, {"platform", platform}, {"command", command}, {"parent", nullptr}};
    return std::make_shared<library::GameRecord>(j);
}

inline library::GamePtr folder(const std::string& id, const std::string& name,
                               const std::optional<std::string>& parent = std::nullopt) {
    library::Json j = {{"id", id}, {"name", name}, {"platform", "Folder"}, {"command", ""},
                       {"parent", parent ? library::Json(*parent) : library::Json(nullptr)}};
    return std::make_shared<library::GameRecord>(j);
}

inline library::GamePtr inside(library::GamePtr g, const std::string& parent) {
    g->set("parent", parent);
    return g;
}

// "id<parent" per record ("id<" at the root), in order.
inline std::vector<std::string> placement(const library::Games& games) {
    std::vector<std::string> out;
    for (const auto& g : games) out.push_back(g->id() + "<" + g->parent().value_or(""));
    return out;
}

}  // namespace orvan::testing
