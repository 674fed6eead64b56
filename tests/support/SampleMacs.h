#pragma once

#include <nlohmann/json.hpp>
#include <string>

// The simulated Macs many tests start from, as descriptions for BuiltMac. A
// test adds what it needs in `more`: a list ("apps", "files", "launchJobs", ...)
// gets its entries after the sample's own; any other value is set.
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
    nlohmann::json more = nlohmann::json::object();
};

// Editor (com.vendor.editor) in /Applications with its cache, its container
// and its preferences.
nlohmann::json editorMacWith(const EditorMacExtras& extras);

inline const std::string kDriftwaveIdentifier = "com.driftwave.notes";

// What a test needs of Driftwave Notes' leftovers beyond the home's.
struct DriftwaveLeftoversExtras {
    // What outlives the app beyond the home: a license under /Library, its
    // installer receipt and a keychain password.
    bool beyondTheHome = false;
    nlohmann::json more = nlohmann::json::object();
};

// What a gone application, Driftwave Notes (com.driftwave.notes), left in the
// home: its data in Application Support and its preferences.
nlohmann::json driftwaveLeftoversWith(const DriftwaveLeftoversExtras& extras);

}  // namespace tarnwick::testing
