#pragma once
// Modal message boxes with one OK button, routed to the host: the
// command-line host prints them, tests record them.

#include <functional>
#include <string>

namespace forms {

using MessageBoxHandler = std::function<void(const std::string& text, const std::string& title)>;

// Shows a box. An empty title shows the application title.
void ShowMessageBox(const std::string& text, const std::string& title = {});

// The host's handler; returns the one it replaces. Without a handler boxes
// go to standard error.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

void SetApplicationTitle(std::string title);
const std::string& ApplicationTitle();

}  // namespace forms
