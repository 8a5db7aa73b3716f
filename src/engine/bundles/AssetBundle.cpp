/*
 * Opens bundle files and turns their entries into objects on demand. A source is read and its
 * index parsed, on an I/O worker or at once, and the result moves into the bundle's Impl, whose
 * load method serves both the direct and the asynchronous calls. Workers handle only bytes: they
 * fill a shared result and set its ready flag last, and the main thread creates the objects when
 * it polls. Loaded objects are cached by index position, and unloading closes the bundle and
 * empties that cache. A locked list of weak references records the opened bundles.
 */
#include "engine/bundles/AssetBundle.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/assets/BundleAssets.h"
#include "engine/base/Ascii.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/bundles/BundleIoPool.h"
#include "engine/io/FileBytes.h"
#include "engine/io/ZipEntryReader.h"
#include "engine/log/Debug.h"
#include "engine/reflect/Document.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

CORVANE_DEFINE_TYPE(AssetBundle, "AssetBundle")

namespace {

// Relaxed order is enough: the count is only a number and no other data is published through it.
std::atomic<std::size_t> g_fileReads{0};

// The bundles opened so far; unloaded and released ones are dropped as they are seen.
std::mutex g_openLock;
std::vector<WeakRef<AssetBundle>> g_open;

// Only expired entries are pruned here. A bundle that was unloaded but is still referenced stays
// in the list, and GetAllLoadedAssetBundles filters it out.
void RegisterOpen(const Ref<AssetBundle>& bundle) {
    std::lock_guard lock(g_openLock);
    std::erase_if(g_open, [](const WeakRef<AssetBundle>& w) { return w.expired(); });
    g_open.push_back(bundle);
}

// Payloads at least this large are decoded on an I/O worker by the asynchronous loads, so a
// frame does not stall on inflating or copying them.
constexpr std::uint64_t kWorkerDecodeThreshold = 256u * 1024u;

constexpr std::string_view kJarScheme = "jar:file://";
constexpr std::string_view kFileScheme = "file://";

// Reads the bytes a source names: a path, a "file://" URL or a zip entry
// "jar:file://ARCHIVE!/ENTRY". Runs on any thread.
std::shared_ptr<const FileBytes> ReadSource(std::string_view source) {
    std::shared_ptr<const FileBytes> bytes;
    if (source.starts_with(kJarScheme)) {
        std::string_view rest = source.substr(kJarScheme.size());
        // Splits at the first "!/": "/a/b.zip!/c/d" gives the archive "/a/b.zip" and the entry
        // "c/d". A missing separator, an empty archive path or an empty entry name all count as an
        // unreadable source.
        std::size_t bang = rest.find("!/");
        if (bang == std::string_view::npos || bang == 0) return nullptr;
        std::string_view entry = rest.substr(bang + 2);
        if (entry.empty()) return nullptr;
        auto content = ZipEntryReader::Read(std::string(rest.substr(0, bang)), entry);
        if (!content) return nullptr;
        bytes = FileBytes::FromString(std::move(*content));
    } else {
        std::string_view path = source.starts_with(kFileScheme) ? source.substr(kFileScheme.size()) : source;
        if (path.empty()) return nullptr;
        bytes = FileBytes::Open(std::string(path));
    }
    // Counted once bytes were obtained and before the index is parsed, so a file with an invalid
    // index counts while a missing one does not.
    if (bytes) g_fileReads.fetch_add(1, std::memory_order_relaxed);
    return bytes;
}

struct OpenedBundle {
    std::shared_ptr<const FileBytes> data;
    BundleIndex index;
};

std::optional<OpenedBundle> OpenSource(std::string_view source) {
    auto data = ReadSource(source);
    if (!data) return std::nullopt;
    auto index = ReadBundleIndex(data->view());
    if (!index) return std::nullopt;
    return OpenedBundle{std::move(data), std::move(*index)};
}

// Inflates a zlib stream that must yield exactly `size` bytes; a shorter, longer, truncated or
// corrupt stream gives nullopt. The output is allocated once at full size, so zlib writes straight
// into it.
std::optional<std::string> Inflate(std::string_view in, std::uint64_t size) {
    // The size is a 64-bit value from the index; one beyond what a string can hold would make
    // resize throw.
    if (size > std::string().max_size()) return std::nullopt;
    std::string out;
    out.resize(static_cast<std::size_t>(size));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    // zlib refuses a null output pointer even when nothing is to be written.
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    // zlib counts in 32 bits: feed and drain in slices.
    constexpr std::size_t kSlice = 1u << 30;
    std::size_t inPos = 0, outPos = 0;
    int rc = Z_OK;
    // Each side is refilled only when zlib has used up its current slice. An output of 3 GiB is
    // thus offered as three slices of 1 GiB, independently of how the input is cut.
    while (rc == Z_OK) {
        if (zs.avail_in == 0 && inPos < in.size()) {
            const std::size_t n = std::min(kSlice, in.size() - inPos);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
            zs.avail_in = static_cast<uInt>(n);
            inPos += n;
        }
        if (zs.avail_out == 0 && outPos < out.size()) {
            const std::size_t n = std::min(kSlice, out.size() - outPos);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + outPos);
            zs.avail_out = static_cast<uInt>(n);
            outPos += n;
        }
        // The counts are kept from before the call so that a Z_OK that moved neither side can be
        // told from progress; without that test the loop could spin.
        const uInt availIn = zs.avail_in, availOut = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        // No room left and no progress: the stream is longer than the index says.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == availIn && zs.avail_out == availOut)) break;
    }
    // Both tests are needed: a stream may end properly after 90 bytes where the index promises
    // 100. Nothing returns between inflateInit and inflateEnd, so zlib's state is freed on success
    // and failure alike.
    const bool complete = rc == Z_STREAM_END && zs.total_out == size;
    inflateEnd(&zs);
    if (!complete) return std::nullopt;
    return out;
}

