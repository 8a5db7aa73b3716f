// The host's animator as scripts see it: states by name or name hash, speed, triggers, the
// playing state's record; and the clip and controller assets it plays.
#include <string>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/object/GameObject.h"
#include "lua/bind/exports/AnimValues.h"
#include "lua/bind/ClassBuilder.h"

namespace Engine::Lua {

namespace {

// A free function with the animator as its first parameter, so r.extension can offer it as a
// method. The call leaves the start time out, and Play itself decides where the state begins.
void PlayOnLayer(Animator& a, const std::string& state, int layer) { a.Play(state, layer); }
void PlayHash(Animator& a, int hash) { a.Play(hash); }
// Hash and layer are both plain ints, so position alone tells them apart: the hash comes first.
// Swapping them would still compile.
void PlayHashOnLayer(Animator& a, int hash, int layer) { a.Play(hash, layer); }
// The time is handed on as the script gave it; whatever happens outside 0..1 is up to Play.
void PlayAt(Animator& a, const std::string& state, int layer, float normalizedTime) {
    a.Play(state, layer, normalizedTime);
}
void PlayHashAt(Animator& a, int hash, int layer, float normalizedTime) { a.Play(hash, layer, normalizedTime); }

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

CORVANE_LUA_EXPORT_AS(Animator, "Animator", [](auto& r) {
    r.summary("Plays one state at a time: clips of its controller, speeds, triggers, animation events.");
    // A getter and setter pair makes a member writable from Lua. Members registered with a getter
    // alone, such as currentState below, can only be read.
    r.property("states", &Animator::states, &Animator::set_states);
    r.property("events", &Animator::events, &Animator::set_events);
    r.property("currentState", &Animator::currentState);
    r.property("currentStateTime", &Animator::currentStateTime);
    r.property("runtimeAnimatorController", &Animator::runtimeAnimatorController,
               &Animator::set_runtimeAnimatorController);
    r.property("isInitialized", &Animator::isInitialized);
    r.property("speed", &Animator::speed, &Animator::set_speed);
    r.property("updateMode", &Animator::updateMode, &Animator::set_updateMode);
    r.method("HasState", &Animator::HasState);
    // Play is overloaded, so its bare address would be ambiguous; the cast picks the form that
    // takes just a state name.
    r.method("Play", static_cast<void (Animator::*)(const std::string&)>(&Animator::Play));
    // The forms of Play are told apart by the first argument, a name or a hash, and by the
    // argument count: ("Run", 0) fits PlayOnLayer and ("Run", 0, 0.5) fits PlayAt.
    r.extension("Play", &L::PlayOnLayer);
    r.extension("Play", &L::PlayAt);
    r.extension("Play", &L::PlayHash);
    r.extension("Play", &L::PlayHashOnLayer);
    r.extension("Play", &L::PlayHashAt);
    r.method("StringToHash", &Animator::StringToHash);
    r.method("SetTrigger", &Animator::SetTrigger);
    r.method("ResetTrigger", &Animator::ResetTrigger);
    r.method("IsTriggerSet", &Animator::IsTriggerSet);
    // The record reaches Lua as a value box, which is why AnimValues.h is included. It is a
    // snapshot: a script that follows a state's progress has to ask again.
    r.method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo);
    r.method("Rebind", &Animator::Rebind);
})

CORVANE_LUA_EXPORT_AS(AnimatorStateInfo, "AnimatorStateInfo", [](auto& r) {
    r.summary("What an animator plays: the state's name hashes, normalised time, length, speed.");
    // These fields belong to the script's own copy of the record, so nothing done to them reaches
    // the animator that gave it.
    r.field("shortNameHash", &AnimatorStateInfo::shortNameHash);
    r.field("fullPathHash", &AnimatorStateInfo::fullPathHash);
    r.field("normalizedTime", &AnimatorStateInfo::normalizedTime);
    r.field("length", &AnimatorStateInfo::length);
    r.field("speed", &AnimatorStateInfo::speed);
    r.field("loop", &AnimatorStateInfo::loop);
    r.method("IsName", &AnimatorStateInfo::IsName);
})

CORVANE_LUA_EXPORT_AS(AnimationClip, "AnimationClip", [](auto& r) {
    r.summary("Curves over time that drive members of the objects below an animator.");
    // The unary plus turns the captureless lambda into a plain function pointer, whose type spells
    // out the arguments and the result.
    r.method("New", +[] { return Engine::New<AnimationClip>(); });
    r.property("length", &AnimationClip::length, &AnimationClip::set_length);
    r.property("wrapMode", &AnimationClip::wrapMode, &AnimationClip::set_wrapMode);
    r.property("isLooping", &AnimationClip::isLooping);
    r.method("SetCurve", &AnimationClip::SetCurve);
    r.method("ClearCurves", &AnimationClip::ClearCurves);
    r.method("SampleAnimation", &AnimationClip::SampleAnimation);
})

CORVANE_LUA_EXPORT_AS(AnimatorController, "AnimatorController", [](auto& r) {
    r.summary("The states, clips and trigger transitions an animator plays.");
    r.property("animationClips", &AnimatorController::animationClips);
})

namespace {
// The enumeration is registered as a side effect of initialising this constant, which nothing
// reads, hence maybe_unused. It happens only if this object file is linked into the program.
[[maybe_unused]] const bool corvane_lua_animator_update_mode = Engine::Lua::ExportEnum<AnimatorUpdateMode>(
    "AnimatorUpdateMode", {{"Normal", AnimatorUpdateMode::Normal}, {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
} // namespace
