#include "standin/builder/BundleSignature.h"

#include "standin/builder/BuildFailure.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/builder/PlistValue.h"
#include "standin/common/BundleSeal.h"
#include "standin/common/CodeSignatureStore.h"

namespace tarnwick::standin {

namespace {

SignatureDescription::State stateFrom(const std::string& text) {
    if (text == "modified") return SignatureDescription::State::modified;
    if (text == "unsigned") return SignatureDescription::State::unsigned_;
    return SignatureDescription::State::valid;
}

}  // namespace

SignatureDescription SignatureDescription::parse(const nlohmann::json& value,
                                                 const std::string& pointer) {
    SignatureDescription described;
    described.pointer = pointer;
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text != "valid" && text != "modified" && text != "unsigned")
            fail(pointer, "must be \"valid\", \"modified\", \"unsigned\" or an object, not \"" +
                              text + "\"");
        described.state = stateFrom(text);
        return described;
    }
    ObjectReader reader(value, pointer,
                        {"state", "identifier", "teamIdentifier", "authority", "entitlements",
                         "entitlementsLeadingText", "strictError", "format", "modifiedFile"});
    described.state =
        stateFrom(reader.choice("state", {"valid", "modified", "unsigned"}).value_or("valid"));
    described.identifier = reader.string("identifier");
    if (const auto* team = reader.find("teamIdentifier")) {
        if (team->is_null())
            described.teamIdentifier.reset();
        else
            described.teamIdentifier = reader.string("teamIdentifier");
    }
    if (reader.has("authority")) {
        described.authorities.emplace();
        const auto items = reader.array("authority");
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i]->is_string())
                fail(childPointer(reader.at("authority"), i),
                     "must be a string, not " + describeJsonType(*items[i]));
            described.authorities->push_back(items[i]->get<std::string>());
        }
    }
    if (const auto* entitlements = reader.find("entitlements")) {
        if (!entitlements->is_object())
            fail(reader.at("entitlements"),
                 "must be an object (a dictionary), not " + describeJsonType(*entitlements));
        PlistHandle node = plistFromJson(*entitlements, reader.at("entitlements"));
        described.entitlementsXml = serializePlist(node.get(), PlistFormat::xml);
    }
    described.entitlementsLeadingText = reader.string("entitlementsLeadingText").value_or("");
    described.strictError = reader.string("strictError");
    described.format = reader.string("format");
    if (auto file = reader.string("modifiedFile"))
        described.modifiedFile = bundleRelative(*file, reader.at("modifiedFile"));
    return described;
}

void signBundle(BuildContext& context, const SignatureDescription& described,
                const SignedBundle& bundle) {
    if (described.state == SignatureDescription::State::unsigned_) return;

    SignatureRecord record;
    record.identifier = described.identifier.value_or(bundle.defaultIdentifier);
    record.teamIdentifier = described.teamIdentifier;
    if (described.authorities) {
        record.authorities = *described.authorities;
    } else if (described.teamIdentifier && *described.teamIdentifier != "not set" &&
               !described.teamIdentifier->empty()) {
        record.authorities = {"Developer ID Application: " + bundle.displayName + " (" +
                                  *described.teamIdentifier + ")",
                              "Developer ID Certification Authority", "Apple Root CA"};
    }
    record.format =
        described.format.value_or(bundle.isApplication ? "app bundle with Mach-O thin (arm64)"
                                                       : "bundle with Mach-O thin (arm64)");
    record.mainExecutable = bundle.mainExecutable;
    record.infoPlistEntries = bundle.infoPlistEntries;
    record.strictError = described.strictError;
    record.entitlementsLeadingText = described.entitlementsLeadingText;

    const std::string folder = joinRelative(bundle.path, bundle.signatureFolder);
    atLocation(described.pointer, [&] {
        context.tree.writeFile(folder + "/" + std::string(kCodeDirectoryName),
                               encodeSignatureRecord(record));
        if (!described.entitlementsXml.empty())
            context.tree.writeFile(folder + "/" + std::string(kEntitlementsName),
                                   described.entitlementsXml);

        std::string error;
        auto seal =
            computeBundleSeal(context.tree.onDisk(bundle.path), bundle.signatureFolder, &error);
        if (!seal) throw TreeFailure("cannot seal the bundle: " + error);
        context.tree.writeFile(folder + "/" + std::string(kResourcesName), encodeBundleSeal(*seal));

        if (described.state == SignatureDescription::State::modified) {
            const std::string changed = described.modifiedFile.value_or(
                joinRelative(bundle.contentRoot, "Resources/patch.dat"));
            context.tree.appendToFile(joinRelative(bundle.path, changed),
                                      "changed after signing\n");
        }
    });
}

}  // namespace tarnwick::standin
