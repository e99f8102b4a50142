#pragma once
// The reset of the program: three levels, the export of the preferences, and the word
// "CONFIRMER" typed before anything is deleted. Modal, made for one use. UI thread only.

#include <QDialog>

#include "core/options/reset.h"
#include "core/utils/paths.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvan::ui {

class Prompts;

class ResetDialog : public QDialog {
    Q_OBJECT
public:
    ResetDialog(paths::AppPaths paths, Prompts& prompts, QWidget* parent = nullptr);

    // Runs the chosen level once the word is typed; otherwise says so and stays open.
    void accept() override;
    // Writes the preferences to a file the user chooses.
    void export_config();
    options::ResetLevel level() const;

    QRadioButton* level_radio(options::ResetLevel level) const;
    QPushButton* export_button() const { return m_export; }
    QLineEdit* confirm_edit() const { return m_confirm; }

private:
    paths::AppPaths m_paths;
    Prompts& m_prompts;
    QRadioButton* m_ui = nullptr;
    QRadioButton* m_soft = nullptr;
    QRadioButton* m_factory = nullptr;
    QPushButton* m_export = nullptr;
    QLineEdit* m_confirm = nullptr;
};

}  // namespace orvan::ui
