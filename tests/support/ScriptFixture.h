#pragma once
// Signed-script fixtures: one test key pair per test process, Lua source signed as the packer
// signs it, and packages whose "luascripts" bundle is packed from a map of module sources.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "content/ContentPacker.h"

namespace CorvaneTest {

struct ScriptKeys {
    std::string privatePem;
    std::filesystem::path privatePemFile;  // the same PEM in a file (for PackOptions::signingKey)
    std::string publicKeyText;             // the "key_ras.pub" text
};

class ScriptFixture {
public:
    ScriptFixture() = delete;

    // Made once per process.
    static const ScriptKeys& Keys();

    // A signed, encrypted module file (the decode key defaults to the current ScriptDecodeKey).
    static std::string Sign(std::string_view source);
    static std::string Sign(std::string_view source, std::string_view decodeKey);
    // The test key's signature over the bytes as they are, followed by them.
    static std::string SignBody(std::string_view body);

    // Packs `scripts` (module path such as "Basic/UpdateFlow.lua" -> source) as the bundle
    // "luascripts", plus `texts` (file path below the content folder -> text), into
    // `packageDir`, signed with the test key; the package also gets the "key_ras.pub" resource.
    static Corvane::Content::PackResult PackPackage(const std::filesystem::path& packageDir,
                                                    const std::map<std::string, std::string>& scripts,
                                                    const std::map<std::string, std::string>& texts = {},
                                                    const std::string& version = "1.0.1.0");

    // A valid Lua module of at least `bytes` bytes that returns a table.
    static std::string LargeModule(std::size_t bytes = std::size_t(1) << 20);
};

} // namespace CorvaneTest
