// The bundle manifest: its document as stored in the manifest bundle, the queries on it and the
// bundle manager's dependency walk.
//
// Each input is the text of the manifest document. Properties, beyond the sanitizers:
// - a bad document fails with FormatException, nothing else;
// - direct dependencies are the stored list; all dependencies are each reachable bundle once,
//   never the bundle asked about, and every query ends (dependency cycles included);
// - a hash is valid only when stored as 32 hex digits, and prints back as them;
// - the document written back reads as the same manifest, and the manifest bundle holding the
//   document gives the same manifest;
// - loading a bundle through the manager asks once each for the bundle and what it reaches.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/log/Debug.h"
#include "engine/reflect/Document.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Runtime.h"
#include "FuzzSupport.h"

namespace fs = std::filesystem;
using Engine::AssetBundleManifest;

namespace {

// Bounds the work per input: the queries are linear in the manifest per step.
constexpr std::size_t kMaxQueries = 48;

fs::path g_dir;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

const AssetBundleManifest::Entry* FirstNamed(const AssetBundleManifest& m, const std::string& name) {
    for (const auto& e : m.bundles())
        if (e.name == name) return &e;
    return nullptr;
}

// Every bundle reachable from `root` through dependencies (the root itself only through a cycle).
std::set<std::string> Reachable(const AssetBundleManifest& m, const std::string& root) {
    std::set<std::string> seen;
    std::vector<std::string> todo{root};
    while (!todo.empty()) {
        std::string at = std::move(todo.back());
        todo.pop_back();
        if (const auto* e = FirstNamed(m, at))
            for (const auto& d : e->dependencies)
                if (seen.insert(d).second) todo.push_back(d);
    }
    return seen;
}

bool IsHashText(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool SameBundles(const AssetBundleManifest& a, const AssetBundleManifest& b) {
    if (a.bundles().size() != b.bundles().size()) return false;
    for (std::size_t i = 0; i < a.bundles().size(); ++i) {
        const auto &x = a.bundles()[i], &y = b.bundles()[i];
        if (x.name != y.name || x.hash != y.hash || x.dependencies != y.dependencies) return false;
    }
    return true;
}

Engine::Ref<Engine::Object> Read(std::string_view text) {
    try {
        return Engine::CreateFromDocument(text, "AssetBundleManifest");
    } catch (const Engine::FormatException&) {
        return nullptr;
    }
}

void QueryManifest(const AssetBundleManifest& m, const std::vector<std::string>& queries) {
    for (const auto& q : queries) {
        const auto* entry = FirstNamed(m, q);
        Check(m.GetDirectDependencies(q) == (entry ? entry->dependencies : std::vector<std::string>()));

        auto all = m.GetAllDependencies(q);
        std::set<std::string> once(all.begin(), all.end());
        Check(once.size() == all.size());
        Check(!once.contains(q));
        auto expected = Reachable(m, q);
        expected.erase(q);
        Check(once == expected);

        auto hash = m.GetAssetBundleHash(q);
        if (hash.isValid()) {
            Check(entry && IsHashText(entry->hash));
            Check(hash.ToString() == Lower(entry->hash));
        } else if (entry && IsHashText(entry->hash)) {
            Check(Lower(entry->hash) == std::string(32, '0'));
        }
    }
}

// The bundle manager's walk: LoadAssetBundle asks for the bundle and everything it reaches.
void LoadThroughManager(const Engine::Ref<AssetBundleManifest>& m, const std::vector<std::string>& queries) {
    Engine::RuntimeOptions options;
    options.clock = std::make_shared<Engine::SteppedClock>();
    options.persistentDataPath = g_dir / "persistent";
    Engine::Runtime runtime(options);
    using AssetBundles::AssetBundleManager;
    AssetBundleManager::Initialize();
    AssetBundleManager::AddAssetBundleManifestObj("manifest", m);
    const std::size_t roots = std::min<std::size_t>(queries.size(), 4);
    for (std::size_t i = 0; i < roots; ++i) {
        const std::string& root = queries[i];
        AssetBundleManager::LoadAssetBundle(root);
        std::set<std::string> asked;
        for (const auto& [name, www] : AssetBundleManager::downloadingWWWs()) {
            asked.insert(name);
            Check(www.m_ReferencedCount == 1);  // each asked for once, the root too
        }
        auto expected = Reachable(*m, root);
        expected.insert(root);
        Check(asked == expected);
        AssetBundleManager::UnloadAssetBundle(root, true);
        runtime.RunFrames(2);
        AssetBundleManager::Initialize();
        AssetBundleManager::AddAssetBundleManifestObj("manifest", m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = CorvaneFuzz::QuietScratchDir("manifest");
    fs::create_directories(g_dir / "persistent");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto m = std::dynamic_pointer_cast<AssetBundleManifest>(Read(text));
    if (!m) return 0;

    std::vector<std::string> queries;
    std::set<std::string> seen;
    auto add = [&](const std::string& q) {
        if (queries.size() < kMaxQueries && seen.insert(q).second) queries.push_back(q);
    };
    for (const auto& e : m->bundles()) {
        add(e.name);
        for (const auto& d : e.dependencies) add(d);
    }
    add("");
    add("no such bundle");
    QueryManifest(*m, queries);
    auto all = m->GetAllAssetBundles();
    Check(all.size() == m->bundles().size());

    // Written back, it reads as the same manifest.
    auto again = std::dynamic_pointer_cast<AssetBundleManifest>(Read(Engine::WriteDocument(*m)));
    Check(again && SameBundles(*m, *again));

    // As the manifest bundle stores it.
    {
        Engine::BundleWriter writer;
        writer.Add("AssetBundleManifest", "AssetBundleManifest", text, Engine::BundleWriter::Compression::Zlib);
        const std::string file = (g_dir / "manifest").string();
        {
            std::ofstream out(file, std::ios::binary);
            out << writer.Finish();
        }
        auto bundle = Engine::AssetBundle::LoadFromFile(file);
        Check(bundle != nullptr);
        auto stored = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        Check(stored && SameBundles(*m, *stored));
        bundle->Unload(true);
        fs::remove(file);
    }

    LoadThroughManager(m, queries);
    return 0;
}
