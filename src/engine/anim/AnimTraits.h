/*
 * Converts animation curves, gradients and their keys to and from JSON by specialising ValueTraits
 * for each type. A curve or gradient hands its key lists to the vector traits and its modes to the
 * enumeration traits, and reading goes the same way back. On reading, ReadOr supplies a default
 * for an absent member, so short hand-written documents load. The key specialisations stand before
 * the types that hold them, because an explicit specialisation must be declared before code that
 * would instantiate it.
 */
#pragma once
// Curves, keys and gradients in documents. Include only from .cpp files, after (or instead of)
// engine/reflect/ValueTraits.h: it pulls in the JSON library.
//
//   curve:    {"keys": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1}, ...],
//              "preWrapMode": "Clamp", "postWrapMode": "Loop"}
//   gradient: {"colorKeys": [{"color": {"r": 1, "g": 0, "b": 0}, "time": 0}, ...],
//              "alphaKeys": [{"alpha": 1, "time": 0}, ...], "mode": "Blend"}
//
// A key's weights and weighted mode are written only when they differ from an unweighted key's.
// An infinite tangent (a stepped key) is written as "Infinity" or "-Infinity", which JSON
// numbers cannot hold. A colour key's colour may also be HTML text ("#FF0000", "red").
// Like the math values they have no variant form.
#include <cmath>
#include <limits>
#include <string>

#include "engine/anim/AnimationCurve.h"
#include "engine/anim/Gradient.h"
#include "engine/math/Color.h"
#include "engine/reflect/ValueTraits.h"

namespace Engine {

namespace detail {

// A float that may be infinite.
inline void TangentToJson(nlohmann::json& j, float v) {
    if (std::isinf(v))
        j = v > 0 ? "Infinity" : "-Infinity";
    else
        j = v;
}
// Also accepts the short forms "inf" and "-inf", which TangentToJson does not write. Matching is
// exact, so "infinity" throws, as does a number given as text, such as "1.5".
inline float TangentFromJson(const nlohmann::json& j) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s == "Infinity" || s == "inf") return std::numeric_limits<float>::infinity();
        if (s == "-Infinity" || s == "-inf") return -std::numeric_limits<float>::infinity();
        throw ArgumentException("'" + s + "' is not a number");
    }
    return j.get<float>();
}

// The fallback applies just when the member is absent; one that is present but null still goes to
// FromJson. T is deduced from the fallback, so 0.0f reads a float and a vector reads a list.
template <class T>
T ReadOr(const nlohmann::json& j, const char* name, T fallback, const LoadContext* c = nullptr) {
    auto it = j.find(name);
    return it == j.end() ? fallback : ValueTraits<T>::FromJson(*it, c);
}

// Being noreturn, it lets the variant functions below satisfy their return types without a return
// statement.
[[noreturn]] inline void NoVariantForm() { throw ArgumentException("animation values have no variant form"); }

} // namespace detail

template <>
struct ValueTraits<Keyframe> {
    static constexpr bool supported = true;
    static std::string Name() { return "Keyframe"; }
    static Variant ToVariant(const Keyframe&) { detail::NoVariantForm(); }
    static Keyframe FromVariant(const Variant&) { detail::NoVariantForm(); }
    static void ToJson(nlohmann::json& j, const Keyframe& k) {
        j = nlohmann::json::object();
        j["time"] = k.time;
        j["value"] = k.value;
        // Indexing creates the member, and the helper fills it through the reference.
        detail::TangentToJson(j["inTangent"], k.inTangent);
        detail::TangentToJson(j["outTangent"], k.outTangent);
        // One difference is enough to write all three members. A key with just inWeight changed
        // also gets its outWeight and weightedMode, while a plain key gets none of them and reads
        // back with the same defaults.
        if (k.weightedMode != WeightedMode::None || k.inWeight != Keyframe::kDefaultWeight ||
            k.outWeight != Keyframe::kDefaultWeight) {
            j["inWeight"] = k.inWeight;
            j["outWeight"] = k.outWeight;
            ValueTraits<WeightedMode>::ToJson(j["weightedMode"], k.weightedMode);
        }
    }
    static Keyframe FromJson(const nlohmann::json& j, const LoadContext* c) {
        if (!j.is_object()) throw ArgumentException("a key must be a JSON object");
        Keyframe k;
        k.time = detail::ReadOr(j, "time", 0.0f);
        k.value = detail::ReadOr(j, "value", 0.0f);
        // Tangents bypass ReadOr because they may be text. An absent one keeps the value a new
        // Keyframe starts with.
        if (auto it = j.find("inTangent"); it != j.end()) k.inTangent = detail::TangentFromJson(*it);
        if (auto it = j.find("outTangent"); it != j.end()) k.outTangent = detail::TangentFromJson(*it);
        k.inWeight = detail::ReadOr(j, "inWeight", Keyframe::kDefaultWeight);
        k.outWeight = detail::ReadOr(j, "outWeight", Keyframe::kDefaultWeight);
        k.weightedMode = detail::ReadOr(j, "weightedMode", WeightedMode::None, c);
        return k;
    }
};

