// Curves, gradients, clips and controllers in documents.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimTraits.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/AnimatorStateInfo.h"
#include "engine/assets/Sprite.h"
#include "engine/base/Exceptions.h"
#include "engine/reflect/Document.h"

using namespace Engine;
using nlohmann::json;

namespace {

// The value passes through real text by way of dump and parse, so anything JSON cannot hold as a
// number has to survive in another form. No load context is given, so this suits values that refer
// to no assets.
template <class T>
T RoundTrip(const T& value) {
    json j;
    ValueTraits<T>::ToJson(j, value);
    return ValueTraits<T>::FromJson(json::parse(j.dump()), nullptr);
}

template <class T>
T Read(const char* text) {
    return ValueTraits<T>::FromJson(json::parse(text), nullptr);
}

TEST(AnimDocuments, ACurveReadsItsKeysAndWrapModesAndWritesThemBack) {
    // The document mixes the accepted forms on purpose: a wrap mode by name and one by number, a
    // tangent as a number and one as the text "Infinity", and keys with parts left out.
    const auto curve = Read<AnimationCurve>(R"({"keys": [
        {"time": 0, "value": 0, "inTangent": 1, "outTangent": 1},
        {"time": 1, "value": 1, "inTangent": 1, "outTangent": "Infinity"},
        {"time": 2, "value": 3, "inWeight": 0.5, "outWeight": 0.25, "weightedMode": "In"}],
        "preWrapMode": "Loop", "postWrapMode": 4})");
    ASSERT_EQ(curve.length(), 3);
    EXPECT_EQ(curve.preWrapMode(), WrapMode::Loop);
    EXPECT_EQ(curve.postWrapMode(), WrapMode::PingPong);
    EXPECT_EQ(curve[1].outTangent, std::numeric_limits<float>::infinity());
    EXPECT_EQ(curve[2].weightedMode, WeightedMode::In);
    EXPECT_EQ(curve[2].inWeight, 0.5f);
    // Both tangents on this segment are 1, the slope from (0, 0) to (1, 1), so the curve is a
    // straight line here.
    EXPECT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(curve.Evaluate(1.5f), 1.0f);  // stepped

    EXPECT_EQ(RoundTrip(curve), curve);
    json written;
    ValueTraits<AnimationCurve>::ToJson(written, curve);
    EXPECT_EQ(written["preWrapMode"], "Loop");
    // JSON has no number for infinity, so a stepped tangent must be written as text or it would be
    // lost in the file.
    EXPECT_EQ(written["keys"][1]["outTangent"], "Infinity");
    EXPECT_FALSE(written["keys"][0].contains("weightedMode"));  // unweighted keys stay short
    EXPECT_EQ(written["keys"][2]["weightedMode"], "In");

    // Left-out parts keep their defaults; a wrong kind of value is refused.
    const auto bare = Read<AnimationCurve>(R"({"keys": [{"time": 2}]})");
    EXPECT_EQ(bare.preWrapMode(), WrapMode::Clamp);
    EXPECT_EQ(bare[0].inWeight, Keyframe::kDefaultWeight);
    // Three refusals: an unknown mode name, an array where an object is expected, and tangent text
    // that is not a known word.
    EXPECT_THROW(Read<AnimationCurve>(R"({"preWrapMode": "Sideways"})"), ArgumentException);
    EXPECT_THROW(Read<AnimationCurve>(R"([1, 2])"), ArgumentException);
    EXPECT_THROW(Read<AnimationCurve>(R"({"keys": [{"time": 0, "inTangent": "steep"}]})"), ArgumentException);
}

