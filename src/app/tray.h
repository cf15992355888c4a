#pragma once

#include <functional>
#include <string_view>

#include "platform/shell.h"
#include "platform/tray_service.h"

// The tray icon and its two-item menu: the only way back to a hidden window
// and the only way to quit.

// Ends the process with the code at once, after the shell's clean-up; for
// when the event loop cannot take an exit request.
using EndProcess = std::function<void(int code)>;

// Setup hook: builds the menu and the icon and hands them to the tray.
Result<platform::Done> setup_tray(platform::App& app, platform::TrayService& tray);

// Menu event handler: `show` brings the main window back, `quit` ends the
// program with exit code 0.
void on_tray_menu_event(platform::App& app, std::string_view item_id,
                        const EndProcess& end_process);

// Tray icon event handler: any left-button click brings the main window back.
void on_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event);

// Shows and focuses the window labelled `main`, if there is one.
void show_main_window(platform::App& app);
