#pragma once
// The properties window of one game: its eight rows as plain text, "Ouvrir le dossier" and
// "Copier la commande" (through the OS layer) and a close button. Made for one use. UI thread.

#include <QDialog>
#include <functional>

#include "core/library/game_record.h"

namespace orvan::ui {

class PropertiesDialog : public QDialog {
    Q_OBJECT
public:
    PropertiesDialog(const library::GameRecord& game, QWidget* parent = nullptr);

    // What the buttons do (errors are ignored): the folder opens off the UI thread.
    void open_folder();
    void copy_command();

private:
    library::GamePtr m_game;
};

// `show_properties` for `game` (none: the current item has none): the box
// "Sélectionne un jeu pour voir ses propriétés." for none or a folder, else the modal window;
// a failure shows "Impossible d’ouvrir Propriétés :". `run` runs the dialog (tests replace it).
class Prompts;
void show_properties(QWidget* parent, Prompts& prompts, const library::GamePtr& game,
                     const std::function<void(PropertiesDialog&)>& run = {});

}  // namespace orvan::ui
