#include "ui/prompts.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace orvan::ui {

QString app_title() {
    return QStringLiteral("OrvanThelis");
}

void QtPrompts::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

bool QtPrompts::question(QWidget* parent, const QString& title, const QString& text, bool default_yes) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 default_yes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::get_text(QWidget* parent, const QString& title, const QString& label,
                                           const QString& initial) {
    bool ok = false;
    QString v = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QString> QtPrompts::get_item(QWidget* parent, const QString& title, const QString& label,
                                           const QStringList& items, int current) {
    bool ok = false;
    QString v = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QString> QtPrompts::open_file(QWidget* parent, const QString& title, const QString& dir,
                                            const QString& filter) {
    QString f = QFileDialog::getOpenFileName(parent, title, dir, filter);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

QStringList QtPrompts::open_files(QWidget* parent, const QString& title, const QString& dir,
                                  const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, dir, filter);
}

std::optional<QString> QtPrompts::save_file(QWidget* parent, const QString& title, const QString& path,
                                            const QString& filter) {
    QString f = QFileDialog::getSaveFileName(parent, title, path, filter);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<QString> QtPrompts::existing_directory(QWidget* parent, const QString& title,
                                                     const QString& dir) {
    QString f = QFileDialog::getExistingDirectory(parent, title, dir);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

QStringList QtPrompts::existing_directories(QWidget* parent, const QString& title, const QString& dir) {
    QFileDialog dialog(parent, title, dir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Qt's own dialog lists folders in a list and a tree view: letting both select several
    // rows makes several folders choosable at once.
    for (auto* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

int QtPrompts::choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> added;
    for (int i = 0; i < buttons.size(); ++i)
        added.push_back(box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!added.isEmpty()) box.setDefaultButton(added.back());
    box.exec();
    return static_cast<int>(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

}  // namespace orvan::ui
