/*
 * Builds the JSON description of a Mac with Editor.app, its cache, its container and its
 * preferences, and adds only the parts each EditorMacExtras flag asks for.
 */
#include "EditorMac.h"

namespace tarnwick::testing {

using nlohmann::json;

json editorMacWith(const EditorMacExtras& extras) {
    json app = {
        {"path", kEditorApp},
        {"info", {{"CFBundleIdentifier", kEditorIdentifier}, {"CFBundleExecutable", "Editor"}}}};
    // Without this key the app keeps the builder's placeholder executable.
    if (extras.runnable) app["executable"] = "program";
    json bundleFiles = json::array();
    if (extras.commandLineTool)
        bundleFiles.push_back(
            {{"path", "Contents/Resources/editor-cli"}, {"content", "#!/bin/sh\n"}});
    for (const auto& file : extras.bundleFiles) bundleFiles.push_back(file);
    // The "files" key is set only when there is something to put in it.
    if (!bundleFiles.empty()) app["files"] = bundleFiles;

    json mac = {
        {"apps", {app}},
        {"files",
         {{{"path", "~/Library/Caches/com.vendor.editor/Cache.db"}, {"content", "cache"}},
          {{"path", "~/Library/Containers/com.vendor.editor/Data/state"}, {"content", "state"}}}},
        {"propertyLists",
         {{{"path", "~/Library/Preferences/com.vendor.editor.plist"},
           {"value", {{"Theme", "dark"}}}}}}};
    // The link points into the same bundle file that commandLineTool added above.
    if (extras.commandLineTool)
        mac["symlinks"] = {{{"path", "/usr/local/bin/editor"},
                            {"target", kEditorApp + "/Contents/Resources/editor-cli"}}};
    if (extras.helperAgent)
        mac["launchJobs"] = {{{"label", "com.vendor.editor.helper"},
                              {"program", kEditorApp + "/Contents/MacOS/Editor"},
                              {"loaded", true}}};
    // push_back on a missing key creates that list, so `more` can add lists that Editor's
    // description lacks as well as extend the ones it has.
    for (const auto& [list, entries] : extras.more.items())
        for (const auto& entry : entries) mac[list].push_back(entry);
    return mac;
}

}  // namespace tarnwick::testing
