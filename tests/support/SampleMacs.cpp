#include "SampleMacs.h"

namespace tarnwick::testing {

using nlohmann::json;

namespace {

json withMore(json mac, const json& more) {
    for (const auto& [key, value] : more.items()) {
        if (!value.is_array()) {
            mac[key] = value;
            continue;
        }
        for (const auto& entry : value) mac[key].push_back(entry);
    }
    return mac;
}

}  // namespace

json editorMacWith(const EditorMacExtras& extras) {
    json app = {
        {"path", kEditorApp},
        {"info", {{"CFBundleIdentifier", kEditorIdentifier}, {"CFBundleExecutable", "Editor"}}}};
    if (extras.runnable) app["executable"] = "program";
    json bundleFiles = json::array();
    if (extras.commandLineTool)
        bundleFiles.push_back(
            {{"path", "Contents/Resources/editor-cli"}, {"content", "#!/bin/sh\n"}});
    for (const auto& file : extras.bundleFiles) bundleFiles.push_back(file);
    if (!bundleFiles.empty()) app["files"] = bundleFiles;

    json mac = {
        {"apps", {app}},
        {"files",
         {{{"path", "~/Library/Caches/com.vendor.editor/Cache.db"}, {"content", "cache"}},
          {{"path", "~/Library/Containers/com.vendor.editor/Data/state"}, {"content", "state"}}}},
        {"propertyLists",
         {{{"path", "~/Library/Preferences/com.vendor.editor.plist"},
           {"value", {{"Theme", "dark"}}}}}}};
    if (extras.commandLineTool)
        mac["symlinks"] = {{{"path", "/usr/local/bin/editor"},
                            {"target", kEditorApp + "/Contents/Resources/editor-cli"}}};
    if (extras.helperAgent)
        mac["launchJobs"] = {{{"label", "com.vendor.editor.helper"},
                              {"program", kEditorApp + "/Contents/MacOS/Editor"},
                              {"loaded", true}}};
    return withMore(mac, extras.more);
}

json driftwaveLeftoversWith(const DriftwaveLeftoversExtras& extras) {
    json mac = {{"files",
                 {{{"path", "~/Library/Application Support/com.driftwave.notes/notes.db"},
                   {"content", "notes"}}}},
                {"propertyLists",
                 {{{"path", "~/Library/Preferences/com.driftwave.notes.plist"},
                   {"value", {{"Theme", "dark"}}}}}}};
    if (extras.beyondTheHome) {
        mac["files"].push_back(
            {{"path", "/Library/Application Support/com.driftwave.notes/license.dat"},
             {"content", "license"}});
        mac["receipts"] = {{{"id", kDriftwaveIdentifier + ".pkg"},
                            {"files", {"/Applications/Driftwave Notes.app"}}}};
        mac["keychainItems"] = {{{"class", "genericPassword"},
                                 {"label", "Driftwave Notes"},
                                 {"service", kDriftwaveIdentifier},
                                 {"account", "alex"}}};
    }
    return withMore(mac, extras.more);
}

}  // namespace tarnwick::testing
