// Assets as scripts see them: TextAsset, Sprite, Texture2D, AudioClip, AssetBundle, the
// package's Resources, and the simple WWW download. Asset types are named by type name.
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/net/WWW.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Package.h"
#include "engine/resources/TextAsset.h"
#include "lua/bind/ClassBuilder.h"

namespace Engine::Lua {

namespace {

// An unknown type name is a script mistake worth an error: it would silently load nothing.
const TypeInfo* AssetTypeNamed(const std::string& name) {
    // Find answers null for a name it does not know, and that null must not go on to a bundle as
    // if it were a type.
    const TypeInfo* type = TypeInfo::Find(name);
    if (!type) throw ArgumentException("no type named '" + name + "'");
    // Not null from here on, so the typed loaders below pass the result straight to the bundle.
    return type;
}

Ref<Object> LoadAssetNamed(AssetBundle& bundle, const std::string& name) { return bundle.LoadAsset(name); }
// Scripts have no value for a TypeInfo, so the type arrives as a string. It is resolved before
// LoadAsset is entered, so a misspelt type throws without the bundle being asked for anything.
Ref<Object> LoadAssetTyped(AssetBundle& bundle, const std::string& name, const std::string& typeName) {
    return bundle.LoadAsset(name, AssetTypeNamed(typeName));
}
std::vector<Ref<Object>> LoadAllAssets(AssetBundle& bundle) { return bundle.LoadAllAssets(); }
// Resolves the type first, as LoadAssetTyped does: an unknown name ends in an exception, never in
// an empty list that would look like a bundle without such assets.
std::vector<Ref<Object>> LoadAllAssetsTyped(AssetBundle& bundle, const std::string& typeName) {
    return bundle.LoadAllAssets(AssetTypeNamed(typeName));
}

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

CORVANE_LUA_EXPORT_AS(TextAsset, "TextAsset", [](auto& r) {
    r.summary("Raw bytes of a packaged or bundled file, read as text or bytes.");
    // Getters only: a script can read the content in either form but has no way to replace it.
    r.property("text", &TextAsset::text);
    r.property("bytes", &TextAsset::bytes);
    r.property("size", &TextAsset::size);
})

CORVANE_LUA_EXPORT_AS(Sprite, "Sprite", [](auto& r) {
    r.summary("A rectangle of a texture to draw, with a pivot, a 9-slice border and pixels per unit.");
    // Sprite::Create is a single function, as its address is taken without a cast below. The
    // shorter calls therefore rest on its default arguments, which a function pointer does not
    // carry, so each shorter form needs a lambda that spells the call out.
    r.method("Create", +[](const Ref<Texture2D>& texture, const Rect& rect, const Vector2& pivot) {
        return Sprite::Create(texture, rect, pivot);
    });
    // The fourth argument sets the pixels per unit; the parameters after it keep the defaults of
    // Create.
    r.method("Create", +[](const Ref<Texture2D>& texture, const Rect& rect, const Vector2& pivot, float ppu) {
        return Sprite::Create(texture, rect, pivot, ppu);
    });
    // The full form, registered directly: here a script has to give every parameter, since no
    // default applies through the pointer.
    r.method("Create", &Sprite::Create);
    r.property("width", &Sprite::width);
    r.property("height", &Sprite::height);
    r.property("decoded", &Sprite::decoded);
    r.property("rect", &Sprite::rect);
    r.property("textureRect", &Sprite::textureRect);
    r.property("pivot", &Sprite::pivot);
    r.property("pixelsPerUnit", &Sprite::pixelsPerUnit);
    r.property("border", &Sprite::border);
    r.property("texture", &Sprite::texture);
})

CORVANE_LUA_EXPORT_AS(Texture2D, "Texture2D", [](auto& r) {
    r.summary("A 2D image in memory (RGBA8).");
    // Two forms of New are registered, here and below, and the argument count decides: (64, 64)
    // comes here, (64, 64, true) goes to the one with mipChain.
    r.method("New", +[](int width, int height) { return Engine::New<Texture2D>(width, height); });
    r.property("width", &Texture2D::width);
    r.property("height", &Texture2D::height);
    // The cast selects the overload that takes the encoded image as a std::string. Like a Lua
    // string, it carries a length and may hold zero bytes, so binary data fits.
    r.method("LoadImage", static_cast<bool (Texture2D::*)(const std::string&)>(&Texture2D::LoadImage));
    r.method("New", +[](int width, int height, bool mipChain) { return Engine::New<Texture2D>(width, height, mipChain); });
    r.method("GetPixel", &Texture2D::GetPixel);
    r.method("SetPixel", &Texture2D::SetPixel);
    r.method("Apply", &Texture2D::Apply);
    r.method("Reinitialize", &Texture2D::Reinitialize);
    r.property("filterMode", &Texture2D::filterMode, &Texture2D::set_filterMode);
    r.property("wrapMode", &Texture2D::wrapMode, &Texture2D::set_wrapMode);
    r.property("wrapModeU", &Texture2D::wrapModeU, &Texture2D::set_wrapModeU);
    r.property("wrapModeV", &Texture2D::wrapModeV, &Texture2D::set_wrapModeV);
})

CORVANE_LUA_EXPORT_AS(AudioClip, "AudioClip", [](auto& r) {
    r.summary("A sound as stored in its file.");
    r.property("length", &AudioClip::length);
    r.property("frequency", &AudioClip::frequency);
    r.property("channels", &AudioClip::channels);
})

CORVANE_LUA_EXPORT_AS(AssetBundle, "AssetBundle", [](auto& r) {
    r.summary("An open asset bundle: named, typed assets.");
    r.method("LoadFromFile", &AssetBundle::LoadFromFile);
    r.method("Contains", &AssetBundle::Contains);
    r.method("GetAllAssetNames", &AssetBundle::GetAllAssetNames);
    // Called with a colon, the bundle fills the first parameter: bundle:LoadAsset("icon") runs
    // LoadAssetNamed(bundle, "icon"), and a second string leads to LoadAssetTyped.
    r.extension("LoadAsset", &L::LoadAssetNamed);
    r.extension("LoadAsset", &L::LoadAssetTyped);
    r.extension("LoadAllAssets", &L::LoadAllAssets);
    r.extension("LoadAllAssets", &L::LoadAllAssetsTyped);
    r.method("Unload", &AssetBundle::Unload);
    r.property("isUnloaded", &AssetBundle::isUnloaded);
})

CORVANE_LUA_EXPORT_AS(Resources, "Resources", [](auto& r) {
    r.summary("The package's embedded resources by name.");
    // The cast is to a plain function pointer, so Load is static and needs no Resources instance.
    // The string_view does not own its characters; they have to stay alive for the length of the
    // call.
    r.method("Load", static_cast<Ref<Object> (*)(std::string_view)>(&Resources::Load));
    r.method("UnloadUnusedAssets", &Resources::UnloadUnusedAssets);
})

CORVANE_LUA_EXPORT_AS(WWW, "WWW", [](auto& r) {
    r.summary("A simple GET download, started when created.");
    // No blocking wait is registered, so a script looks at isDone from time to time and reads
    // text, bytes or error afterwards.
    r.method("New", +[](const std::string& url) { return Engine::New<WWW>(url); });
    r.property("url", &WWW::url);
    r.property("bytesDownloaded", &WWW::bytesDownloaded);
    r.property("progress", &WWW::progress);
    r.property("isDone", &WWW::isDone);
    r.property("text", &WWW::text);
    r.property("bytes", &WWW::bytes);
    r.property("error", &WWW::error);
    r.method("Dispose", &WWW::Dispose);
})
