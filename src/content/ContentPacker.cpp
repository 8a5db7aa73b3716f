#include "content/ContentPacker.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "assets/BundleInfoSet.h"
#include "assets/ContentContract.h"
#include "content/AtlasPacker.h"
#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/render/PackedSpriteAtlas.h"
#include "engine/resources/Package.h"
#include "lua/LuaAsset.h"
#include "lua/ScriptSigner.h"
#include "net/UpdateFileList.h"

// Content rules (kept in step with the content packer's documentation):
// - A bundle is a directory that directly holds at least one file; files and directories whose
//   names begin with "." are ignored. Files directly in the content root are an error.
// - An asset's name is its file name without the last extension ("Main.lua.bytes" -> "Main.lua");
//   two files of one bundle may not give the same name (ignoring case).
// - Types by extension (ignoring case): ".asset" is a document that must name its "type";
//   ".json" is a document of its "type" when it has one and a TextAsset otherwise; ".scene" is a
//   "Scene"; ".prefab" is a template, "GameObject"; ".png", ".jpg", ".jpeg" are "Texture2D", or
//   "Sprite" in a bundle whose settings say "sprites": true; ".wav", ".ogg", ".mp3" are
//   "AudioClip"; anything else is a "TextAsset". The payload is always the file's bytes, unchanged.
// - "bundle.json" in a bundle folder holds its settings, {"dependencies": [...], "compress": bool,
//   "sprites": bool, "atlas": bool}, and is not an asset. With "atlas": true the bundle's images
//   are packed into one atlas texture, the asset "PackedSpriteAtlas" named after the folder,
//   and each image becomes a "Sprite" of it under its own name.
// - In documents (".asset", ".json", ".scene", ".prefab") every string value "bundle:NAME/ASSET" refers to
//   the asset ASSET of bundle NAME and makes NAME a dependency (references into the same bundle
//   add nothing). The bundle and its asset must exist.
// - Assets are added in file-name order; bundles, dependencies and list entries are sorted.
// - Scripts: every "*.lua" below the scripts folder (hidden ones skipped) is one TextAsset of the
//   bundle "luascripts", named as the script loader looks it up (its path below the folder, lower
//   case, "/" -> "_", ".bytes" appended: "Basic/UpdateFlow.lua" -> "basic_updateflow.lua.bytes"),
//   its payload the source encrypted and signed. Other files there are not packed; a folder
//   without scripts gives no bundle. Scripts need the signing key; with a package folder, the
//   key's public half is written to Resources/key_ras.pub.txt (the resource "key_ras.pub").

namespace Corvane::Content {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Service::ContentContract;

namespace {

constexpr std::string_view kReferencePrefix = "bundle:";

bool IsHidden(const fs::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name.front() == '.';
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Engine::IOException("cannot read '" + path.string() + "'");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw Engine::IOException("cannot read '" + path.string() + "'");
    return std::move(ss).str();
}

// Writes through a temporary file next to the target, so a reader never sees half a file.
void WriteFile(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw Engine::IOException("cannot create '" + path.parent_path().string() + "': " + ec.message());
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(tmp, ec);
            throw Engine::IOException("cannot write '" + path.string() + "'");
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw Engine::IOException("cannot write '" + path.string() + "': " + ec.message());
    }
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        throw Engine::Exception("MD5 digest failed");
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0xF]);
    }
    return out;
}

