/*
 * Stands in for real dialogs without blocking: an override logs its kind, title and one text in
 * shown, and those that return something then take the front of a queue. An empty queue yields a
 * fallback instead. Text, item, file and folder requests share the one texts queue, so a test must
 * fill it in the order in which the tested code will ask.
 */
#pragma once
// A Prompts that records every box and answers from a script, for UI tests.

#include <deque>
#include <string>
#include <vector>

#include "ui/prompts.h"

namespace orvan::testing {

class ScriptedPrompts : public ui::Prompts {
public:
    struct Shown {
        std::string kind, title, text;
    };
    // In call order across all kinds; a box is added before its answer is taken, so unscripted
    // ones appear too.
    std::vector<Shown> shown;
    std::deque<bool> questions;                  // answers to question(); default No
    // A queued nullopt gives the same result as an empty queue but uses up one turn.
    std::deque<std::optional<QString>> texts;    // answers to get_text/get_item/file choosers
    std::deque<int> choices;                     // answers to choice(); default the last button

    void information(QWidget*, const QString& t, const QString& x) override { add("information", t, x); }
    void warning(QWidget*, const QString& t, const QString& x) override { add("warning", t, x); }
    void critical(QWidget*, const QString& t, const QString& x) override { add("critical", t, x); }
    // The caller's last argument is ignored: without a script the answer is false whatever it was.
    bool question(QWidget*, const QString& t, const QString& x, bool) override {
        add("question", t, x);
        return pop(questions, false);
    }
    std::optional<QString> get_text(QWidget*, const QString& t, const QString& l, const QString&) override {
        add("get_text", t, l);
        return pop(texts, std::optional<QString>());
    }
    std::optional<QString> get_item(QWidget*, const QString& t, const QString& l, const QStringList&, int) override {
        add("get_item", t, l);
        return pop(texts, std::optional<QString>());
    }
    std::optional<QString> open_file(QWidget*, const QString& t, const QString&, const QString& f) override {
        // The text recorded for the file choosers is their last string; the one before it is
        // dropped.
        add("open_file", t, f);
        return pop(texts, std::optional<QString>());
    }
    QStringList open_files(QWidget*, const QString& t, const QString&, const QString& f) override {
        add("open_files", t, f);
        // "a.png|b.png" becomes two paths. A queued empty string gives a list with one empty
        // entry, whereas existing_directories skips empty parts.
        auto v = pop(texts, std::optional<QString>());
        return v ? v->split(QLatin1Char('|')) : QStringList();
    }
    std::optional<QString> save_file(QWidget*, const QString& t, const QString&, const QString& f) override {
        add("save_file", t, f);
        return pop(texts, std::optional<QString>());
    }
    std::optional<QString> existing_directory(QWidget*, const QString& t, const QString&) override {
        add("existing_directory", t, {});
        return pop(texts, std::optional<QString>());
    }
    int choice(QWidget*, const QString& t, const QString& x, const QStringList& buttons) override {
        add("choice", t, x);
        // With three buttons the fallback is index 2; with none it is -1.
        return pop(choices, static_cast<int>(buttons.size()) - 1);
    }
    // Answered from `texts`: folders separated by "|".
    QStringList existing_directories(QWidget*, const QString& t, const QString&) override {
        add("existing_directories", t, {});
        auto v = pop(texts, std::optional<QString>());
        return v ? v->split(QLatin1Char('|'), Qt::SkipEmptyParts) : QStringList();
    }

private:
    void add(const char* kind, const QString& t, const QString& x) {
        shown.push_back({kind, t.toStdString(), x.toStdString()});
    }
    // GCC 12 reports a false "maybe uninitialized" on moving std::optional<QString> here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    template <class T>
    static T pop(std::deque<T>& q, T fallback) {
        // T is deduced from both arguments, so a fallback must have exactly the queue's element
        // type; a bare std::nullopt would not compile.
        if (q.empty()) return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
#pragma GCC diagnostic pop
};

}  // namespace orvan::testing
