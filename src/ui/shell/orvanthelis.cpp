#include "ui/shell/orvanthelis.h"

namespace orvan::ui {

OrvanThelis::OrvanThelis(QWidget* parent) : QWidget(parent) {}

}  // namespace orvan::ui