bool IsHashName(std::string_view name) {
    return name.size() == 32 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ContentContract::Version ParseVersion(std::string_view text) {
    std::optional<ContentContract::Version> v =
        ContentContract::ParseVersion(text, ContentContract::VersionSyntax::Strict);
    if (!v)
        throw Engine::ArgumentException("version '" + std::string(text) +
                                        "' is not four decimal integers os.channel.main.sub");
    return *v;
}

// A file of the package's Resources folder, named so that the host reads it as `resource`.
fs::path ResourceFile(const fs::path& packageDir, const char* resource, const char* extension) {
    return packageDir / Engine::Package::kResourcesFolder / (std::string(resource) + extension);
}

struct SourceAsset {
    std::string name;
    std::string type;
    std::string payload;
    std::string fileName;
};

// A reference found in a document: the file it is in and the text of the reference.
struct Reference {
    std::string fileName;
    std::string text;
    std::string bundle;
    std::string asset;
};

struct SourceBundle {
    std::string name;
    fs::path dir;
    bool compress = false;
    bool sprites = false;
    bool atlas = false;
    std::vector<std::string> declared;
    std::vector<Reference> references;
    std::vector<SourceAsset> assets;
    std::vector<std::string> dependencies;  // resolved, sorted
};

Engine::FormatException BundleError(const SourceBundle& b, const std::string& what) {
    return Engine::FormatException("bundle '" + b.name + "': " + what);
}

// In document order. The walk keeps its own stack: a document may nest deeper than calls can.
void CollectReferences(const Json& doc, const SourceBundle& b, const std::string& fileName,
                       std::vector<Reference>& out) {
    std::vector<const Json*> pending{&doc};
    while (!pending.empty()) {
        const Json& j = *pending.back();
        pending.pop_back();
        if (j.is_array() || j.is_object()) {
            for (auto it = j.rbegin(); it != j.rend(); ++it) pending.push_back(&*it);
            continue;
        }
        if (!j.is_string()) continue;
        const std::string& s = j.get_ref<const std::string&>();
        if (s.compare(0, kReferencePrefix.size(), kReferencePrefix) != 0) continue;
        std::string_view rest = std::string_view(s).substr(kReferencePrefix.size());
        std::size_t slash = rest.rfind('/');
        if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size())
            throw BundleError(b, "'" + fileName + "' holds the reference '" + s +
                                     "', which is not of the form bundle:NAME/ASSET");
        out.push_back(Reference{fileName, s, ContentContract::BundleName(rest.substr(0, slash)),
                                std::string(rest.substr(slash + 1))});
    }
}

void ReadSettings(SourceBundle& b, const fs::path& file) {
    Json j = Json::parse(ReadFile(file), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw BundleError(b, "bundle.json is not a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "dependencies") {
            if (!it->is_array()) throw BundleError(b, "bundle.json: \"dependencies\" is not an array of names");
            for (const auto& d : *it) {
                if (!d.is_string() || d.get_ref<const std::string&>().empty())
                    throw BundleError(b, "bundle.json: \"dependencies\" is not an array of names");
                b.declared.push_back(ContentContract::BundleName(d.get_ref<const std::string&>()));
            }
        } else if (it.key() == "compress") {
            if (!it->is_boolean()) throw BundleError(b, "bundle.json: \"compress\" is not true or false");
            b.compress = it->get<bool>();
        } else if (it.key() == "sprites") {
            if (!it->is_boolean()) throw BundleError(b, "bundle.json: \"sprites\" is not true or false");
            b.sprites = it->get<bool>();
        } else if (it.key() == "atlas") {
            if (!it->is_boolean()) throw BundleError(b, "bundle.json: \"atlas\" is not true or false");
            b.atlas = it->get<bool>();
        } else {
            throw BundleError(b, "bundle.json: unknown key \"" + it.key() + "\"");
        }
    }
}

