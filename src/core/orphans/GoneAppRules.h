#pragma once

// What a gone application's registration tells about the names its leftovers carry
// beyond its identifier: its vendor's domain, its identifier without the top label,
// other spellings of its name, its app groups and its team.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/orphans/ScanContext.h"

namespace tarnwick::OrphanScanner::detail {

// Spellings of a gone application's registered name that its files are named by, lower
// case, before the guards against installed names: the name whole, without spaces, without
// a version, with letters and digits only ("zoomus"), without a one- or two-letter variant
// ("cleanshot" for "CleanShot X"), without the vendor's word when more than one word is
// left ("creativecloud" for "Adobe Creative Cloud"), and a three-letter name its
// identifier repeats ("vlc" for "org.videolan.vlc").
std::set<std::string> goneAppNameForms(std::string_view registeredName,
                                       std::string_view identifier);
// "jetbrains/toolbox" for "JetBrains Toolbox" (com.jetbrains.toolbox): the name without the
// vendor's word, where one word is left, found only inside the vendor's own folder.
std::optional<std::string> goneAppNameInVendorFolder(std::string_view registeredName,
                                                     std::string_view identifier);
// A name form no rule may use: too short, generic, one of Apple's folders, an installed
// application's name or vendor word.
bool isUsableNameForm(const ScanContext& context, const std::string& form);

// The start of `name`, in its case, that is a gone application's vendor domain
// ("com.proxyman.plist" for com.proxyman.NSProxy) or its identifier without the top label
// ("jetbrains.pycharm.1.plist" for com.jetbrains.pycharm), ending the name or before a ".".
std::optional<std::string> goneIdentifierFormOf(const ScanContext& context,
                                                const std::string& name);

// The seed key of the gone application whose vendor domain or identifier without the top
// label the lower-case identifier starts with: its vendor's domain, or its own identifier
// where the vendor stays installed.
std::optional<std::string> goneAppKeyOfForm(const ScanContext& context, std::string_view lid);

// A label after the vendor's of the lower-case identifier is a gone application's name or
// starts with it ("org.mozilla.tor browser", "com.electron.dockerdesktop"), and none is or
// starts with an installed application's name or vendor word.
bool laterLabelNamesGoneApp(const ScanContext& context, std::string_view lid);

// An app group or team container of a gone application ("group.com.acme.plist",
// "TEAM.com.acme", "TEAM.group.com.acme"): the identifier it is named by, in its case.
std::optional<std::string> goneAppGroupOf(const ScanContext& context, const std::string& name);

// The seed a lower-case identifier falls under: its key is the identifier or a prefix of it
// ending before a "." (`com.acme` for "com.acme.app.help"), and no installed application owns it.
std::optional<std::string> goneSeedKeyOf(const ScanContext& context, std::string_view lid);

// The passes over places only a gone application's names and team reach: team
// containers, help indexes, browsers' native messaging hosts.
void runGoneAppPasses(ScanContext& context);

}  // namespace tarnwick::OrphanScanner::detail