// The payload's bytes as the asset reads them. Runs on any thread.
std::optional<std::string> DecodePayload(std::string_view file, const BundleAssetEntry& e) {
    // Written as a subtraction because offset + storedSize could wrap around in 64 bits. With a
    // file of 100 bytes, offset 90 and stored size 20, 20 exceeds the remaining 10 and the entry
    // is refused. The first test keeps the subtraction from going below zero.
    if (e.offset > file.size() || e.storedSize > file.size() - e.offset) return std::nullopt;
    std::string_view stored = file.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.storedSize));
    // Only the value 1 means inflate; with any other value the stored bytes are copied unchanged
    // and `size` is not checked.
    if (e.compression == 1) return Inflate(stored, e.size);
    return std::string(stored);
}

// Gives the bundle its object name: "a/b/ui.bundle" becomes "ui.bundle", and a source without a
// slash is used whole.
std::string FileNameOf(std::string_view source) {
    std::size_t slash = source.find_last_of('/');
    return std::string(slash == std::string_view::npos ? source : source.substr(slash + 1));
}

// Opening a bundle: the worker fills the result and publishes `ready`; the main thread builds
// the bundle object when it polls.
class BundleCreateOperation final : public AssetBundleCreateRequest {
public:
    // Shared by the request and the worker's closure, so either may go away first. `opened` may be
    // read only after `ready` was seen true, and it stays empty when opening failed.
    struct Result {
        std::atomic<bool> ready{false};
        std::optional<OpenedBundle> opened;
    };
    using Build = std::function<Ref<AssetBundle>(OpenedBundle)>;

    BundleCreateOperation(std::shared_ptr<Result> result, Build build)
        : m_result(std::move(result)), m_build(std::move(build)) {}

    bool Poll() override {
        if (m_polledDone) return true;
        // Pairs with the worker's release store, which makes `opened` fully visible here.
        if (!m_result->ready.load(std::memory_order_acquire)) return false;
        // Built at most once, as m_polledDone stops later polls above. A failed open skips the
        // build but still completes, leaving the bundle null.
        if (m_result->opened) m_bundle = m_build(std::move(*m_result->opened));
        m_result.reset();
        m_build = nullptr;
        m_polledDone = true;
        return true;
    }

    Ref<AssetBundle> assetBundle() const override { return m_bundle; }

private:
    std::shared_ptr<Result> m_result;
    Build m_build;
    Ref<AssetBundle> m_bundle;
    bool m_polledDone = false;
};