// The bundle's images become sprites of one atlas named after the bundle's folder.
void PackBundleAtlas(SourceBundle& b, const std::map<std::string, std::string>& assetFiles) {
    const std::string atlasName = b.dir.filename().string();
    if (auto it = assetFiles.find(Engine::Ascii::ToLower(atlasName)); it != assetFiles.end())
        throw BundleError(b, "'" + it->second + "' gives the asset '" + atlasName + "', the name of the bundle's atlas");
    std::vector<AtlasImage> images;
    std::vector<SourceAsset> kept;
    for (SourceAsset& a : b.assets) {
        if (a.type == "Texture2D" || a.type == "Sprite")
            images.push_back({a.name, a.payload});
        else
            kept.push_back(std::move(a));
    }
    if (images.empty()) throw BundleError(b, "bundle.json asks for an atlas and the bundle holds no image");
    PackedAtlas atlas;
    try {
        atlas = PackAtlas(atlasName, images);
    } catch (const Engine::FormatException& e) {
        throw BundleError(b, e.what());
    }
    kept.push_back(SourceAsset{atlasName, "PackedSpriteAtlas", std::move(atlas.payload), "bundle.json"});
    for (const AtlasImage& image : images)
        kept.push_back(SourceAsset{image.name, "Sprite", Engine::PackedSpriteAtlas::SpritePayload(atlasName, image.name),
                                   assetFiles.at(Engine::Ascii::ToLower(image.name))});
    std::sort(kept.begin(), kept.end(), [](const SourceAsset& x, const SourceAsset& y) { return x.name < y.name; });
    b.assets = std::move(kept);
}

SourceAsset ReadAsset(SourceBundle& b, const fs::path& file) {
    SourceAsset a;
    a.fileName = file.filename().string();
    std::size_t dot = a.fileName.find_last_of('.');
    a.name = dot == std::string::npos || dot == 0 ? a.fileName : a.fileName.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : Engine::Ascii::ToLower(a.fileName.substr(dot));
    a.payload = ReadFile(file);

    if (ext == ".asset" || ext == ".json" || ext == ".scene" || ext == ".prefab") {
        Json doc = Json::parse(a.payload, nullptr, false);
        if (doc.is_discarded()) throw BundleError(b, "'" + a.fileName + "' is not valid JSON");
        auto type = doc.is_object() ? doc.find("type") : doc.end();
        bool typed = doc.is_object() && type != doc.end() && type->is_string() && !type->get_ref<const std::string&>().empty();
        if (ext == ".asset") {
            if (!typed) throw BundleError(b, "'" + a.fileName + "' is a data asset without a \"type\"");
            a.type = type->get<std::string>();
        } else if (ext == ".scene") {
            if (!doc.is_object()) throw BundleError(b, "'" + a.fileName + "' is not a scene document");
            a.type = "Scene";
        } else if (ext == ".prefab") {
            if (!doc.is_object()) throw BundleError(b, "'" + a.fileName + "' is not a template document");
            a.type = "GameObject";
        } else {
            a.type = typed ? type->get<std::string>() : "TextAsset";
        }
        CollectReferences(doc, b, a.fileName, b.references);
    } else if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
        a.type = "Texture2D";
    } else if (ext == ".wav" || ext == ".ogg" || ext == ".mp3") {
        a.type = "AudioClip";
    } else {
        a.type = "TextAsset";
    }
    return a;
}

// Equal paths after resolving "." and ".." and links; empty paths are never equal.
bool SamePath(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec1, ec2;
    fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && ca == cb;
}

