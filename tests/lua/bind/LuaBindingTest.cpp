// The binding layer: host objects, values, overloads, callbacks and errors across the boundary.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <numeric>

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using namespace Engine;

// A host class with one of every member shape.
class BindProbe : public Object {
    CORVANE_OBJECT(BindProbe, Object)
public:
    BindProbe() : Object("probe") {}

    int count = 0;
    std::string label = "start";

    int Add(int a, int b) { return a + b; }
    std::string Pick(int) { return "int"; }
    std::string Pick(const std::string&) { return "string"; }
    std::string Pick(int, int) { return "two"; }
    std::string Pick(BindProbe*) { return "probe"; }
    double ratio() const { return m_ratio; }
    void set_ratio(double r) { m_ratio = r; }
    int level() const { return 7; }
    void Fail() { throw ArgumentException("probe failed"); }
    void Keep(Delegate<void(int)> cb) { m_callback = std::move(cb); }
    bool Drop(Delegate<void(int)> cb) {
        if (!(m_callback == cb)) return false;
        m_callback = nullptr;
        return true;
    }
    void Fire(int v) {
        if (m_callback) m_callback(v);
    }
    int Ask(Delegate<int(int)> fn) { return fn(20); }
    Ref<BindProbe> Self() { return SelfRef<BindProbe>(); }
    std::vector<int> Numbers() const { return {1, 2, 3}; }
    int Sum(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }

    Event<int>& changed() { return m_changed; }
    static Event<std::string>& announced() {
        static Event<std::string> e;
        return e;
    }

    static int Twice(int v) { return 2 * v; }
    static Ref<BindProbe> New() { return Engine::New<BindProbe>(); }
    static int& Shared() {
        static int v = 0;
        return v;
    }
    static int shared() { return Shared(); }
    static void set_shared(int v) { Shared() = v; }

    template <class R>
    static void Describe(R& r) {
        r.field("count", &BindProbe::count);
        r.field("label", &BindProbe::label);
        r.method("Add", &BindProbe::Add);
        r.method("Pick", static_cast<std::string (BindProbe::*)(int)>(&BindProbe::Pick));
        r.method("Pick", static_cast<std::string (BindProbe::*)(const std::string&)>(&BindProbe::Pick));
        r.method("Pick", static_cast<std::string (BindProbe::*)(int, int)>(&BindProbe::Pick));
        r.method("Pick", static_cast<std::string (BindProbe::*)(BindProbe*)>(&BindProbe::Pick));
        r.property("ratio", &BindProbe::ratio, &BindProbe::set_ratio);
        r.property("level", &BindProbe::level);
        r.method("Fail", &BindProbe::Fail);
        r.method("Keep", &BindProbe::Keep);
        r.method("Drop", &BindProbe::Drop);
        r.method("Fire", &BindProbe::Fire);
        r.method("Ask", &BindProbe::Ask);
        r.method("Self", &BindProbe::Self);
        r.method("Numbers", &BindProbe::Numbers);
        r.method("Sum", &BindProbe::Sum);
        r.method("Twice", &BindProbe::Twice);
        r.method("New", &BindProbe::New);
        r.property("shared", &BindProbe::shared, &BindProbe::set_shared);
        r.event("changed", &BindProbe::changed);
        r.event("announced", &BindProbe::announced);
    }

private:
    double m_ratio = 0.5;
    Delegate<void(int)> m_callback;
    Event<int> m_changed;
};
CORVANE_DEFINE_TYPE(BindProbe, "BindProbe")
CORVANE_LUA_EXPORT(BindProbe)

// Described but not exported: reachable through reflection only.
class HiddenProbe : public BindProbe {
    CORVANE_OBJECT(HiddenProbe, BindProbe)
public:
    int secret() const { return 42; }
    template <class R>
    static void Describe(R& r) {
        r.property("secret", &HiddenProbe::secret);
    }
};
CORVANE_DEFINE_TYPE(HiddenProbe, "HiddenProbe")

class LuaBinding : public CorvaneTest::LuaFixture {
protected:
    Ref<BindProbe> probe = Engine::New<BindProbe>();
    void SetUp() override {
        LuaFixture::SetUp();
        env->SetGlobal("probe", Variant(probe));
    }
};