// Payloads inflated (or copied) on a worker ahead of the main thread creating their objects.
struct DecodeJob {
    std::atomic<bool> ready{false};
    // Pairs of index position and decoded bytes, with nullopt for a damaged payload. Only the
    // worker writes it, and only before `ready` is set.
    std::vector<std::pair<std::size_t, std::optional<std::string>>> payloads;
};

// Loading one or all assets: completes on the first poll after its worker decode (if any)
// has finished; the objects are created on the main thread in that poll.
class BundleAssetOperation final : public AssetBundleRequest {
public:
    using Finish = std::function<std::vector<Ref<Object>>(DecodeJob*)>;

    BundleAssetOperation(std::shared_ptr<DecodeJob> job, Finish finish)
        : m_job(std::move(job)), m_finish(std::move(finish)) {}

    bool Poll() override {
        if (m_polledDone) return true;
        if (m_job && !m_job->ready.load(std::memory_order_acquire)) return false;
        m_assets = m_finish(m_job.get());
        m_job.reset();
        // The closure holds a strong reference to the bundle; dropping it stops a finished request
        // from keeping the bundle alive.
        m_finish = nullptr;
        m_polledDone = true;
        return true;
    }

    // Null both before completion and when nothing could be loaded, so callers need the request's
    // completion state to tell the two apart.
    Ref<Object> asset() const override { return m_assets.empty() ? nullptr : m_assets.front(); }
    std::vector<Ref<Object>> allAssets() const override { return m_assets; }

private:
    std::shared_ptr<DecodeJob> m_job;
    Finish m_finish;
    std::vector<Ref<Object>> m_assets;
    bool m_polledDone = false;
};

// True when the job decoded asset i (successfully or not); its result is moved to `out`.
bool TakeDecoded(DecodeJob* job, std::size_t i, std::optional<std::string>& out) {
    if (!job) return false;
    for (auto& [index, bytes] : job->payloads)
        if (index == i) {
            out = std::move(bytes);
            return true;
        }
    return false;
}

} // namespace

struct AssetBundle::Impl {
    // Not owning: the bundle owns this Impl and sets the pointer in its constructor.
    AssetBundle* owner = nullptr;
    std::string source;
    std::shared_ptr<const FileBytes> data;
    BundleIndex index;
    std::unordered_map<std::string, std::size_t> byName;  // lower-case name -> index position
    std::vector<Ref<Object>> loaded;                     // by index position
    std::vector<bool> loading;                           // by index position: being read now
    bool unloaded = false;

    void Open(std::string src, OpenedBundle opened) {
        source = std::move(src);
        data = std::move(opened.data);
        index = std::move(opened.index);
        byName.reserve(index.assets.size());
        // emplace keeps the first entry when names differ only in case. With "Icon" before "icon",
        // both spellings find "Icon", and the second entry is reached only by loading all assets.
        for (std::size_t i = 0; i < index.assets.size(); ++i)
            byName.emplace(Ascii::ToLower(index.assets[i].name), i);
        // Both lists have one slot per index entry, so a position from byName is valid in all
        // three.
        loaded.assign(index.assets.size(), nullptr);
        loading.assign(index.assets.size(), false);
    }

    bool open() const { return !unloaded && data != nullptr; }

    std::optional<std::size_t> IndexOf(std::string_view name) const {
        if (!open()) return std::nullopt;
        auto it = byName.find(Ascii::ToLower(name));
        if (it == byName.end()) return std::nullopt;
        return it->second;
    }

    // Whether the asset at i would load as `type` (any type when null), judged by its index entry.
    bool Matches(std::size_t i, const TypeInfo* type) const {
        if (!type) return true;
        // An unknown type name never matches a requested type. With no type requested it passes
        // above, and Load then logs the error.
        const TypeInfo* t = TypeInfo::Find(index.assets[i].type);
        return t && t->IsA(*type);
    }

    bool NeedsWorkerDecode(std::size_t i) const {
        const auto& e = index.assets[i];
        if (e.compression == 0 && e.type == "TextAsset") return false;  // shared, not decoded
        // The larger of the two sizes decides, so 4 KiB that inflate to 1 MiB still go to a
        // worker. An asset whose object is alive needs no decoding, while a destroyed one is
        // decoded again.
        return IsNull(loaded[i]) && std::max(e.storedSize, e.size) >= kWorkerDecodeThreshold;
    }

