/*
 * Adds the pack subcommand, a thin front for ContentPacker. Parsing fills a PackArgs, the callback
 * passes it to Pack, and Pack copies it into PackOptions, runs the packer and prints what was
 * built. The exit code is 0 on success, 1 when packing throws and 2 when no output was asked for.
 */
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "content/ContentPacker.h"

namespace CorvaneCli {

namespace {

struct PackArgs {
    std::string content;
    std::string package;
    std::string update;
    std::string version;
    std::string platform = "android";
    std::string packageName;
    std::string scenes;
    std::string scripts;
    std::string signKey;
    std::string decodeKey;
};

int Pack(const PackArgs& a) {
    // Each output option is optional by itself, so the parser accepts a command line with neither;
    // the rule that at least one is needed is kept here.
    if (a.package.empty() && a.update.empty()) {
        std::cerr << "corvane pack: give --package OUT, --update OUT or both\n";
        return 2;
    }
    // Options left out arrive as empty strings, except platform, which starts as android, and the
    // required content and version.
    Corvane::Content::PackOptions o;
    o.content = a.content;
    o.packageDir = a.package;
    o.updateDir = a.update;
    o.version = a.version;
    o.platform = a.platform;
    o.packageName = a.packageName;
    o.scenesDir = a.scenes;
    o.scriptsDir = a.scripts;
    o.signingKey = a.signKey;
    o.scriptDecodeKey = a.decodeKey;
    try {
        // The packer returns its whole result before the first line is printed, so a packing that
        // throws leaves stdout empty.
        auto r = Corvane::Content::ContentPacker::Pack(o);
        // One line a bundle: hash, name and, only if it has any, its dependencies after an arrow.
        // A bundle ui that needs fonts and shared prints as its hash, then "ui  <- fonts shared".
        for (const auto& b : r.bundles) {
            std::cout << b.hash << "  " << b.name;
            if (!b.dependencies.empty()) {
                std::cout << "  <-";
                for (const auto& d : b.dependencies) std::cout << ' ' << d;
            }
            std::cout << '\n';
        }
        std::cout << r.manifestHash << "  " << r.manifestBundleName << '\n';
        std::cout << "packed " << r.bundles.size() << " bundles, version " << r.version << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "corvane pack: " << e.what() << '\n';
        return 1;
    }
}

} // namespace

void AddPackCommand(CLI::App& app, int& exitCode) {
    // The options and the callback outlive this function, so the struct they share is owned by the
    // callback's copy of the pointer. exitCode is captured by reference and must live until
    // parsing is done.
    auto args = std::make_shared<PackArgs>();
    CLI::App* pack = app.add_subcommand("pack", "Build bundles, the manifest, Version and InAppBundleInfoSet from a content folder");
    pack->add_option("content", args->content, "The content folder: every folder that holds files is a bundle")
        ->required()
        ->check(CLI::ExistingDirectory);
    pack->add_option("--package", args->package,
                     "Pack into this package folder (StreamingAssets/Bundles, Resources/Version.txt, "
                     "Resources/InAppBundleInfoSet.json); other files in it are kept");
    pack->add_option("--update", args->update,
                     "Write an update folder for a content server: bundle files by hash, the manifest bundle "
                     "and filelist.json");
    pack->add_option("--version", args->version, "The content version, os.channel.main.sub (e.g. 1.2.3.4)")->required();
    pack->add_option("--platform", args->platform, "The platform named in filelist.json (default: android)");
    pack->add_option("--package-name", args->packageName, "Set the package's name in its package.json");
    // The existence check runs only on a value that was given, so leaving the option out passes
    // and keeps the field empty.
    pack->add_option("--scenes", args->scenes, "Copy the *.scene files of this folder into the package's Scenes/")
        ->check(CLI::ExistingDirectory);
    pack->add_option("--scripts", args->scripts,
                     "Pack the *.lua files below this folder, signed, as the bundle luascripts "
                     "(default: CONTENT/LuaScripts when it exists)")
        ->check(CLI::ExistingDirectory);
    pack->add_option("--sign-key", args->signKey,
                     "The private key (PEM, from corvane keygen) that signs the scripts; its public half "
                     "becomes the package's key_ras.pub")
        ->check(CLI::ExistingFile);
    pack->add_option("--decode-key", args->decodeKey, "The scripts' XXTEA key (default: the build's ScriptDecodeKey)");
    pack->callback([args, &exitCode] { exitCode = Pack(*args); });
}

} // namespace CorvaneCli
