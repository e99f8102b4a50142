#pragma once
// What the properties window of a game shows: its title, its eight rows (label and value as
// plain text), the folder "Ouvrir le dossier" opens and the text "Copier la commande" copies.
// Pure functions of the record; any thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/library/game_record.h"

namespace orvan::view {

inline constexpr const char* kPropertiesNeedGame = "Sélectionne un jeu pour voir ses propriétés.";

// "Propriétés — " + name ("?" when the record has no name).
std::string properties_title(const library::GameRecord& g);

// The rows in order: "Nom:", "Plateforme:", "Chemin:", "Arguments:", "Dossier de travail:",
// "Lancements:", "Dernière fois:", "Temps joué:". A field holding null shows ""; a missing field
// its default ("?" for the platform, "—" for the last time, "" otherwise).
std::vector<std::pair<std::string, std::string>> properties_rows(const library::GameRecord& g);

// The window's play time: "{d} j {h} h" from one day on, "{h} h {m} min" from one hour on,
// otherwise "{m} min"; a value that is not a number (or is negative) counts as 0.
std::string properties_play_time(const library::Json& sec);

// The folder "Ouvrir le dossier" opens: `workdir`, or the folder containing `command`; none
// when both are empty.
std::optional<std::string> properties_folder(const library::GameRecord& g);

// "Copier la commande": a double quote, `command`, a double quote, a blank, `args`, with the
// blanks at both ends removed.
std::string properties_command_text(const library::GameRecord& g);

}  // namespace orvan::view