    // Main thread: the asset's object, created from its payload on first use.
    // `job` may hold the payload already decoded by a worker.
    Ref<Object> Load(std::size_t i, const TypeInfo* type, DecodeJob* job = nullptr) {
        // open() must be tested before `loaded` is indexed, because Unload empties that list. A
        // request started before an Unload therefore completes without assets.
        if (!open() || i >= index.assets.size()) return nullptr;
        if (!IsNull(loaded[i])) {
            // Asking for the wrong type gives null but leaves the cached object in place for later
            // calls.
            if (type && !loaded[i]->GetTypeInfo().IsA(*type)) return nullptr;
            return loaded[i];
        }
        const BundleAssetEntry& e = index.assets[i];
        const TypeInfo* t = TypeInfo::Find(e.type);
        if (!t) {
            Debug::LogError("asset '" + e.name + "' of bundle '" + source + "' has the unknown type '" + e.type + "'");
            return nullptr;
        }
        if (type && !t->IsA(*type)) return nullptr;
        if (t == &TextAsset::StaticType() && e.compression == 0) {
            // Stored text shares the file's bytes: nothing is copied.
            std::string_view file = data->view();
            if (e.offset > file.size() || e.storedSize > file.size() - e.offset) {
                Debug::LogError("asset '" + e.name + "' of bundle '" + source + "' is damaged");
                return nullptr;
            }
            // `data` is handed over together with the view, since the view points into its bytes
            // and the bundle drops its own reference on Unload.
            loaded[i] = New<TextAsset>(e.name, data,
                                       file.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.storedSize)));
            return loaded[i];
        }
        // An asset whose references lead back to it (itself, or one that refers to it) would be
        // read again without end: the reference back finds nothing.
        if (loading[i]) {
            Debug::LogError("asset '" + e.name + "' of bundle '" + source + "' refers to itself");
            return nullptr;
        }
        loading[i] = true;
        // Clears the mark on every way out, early returns and exceptions included; a mark left
        // behind would make each later load of this asset fail as a self-reference. Unload leaves
        // `loading` alone, so the position stays valid.
        struct LoadingMark {
            std::vector<bool>& loading;
            std::size_t i;
            ~LoadingMark() { loading[i] = false; }
        } mark{loading, i};
        std::optional<std::string> decoded;
        // Falls back to decoding here when no worker did it: for direct loads and for payloads
        // below the threshold.
        if (!TakeDecoded(job, i, decoded)) decoded = DecodePayload(data->view(), e);
        if (!decoded) {
            Debug::LogError("asset '" + e.name + "' of bundle '" + source + "' is damaged");
            return nullptr;
        }
        Ref<Object> obj;
        if (IsPayloadAssetType(e.type)) {
            // Images, sounds, templates and scenes are stored as they are, not as documents.
            try {
                obj = ReadPayloadAsset(*owner, e.type, e.name, std::move(*decoded));
            } catch (const std::exception& ex) {
                Debug::LogError("asset '" + e.name + "' of bundle '" + source + "' cannot be read: " + ex.what());
                return nullptr;
            }
        } else if (t == &TextAsset::StaticType()) {
            obj = New<TextAsset>(e.name, std::move(*decoded));
        } else {
            try {
                // Asset references in a data asset resolve in this bundle and its open dependencies.
                struct BundleContext final : LoadContext {
                    AssetBundle* self;
                    explicit BundleContext(AssetBundle* b) : self(b) {}
                    // Accepts two spellings, an object such as {"asset": "name"} or the bare
                    // string "name"; other JSON resolves to null.
                    Ref<Object> Resolve(const nlohmann::json& reference) const override {
                        if (reference.is_object() && reference.contains("asset") && reference["asset"].is_string())
                            return ResolveAssetReference(reference["asset"].get<std::string>(), self);
                        if (reference.is_string()) return ResolveAssetReference(reference.get<std::string>(), self);
                        return nullptr;
                    }
                } context(owner);
                auto doc = ParseDocument(*decoded, "the document");
                if (doc.is_discarded()) throw FormatException("not a JSON document");
                obj = CreateFromJson(doc, e.name, &context);
            } catch (const std::exception& ex) {
                Debug::LogError("asset '" + e.name + "' of bundle '" + source + "' cannot be read: " + ex.what());
                return nullptr;
            }
            // The checks above relied on the type named in the index. The document decides what is
            // really created, so the object must be held against that claim before it is cached.
            if (!obj || !obj->GetTypeInfo().IsA(*t)) {
                Debug::LogError("asset '" + e.name + "' of bundle '" + source + "' is not a " + e.type);
                return nullptr;
            }
        }
        loaded[i] = obj;
        // Payload assets were not compared with the index's type, so the created object is tested
        // against the request here. It is cached first and remains available to a call asking for
        // a type it does have.
        if (type && !obj->GetTypeInfo().IsA(*type)) return nullptr;
        return obj;
    }

    // Starts decoding the large payloads among `which` on a worker; null when none needs it.
    std::shared_ptr<DecodeJob> StartDecode(const std::vector<std::size_t>& which) const {
        std::vector<std::size_t> heavy;
        for (std::size_t i : which)
            if (NeedsWorkerDecode(i)) heavy.push_back(i);
        if (heavy.empty()) return nullptr;
        auto job = std::make_shared<DecodeJob>();
        // The job gets copies of the entries and its own reference to the file, so the worker
        // never touches this Impl, which the main thread may clear through Unload in the meantime.
        std::vector<BundleAssetEntry> entries;
        for (std::size_t i : heavy) entries.push_back(index.assets[i]);
        BundleIoPool::Instance().Post([job, file = data, heavy, entries = std::move(entries)] {
            for (std::size_t k = 0; k < heavy.size(); ++k)
                job->payloads.emplace_back(heavy[k], DecodePayload(file->view(), entries[k]));
            // Set once, after the last payload: the request waits for the whole batch, and the
            // release store makes the finished list visible to the polling thread.
            job->ready.store(true, std::memory_order_release);
        });
        return job;
    }
};