TEST(AnimDocuments, AGradientReadsColoursAsObjectsOrHtmlText) {
    // The blue key leaves out its alpha; in a gradient the alpha comes from the separate alpha
    // keys.
    const auto g = Read<Gradient>(R"({"colorKeys": [{"color": "#FF0000", "time": 0},
                                                     {"color": {"r": 0, "g": 0, "b": 1}, "time": 1}],
                                      "alphaKeys": [{"alpha": 0.5, "time": 0}], "mode": "Fixed"})");
    EXPECT_EQ(g.mode(), GradientMode::Fixed);
    ASSERT_EQ(g.colorKeys().size(), 2u);
    EXPECT_EQ(g.colorKeys()[0].color, Color::red());
    // Fixed does not blend: between the keys at 0 and 1 the colour is that of the key ahead, blue.
    // The single alpha key gives 0.5 at any time.
    EXPECT_EQ(g.Evaluate(0.5f), Color(0, 0, 1, 0.5f));
    EXPECT_EQ(RoundTrip(g), g);

    // Only alpha keys given: the colour keys stay white.
    EXPECT_EQ(Read<Gradient>(R"({"alphaKeys": [{"alpha": 0, "time": 0}]})").Evaluate(0.2f), Color(1, 1, 1, 0));
    EXPECT_THROW(Read<Gradient>(R"({"colorKeys": [{"color": "#nothex"}]})"), ArgumentException);
}

// Resolves {"asset": NAME} to the sprites it was given.
struct Assets final : LoadContext {
    std::map<std::string, Ref<Object>> byName;
    // A reference without a name, or with one not in the map, resolves to null instead of
    // throwing.
    Ref<Object> Resolve(const json& reference) const override {
        auto it = byName.find(reference.value("asset", std::string()));
        return it == byName.end() ? nullptr : it->second;
    }
};

TEST(AnimDocuments, AControllerDocumentHoldsStatesTheirClipsAndTransitions) {
    Assets assets;
    auto walk = New<AnimationClip>();
    walk->set_name("walk");
    auto frame0 = New<Sprite>();
    auto frame1 = New<Sprite>();
    assets.byName = {{"walk", walk}, {"f0", frame0}, {"f1", frame1}};

    // The three states cover a state without a clip, one whose clip is an asset reference, and one
    // whose clip is written in place with both number and object curves.
    const json doc = json::parse(R"({"type": "AnimatorController", "fields": {
        "defaultState": "Walk",
        "states": [
          {"name": "Idle"},
          {"name": "Walk", "clip": {"asset": "walk"}, "speed": 2},
          {"name": "Hit", "nextState": "Idle", "clip": {"length": 0.5, "wrapMode": "Once",
             "curves": [{"path": "Body", "component": "SpriteRenderer", "property": "color.a",
                         "curve": {"keys": [{"time": 0, "value": 1}, {"time": 0.5, "value": 0}]}}],
             "objectCurves": [{"path": "", "component": "SpriteRenderer", "property": "sprite",
                               "keys": [{"time": 0.25, "value": {"asset": "f1"}}, {"time": 0, "value": {"asset": "f0"}}]}]}}],
        "transitions": [{"from": "", "trigger": "Hurt", "to": "Hit"}, {"from": "Walk", "trigger": "Stop", "to": "Idle"}]}})");
    auto controller = std::dynamic_pointer_cast<AnimatorController>(CreateFromJson(doc, "hero", &assets));
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->states().size(), 3u);
    // Walk is second in the list, so this shows that the named default wins over the first state.
    EXPECT_EQ(controller->GetDefaultState()->name, "Walk");
    // The state holds the same clip object the context returned, which is how clips can be shared
    // between controllers.
    EXPECT_EQ(controller->FindState("Walk")->clip, walk);
    EXPECT_EQ(controller->FindState("Walk")->speed, 2.0f);
    EXPECT_EQ(controller->FindState("Idle")->clip, nullptr);
    // States can be found by the hash of their name as well as by the name itself.
    EXPECT_EQ(controller->FindState(StateNameHash("Hit"))->nextState, "Idle");
    EXPECT_EQ(controller->FindState("Run"), nullptr);
    ASSERT_EQ(controller->transitions().size(), 2u);
    // An empty "from" stands for any state.
    EXPECT_TRUE(controller->transitions()[0].fromAnyState());
    EXPECT_FALSE(controller->transitions()[1].fromAnyState());

    // A clip written in place is a clip of its own, named after its state.
    const Ref<AnimationClip>& hit = controller->FindState("Hit")->clip;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name(), "Hit");
    EXPECT_EQ(hit->length(), 0.5f);
    EXPECT_FALSE(hit->isLooping());
    ASSERT_EQ(hit->curves().size(), 1u);
    // Halfway through the segment the two values weigh one half each, and equal tangents cancel
    // out: 0.5 * 1 + 0.5 * 0 = 0.5.
    EXPECT_EQ(hit->curves()[0].curve.Evaluate(0.25f), 0.5f);
    ASSERT_EQ(hit->objectCurves().size(), 1u);
    EXPECT_EQ(hit->objectCurves()[0].keys[1].value, frame0);
    // Walk and Hit count; Idle has no clip and adds nothing.
    EXPECT_EQ(controller->animationClips().size(), 2u);

    // Written back, the clips are in place; read again, the same states and curves.
    const std::string text = WriteDocument(*controller);
    // No load context is passed this time, so the walk clip can come back only because its fields
    // were written into the document.
    auto again = std::dynamic_pointer_cast<AnimatorController>(CreateFromDocument(text, "again"));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->states().size(), 3u);
    EXPECT_EQ(again->FindState("Hit")->clip->curves()[0].curve, hit->curves()[0].curve);
    // The document said "Once"; after the round trip the mode compares equal to Clamp.
    EXPECT_EQ(again->FindState("Hit")->clip->wrapMode(), WrapMode::Clamp);
    EXPECT_TRUE(json::parse(text)["fields"]["states"][2]["clip"].contains("curves"));  // the clip's fields
    EXPECT_EQ(again->transitions()[1].trigger, "Stop");
}

