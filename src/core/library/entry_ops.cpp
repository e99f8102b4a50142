#include "core/library/entry_ops.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "core/utils/text.h"

namespace orvan::library {

namespace {

// Sets a text field; true when its value changed.
bool set_text(GameRecord& g, const char* key, const std::string& value) {
    auto it = g.data().find(key);
    if (it != g.data().end() && it->is_string() && it->get_ref<const std::string&>() == value) return false;
    g.set(key, value);
    return true;
}

}  // namespace

DeleteResult delete_selected(Games& games, const std::vector<std::string>& ids) {
    DeleteResult out;
    const std::unordered_set<std::string> targets(ids.begin(), ids.end());
    // The entries of each folder, kept current while the walk moves them up.
    std::unordered_map<std::string, std::vector<GamePtr>> content;
    for (const auto& g : games)
        if (auto p = g->parent()) content[*p].push_back(g);
    std::unordered_set<const GameRecord*> doomed;
    for (const auto& g : games) {
        const std::string id = g->id();
        if (!targets.contains(id)) continue;
        doomed.insert(g.get());
        out.removed_ids.push_back(id);
        if (!g->is_folder()) continue;
        auto it = content.find(id);
        if (it == content.end()) continue;
        std::vector<GamePtr> moved = std::move(it->second);
        content.erase(it);
        const auto up = g->parent();
        for (const auto& child : moved) {
            if (child == g) continue;  // a folder that names itself as parent
            child->set("parent", up ? Json(*up) : Json(nullptr));
            if (up) content[*up].push_back(child);
        }
    }
    std::erase_if(games, [&](const GamePtr& g) { return doomed.contains(g.get()); });
    return out;
}

std::string removed_text(size_t n) {
    return fmt::format("{} élément(s) supprimé(s).", n);
}

std::optional<bool> toggle_favorite(GameRecord& g) {
    if (g.is_folder()) return std::nullopt;
    const bool now = !g.favorite();
    g.set("favorite", now);
    return now;
}

bool edit_selected(GameRecord& g, const EntryEdit& edit) {
    bool changed = false;
    if (edit.name) {
        const std::string trimmed = text::strip(*edit.name);
        if (!trimmed.empty()) changed |= set_text(g, "name", trimmed);
    }
    if (!g.is_folder()) {
        if (edit.profile && !edit.profile->empty()) changed |= set_text(g, "profile", *edit.profile);
        if (edit.tags) changed |= set_text(g, "tags", *edit.tags);
    }
    if (edit.icon) changed |= set_text(g, "icon", *edit.icon);
    return changed;
}

size_t edit_bulk(Games& games, const std::vector<std::string>& ids, const std::string& profile,
                 const std::string& tags) {
    const std::unordered_set<std::string> targets(ids.begin(), ids.end());
    const std::string p = text::strip(profile);
    const std::string t = text::strip(tags);
    size_t changed = 0;
    for (const auto& g : games) {
        if (g->is_folder() || !targets.contains(g->id())) continue;
        bool c = false;
        if (!p.empty()) c |= set_text(*g, "profile", p);
        if (!t.empty()) c |= set_text(*g, "tags", t);
        if (c) ++changed;
    }
    return changed;
}

}  // namespace orvan::library