std::vector<SourceBundle> ScanContent(const fs::path& root, const fs::path& scriptsDir, const fs::path& defaultScriptsDir) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw Engine::ArgumentException("content folder '" + root.string() + "' does not exist");

    // Every directory below the root, hidden ones and their contents left out.
    std::vector<fs::path> dirs{root};
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (IsHidden(it->path()) || (it->is_directory() && (SamePath(it->path(), scriptsDir) ||
                                                             SamePath(it->path(), defaultScriptsDir)))) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) dirs.push_back(it->path());
    }
    if (ec) throw Engine::IOException("cannot list '" + root.string() + "': " + ec.message());
    std::sort(dirs.begin(), dirs.end());  // so the first error found is the same on every run

    std::map<std::string, SourceBundle> byName;
    for (const fs::path& dir : dirs) {
        std::vector<fs::path> files;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (!IsHidden(it->path()) && it->is_regular_file()) files.push_back(it->path());
        if (ec) throw Engine::IOException("cannot list '" + dir.string() + "': " + ec.message());
        if (files.empty()) continue;
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

        if (dir == root)
            throw Engine::FormatException("content folder '" + root.string() + "' holds the file '" +
                                          files.front().filename().string() + "'; assets belong in bundle folders");

        SourceBundle b;
        b.dir = dir;
        b.name = ContentContract::BundleName(fs::relative(dir, root).generic_string());
        if (auto other = byName.find(b.name); other != byName.end())
            throw Engine::FormatException("bundle '" + b.name + "' is given by two folders, '" +
                                          other->second.dir.string() + "' and '" + dir.string() + "'");

        std::map<std::string, std::string> assetFiles;  // lower-case asset name -> file name
        for (const fs::path& file : files) {
            if (file.filename() == ContentPacker::kBundleSettingsName) {
                ReadSettings(b, file);
                continue;
            }
            SourceAsset a = ReadAsset(b, file);
            auto [it, fresh] = assetFiles.emplace(Engine::Ascii::ToLower(a.name), a.fileName);
            if (!fresh)
                throw BundleError(b, "'" + it->second + "' and '" + a.fileName + "' both give the asset '" + a.name + "'");
            b.assets.push_back(std::move(a));
        }
        // The settings file may come after the images in name order.
        if (b.sprites)
            for (SourceAsset& a : b.assets)
                if (a.type == "Texture2D") a.type = "Sprite";
        if (b.atlas) PackBundleAtlas(b, assetFiles);
        byName.emplace(b.name, std::move(b));
    }

    std::vector<SourceBundle> out;
    for (auto& [_, b] : byName) out.push_back(std::move(b));
    return out;
}

// Every script below the folder, hidden ones left out.
std::vector<fs::path> FindScripts(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> scripts;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (IsHidden(it->path())) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && Engine::Ascii::EqualsIgnoreCase(it->path().extension().string(), ".lua"))
            scripts.push_back(it->path());
    }
    if (ec) throw Engine::IOException("cannot list '" + dir.string() + "': " + ec.message());
    return scripts;
}

// The scripts bundle; nothing when the folder holds no script.
std::optional<SourceBundle> ScanScripts(const PackOptions& o, const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Engine::ArgumentException("scripts folder '" + dir.string() + "' does not exist");
    std::vector<fs::path> scripts = FindScripts(dir);
    if (scripts.empty()) return std::nullopt;
    if (o.signingKey.empty())
        throw Engine::ArgumentException("the scripts folder '" + dir.string() +
                                        "' holds Lua scripts, and no signing key is given (PackOptions::signingKey, "
                                        "corvane pack --sign-key PEM)");
    LuaFramework::ScriptSigner signer(ReadFile(o.signingKey));
    const std::string decodeKey =
        o.scriptDecodeKey.empty() ? LuaFramework::LuaAsset::ScriptDecodeKey() : o.scriptDecodeKey;

    SourceBundle b;
    b.name = ContentContract::kScriptBundleName;
    b.dir = dir;
    std::map<std::string, std::string> byAsset;  // asset name -> relative path
    for (const fs::path& file : scripts) {
        std::string rel = fs::relative(file, dir).generic_string();
        std::string asset = ContentContract::ScriptAssetName(rel);
        if (auto [it, fresh] = byAsset.emplace(asset, rel); !fresh)
            throw BundleError(b, "'" + it->second + "' and '" + rel + "' both give the asset '" + asset + "'");
    }
    for (const auto& [asset, rel] : byAsset)
        b.assets.push_back(SourceAsset{asset, "TextAsset", signer.SignSource(ReadFile(dir / rel), decodeKey), rel});
    return b;
}