TEST(AnimDocuments, AClipLengthIsItsLastKeyUnlessSetAndItsTimeWraps) {
    auto clip = New<AnimationClip>();
    // Without curves the length is 0, and wrapping any time into it has to give 0 rather than
    // divide by the length.
    EXPECT_EQ(clip->length(), 0.0f);
    EXPECT_EQ(clip->WrapTime(3.0f), 0.0f);
    clip->SetCurve("", "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, 2, 1));
    // The keys are handed over out of order and get sorted. The last of them, at 2.5, lies beyond
    // the number curve's end at 2, so it decides the length.
    clip->SetObjectReferenceCurve("", "SpriteRenderer", "sprite", {{2.5f, nullptr}, {0.5f, nullptr}});
    EXPECT_EQ(clip->objectCurves()[0].keys[0].time, 0.5f);
    EXPECT_EQ(clip->length(), 2.5f);
    // A length set by hand overrides the one taken from the keys, here cutting 2.5 down to 2.
    clip->set_length(2.0f);
    struct Case {
        WrapMode mode;
        float time, expected;
    };
    // With a length of 2, Loop takes 5 to 5 - 2 * 2 = 1. PingPong has a period of 4, so 3 is on
    // the way back at 4 - 3 = 1, and 4.5 is 0.5 into the next round. A time that is not a number
    // falls back to 0.
    for (const Case& c : {Case{WrapMode::Once, 3.0f, 2.0f}, Case{WrapMode::ClampForever, -1.0f, 0.0f},
                          Case{WrapMode::Loop, 5.0f, 1.0f}, Case{WrapMode::PingPong, 3.0f, 1.0f},
                          Case{WrapMode::PingPong, 4.5f, 0.5f}, Case{WrapMode::Loop, std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        clip->set_wrapMode(c.mode);
        EXPECT_EQ(clip->WrapTime(c.time), c.expected);
    }
    // An empty curve removes the member's curve.
    const auto version = clip->version();
    clip->SetCurve("", "Transform", "localPosition.x", AnimationCurve());
    EXPECT_TRUE(clip->curves().empty());
    // Removing a curve counts as a change too, so the version has to rise even though nothing was
    // added.
    EXPECT_GT(clip->version(), version);
}

} // namespace