AssetBundle::AssetBundle() : m_impl(std::make_unique<Impl>()) { m_impl->owner = this; }
// Defaulted here rather than in the header because unique_ptr can destroy Impl only where the type
// is complete.
AssetBundle::~AssetBundle() = default;

Ref<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& pathOrUrl) {
    auto result = std::make_shared<BundleCreateOperation::Result>();
    // The path is captured by value, as the caller's string may be gone by the time the main
    // thread polls. The closure runs there, so the object is created and registered on that
    // thread.
    auto op = std::make_shared<BundleCreateOperation>(result, [pathOrUrl](OpenedBundle opened) {
        auto bundle = New<AssetBundle>();
        bundle->set_name(FileNameOf(pathOrUrl));
        bundle->m_impl->Open(pathOrUrl, std::move(opened));
        RegisterOpen(bundle);
        return bundle;
    });
    Runtime::Current().Track(op);
    BundleIoPool::Instance().Post([result, pathOrUrl] {
        // A failed open leaves the result empty, yet `ready` is still set, so the request
        // completes instead of waiting forever.
        result->opened = OpenSource(pathOrUrl);
        result->ready.store(true, std::memory_order_release);
    });
    return op;
}

// Performs the same steps as the asynchronous version on the calling thread, blocking it for the
// read, and tracks no request.
Ref<AssetBundle> AssetBundle::LoadFromFile(const std::string& pathOrUrl) {
    auto opened = OpenSource(pathOrUrl);
    if (!opened) return nullptr;
    auto bundle = New<AssetBundle>();
    bundle->set_name(FileNameOf(pathOrUrl));
    bundle->m_impl->Open(pathOrUrl, std::move(*opened));
    RegisterOpen(bundle);
    return bundle;
}

std::size_t AssetBundle::fileReads() { return g_fileReads.load(std::memory_order_relaxed); }

const std::string& AssetBundle::source() const { return m_impl->source; }

bool AssetBundle::Contains(std::string_view assetName) const { return m_impl->IndexOf(assetName).has_value(); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    if (!m_impl->open()) return out;
    out.reserve(m_impl->index.assets.size());
    for (const auto& e : m_impl->index.assets) out.push_back(e.name);
    return out;
}

