#pragma once
// The main window: composition root of the library, the view state and the widgets.
// UI thread only.

#include <QWidget>

namespace orvan::ui {

class OrvanThelis : public QWidget {
    Q_OBJECT
public:
    explicit OrvanThelis(QWidget* parent = nullptr);
};

class SplashScreen;
class Prompts;

}  // namespace orvan::ui
