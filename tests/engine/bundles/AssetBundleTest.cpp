/*
 * Writes bundles to a temporary directory and loads them back, both at once and through requests
 * that finish in a later frame. Background I/O workers read the file for a request, while
 * completion shows only when the player steps a frame, so the tests step frames until an operation
 * is done. The static count of file reads tells whether a file was touched. Assets are cached per
 * bundle, which is why many checks compare object identity. Unloading decides whether the loaded
 * objects die with the bundle or live on.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <thread>

#include "engine/assets/BundleAssets.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/bundles/BundleIoPool.h"
#include "engine/resources/TextAsset.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// Two entries with one dependency between them; tests use the entry count and order to tell that
// the document was really parsed.
constexpr const char* kManifestDoc =
    R"({"type": "AssetBundleManifest", "fields": {"bundles": [)"
    R"({"name": "ui/main", "hash": "00112233445566778899aabbccddeeff", "dependencies": ["ui/common"]},)"
    R"({"name": "ui/common", "hash": "ffeeddccbbaa99887766554433221100", "dependencies": []}]}})";

// Mixes stored and compressed entries and two asset types. Tests rely on the order of adding,
// since names and LoadAllAssets follow it.
std::string MixedBundle() {
    BundleWriter w;
    w.Add("Docs/ReadMe", "TextAsset", "read me");
    w.Add("AssetBundleManifest", "AssetBundleManifest", kManifestDoc, BundleWriter::Compression::Zlib);
    w.Add("notes", "TextAsset", "notes", BundleWriter::Compression::Zlib);
    return w.Finish();
}

// Steps frames until the operation is done; the worker runs meanwhile.
int FramesUntilDone(SteppedPlayer& player, const AsyncOperation& op, int limit = 20000) {
    // Returns the number of frames stepped, which is 0 if the operation was done at the call. The
    // limit ends the wait for an operation that never completes, so callers still have to check
    // isDone.
    int frames = 0;
    while (!op.isDone() && frames < limit) {
        player.Frame();
        ++frames;
        // Frames here cost almost no time, so without the pause the limit could run out before the
        // worker has read the file.
        if (!op.isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
}

// Keeps the bundle I/O workers from starting queued work while it lives.
struct IoHold {
    IoHold() { BundleIoPool::Instance().Hold(); }
    // Resumes even when a test leaves early; otherwise the shared pool would stay held for the
    // tests after it.
    ~IoHold() { Resume(); }
    void Resume() {
        if (m_held) BundleIoPool::Instance().Resume();
        m_held = false;
    }
    // Pairs one Resume of the pool with one Hold: after a call by hand, the destructor's call does
    // nothing.
    bool m_held = true;
};

}  // namespace

TEST(AssetBundle, LoadsAssetsByNameIgnoringCaseAndByType) {
    TempDir dir;
    auto path = dir.Write("mixed", MixedBundle());
    auto bundle = AssetBundle::LoadFromFile(path.string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->source(), path.string());
    // Names keep the spelling they were added with, although lookup ignores case.
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"Docs/ReadMe", "AssetBundleManifest", "notes"}));
    EXPECT_TRUE(bundle->Contains("docs/readme"));
    EXPECT_FALSE(bundle->Contains("docs/readme2"));

    auto readme = bundle->LoadAsset<TextAsset>("DOCS/README");
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(readme->name(), "Docs/ReadMe");
    EXPECT_EQ(readme->text(), "read me");
    EXPECT_EQ(bundle->LoadAsset("docs/readme"), readme);  // the same object again
    // The asset exists and is already cached, but a type that does not match gives null. Its base
    // type Object, on the next line, matches.
    EXPECT_EQ(bundle->LoadAsset("docs/readme", &AssetBundleManifest::StaticType()), nullptr);
    EXPECT_EQ(bundle->LoadAsset("docs/readme", &Object::StaticType()), readme);
    EXPECT_EQ(bundle->LoadAsset("missing"), nullptr);

    auto manifest = bundle->LoadAsset<AssetBundleManifest>("assetbundlemanifest");
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->name(), "AssetBundleManifest");
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"ui/main", "ui/common"}));

    auto texts = bundle->LoadAllAssets(&TextAsset::StaticType());
    // Two of the three entries are texts. They come in entry order, and the one loaded earlier is
    // returned as the same object.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], readme);
    EXPECT_EQ(texts[1]->name(), "notes");
    auto all = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], manifest);
}

TEST(AssetBundle, SourcesArePathsFileUrlsAndMissingOrInvalidFilesGiveNull) {
    TempDir dir;
    auto path = dir.Write("b", MixedBundle());
    dir.Write("text", "not a bundle at all, but long enough to have a header");
    // The prefix is stripped and the rest is used as a path, the same as the plain form.
    EXPECT_NE(AssetBundle::LoadFromFile("file://" + path.string()), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile((dir / "missing").string()), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile((dir / "text").string()), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.path().string()), nullptr);  // a directory
    EXPECT_EQ(AssetBundle::LoadFromFile(""), nullptr);
    // Nothing is left after the prefix, so this counts as an empty path.
    EXPECT_EQ(AssetBundle::LoadFromFile("file://"), nullptr);
}

TEST(AssetBundle, UnloadWithObjectsDestroysThemAndWithoutKeepsThem) {
    TempDir dir;
    auto path = dir.Write("b", MixedBundle()).string();
    SteppedPlayer player;
    for (bool destroy : {true, false}) {
        auto bundle = AssetBundle::LoadFromFile(path);
        ASSERT_NE(bundle, nullptr);
        auto readme = bundle->LoadAsset<TextAsset>("docs/readme");
        auto manifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        Ref<Object> held = readme;
        bundle->Unload(destroy);
        EXPECT_TRUE(bundle->isUnloaded());
        // The pointer itself is still set, because this test holds it. IsNull also reports an
        // object that has been destroyed, and that is what differs between the two passes.
        EXPECT_EQ(IsNull(held), destroy);
        EXPECT_EQ(IsNull(manifest), destroy);
        if (!destroy) {
            EXPECT_EQ(readme->text(), "read me");
        }
        // The bundle's data is gone: nothing loads from it any more.
        EXPECT_EQ(bundle->LoadAsset("docs/readme"), nullptr);
        // "notes" was not loaded before the unload, so this shows that no fresh object can be
        // made, while the line above is about one that had been cached.
        EXPECT_EQ(bundle->LoadAsset("notes"), nullptr);
        EXPECT_TRUE(bundle->LoadAllAssets().empty());
        EXPECT_FALSE(bundle->Contains("notes"));
        // In the pass that kept the objects, asking for destruction now comes too late: they no
        // longer belong to the bundle.
        bundle->Unload(true);  // a second unload changes nothing
        EXPECT_EQ(IsNull(readme), destroy);
    }
}

TEST(AssetBundle, UnloadingUnusedAssetsFreesWhatNothingElseHolds) {
    TempDir dir;
    auto path = dir.Write("b", MixedBundle()).string();
    SteppedPlayer player;
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    auto held = bundle->LoadAsset<TextAsset>("docs/readme");
    // The returned strong reference dies at the end of this statement, so from here on the
    // bundle's cache is the only owner.
    WeakRef<Object> dropped = bundle->LoadAsset("notes");
    ASSERT_FALSE(dropped.expired());  // the bundle still caches it
    auto op = UnloadUnusedAssets();
    EXPECT_FALSE(op->isDone());  // done at the next frame's completion point
    player.Frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(bundle->LoadAsset("docs/readme"), held);  // what is held stays the same object
    // Releasing the object drops the cache entry but not the bundle's data, so the asset can be
    // built again.
    EXPECT_NE(bundle->LoadAsset("notes"), nullptr);     // and a released one loads anew
}

TEST(AssetBundle, BadDocumentAssetsLoadAsNullWithAnError) {
    BundleWriter w;
    // A lone brace is cut-off JSON, so the type is known but its document cannot be parsed. The
    // next entry is the reverse: readable, with an unknown type.
    w.Add("broken", "AssetBundleManifest", "{");
    w.Add("alien", "NoSuchType", "{}");
    TempDir dir;
    auto bundle = AssetBundle::LoadFromFile(dir.Write("b", w.Finish()).string());
    ASSERT_NE(bundle, nullptr);
    LogCapture log;
    EXPECT_EQ(bundle->LoadAsset("broken"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("alien"), nullptr);
    // One error for each failed load, and none left out.
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    EXPECT_TRUE(log.Has(LogType::Error, "asset 'alien' of bundle '" + bundle->source() +
                                            "' has the unknown type 'NoSuchType'"));
}

TEST(AssetBundleAsync, BundleCompletesInALaterFrameAndAMissingFileGivesNull) {
    TempDir dir;
    auto path = dir.Write("b", MixedBundle()).string();
    SteppedPlayer player;
    // The counter is static and covers earlier tests as well, so only the difference to this value
    // means anything.
    const std::size_t readsBefore = AssetBundle::fileReads();
    auto ok = AssetBundle::LoadFromFileAsync(path);
    auto missing = AssetBundle::LoadFromFileAsync((dir / "nothing").string());
    auto noPath = AssetBundle::LoadFromFileAsync("");  // a bundle nothing could place
    EXPECT_FALSE(ok->isDone());
    EXPECT_EQ(ok->assetBundle(), nullptr);
    bool completedOnce = false;
    // The flag is flipped rather than set, so a second call would turn it back to false and fail
    // the check below.
    ok->OnCompleted(Delegate<void(AsyncOperation&)>([&](AsyncOperation&) { completedOnce = !completedOnce; }));

    // At least one frame, since a request may not complete inside the call that made it.
    EXPECT_GE(FramesUntilDone(player, *ok), 1);
    FramesUntilDone(player, *missing);
    FramesUntilDone(player, *noPath);
    ASSERT_TRUE(ok->isDone());
    ASSERT_TRUE(missing->isDone());
    ASSERT_TRUE(noPath->isDone());
    EXPECT_EQ(noPath->assetBundle(), nullptr);
    EXPECT_TRUE(completedOnce);
    ASSERT_NE(ok->assetBundle(), nullptr);
    EXPECT_EQ(ok->assetBundle()->LoadAsset<TextAsset>("notes")->text(), "notes");
    EXPECT_EQ(missing->assetBundle(), nullptr);
    // Three requests cost one read: the empty path and the missing file add nothing.
    EXPECT_EQ(AssetBundle::fileReads(), readsBefore + 1);  // the missing file was never read
}

TEST(AssetBundleAsync, AssetRequestsCompleteInALaterFrameWithTheCachedObjects) {
    TempDir dir;
    SteppedPlayer player;
    auto bundle = AssetBundle::LoadFromFile(dir.Write("b", MixedBundle()).string());
    ASSERT_NE(bundle, nullptr);
    auto one = bundle->LoadAssetAsync("NOTES");
    // The name matches but the type does not, so the request completes normally with a null asset.
    auto typed = bundle->LoadAssetAsync("notes", &AssetBundleManifest::StaticType());
    auto all = bundle->LoadAllAssetsAsync(&TextAsset::StaticType());
    auto none = bundle->LoadAssetAsync("missing");
    EXPECT_FALSE(one->isDone());
    EXPECT_FALSE(all->isDone());
    player.Frame();
    // One frame is enough for all four, including the two that find nothing.
    for (auto* op : {one.get(), typed.get(), all.get(), none.get()}) EXPECT_TRUE(op->isDone());
    ASSERT_NE(one->asset(), nullptr);
    EXPECT_EQ(one->asset(), bundle->LoadAsset("notes"));
    EXPECT_EQ(typed->asset(), nullptr);
    EXPECT_EQ(none->asset(), nullptr);
    EXPECT_TRUE(none->allAssets().empty());
    ASSERT_EQ(all->allAssets().size(), 2u);
    EXPECT_EQ(all->allAssets()[0], bundle->LoadAsset("docs/readme"));
    EXPECT_EQ(all->allAssets()[1], one->asset());

    // A request still pending when its bundle is unloaded completes with nothing.
    auto late = bundle->LoadAssetAsync("docs/readme");
    // The request was made before the unload and has had no frame yet. It must still complete, or
    // whoever waits for it would wait forever.
    bundle->Unload(true);
    player.Frame();
    EXPECT_TRUE(late->isDone());
    EXPECT_EQ(late->asset(), nullptr);
}

namespace {

// An ASSERT here returns from this helper alone, which also has to be void for it to compile; the
// calling test carries on.
void WriteZip(const std::filesystem::path& zipPath, const std::string& entry, const std::string& bytes, bool store) {
    int error = 0;
    zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    // The last argument, 0, leaves the buffer with the caller. libzip does not copy it, so the
    // bytes must stay alive until zip_close.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_NE(src, nullptr);
    zip_int64_t idx = zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE);
    ASSERT_GE(idx, 0);
    // Without this call libzip picks its default method, which gives the deflated variant.
    if (store) zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    // The entry is read and the archive written only now, so most write errors appear here.
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(AssetBundleAsync, ReadsABundleInsideAZipArchiveThroughAJarUrl) {
    TempDir dir;
    const std::string bytes = MixedBundle();
    for (bool store : {true, false}) {
        auto apk = dir / (store ? "stored.apk" : "deflated.apk");
        WriteZip(apk, "assets/Bundles/x", bytes, store);
        // The archive path stands before "!/" and the entry name after it, so for "stored.apk" the
        // entry looked up is "assets/Bundles/x".
        const std::string url = "jar:file://" + apk.string() + "!/assets/Bundles/x";

        auto sync = AssetBundle::LoadFromFile(url);
        ASSERT_NE(sync, nullptr) << url;
        EXPECT_EQ(sync->LoadAsset<TextAsset>("docs/readme")->text(), "read me");

        SteppedPlayer player;
        auto op = AssetBundle::LoadFromFileAsync(url);
        auto missingEntry = AssetBundle::LoadFromFileAsync("jar:file://" + apk.string() + "!/assets/Bundles/y");
        EXPECT_GE(FramesUntilDone(player, *op), 1);
        FramesUntilDone(player, *missingEntry);
        ASSERT_NE(op->assetBundle(), nullptr);
        // The source stays the URL as given, not the path of the archive.
        EXPECT_EQ(op->assetBundle()->source(), url);
        EXPECT_EQ(op->assetBundle()->LoadAsset<AssetBundleManifest>("AssetBundleManifest")->bundles().size(), 2u);
        EXPECT_EQ(missingEntry->assetBundle(), nullptr);
    }
    EXPECT_EQ(AssetBundle::LoadFromFile("jar:file://" + (dir / "nope.apk").string() + "!/assets/Bundles/x"), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile("jar:file://" + (dir / "stored.apk").string()), nullptr);  // no entry part
}

// A frame never waits for a bundle file: with the I/O workers held back, frames keep running
// and the request stays pending; once they run, the request completes at a later frame.
TEST(AssetBundleAsync, ALargeBundleLoadsWhileFramesKeepRunning) {
    // 64 shifted by 20 bits is 67108864 bytes, or 64 MiB.
    constexpr std::size_t kSize = 64u << 20;
    std::string payload(kSize, '\0');
    // Writes one letter at the start of each 4096 bytes, so a missing or swapped block changes the
    // content: offset 0 holds 'a', 4096 holds 'b', and 26 * 4096 = 106496 is 'a' again.
    for (std::size_t i = 0; i < kSize; i += 4096) payload[i] = static_cast<char>('a' + (i / 4096) % 26);
    TempDir dir;
    std::filesystem::path path;
    {
        // The inner scope frees the writer and its copy of the data before the bundle is loaded.
        BundleWriter w;
        w.Add("small", "TextAsset", "tiny");
        w.Add("Huge", "TextAsset", payload);
        path = dir.Write("huge", w.Finish());
    }
    SteppedPlayer player;
    // Must be in place before the request is made, or a worker could start reading straight away
    // and the pending checks would depend on timing.
    IoHold hold;
    const std::size_t readsBefore = AssetBundle::fileReads();
    auto op = AssetBundle::LoadFromFileAsync(path.string());
    EXPECT_EQ(AssetBundle::fileReads(), readsBefore);  // the call itself read nothing
    player.RunFrames(10);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(AssetBundle::fileReads(), readsBefore);
    // All ten frames ran to the end while the request was waiting.
    EXPECT_EQ(Time::frameCount(), 10);

    // The queued read can start from here on.
    hold.Resume();
    EXPECT_GE(FramesUntilDone(player, *op), 1);
    ASSERT_TRUE(op->isDone());
    EXPECT_EQ(AssetBundle::fileReads(), readsBefore + 1);
    auto bundle = op->assetBundle();
    ASSERT_NE(bundle, nullptr);

    // Stored text shares the bundle's bytes, so nothing is copied; the request still completes
    // in a later frame, never inside the call.
    auto request = bundle->LoadAssetAsync("huge");
    EXPECT_FALSE(request->isDone());
    // Exactly one frame: the bundle is in memory, so no worker is waited for.
    EXPECT_EQ(FramesUntilDone(player, *request), 1);
    auto huge = std::dynamic_pointer_cast<TextAsset>(request->asset());
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->size(), kSize);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 64 MiB.
    EXPECT_TRUE(huge->bytes() == payload);
    EXPECT_EQ(bundle->LoadAsset("HUGE"), huge);
    // Still the one read from opening the bundle, after loading the asset both ways.
    EXPECT_EQ(AssetBundle::fileReads(), readsBefore + 1);  // assets come from the bytes already held
}
