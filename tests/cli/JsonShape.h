/*
 * Assertion helpers that check the JSON printed by the CLI against fixed record shapes. Each check
 * compares the exact key order first and then the JSON type of every field. Small predicates feed
 * the expect*Shape functions. These use nonfatal EXPECTs so that every mismatch in one record is
 * reported, and a fatal ASSERT only where later lookups need an object or array.
 * expectInspectionShape runs the component and blocker checks on each nested element.
 */
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "core/records/RawValue.h"
#include "core/records/UninstallRecords.h"

namespace tarnwick::testing {

using OrderedJson = nlohmann::ordered_json;

// ordered_json keeps insertion order, which is the order the printed text had when parsed.
// Comparing this vector with a literal list therefore checks both the names and their order.
inline std::vector<std::string> keysOf(const OrderedJson& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// An empty array passes, since no element can fail.
inline bool isStringArray(const OrderedJson& value) {
    if (!value.is_array()) return false;
    for (const auto& element : value)
        if (!element.is_string()) return false;
    return true;
}

inline bool isStringOrNull(const OrderedJson& value) {
    return value.is_string() || value.is_null();
}

// True only for a string that fromRawValue maps to a value of E. A number, or a string outside E's
// raw values, fails.
template <typename E>
bool isRawValueOf(const OrderedJson& value) {
    return value.is_string() && fromRawValue<E>(value.get<std::string>()).has_value();
}

// The JSON of an InstalledApp: its field names, in order, with their types.
inline void expectInstalledAppShape(const OrderedJson& app) {
    // Adds the whole dumped record to any failure message raised inside this function.
    SCOPED_TRACE(app.dump());
    // An ASSERT failure returns from this void function, so the field lookups below run only on an
    // object.
    ASSERT_TRUE(app.is_object());
    EXPECT_EQ(keysOf(app),
              (std::vector<std::string>{"path", "name", "bundleID", "version", "sizeBytes",
                                        "isWrappediOSApp", "lastUsedTime"}));
    EXPECT_TRUE(app["path"].is_string() && app["name"].is_string() && app["bundleID"].is_string() &&
                app["version"].is_string());
    // Absent until measured: never 0 for "not measured".
    EXPECT_TRUE(app["sizeBytes"].is_null() || app["sizeBytes"].is_number_integer());
    EXPECT_TRUE(app["isWrappediOSApp"].is_boolean());
    // Like sizeBytes, lastUsedTime is null or an integer, never a string or float.
    EXPECT_TRUE(app["lastUsedTime"].is_null() || app["lastUsedTime"].is_number_integer());
}

inline void expectComponentShape(const OrderedJson& component) {
    SCOPED_TRACE(component.dump());
    ASSERT_TRUE(component.is_object());
    EXPECT_EQ(keysOf(component), (std::vector<std::string>{
                                     "path", "relativePath", "kind", "bundleID", "version",
                                     "teamID", "signatureValid", "signatureNote", "extensionPoint",
                                     "appGroups", "hasNetworkExtensionEntitlement"}));
    EXPECT_TRUE(component["path"].is_string() && component["relativePath"].is_string());
    EXPECT_TRUE(isRawValueOf<ComponentKind>(component["kind"]));
    // Each of these may be null, but if present it must be a string. The streamed name shows which
    // field failed.
    for (const char* optional : {"bundleID", "version", "teamID", "extensionPoint"})
        EXPECT_TRUE(isStringOrNull(component[optional])) << optional;
    EXPECT_TRUE(component["signatureValid"].is_boolean());
    EXPECT_TRUE(component["signatureNote"].is_string());
    EXPECT_TRUE(isStringArray(component["appGroups"]));
    EXPECT_TRUE(component["hasNetworkExtensionEntitlement"].is_boolean());
}

inline void expectBlockerShape(const OrderedJson& blocker) {
    SCOPED_TRACE(blocker.dump());
    ASSERT_TRUE(blocker.is_object());
    EXPECT_EQ(keysOf(blocker), (std::vector<std::string>{"id", "kind", "title", "detail", "path"}));
    // Static, so it is compiled once. regex_match must match the whole string: uppercase hex in
    // 8-4-4-4-12 groups, version digit 4, and variant 8, 9, A or B. Lowercase hex or surrounding
    // braces fail.
    static const std::regex uuid(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(blocker["id"].is_string() &&
                std::regex_match(blocker["id"].get<std::string>(), uuid));
    EXPECT_TRUE(isRawValueOf<BlockerKind>(blocker["kind"]));
    EXPECT_TRUE(blocker["title"].is_string() && blocker["detail"].is_string());
    EXPECT_TRUE(isStringOrNull(blocker["path"]));
}

// The JSON of an AppInspection, nested records included.
inline void expectInspectionShape(const OrderedJson& inspection) {
    // There is no trace of its own here; the nested component and blocker checks add theirs.
    ASSERT_TRUE(inspection.is_object());
    EXPECT_EQ(keysOf(inspection),
              (std::vector<std::string>{"appPath", "appName", "bundleID", "version", "teamID",
                                        "signatureValid", "signatureNote", "builtInUninstallers",
                                        "components", "allBundleIDs", "exactAppGroups", "blockers",
                                        "appSizeBytes", "isWrappediOSApp"}));
    for (const char* text : {"appPath", "appName", "bundleID", "version", "signatureNote"})
        EXPECT_TRUE(inspection[text].is_string()) << text;
    EXPECT_TRUE(isStringOrNull(inspection["teamID"]));
    EXPECT_TRUE(inspection["signatureValid"].is_boolean());
    for (const char* list : {"builtInUninstallers", "allBundleIDs", "exactAppGroups"})
        EXPECT_TRUE(isStringArray(inspection[list])) << list;
    ASSERT_TRUE(inspection["components"].is_array());
    // An inspection needs at least one component, while its blockers array may be empty.
    EXPECT_FALSE(inspection["components"].empty());
    for (const auto& component : inspection["components"]) expectComponentShape(component);
    ASSERT_TRUE(inspection["blockers"].is_array());
    for (const auto& blocker : inspection["blockers"]) expectBlockerShape(blocker);
    // Unlike sizeBytes of an InstalledApp, appSizeBytes must be an integer and may not be null.
    EXPECT_TRUE(inspection["appSizeBytes"].is_number_integer());
    EXPECT_TRUE(inspection["isWrappediOSApp"].is_boolean());
}

}  // namespace tarnwick::testing
