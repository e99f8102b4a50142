#pragma once
// Every message box, input box and file chooser of the program goes through `Prompts`, so tests
// can answer them and read their exact titles and texts. UI thread only.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace orvan::ui {

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text,
                          bool default_yes = false) = 0;
    // A line of text; no value when cancelled.
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title,
                                            const QString& label, const QString& initial = {}) = 0;
    // One item of a list; no value when cancelled.
    virtual std::optional<QString> get_item(QWidget* parent, const QString& title,
                                            const QString& label, const QStringList& items,
                                            int current = 0) = 0;
    // File choosers; no value (or an empty list) when cancelled.
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                             const QString& dir, const QString& filter) = 0;
    virtual QStringList open_files(QWidget* parent, const QString& title, const QString& dir,
                                   const QString& filter) = 0;
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                             const QString& path, const QString& filter) = 0;
    virtual std::optional<QString> existing_directory(QWidget* parent, const QString& title,
                                                      const QString& dir) = 0;
    // Qt's own directory dialog, directories only, several folders selectable; an empty list
    // when cancelled.
    virtual QStringList existing_directories(QWidget* parent, const QString& title, const QString& dir) = 0;
    // An information box with named buttons (the first is the accepting one, the last the
    // default); the index of the button pressed, -1 when the box was closed.
    virtual int choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) = 0;
};

// The production implementation: QMessageBox, QInputDialog, QFileDialog.
class QtPrompts : public Prompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text,
                  bool default_yes = false) override;
    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial = {}) override;
    std::optional<QString> get_item(QWidget* parent, const QString& title, const QString& label,
                                    const QStringList& items, int current = 0) override;
    std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& dir,
                                     const QString& filter) override;
    QStringList open_files(QWidget* parent, const QString& title, const QString& dir,
                           const QString& filter) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& path,
                                     const QString& filter) override;
    std::optional<QString> existing_directory(QWidget* parent, const QString& title,
                                              const QString& dir) override;
    QStringList existing_directories(QWidget* parent, const QString& title, const QString& dir) override;
    int choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) override;
};

// "OrvanThelis": the title of every message box that has no title of its own.
QString app_title();

}  // namespace orvan::ui
