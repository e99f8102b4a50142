#pragma once
// "Raccourcis clavier": the keyboard and mouse help, a non-modal tool window that the main
// window creates on first use and then only shows again. UI thread only.

#include <QDialog>

namespace orvan::ui {

class ShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutsDialog(QWidget* parent = nullptr);
};

}  // namespace orvan::ui