void ResolveDependencies(std::vector<SourceBundle>& bundles) {
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < bundles.size(); ++i) index[bundles[i].name] = i;

    for (SourceBundle& b : bundles) {
        std::set<std::string> deps;
        for (const std::string& d : b.declared) {
            if (!index.count(d)) throw BundleError(b, "the dependency '" + d + "' is not a bundle of the content");
            deps.insert(d);
        }
        for (const Reference& r : b.references) {
            auto target = index.find(r.bundle);
            if (target == index.end())
                throw BundleError(b, "'" + r.fileName + "' refers to '" + r.text + "', and '" + r.bundle +
                                         "' is not a bundle of the content");
            const auto& assets = bundles[target->second].assets;
            if (std::none_of(assets.begin(), assets.end(),
                             [&](const SourceAsset& a) { return Engine::Ascii::EqualsIgnoreCase(a.name, r.asset); }))
                throw BundleError(b, "'" + r.fileName + "' refers to '" + r.text + "', and bundle '" + r.bundle +
                                         "' has no asset '" + r.asset + "'");
            if (r.bundle != b.name) deps.insert(r.bundle);
        }
        b.dependencies.assign(deps.begin(), deps.end());
    }

    // Depth-first search for a cycle; the first one found is reported as a path.
    enum class Mark { None, Open, Done };
    std::vector<Mark> marks(bundles.size(), Mark::None);
    std::vector<std::size_t> path;
    auto visit = [&](auto& self, std::size_t i) -> void {
        marks[i] = Mark::Open;
        path.push_back(i);
        for (const std::string& d : bundles[i].dependencies) {
            std::size_t j = index[d];
            if (marks[j] == Mark::Open) {
                std::string text;
                auto from = std::find(path.begin(), path.end(), j);
                for (auto it = from; it != path.end(); ++it) text += bundles[*it].name + " -> ";
                text += bundles[j].name;
                throw BundleError(bundles[j], "its dependencies form a cycle: " + text);
            }
            if (marks[j] == Mark::None) self(self, j);
        }
        path.pop_back();
        marks[i] = Mark::Done;
    };
    for (std::size_t i = 0; i < bundles.size(); ++i)
        if (marks[i] == Mark::None) visit(visit, i);
}

std::string ManifestDocument(const std::vector<PackedBundle>& bundles) {
    Json list = Json::array();
    for (const PackedBundle& b : bundles) {
        Json e = Json::object();
        e["name"] = b.name;
        e["hash"] = b.hash;
        e["dependencies"] = b.dependencies;
        list.push_back(std::move(e));
    }
    Json doc = Json::object();
    doc["type"] = Engine::AssetBundleManifest::StaticType().name();
    doc["fields"] = Json::object({{"bundles", std::move(list)}});
    return doc.dump();
}

std::string BundleInfoSetDocument(const PackResult& r) {
    Service::BundleInfoSet set;
    for (const PackedBundle& b : r.bundles)
        set.BundleInfoList.push_back({b.name, b.hash, r.version, Service::ResType::InApp});
    return set.ToJson();
}

// Bundle files of earlier packs (hash names and manifest bundles) that this pack does not give.
void PruneStaleBundles(const fs::path& dir, const std::set<std::string>& keep) {
    std::error_code ec;
    std::vector<fs::path> stale;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!it->is_regular_file() || keep.count(name)) continue;
        if (IsHashName(name) || name.starts_with(ContentContract::kMarkerPrefix)) stale.push_back(it->path());
    }
    for (const fs::path& p : stale) {
        fs::remove(p, ec);
        if (ec) throw Engine::IOException("cannot remove '" + p.string() + "': " + ec.message());
    }
}

