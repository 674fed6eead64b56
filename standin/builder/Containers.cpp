#include <memory>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/Registrations.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/StableUuid.h"

namespace tarnwick::standin {

namespace {

struct Container {
    std::string pointer;
    std::string folder;  // root-relative
    std::string metadata;
    bool group = false;
};

constexpr const char* kMetadataName = ".com.apple.containermanagerd.metadata.plist";

Container parseContainer(const nlohmann::json& value, const std::string& pointer,
                         const MacPaths& paths) {
    ObjectReader reader(value, pointer, {"identifier", "folder", "group"});
    const std::string identifier = requiredLineString(reader, "identifier");
    Container container;
    container.pointer = pointer;
    container.group = reader.boolean("group").value_or(false);
    const std::string name = reader.string("folder").value_or(identifier);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        fail(reader.has("folder") ? reader.at("folder") : reader.at("identifier"),
             "must make a plain folder name, not \"" + name + "\"");
    container.folder = paths.rootRelative(
        std::string(container.group ? "~/Library/Group Containers/" : "~/Library/Containers/") +
            name,
        pointer);

    PlistHandle metadata(plist_new_dict());
    plist_dict_set_item(metadata.get(), "MCMMetadataIdentifier", newPlistString(identifier));
    plist_dict_set_item(metadata.get(), "MCMMetadataUUID", newPlistString(stableUuid(identifier)));
    // Content class 2 is an application's container, 7 a group container.
    plist_dict_set_item(metadata.get(), "MCMMetadataContentClass",
                        plist_new_uint(container.group ? 7 : 2));
    plist_dict_set_item(metadata.get(), "MCMMetadataSchemaVersion", plist_new_uint(1));
    container.metadata = serializePlist(metadata.get(), PlistFormat::binary);
    return container;
}

}  // namespace

BuildStep parseContainers(const nlohmann::json& value, const std::string& pointer,
                          const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto containers = std::make_shared<std::vector<Container>>();
    for (std::size_t i = 0; i < value.size(); ++i)
        containers->push_back(parseContainer(value[i], childPointer(pointer, i), paths));
    return [containers](BuildContext& context) {
        for (const auto& container : *containers) {
            atLocation(container.pointer, [&] {
                SafeTree& tree = context.tree;
                tree.writeFile(container.folder + "/" + kMetadataName, container.metadata);
                // The folders the system makes in every new container.
                const std::string data =
                    container.group ? container.folder : container.folder + "/Data";
                for (const char* folder :
                     {"/Library/Application Support", "/Library/Caches", "/Library/Preferences"})
                    tree.makeDirectories(data + folder);
                if (!container.group) tree.makeDirectories(data + "/tmp");
            });
        }
    };
}

}  // namespace tarnwick::standin