TEST_F(LuaBinding, MembersFieldsAndPropertiesReadAndWrite) {
    Run("probe.count = probe:Add(2, 3); probe.label = 'set'; probe.ratio = 0.25");
    EXPECT_EQ(probe->count, 5);
    EXPECT_EQ(probe->label, "set");
    EXPECT_DOUBLE_EQ(probe->ratio(), 0.25);
    EXPECT_EQ(Eval("probe.level").AsInteger(), 7);
    EXPECT_EQ(Eval("BindProbe.Twice(21)").AsInteger(), 42);
    Run("BindProbe.shared = 9");
    EXPECT_EQ(BindProbe::shared(), 9);
    EXPECT_EQ(Eval("BindProbe.shared").AsInteger(), 9);
    EXPECT_EQ(ErrorOf("probe.level = 1"), "test:1: property 'level' is read only");
    EXPECT_EQ(Eval("probe.missing"), Variant());
}

TEST_F(LuaBinding, OneUserdataPerObject) {
    Run("t = {}; t[probe] = 1; same = probe:Self() == probe and t[probe:Self()] == 1");
    EXPECT_TRUE(Eval("same").AsBool());
    EXPECT_EQ(env->cachedObjects(), 1u);
    EXPECT_EQ(Eval("tostring(probe)").AsString(), "BindProbe: probe");
    Run("t = nil");
}

TEST_F(LuaBinding, OverloadsChosenByCountAndType) {
    struct Case {
        const char* call;
        const char* expected;
    };
    for (const Case& c : {Case{"probe:Pick(1)", "int"}, Case{"probe:Pick('x')", "string"},
                          Case{"probe:Pick(1, 2)", "two"}, Case{"probe:Pick(probe)", "probe"}}) {
        EXPECT_EQ(Eval(c.call).AsString(), c.expected) << c.call;
    }
    EXPECT_EQ(ErrorOf("probe:Pick(true)"), "test:1: no overload of 'Pick' takes (boolean)");
}

TEST_F(LuaBinding, ArgumentErrorsNameTheArgumentAndType) {
    EXPECT_EQ(ErrorOf("probe:Add(1, 'x')"), "test:1: bad argument #2 to 'Add' (integer expected, got string)");
    EXPECT_EQ(ErrorOf("BindProbe.Twice({})"), "test:1: bad argument #1 to 'Twice' (integer expected, got table)");
    EXPECT_EQ(ErrorOf("BindProbe.Add({}, 1, 2)"), "test:1: bad argument #1 to 'Add' (BindProbe expected, got table)");
}

TEST_F(LuaBinding, HostExceptionsBecomeScriptErrorsAndBack) {
    EXPECT_EQ(ErrorOf("probe:Fail()"), "test:1: probe failed");
    // A script error raised inside a callback comes back to the host with its traceback.
    Run("probe:Keep(function(v) error('bad ' .. v) end)");
    try {
        probe->Fire(3);
        FAIL() << "no error";
    } catch (const Lua::LuaError& e) {
        EXPECT_EQ(e.message(), "test:1: bad 3");
        EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
    }
    Run("probe:Drop(nil)");
    probe->Keep(nullptr);
}

TEST_F(LuaBinding, ScriptFunctionsKeepTheirIdentityAsCallbacks) {
    Run("got = 0; f = function(v) got = got + v end; probe:Keep(f); probe:Fire(4)");
    EXPECT_EQ(Eval("got").AsInteger(), 4);
    EXPECT_FALSE(Eval("probe:Drop(function() end)").AsBool());
    EXPECT_TRUE(Eval("probe:Drop(f)").AsBool());
    EXPECT_EQ(Eval("probe:Ask(function(x) return x + 1 end)").AsInteger(), 21);
    Run("f = nil");
}

TEST_F(LuaBinding, EventsSubscribeAndUnsubscribeByTheSameFunction) {
    Run("seen = {}; f = function(v) seen[#seen + 1] = v end; probe.changed:Add(f)");
    probe->changed().Invoke(1);
    EXPECT_FALSE(Eval("probe.changed:Remove(function() end)").AsBool());
    EXPECT_TRUE(Eval("probe.changed:Remove(f)").AsBool());
    probe->changed().Invoke(2);
    EXPECT_EQ(Eval("#seen").AsInteger(), 1);
    Run("BindProbe.announced:Add(function(s) said = s end)");
    BindProbe::announced().Invoke("hello");
    EXPECT_EQ(Eval("said").AsString(), "hello");
    BindProbe::announced().RemoveAll();
    Run("f = nil; seen = nil");
}