// Both wrap modes are written even when they are Clamp, the value assumed when they are absent.
template <>
struct ValueTraits<AnimationCurve> {
    static constexpr bool supported = true;
    static std::string Name() { return "AnimationCurve"; }
    static Variant ToVariant(const AnimationCurve&) { detail::NoVariantForm(); }
    static AnimationCurve FromVariant(const Variant&) { detail::NoVariantForm(); }
    static void ToJson(nlohmann::json& j, const AnimationCurve& curve) {
        j = nlohmann::json::object();
        ValueTraits<std::vector<Keyframe>>::ToJson(j["keys"], curve.keys());
        ValueTraits<WrapMode>::ToJson(j["preWrapMode"], curve.preWrapMode());
        ValueTraits<WrapMode>::ToJson(j["postWrapMode"], curve.postWrapMode());
    }
    static AnimationCurve FromJson(const nlohmann::json& j, const LoadContext* c) {
        if (!j.is_object()) throw ArgumentException("a curve must be a JSON object");
        // Absent "keys" give a curve built from an empty list, not an error. The modes are set
        // afterwards, as the constructor takes just the keys here.
        AnimationCurve curve(detail::ReadOr(j, "keys", std::vector<Keyframe>(), c));
        curve.set_preWrapMode(detail::ReadOr(j, "preWrapMode", WrapMode::Clamp, c));
        curve.set_postWrapMode(detail::ReadOr(j, "postWrapMode", WrapMode::Clamp, c));
        return curve;
    }
};

template <>
struct ValueTraits<GradientColorKey> {
    static constexpr bool supported = true;
    static std::string Name() { return "GradientColorKey"; }
    static Variant ToVariant(const GradientColorKey&) { detail::NoVariantForm(); }
    static GradientColorKey FromVariant(const Variant&) { detail::NoVariantForm(); }
    static void ToJson(nlohmann::json& j, const GradientColorKey& k) {
        j = nlohmann::json::object();
        ValueTraits<Color>::ToJson(j["color"], k.color);
        j["time"] = k.time;
    }
    // Reads the colour in either form, although ToJson goes through the Color traits and not the
    // HTML parser. Loading a key and saving it may therefore change how its colour is spelled.
    static GradientColorKey FromJson(const nlohmann::json& j, const LoadContext* c) {
        if (!j.is_object()) throw ArgumentException("a colour key must be a JSON object");
        GradientColorKey k;
        // An absent "color" leaves the colour of a new GradientColorKey in place.
        if (auto it = j.find("color"); it != j.end()) {
            if (it->is_string()) {
                const std::string& text = it->get_ref<const std::string&>();
                // The parser writes straight into k.color. On failure the exception discards the
                // half-built key.
                if (!Color::TryParseHtmlString(text, k.color))
                    throw ArgumentException("'" + text + "' is not a colour");
            } else {
                k.color = ValueTraits<Color>::FromJson(*it, c);
            }
        }
        k.time = detail::ReadOr(j, "time", 0.0f);
        return k;
    }
};

template <>
struct ValueTraits<GradientAlphaKey> {
    static constexpr bool supported = true;
    static std::string Name() { return "GradientAlphaKey"; }
    static Variant ToVariant(const GradientAlphaKey&) { detail::NoVariantForm(); }
    static GradientAlphaKey FromVariant(const Variant&) { detail::NoVariantForm(); }
    // A braced list of name and value pairs becomes a JSON object, so both members are present in
    // what is written.
    static void ToJson(nlohmann::json& j, const GradientAlphaKey& k) { j = {{"alpha", k.alpha}, {"time", k.time}}; }
    static GradientAlphaKey FromJson(const nlohmann::json& j, const LoadContext*) {
        if (!j.is_object()) throw ArgumentException("an alpha key must be a JSON object");
        // An absent alpha means fully opaque and an absent time means the start: {} reads as alpha
        // 1 at time 0.
        return GradientAlphaKey(detail::ReadOr(j, "alpha", 1.0f), detail::ReadOr(j, "time", 0.0f));
    }
};

template <>
struct ValueTraits<Gradient> {
    static constexpr bool supported = true;
    static std::string Name() { return "Gradient"; }
    static Variant ToVariant(const Gradient&) { detail::NoVariantForm(); }
    static Gradient FromVariant(const Variant&) { detail::NoVariantForm(); }
    static void ToJson(nlohmann::json& j, const Gradient& g) {
        j = nlohmann::json::object();
        ValueTraits<std::vector<GradientColorKey>>::ToJson(j["colorKeys"], g.colorKeys());
        ValueTraits<std::vector<GradientAlphaKey>>::ToJson(j["alphaKeys"], g.alphaKeys());
        ValueTraits<GradientMode>::ToJson(j["mode"], g.mode());
    }
    // Key lists left out keep the default (white, opaque).
    static Gradient FromJson(const nlohmann::json& j, const LoadContext* c) {
        if (!j.is_object()) throw ArgumentException("a gradient must be a JSON object");
        Gradient g;
        // The fallbacks are the new gradient's own lists, so a document with just "alphaKeys"
        // keeps the default colours. Both lists are read before SetKeys runs, so neither fallback
        // sees a changed gradient. A list that is present but empty counts as given and is passed
        // on empty.
        g.SetKeys(detail::ReadOr(j, "colorKeys", g.colorKeys(), c), detail::ReadOr(j, "alphaKeys", g.alphaKeys(), c));
        // As with the key lists, the mode may be left out and then reads as Blend.
        g.set_mode(detail::ReadOr(j, "mode", GradientMode::Blend, c));
        return g;
    }
};

} // namespace Engine
