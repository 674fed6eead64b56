#include "standin/builder/ToolStateSections.h"

#include <memory>
#include <utility>
#include <vector>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/SimulatedState.h"

namespace tarnwick::standin {

BuildStep parsePrivacyGrants(const nlohmann::json& value, const std::string& pointer,
                             const MacPaths&) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto grants = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    for (std::size_t i = 0; i < value.size(); ++i) {
        ObjectReader reader(value[i], childPointer(pointer, i), {"client", "services"});
        const std::string client = requiredLineString(reader, "client");
        const auto services = reader.array("services");
        if (services.empty()) fail(reader.at("services"), "needs at least one service name");
        for (std::size_t s = 0; s < services.size(); ++s) {
            const std::string at = childPointer(reader.at("services"), s);
            if (!services[s]->is_string() || services[s]->get<std::string>().empty())
                fail(at, "must be a service name such as \"Camera\"");
            grants->emplace_back("kTCCService" + services[s]->get<std::string>(), client);
        }
    }
    return [grants, pointer](BuildContext& context) {
        PlistHandle list(plist_new_array());
        for (const auto& [service, client] : *grants) {
            plist_t entry = plist_new_dict();
            plist_dict_set_item(entry, "Service", newPlistString(service));
            plist_dict_set_item(entry, "Client", newPlistString(client));
            plist_array_append_item(list.get(), entry);
        }
        plist_t state = plist_new_dict();
        plist_dict_set_item(state, "grants", list.release());
        writePlistFile(context, state::kPrivacyGrants, state, PlistFormat::xml, pointer);
    };
}

BuildStep parseAdminPrompt(const nlohmann::json& value, const std::string& pointer,
                           const MacPaths&) {
    const std::string answer = value.is_string() ? value.get<std::string>() : std::string();
    if (answer != "approve" && answer != "cancel" && answer != "hang")
        fail(pointer, "must be \"approve\", \"cancel\" or \"hang\"");
    return [answer, pointer](BuildContext& context) {
        plist_t state = plist_new_dict();
        plist_dict_set_item(state, "Answer", newPlistString(answer));
        writePlistFile(context, state::kAdminPrompt, state, PlistFormat::xml, pointer);
    };
}

}  // namespace tarnwick::standin