Ref<Object> AssetBundle::LoadAsset(std::string_view assetName, const TypeInfo* type) {
    auto i = m_impl->IndexOf(assetName);
    return i ? m_impl->Load(*i, type) : nullptr;
}

Ref<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName, const TypeInfo* type) {
    auto i = m_impl->IndexOf(assetName);
    std::shared_ptr<DecodeJob> job;
    // The type is checked first so that no worker decodes a payload that Load would then refuse.
    if (i && m_impl->Matches(*i, type)) job = m_impl->StartDecode({*i});
    // The strong reference keeps the bundle alive until the request completes, even if the caller
    // lets go of it. A name that is not found still gives a request, which completes empty.
    auto self = SelfRef<AssetBundle>();
    auto op = std::make_shared<BundleAssetOperation>(job, [self, i, type](DecodeJob* done) {
        std::vector<Ref<Object>> out;
        if (i)
            if (auto obj = self->m_impl->Load(*i, type, done)) out.push_back(std::move(obj));
        return out;
    });
    Runtime::Current().Track(op);
    return op;
}

// Entries that fail to load are left out, so the result can be shorter than the number of matching
// entries.
std::vector<Ref<Object>> AssetBundle::LoadAllAssets(const TypeInfo* type) {
    std::vector<Ref<Object>> out;
    if (!m_impl->open()) return out;
    for (std::size_t i = 0; i < m_impl->index.assets.size(); ++i)
        if (m_impl->Matches(i, type))
            if (auto obj = m_impl->Load(i, type)) out.push_back(std::move(obj));
    return out;
}

Ref<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const TypeInfo* type) {
    // The positions are fixed at the time of the call and loaded in index order at completion. On
    // a closed bundle the list is empty and the request completes with no assets.
    std::vector<std::size_t> which;
    if (m_impl->open())
        for (std::size_t i = 0; i < m_impl->index.assets.size(); ++i)
            if (m_impl->Matches(i, type)) which.push_back(i);
    auto job = m_impl->StartDecode(which);
    auto self = SelfRef<AssetBundle>();
    auto op = std::make_shared<BundleAssetOperation>(job, [self, which, type](DecodeJob* done) {
        std::vector<Ref<Object>> out;
        for (std::size_t i : which)
            if (auto obj = self->m_impl->Load(i, type, done)) out.push_back(std::move(obj));
        return out;
    });
    Runtime::Current().Track(op);
    return op;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    Impl& impl = *m_impl;
    if (impl.unloaded) return;
    // Set before anything is destroyed, so code that comes back to this bundle during the
    // destruction finds it closed, and a repeated Unload returns at once.
    impl.unloaded = true;
    std::vector<Ref<Object>> loaded;
    // Moving the list to a local keeps the loop independent of the Impl. The bundle's references
    // end with this function, so without destruction an asset lives on only while something else
    // holds it.
    loaded.swap(impl.loaded);
    if (unloadAllLoadedObjects)
        for (const auto& obj : loaded)
            if (!IsNull(obj)) Object::DestroyImmediate(obj);
    // Gives up only the bundle's share of the file: a running decode job holds its own.
    impl.data.reset();
    impl.index.assets.clear();
    impl.byName.clear();
}

bool AssetBundle::isUnloaded() const { return m_impl->unloaded; }

std::size_t AssetBundle::ReleaseUnusedAssets() {
    std::size_t released = 0;
    for (auto& obj : m_impl->loaded) {
        // A count of 1 means only this list holds the object. It is a single pass: if entry 0 is
        // held by entry 1 as well, it has count 2 when visited and stays, and can go on the next
        // call after entry 1 was freed.
        if (obj && obj.use_count() == 1) {
            obj.reset();
            ++released;
        }
    }
    return released;
}

// Locks each weak reference before testing it, so a bundle cannot vanish between the check and its
// use. The list is in opening order, and the returned references keep those bundles alive.
std::vector<Ref<AssetBundle>> GetAllLoadedAssetBundles() {
    std::lock_guard lock(g_openLock);
    std::vector<Ref<AssetBundle>> out;
    for (const auto& w : g_open)
        if (auto b = w.lock(); b && !b->isUnloaded() && !b->IsDestroyed()) out.push_back(std::move(b));
    return out;
}

} // namespace Engine
