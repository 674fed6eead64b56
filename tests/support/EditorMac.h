#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tarnwick::testing {

inline const std::string kEditorApp = "/Applications/Editor.app";
inline const std::string kEditorIdentifier = "com.vendor.editor";

// What a test needs of the Editor Mac beyond the app and its usual data.
struct EditorMacExtras {
    // Editor.app's executable is a program that runs, not a placeholder.
    bool runnable = false;
    // A command-line tool in the bundle, linked from /usr/local/bin/editor.
    bool commandLineTool = false;
    // Its loaded login helper, which runs Editor's own executable.
    bool helperAgent = false;
    // More files inside Editor.app.
    nlohmann::json bundleFiles = nlohmann::json::array();
    // Lists ("apps", "files", "launchJobs", ...) whose entries follow Editor's own.
    nlohmann::json more = nlohmann::json::object();
};

// A simulated Mac's description: Editor (com.vendor.editor) in /Applications
// with its cache, its container and its preferences, plus `extras`.
nlohmann::json editorMacWith(const EditorMacExtras& extras);

}  // namespace tarnwick::testing
