#pragma once
// Modal message boxes with one OK button, routed to the host: the
// command-line host prints them, tests record them.

#include <functional>
#include <string>
#include <utility>

namespace forms {

using MessageBoxHandler = std::function<void(const std::string& text, const std::string& title)>;

// Shows a box. An empty title shows the application title.
void ShowMessageBox(const std::string& text, const std::string& title = {});

// The host's handler; returns the one it replaces. Without a handler boxes
// go to standard error.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

void SetApplicationTitle(std::string title);
const std::string& ApplicationTitle();

// Installs a handler for a scope and puts the previous one back after it.
class ScopedMessageBoxHandler {
public:
    explicit ScopedMessageBoxHandler(MessageBoxHandler handler) : m_previous(SetMessageBoxHandler(std::move(handler))) {}
    ~ScopedMessageBoxHandler() { SetMessageBoxHandler(std::move(m_previous)); }
    ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
    ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

private:
    MessageBoxHandler m_previous;
};

}  // namespace forms