void WriteScenes(const PackOptions& o) {
    std::error_code ec;
    if (!fs::is_directory(o.scenesDir, ec))
        throw Engine::ArgumentException("scenes folder '" + o.scenesDir.string() + "' does not exist");
    std::vector<fs::path> files;
    for (auto it = fs::directory_iterator(o.scenesDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == Engine::Package::kSceneExtension &&
            !IsHidden(it->path()))
            files.push_back(it->path());
    if (ec) throw Engine::IOException("cannot list '" + o.scenesDir.string() + "': " + ec.message());
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    for (const fs::path& f : files) {
        std::string bytes = ReadFile(f);
        Json doc = Json::parse(bytes, nullptr, false);
        if (doc.is_discarded() || !doc.is_object())
            throw Engine::FormatException("scene '" + f.filename().string() + "' is not a scene document");
        WriteFile(o.packageDir / Engine::Package::kScenesFolder / f.filename(), bytes);
        names.push_back(f.stem().string());
    }

    fs::path manifestPath = o.packageDir / Engine::Package::kManifestFile;
    Json pkg = Json::object();
    if (fs::exists(manifestPath, ec)) {
        pkg = Json::parse(ReadFile(manifestPath), nullptr, false);
        if (pkg.is_discarded() || !pkg.is_object())
            throw Engine::FormatException("'" + manifestPath.string() + "' is not a JSON object");
    }
    // Scenes already listed keep their build order (the first one is the boot scene); new ones
    // follow by name.
    std::vector<std::string> order;
    if (auto s = pkg.find("scenes"); s != pkg.end() && s->is_array())
        for (const auto& n : *s)
            if (n.is_string()) order.push_back(n.get<std::string>());
    for (const std::string& n : names)
        if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
    pkg["scenes"] = order;
    WriteFile(manifestPath, pkg.dump(2) + "\n");
}

void WritePackageName(const PackOptions& o) {
    fs::path manifestPath = o.packageDir / Engine::Package::kManifestFile;
    std::error_code ec;
    Json pkg = Json::object();
    if (fs::exists(manifestPath, ec)) {
        pkg = Json::parse(ReadFile(manifestPath), nullptr, false);
        if (pkg.is_discarded() || !pkg.is_object())
            throw Engine::FormatException("'" + manifestPath.string() + "' is not a JSON object");
    }
    pkg["name"] = o.packageName;
    WriteFile(manifestPath, pkg.dump(2) + "\n");
}

} // namespace

const PackedBundle* PackResult::Find(std::string_view name) const {
    for (const PackedBundle& b : bundles)
        if (b.name == name) return &b;
    return nullptr;
}

std::string ContentPacker::ManifestBundleName(int mainVersion, int subVersion) {
    return ContentContract::MarkerName(mainVersion, subVersion);
}

