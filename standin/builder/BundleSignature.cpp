#include "standin/builder/BundleSignature.h"

#include "standin/builder/BuildFailure.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/builder/PlistValue.h"
#include "standin/common/BundleSeal.h"
#include "standin/common/CodeSignatureStore.h"

namespace tarnwick::standin {

namespace {

SignatureSpec::State stateFrom(const std::string& text) {
    if (text == "modified") return SignatureSpec::State::modified;
    if (text == "unsigned") return SignatureSpec::State::unsigned_;
    return SignatureSpec::State::valid;
}

}  // namespace

SignatureSpec SignatureSpec::parse(const nlohmann::json& value, const std::string& pointer) {
    SignatureSpec spec;
    spec.pointer = pointer;
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text != "valid" && text != "modified" && text != "unsigned")
            fail(pointer, "must be \"valid\", \"modified\", \"unsigned\" or an object, not \"" +
                              text + "\"");
        spec.state = stateFrom(text);
        return spec;
    }
    ObjectReader reader(value, pointer,
                        {"state", "identifier", "teamIdentifier", "authority", "entitlements",
                         "entitlementsLeadingText", "strictError", "format", "modifiedFile"});
    spec.state =
        stateFrom(reader.choice("state", {"valid", "modified", "unsigned"}).value_or("valid"));
    spec.identifier = reader.string("identifier");
    if (const auto* team = reader.find("teamIdentifier")) {
        if (team->is_null())
            spec.teamIdentifier.reset();
        else
            spec.teamIdentifier = reader.string("teamIdentifier");
    }
    if (reader.has("authority")) {
        spec.authorities.emplace();
        const auto items = reader.array("authority");
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i]->is_string())
                fail(childPointer(reader.at("authority"), i),
                     "must be a string, not " + describeJsonType(*items[i]));
            spec.authorities->push_back(items[i]->get<std::string>());
        }
    }
    if (const auto* entitlements = reader.find("entitlements")) {
        if (!entitlements->is_object())
            fail(reader.at("entitlements"),
                 "must be an object (a dictionary), not " + describeJsonType(*entitlements));
        PlistHandle node = plistFromJson(*entitlements, reader.at("entitlements"));
        spec.entitlementsXml = serializePlist(node.get(), PlistFormat::xml);
    }
    spec.entitlementsLeadingText = reader.string("entitlementsLeadingText").value_or("");
    spec.strictError = reader.string("strictError");
    spec.format = reader.string("format");
    if (auto file = reader.string("modifiedFile"))
        spec.modifiedFile = bundleRelative(*file, reader.at("modifiedFile"));
    return spec;
}

void signBundle(BuildContext& context, const SignatureSpec& spec, const SignedBundle& bundle) {
    if (spec.state == SignatureSpec::State::unsigned_) return;

    SignatureRecord record;
    record.identifier = spec.identifier.value_or(bundle.defaultIdentifier);
    record.teamIdentifier = spec.teamIdentifier;
    if (spec.authorities) {
        record.authorities = *spec.authorities;
    } else if (spec.teamIdentifier && *spec.teamIdentifier != "not set" &&
               !spec.teamIdentifier->empty()) {
        record.authorities = {
            "Developer ID Application: " + bundle.displayName + " (" + *spec.teamIdentifier + ")",
            "Developer ID Certification Authority", "Apple Root CA"};
    }
    record.format =
        spec.format.value_or(bundle.isApplication ? "app bundle with Mach-O thin (arm64)"
                                                  : "bundle with Mach-O thin (arm64)");
    record.mainExecutable = bundle.mainExecutable;
    record.infoPlistEntries = bundle.infoPlistEntries;
    record.strictError = spec.strictError;
    record.entitlementsLeadingText = spec.entitlementsLeadingText;

    const std::string folder = joinRelative(bundle.path, bundle.signatureFolder);
    atLocation(spec.pointer, [&] {
        context.tree.writeFile(folder + "/" + std::string(kCodeDirectoryName),
                               encodeSignatureRecord(record));
        if (!spec.entitlementsXml.empty())
            context.tree.writeFile(folder + "/" + std::string(kEntitlementsName),
                                   spec.entitlementsXml);

        std::string error;
        auto seal =
            computeBundleSeal(context.tree.onDisk(bundle.path), bundle.signatureFolder, &error);
        if (!seal) throw TreeFailure("cannot seal the bundle: " + error);
        context.tree.writeFile(folder + "/" + std::string(kResourcesName), encodeBundleSeal(*seal));

        if (spec.state == SignatureSpec::State::modified) {
            const std::string changed =
                spec.modifiedFile.value_or(joinRelative(bundle.contentRoot, "Resources/patch.dat"));
            context.tree.writeFile(joinRelative(bundle.path, changed), "changed after signing\n",
                                   /*append=*/true);
        }
    });
}

}  // namespace tarnwick::standin
