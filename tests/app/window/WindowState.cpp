/*
 * Reads the JSON state file that a running window writes, turns each entry under "items" into a
 * ShownItem, and answers lookups over that list in its stored order. waitForWindowState re-reads
 * the file every 100 ms until a caller's condition holds or the timeout passes. On timeout it puts
 * the raw text of the last readable state into the exception message.
 */
#include "WindowState.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tarnwick::testing {

// Wraps both sides in slashes so only whole path segments match. For example, the path
// "main/form/ok" becomes "/main/form/ok/", which contains "/form/" but not "/for/". An item's own
// objectName also counts as within.
bool ShownItem::within(const std::string& ancestor) const {
    const std::string wrapped = "/" + path + "/";
    return wrapped.find("/" + ancestor + "/") != std::string::npos;
}

// An unopenable file, unparsable JSON (as during a partial write) or a document without "items"
// all yield nullopt, so callers can simply try again.
std::optional<WindowState> WindowState::read(const std::string& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions disabled, invalid JSON comes back as a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (json.is_discarded() || !json.contains("items")) return std::nullopt;
    WindowState state;
    // The unparsed text is kept so that a timeout message can show exactly what the window last
    // wrote.
    state.raw = buffer.str();
    for (const auto& entry : json["items"]) {
        ShownItem item;
        // A missing key falls back to its default: empty text, zero geometry, enabled, and not
        // focused.
        item.type = entry.value("type", "");
        item.path = entry.value("path", "");
        item.objectName = entry.value("objectName", "");
        item.name = entry.value("name", "");
        item.text = entry.value("text", "");
        item.x = entry.value("x", 0.0);
        item.y = entry.value("y", 0.0);
        item.width = entry.value("width", 0.0);
        item.height = entry.value("height", 0.0);
        item.enabled = entry.value("enabled", true);
        item.focus = entry.value("focus", false);
        // checked stays empty unless the key is present, so items without a check state are told
        // apart from unchecked ones.
        if (entry.contains("checked")) item.checked = entry["checked"].get<bool>();
        state.items.push_back(std::move(item));
    }
    return state;
}

// Returns a copy of the first matching item in file order, or nullopt if none matches.
std::optional<ShownItem> WindowState::find(
    const std::function<bool(const ShownItem&)>& match) const {
    for (const auto& item : items)
        if (match(item)) return item;
    return std::nullopt;
}

std::optional<ShownItem> WindowState::named(const std::string& objectName) const {
    return find([&](const ShownItem& item) { return item.objectName == objectName; });
}

std::optional<ShownItem> WindowState::withText(const std::string& text,
                                               const std::string& inside) const {
    return find([&](const ShownItem& item) {
        // An empty `inside` drops the ancestor filter, so the text is matched over the whole
        // window.
        return item.text == text && (inside.empty() || item.within(inside));
    });
}

// Collects the non-empty texts under `inside` in file order, keeping duplicates.
std::vector<std::string> WindowState::texts(const std::string& inside) const {
    std::vector<std::string> found;
    for (const auto& item : items)
        if (!item.text.empty() && item.within(inside)) found.push_back(item.text);
    return found;
}

WindowState waitForWindowState(const std::string& file, const std::string& what,
                               const std::function<bool(const WindowState&)>& condition,
                               std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<WindowState> last;
    // The deadline is checked before each read, so a zero timeout throws without reading the file
    // at all.
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto state = WindowState::read(file)) {
            if (condition(*state)) return *state;
            // Only parsed states replace `last`; a failed read leaves the previous one in place
            // for the error message.
            last = std::move(state);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // "(none written)" means that no read ever succeeded within the timeout.
    throw std::runtime_error("the window did not reach the state: " + what + "\nlast state:\n" +
                             (last ? last->raw : std::string("(none written)")));
}

}  // namespace tarnwick::testing