PackResult ContentPacker::Pack(const PackOptions& options) {
    if (options.content.empty()) throw Engine::ArgumentException("no content folder given");
    const ContentContract::Version version = ParseVersion(options.version);
    if ((!options.packageName.empty() || !options.scenesDir.empty()) && options.packageDir.empty())
        throw Engine::ArgumentException("a package name or scenes folder needs a package folder");

    // The content's scripts folder is never an ordinary bundle; with another scripts folder
    // given, it must not hold scripts of its own.
    const fs::path defaultScriptsDir = options.content / kDefaultScriptsFolder;
    fs::path scriptsDir = options.scriptsDir;
    if (std::error_code ec; fs::is_directory(defaultScriptsDir, ec)) {
        if (scriptsDir.empty())
            scriptsDir = defaultScriptsDir;
        else if (!SamePath(scriptsDir, defaultScriptsDir) && !FindScripts(defaultScriptsDir).empty())
            throw Engine::ArgumentException("the content folder's '" + defaultScriptsDir.string() +
                                            "' holds Lua scripts, and the scripts folder is '" +
                                            scriptsDir.string() + "'; give one scripts folder");
    }
    std::vector<SourceBundle> sources = ScanContent(options.content, scriptsDir, defaultScriptsDir);
    if (!scriptsDir.empty()) {
        if (std::optional<SourceBundle> scripts = ScanScripts(options, scriptsDir)) {
            for (const SourceBundle& other : sources)
                if (other.name == scripts->name)
                    throw Engine::FormatException("bundle '" + other.name + "' is given by two folders, '" +
                                                  other.dir.string() + "' and the scripts folder '" +
                                                  scriptsDir.string() + "'");
            sources.push_back(std::move(*scripts));
            std::sort(sources.begin(), sources.end(),
                      [](const SourceBundle& a, const SourceBundle& b) { return a.name < b.name; });
        }
    }
    ResolveDependencies(sources);

    PackResult result;
    result.version = ContentContract::VersionText(version);
    result.osEnum = version[0];
    result.chanelEnum = version[1];
    result.mainVersion = version[2];
    result.subVersion = version[3];
    result.manifestBundleName = ManifestBundleName(result.mainVersion, result.subVersion);

    std::vector<std::string> files;  // bundle bytes, parallel to result.bundles
    for (SourceBundle& s : sources) {
        Engine::BundleWriter writer;
        PackedBundle b;
        b.name = s.name;
        b.dependencies = s.dependencies;
        for (SourceAsset& a : s.assets) {
            b.assets.push_back(a.name);
            writer.Add(std::move(a.name), std::move(a.type), std::move(a.payload),
                       s.compress ? Engine::BundleWriter::Compression::Zlib : Engine::BundleWriter::Compression::Stored);
        }
        std::string bytes = writer.Finish();
        b.hash = Md5Hex(bytes);
        b.size = bytes.size();
        result.bundles.push_back(std::move(b));
        files.push_back(std::move(bytes));
    }

    Engine::BundleWriter manifestWriter;
    manifestWriter.Add(Engine::AssetBundleManifest::kAssetName, Engine::AssetBundleManifest::StaticType().name(),
                       ManifestDocument(result.bundles));
    std::string manifestBytes = manifestWriter.Finish();
    result.manifestHash = Md5Hex(manifestBytes);

    auto writeBundles = [&](const fs::path& dir) {
        for (std::size_t i = 0; i < files.size(); ++i) WriteFile(dir / result.bundles[i].hash, files[i]);
        WriteFile(dir / result.manifestBundleName, manifestBytes);
    };

    if (!options.packageDir.empty()) {
        fs::path bundlesDir =
            options.packageDir / Engine::Package::kStreamingAssetsFolder / ContentContract::kBundlesFolder;
        writeBundles(bundlesDir);
        std::set<std::string> keep{result.manifestBundleName};
        for (const PackedBundle& b : result.bundles) keep.insert(b.hash);
        PruneStaleBundles(bundlesDir, keep);
        WriteFile(ResourceFile(options.packageDir, ContentContract::kVersionResource, ".txt"), result.version);
        WriteFile(ResourceFile(options.packageDir, ContentContract::kBundleListResource, ".json"),
                  BundleInfoSetDocument(result));
        if (!options.signingKey.empty())
            WriteFile(ResourceFile(options.packageDir, ContentContract::kPublicKeyResource, ".txt"),
                      LuaFramework::ScriptSigner(ReadFile(options.signingKey)).PublicKeyText());
        if (!options.scenesDir.empty()) WriteScenes(options);
        if (!options.packageName.empty()) WritePackageName(options);
    }

    if (!options.updateDir.empty()) {
        writeBundles(options.updateDir);
        Service::Updates::FileList list;
        list.platform = options.platform;
        list.version = result.version;
        for (const PackedBundle& b : result.bundles)
            list.modules.push_back({b.name, result.version, {{b.hash, b.hash}}});
        // Last: the manifest bundle is the marker that makes a downloaded version count, so a
        // client that fetches in list order has every bundle before it.
        list.modules.push_back(
            {ContentContract::kManifestName, result.version, {{result.manifestBundleName, result.manifestHash}}});
        WriteFile(options.updateDir / kFileListName, Service::Updates::WriteFileList(list));
    }
    return result;
}

} // namespace Corvane::Content