TEST_F(LuaBinding, DroppedReferencesAreReleasedAtTheTick) {
    Run("probe:Keep(function() end)");
    EXPECT_EQ(env->liveReferences(), 1u);
    probe->Keep(nullptr);
    EXPECT_EQ(env->liveReferences(), 1u);  // queued, not yet released
    env->Tick();
    EXPECT_EQ(env->liveReferences(), 0u);
}

TEST_F(LuaBinding, ListsCrossAsSequences) {
    EXPECT_EQ(Eval("#probe:Numbers()").AsInteger(), 3);
    EXPECT_EQ(Eval("probe:Sum({4, 5, 6})").AsInteger(), 15);
    EXPECT_EQ(ErrorOf("probe:Sum({1, 'x'})"), "test:1: bad argument #1 to 'Sum' (integer[] expected, got table)");
}

TEST_F(LuaBinding, ClassCallConstructsThroughNew) {
    EXPECT_EQ(Eval("BindProbe():Add(1, 1)").AsInteger(), 2);
    EXPECT_EQ(Eval("BindProbe.New().label").AsString(), "start");
}

TEST_F(LuaBinding, DescribedButUnexportedMembersThroughReflection) {
    env->SetGlobal("hidden", Variant(Engine::New<HiddenProbe>()));
    EXPECT_EQ(Eval("hidden.secret").AsInteger(), 42);
    EXPECT_EQ(Eval("hidden:Add(1, 2)").AsInteger(), 3);  // the exported base's members
    Run("hidden = nil");
}

TEST(LuaBindingObjects, DestroyedObjectReadsAsNull) {
    CorvaneTest::SteppedPlayer player;
    Lua::LuaEnv env;
    auto probe = Engine::New<BindProbe>();
    env.SetGlobal("probe", Variant(probe));
    env.DoString("keep = probe");
    Object::DestroyImmediate(probe);
    EXPECT_TRUE(env.Evaluate("return IsNull(keep)").AsBool());
    EXPECT_EQ(env.Evaluate("return tostring(keep)").AsString(), "null");
    try {
        env.DoString("return keep:Add(1, 2)", "test");
        FAIL();
    } catch (const Lua::LuaError& e) {
        EXPECT_EQ(e.message(), "test:1: attempt to use a destroyed BindProbe");
    }
    // Pushing a destroyed object gives nil; the tick lets go of its memory.
    env.SetGlobal("again", Variant(probe));
    EXPECT_TRUE(env.Evaluate("return again == nil").AsBool());
    std::weak_ptr<BindProbe> weak = probe;
    probe.reset();
    player.Frame();
    EXPECT_FALSE(weak.expired());  // the script's userdata still holds it
    env.Tick();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(env.cachedObjects(), 0u);
}

TEST(LuaBindingEnv, DisposedEnvironmentMakesReferencesInert) {
    auto env = std::make_unique<Lua::LuaEnv>();
    auto probe = Engine::New<BindProbe>();
    env->SetGlobal("probe", Variant(probe));
    env->DoString("probe:Keep(function() end)");
    env->Dispose();
    EXPECT_THROW(probe->Fire(1), InvalidOperationException);
    probe->Keep(nullptr);  // dropping it after the VM is gone is harmless
    env.reset();
}

TEST(LuaBindingEnv, SyntaxErrorsAndLoaders) {
    Lua::LuaEnv env(Lua::LuaEnv::Options{.fileSearchers = false});
    EXPECT_THROW(env.DoString("x = = 1"), Lua::LuaError);
    env.AddLoader([](const std::string& name) -> std::optional<std::string> {
        if (name == "refused") throw InvalidOperationException("refused has invalid signature!");
        if (name == "m") return std::string("return {v = 5}");
        return std::nullopt;
    });
    EXPECT_EQ(env.Evaluate("return require('m').v").AsInteger(), 5);
    try {
        env.DoString("require('refused')", "chunk");
        FAIL();
    } catch (const Lua::LuaError& e) {
        EXPECT_NE(e.message().find("refused has invalid signature!"), std::string::npos) << e.message();
    }
    try {
        env.DoString("require('absent')", "chunk");
        FAIL();
    } catch (const Lua::LuaError& e) {
        EXPECT_NE(e.message().find("module 'absent' not found"), std::string::npos) << e.message();
        EXPECT_EQ(e.message().find("no file"), std::string::npos) << "file searchers must be off";
    }
    EXPECT_EQ(env.GetInPath("package.loaded.m.v").AsInteger(), 5);
    EXPECT_TRUE(env.GetInPath("package.nothing.here").IsEmpty());
}

} // namespace
