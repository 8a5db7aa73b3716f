// Asset bundle files: the container's index, then every asset read out of it.
//
// Each input is a bundle file. Properties, beyond the sanitizers:
// - an index that parses names only ranges inside the input (and payloads after the index);
// - opening the file as a bundle succeeds exactly when its index parses, with the same names;
// - a stored text asset is exactly its byte range of the file;
// - loading every asset (documents, templates, scenes, images, sounds) and unloading the bundle
//   leaves no object behind.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Runtime.h"
#include "FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kHeaderSize = 24;

fs::path g_dir;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out));
}

std::uint64_t IndexSizeOf(std::string_view bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[16 + i])) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = CorvaneFuzz::QuietScratchDir("bundle");
    fs::create_directories(g_dir / "persistent");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto index = Engine::ReadBundleIndex(bytes);
    if (index) {
        Check(size >= kHeaderSize);
        const std::uint64_t payloadStart = kHeaderSize + IndexSizeOf(bytes);
        Check(payloadStart <= size);
        for (const auto& e : index->assets) {
            Check(!e.name.empty() && !e.type.empty());
            Check(e.compression <= 1);
            Check(e.offset >= payloadStart && e.offset <= size && e.storedSize <= size - e.offset);
            if (e.compression == 0) Check(e.size == e.storedSize);
            Check(index->Find(e.name) == &e);
        }
    }

    // The same bytes through the bundle object, in a host of their own.
    const fs::path file = g_dir / "input.bundle";
    WriteFile(file, data, size);

    std::vector<Engine::WeakRef<Engine::Object>> made;
    {
        Engine::RuntimeOptions options;
        options.clock = std::make_shared<Engine::SteppedClock>();
        options.persistentDataPath = g_dir / "persistent";
        Engine::Runtime runtime(options);

        auto bundle = Engine::AssetBundle::LoadFromFile(file.string());
        Check((bundle != nullptr) == index.has_value());
        if (bundle) {
            std::vector<std::string> names;
            for (const auto& e : index->assets) names.push_back(e.name);
            Check(bundle->GetAllAssetNames() == names);

            for (const auto& obj : bundle->LoadAllAssets()) made.push_back(obj);
            for (const auto& e : index->assets) {
                if (e.type != "TextAsset" || e.compression != 0) continue;
                auto text = bundle->LoadAsset<Engine::TextAsset>(e.name);
                Check(text != nullptr);
                Check(text->bytes() == bytes.substr(e.offset, e.storedSize));
            }
            // Loading again gives the objects already made.
            for (const auto& e : index->assets)
                if (auto obj = bundle->LoadAsset(e.name)) made.push_back(obj);
            bundle->Unload(true);
            Check(bundle->GetAllAssetNames().empty());
            made.push_back(bundle);
        }
        bundle.reset();
        runtime.RunFrames(1);
    }
    for (const auto& w : made) Check(w.expired());
    fs::remove(file);
    return 0;
}
