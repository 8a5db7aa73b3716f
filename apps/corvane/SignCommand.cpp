/*
 * Adds the sign subcommand and carries it out: one script is signed to one output file, or the
 * .lua files found under a folder are signed to the same relative places under an output folder.
 * Parsing fills a shared SignArgs, and the callback hands it to Sign, which loads the key once and
 * uses one signer for the whole run. The file helpers report failure by throwing, and Sign turns
 * that into a message and exit code 1.
 */
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "engine/base/Ascii.h"
#include "lua/LuaAsset.h"
#include "lua/ScriptSigner.h"

namespace CorvaneCli {

namespace {

namespace fs = std::filesystem;

struct SignArgs {
    std::string key;
    std::string decodeKey;
    std::string input;
    std::string output;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read '" + path.string() + "'");
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    // A bare name such as "out.lua" has no parent path, so there is no folder to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffered bytes, so a full disk shows in the stream
    // state. A failed open is caught here too.
    out.close();
    if (!out) throw std::runtime_error("cannot write '" + path.string() + "'");
}

// Case is ignored, so "Main.LUA" counts as a script.
bool IsLua(const fs::path& p) {
    return Engine::Ascii::EqualsIgnoreCase(p.extension().string(), ".lua");
}

int Sign(const SignArgs& a) {
    try {
        LuaFramework::ScriptSigner signer(ReadAll(a.key));
        const std::string decodeKey = a.decodeKey.empty() ? LuaFramework::LuaAsset::ScriptDecodeKey() : a.decodeKey;
        const fs::path input = a.input, output = a.output;
        if (!fs::is_directory(input)) {
            WriteAll(output, signer.SignSource(ReadAll(input), decodeKey));
            std::cout << "signed " << input.string() << " -> " << output.string() << '\n';
            return 0;
        }
        // The list is complete before anything is written, so an output folder inside the input
        // folder cannot feed new files into the walk. Sorting fixes the order, which directory
        // iteration leaves unspecified.
        std::vector<fs::path> scripts;
        for (const auto& entry : fs::recursive_directory_iterator(input))
            if (entry.is_regular_file() && IsLua(entry.path())) scripts.push_back(entry.path());
        std::sort(scripts.begin(), scripts.end());
        for (const fs::path& script : scripts) {
            // With input "src" and output "out", "src/ui/a.lua" goes to "out/ui/a.lua".
            const fs::path target = output / fs::relative(script, input);
            WriteAll(target, signer.SignSource(ReadAll(script), decodeKey));
            std::cout << "signed " << script.string() << " -> " << target.string() << '\n';
        }
        std::cout << "signed " << scripts.size() << " scripts\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "corvane sign: " << e.what() << '\n';
        // Scripts signed before the failure stay on disk.
        return 1;
    }
}

} // namespace

void AddSignCommand(CLI::App& app, int& exitCode) {
    // The callback runs during parsing, after this function has returned, so its copy of the
    // pointer keeps the arguments alive. exitCode is held by reference and must outlive the parse.
    auto args = std::make_shared<SignArgs>();
    CLI::App* sign = app.add_subcommand("sign", "Encrypt and sign Lua scripts for the verifying script loader");
    sign->add_option("--key", args->key, "The private key (PEM) made by corvane keygen")->required()->check(CLI::ExistingFile);
    sign->add_option("--decode-key", args->decodeKey, "The scripts' XXTEA key (default: the build's ScriptDecodeKey)");
    sign->add_option("input", args->input, "A .lua file, or a folder whose *.lua files are all signed")
        ->required()
        ->check(CLI::ExistingPath);
    sign->add_option("output", args->output, "The signed file, or the folder for the signed files (same relative paths)")
        ->required();
    sign->callback([args, &exitCode] { exitCode = Sign(*args); });
}

} // namespace CorvaneCli
