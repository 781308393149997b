/*
 * Keeps one handler and one application title for the whole process in function statics; a box
 * without a title takes the application title, and without a handler it goes to standard error.
 */
#include "platform/forms/message_box.h"

#include <cstdio>
#include <utility>

namespace forms {
namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

std::string& Title() {
    static std::string title;
    return title;
}

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& title) {
    const std::string& caption = title.empty() ? Title() : title;
    // Copy: the handler may replace itself while it runs.
    MessageBoxHandler handler = Handler();
    if (handler) {
        handler(text, caption);
    } else {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    }
}

// Returns the previous handler, so that a caller such as ScopedMessageBoxHandler can put it back.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) { return std::exchange(Handler(), std::move(handler)); }

void SetApplicationTitle(std::string title) { Title() = std::move(title); }
const std::string& ApplicationTitle() { return Title(); }

}  // namespace forms
