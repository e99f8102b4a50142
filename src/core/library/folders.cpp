#include "core/library/folders.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

#include "core/library/store.h"
#include "core/utils/text.h"

namespace orvan::library {

namespace {

using Index = std::unordered_map<std::string, GamePtr>;

bool descendant_in(const Index& index, const std::string& child, const std::string& ancestor) {
    auto it = index.find(child);
    for (int step = 0; step < kDescendantStepLimit && it != index.end(); ++step) {
        const auto parent = it->second->parent();
        if (!parent) return false;
        if (*parent == ancestor) return true;
        it = index.find(*parent);
    }
    return false;
}

Json parent_json(const std::optional<std::string>& parent) {
    return parent ? Json(*parent) : Json(nullptr);
}

}  // namespace

Index index_by_id(const Games& games) {
    Index index;
    index.reserve(games.size());
    for (const auto& g : games) index.try_emplace(g->id(), g);
    return index;
}

bool _is_descendant_of(const Games& games, const std::string& child, const std::string& ancestor) {
    return descendant_in(index_by_id(games), child, ancestor);
}

GamePtr find_folder(const Games& games, const std::string& id) {
    GamePtr g = find_by_id(games, id);
    return g && g->is_folder() ? g : nullptr;
}

FolderResult create_folder(Games& games, std::string_view name,
                           const std::optional<std::string>& parent, long long now_seconds) {
    const std::string trimmed = text::strip(name);
    if (trimmed.empty()) return {nullptr, "Le nom du dossier est vide."};
    if (parent && !find_folder(games, *parent)) return {nullptr, "Dossier introuvable : " + *parent};
    NewRecord r;
    r.id = new_id();
    r.name = trimmed;
    r.platform = kFolderPlatform;
    r.parent = parent;
    GamePtr folder = make_record(r);
    folder->set("added_ts", now_seconds);
    games.push_back(folder);
    return {folder, {}};
}

FolderResult rename_folder(Games& games, const std::string& id, std::string_view name) {
    GamePtr folder = find_folder(games, id);
    if (!folder) return {nullptr, "Dossier introuvable : " + id};
    const std::string trimmed = text::strip(name);
    if (trimmed.empty()) return {nullptr, "Le nom du dossier est vide."};
    folder->set("name", trimmed);
    return {folder, {}};
}

std::optional<DeletedFolder> delete_folder(Games& games, const std::string& id) {
    const GamePtr folder = find_folder(games, id);
    if (!folder) return std::nullopt;
    DeletedFolder out;
    out.parent = folder->parent();
    for (const auto& g : games) {
        if (g == folder || g->parent() != id) continue;
        g->set("parent", parent_json(out.parent));
        ++out.moved_up;
    }
    std::erase(games, folder);
    if (out.parent && find_folder(games, *out.parent)) out.show_next = out.parent;
    return out;
}

size_t move_to_folder(Games& games, const std::vector<std::string>& ids,
                      const std::optional<std::string>& destination) {
    const Index index = index_by_id(games);
    if (destination) {
        auto it = index.find(*destination);
        if (it == index.end() || !it->second->is_folder()) return 0;
    }
    size_t moved = 0;
    std::unordered_set<std::string> seen;
    for (const auto& id : ids) {
        if (!seen.insert(id).second) continue;
        auto it = index.find(id);
        if (it == index.end()) continue;
        GameRecord& g = *it->second;
        if (destination) {
            if (id == *destination) continue;
            if (g.is_folder() && descendant_in(index, *destination, id)) continue;
        }
        g.set("parent", parent_json(destination));
        ++moved;
    }
    return moved;
}

std::string moved_text(size_t n) {
    return fmt::format("{} élément(s) déplacé(s).", n);
}

const std::vector<std::string>& FolderTree::children_of(const std::optional<std::string>& parent) const {
    static const std::vector<std::string> none;
    auto it = children.find(parent);
    return it == children.end() ? none : it->second;
}

FolderTree _collect_folder_tree(const Games& games) {
    FolderTree tree;
    std::map<std::optional<std::string>, std::vector<std::pair<text::NameKey, std::string>>> keyed;
    for (const auto& g : games) {
        if (!g->is_folder()) continue;
        tree.nodes.try_emplace(g->id(), g);
        keyed[g->parent()].emplace_back(text::name_sort_key(g->name()), g->id());
    }
    for (auto& [parent, list] : keyed) {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        auto& ids = tree.children[parent];
        ids.reserve(list.size());
        for (auto& entry : list) ids.push_back(std::move(entry.second));
    }
    return tree;
}

std::string folder_title(const GameRecord& folder) {
    return folder.has("name") ? folder.name() : std::string("(sans nom)");
}

std::vector<FolderRow> folder_tree_rows(const FolderTree& tree) {
    std::vector<FolderRow> rows;
    std::unordered_set<std::string> listed;
    // Depth first without recursion: a deep chain of folders cannot exhaust the stack.
    struct Level {
        const std::vector<std::string>* ids;
        size_t next;
    };
    std::vector<Level> stack{{&tree.children_of(std::nullopt), 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.ids->size()) {
            stack.pop_back();
            continue;
        }
        const std::string& id = (*level.ids)[level.next++];
        auto node = tree.nodes.find(id);
        if (node == tree.nodes.end() || !listed.insert(id).second) continue;
        const auto& kids = tree.children_of(id);
        rows.push_back({static_cast<int>(stack.size()) - 1, id, folder_title(*node->second), !kids.empty()});
        if (!kids.empty()) stack.push_back({&kids, 0});
    }
    return rows;
}

}  // namespace orvan::library
