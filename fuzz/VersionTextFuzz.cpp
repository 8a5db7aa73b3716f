// The version texts ("os.channel.main.sub") and the update file list.
//
// The whole input is read as a version text by the asset service (the package's "Version"
// resource, the installed Version.txt) and by the content packer (`corvane pack --version`),
// and as an update file list. Checked: the packer's strict reading never accepts a text the
// service reads differently; a version the service reads prints as a text it reads back the
// same (and that the packer accepts when no part is negative); a file list that reads writes
// as a text that reads back equal and writes the same again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "assets/AssetService.h"
#include "content/ContentPacker.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "net/UpdateFileList.h"
#include "FuzzSupport.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Service::AssetService;
using Version = std::array<std::int32_t, 4>;

fs::path* g_content = nullptr;  // an empty content folder for the packer

[[noreturn]] void Fail() { __builtin_trap(); }

std::string Text(const Version& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// The packer's reading of a version text; nothing when it refuses it.
std::optional<Corvane::Content::PackResult> Pack(const std::string& version) {
    try {
        return Corvane::Content::ContentPacker::Pack({.content = *g_content, .version = version});
    } catch (const Engine::ArgumentException&) {
        return std::nullopt;
    }
}

Version PartsOf(const Corvane::Content::PackResult& r) {
    return {r.osEnum, r.chanelEnum, r.mainVersion, r.subVersion};
}

void CheckVersion(const std::string& text) {
    const std::optional<Version> read = AssetService::ParseVersionText(text);
    if (read) {
        const std::string printed = Text(*read);
        if (AssetService::ParseVersionText(printed) != read) Fail();
        if ((*read)[0] >= 0 && (*read)[1] >= 0 && (*read)[2] >= 0 && (*read)[3] >= 0) {
            std::optional<Corvane::Content::PackResult> packed = Pack(printed);
            if (!packed || packed->version != printed || PartsOf(*packed) != *read) Fail();
        }
    }
    // The packer is the stricter reader: what it takes, the service takes as the same version.
    if (text.size() <= 64) {
        if (std::optional<Corvane::Content::PackResult> packed = Pack(text)) {
            if (!read || PartsOf(*packed) != *read) Fail();
            if (AssetService::ParseVersionText(packed->version) != read) Fail();
            if (packed->manifestBundleName != Corvane::Content::ContentPacker::ManifestBundleName(
                                                  packed->mainVersion, packed->subVersion))
                Fail();
        }
    }
}

void CheckFileList(std::string_view text) {
    using namespace Corvane::Service::Updates;
    FileList list;
    try {
        list = ReadFileList(text);
    } catch (const Engine::FormatException&) {
        return;
    }
    const std::string written = WriteFileList(list);
    if (written.empty() || written.back() != '\n') Fail();
    FileList again;
    try {
        again = ReadFileList(written);
    } catch (const Engine::FormatException&) {
        Fail();
    }
    if (!(again == list) || WriteFileList(again) != written) Fail();
    (void)AssetService::ParseVersionText(list.version);
    for (const AssetModule& m : list.modules) (void)AssetService::ParseVersionText(m.version);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_content = new fs::path(CorvaneFuzz::QuietScratchDir("versiontext") / "content");
    fs::create_directories(*g_content);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckVersion(input);
    CheckFileList(input);
    return 0;
}
