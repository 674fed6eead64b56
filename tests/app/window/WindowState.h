#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

// One visible item of the window as the window's state file lists it.
struct ShownItem {
    std::string type;
    std::string path;  // the objectNames of the item and its ancestors, joined by "/"
    std::string objectName;
    std::string name;  // accessible name
    std::string text;
    double x = 0, y = 0, width = 0, height = 0;
    bool enabled = true;
    bool focus = false;  // has the keyboard focus
    std::optional<bool> checked;

    double centerX() const { return x + width / 2; }
    double centerY() const { return y + height / 2; }
    bool within(const std::string& objectName) const;
};

// What the window shows, read from the state file that the running window
// keeps (TARNWICK_UI_STATE_FILE).
struct WindowState {
    std::vector<ShownItem> items;
    std::string raw;

    // Empty while the window has not written the file yet (or mid-write).
    static std::optional<WindowState> read(const std::string& file);

    std::optional<ShownItem> find(const std::function<bool(const ShownItem&)>& match) const;
    std::optional<ShownItem> named(const std::string& objectName) const;
    std::optional<ShownItem> withText(const std::string& text,
                                      const std::string& inside = {}) const;
    std::vector<std::string> texts(const std::string& inside) const;
};

// Polls the state file until `condition` holds; throws with `what` and the last
// state when it does not within `timeout`.
WindowState waitForWindowState(const std::string& file, const std::string& what,
                               const std::function<bool(const WindowState&)>& condition,
                               std::chrono::seconds timeout);

}  // namespace tarnwick::testing
