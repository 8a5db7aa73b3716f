// Scripts that try to break the host through the binding: userdata of the wrong kind, finalisers
// and other metamethods called by hand, strict globals, recursion, precompiled chunks, reaching
// into host functions with the debug library. Each must end in a Lua error (or do nothing
// harmful), never in a crash: the suite runs under AddressSanitizer as well.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/Stack.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using namespace Engine;

// A host value that is not an object: scripts hold it as a handle.
struct HostileToken {
    int value = 7;
};

// A record crossing as a table.
struct HostilePoint {
    using IsDescribedStruct = void;
    int x = 0;
    template <class R>
    static void Describe(R& r) {
        r.field("x", &HostilePoint::x);
    }
};

// An object with events of two handler types, handles, callbacks and same-named overloads
// beside single members taking the same parameter types.
class HostileProbe : public Object {
    CORVANE_OBJECT(HostileProbe, Object)
public:
    HostileProbe() : Object("hostile") {}

    int count = 0;
    // Serves as the sign of life: scripts and the check after them call Add(1, 2) and expect 3.
    int Add(int a, int b) { return a + b; }

    std::string Text(const std::string& s) { return "text " + s; }
    std::string Texts(const std::string& s) { return "text " + s; }
    std::string Texts(const std::string& a, const std::string& b) { return "texts " + a + b; }
    int Twice(int v) { return 2 * v; }
    int Twices(int v) { return 2 * v; }
    int Twices(int a, int b) { return a + b; }
    double Half(double v) { return v / 2; }
    double Halves(double v) { return v / 2; }
    double Halves(double a, double b) { return (a + b) / 2; }
    // The two overloads differ in the element type alone, so the argument count cannot decide
    // between them; the returned word tells which one ran.
    std::string Kinds(const std::vector<int>&) { return "integers"; }
    std::string Kinds(const std::vector<std::string>&) { return "strings"; }

    // Goes from host to script and back within one call, so a callback that calls Ask again nests
    // one more host call and one more script call; RecursionThroughCallbacks climbs this way until
    // the nesting limit stops it.
    int Ask(Delegate<int(int)> fn, int v) { return fn(v); }
    // Uses the object after the callback: the callback must not be able to free it.
    void Run(Delegate<void()> fn) {
        fn();
        ++count;
    }
    // Hands the new object straight to the caller and keeps no reference here, so a script that
    // calls it is the sole holder, unlike p, which the fixture holds too.
    static Ref<HostileProbe> New() { return Engine::New<HostileProbe>(); }

    Event<int>& ints() { return m_ints; }
    Event<std::string>& texts() { return m_texts; }

    template <class R>
    static void Describe(R& r) {
        r.field("count", &HostileProbe::count);
        r.method("Add", &HostileProbe::Add);
        r.method("Text", &HostileProbe::Text);
        // An overloaded name has no single address, so the cast picks the signature to register;
        // registering the same name again adds an overload to it.
        r.method("Texts", static_cast<std::string (HostileProbe::*)(const std::string&)>(&HostileProbe::Texts));
        r.method("Texts", static_cast<std::string (HostileProbe::*)(const std::string&, const std::string&)>(
                              &HostileProbe::Texts));
        r.method("Twice", &HostileProbe::Twice);
        r.method("Twices", static_cast<int (HostileProbe::*)(int)>(&HostileProbe::Twices));
        r.method("Twices", static_cast<int (HostileProbe::*)(int, int)>(&HostileProbe::Twices));
        r.method("Half", &HostileProbe::Half);
        r.method("Halves", static_cast<double (HostileProbe::*)(double)>(&HostileProbe::Halves));
        r.method("Halves", static_cast<double (HostileProbe::*)(double, double)>(&HostileProbe::Halves));
        r.method("Kinds", static_cast<std::string (HostileProbe::*)(const std::vector<int>&)>(&HostileProbe::Kinds));
        r.method("Kinds",
                 static_cast<std::string (HostileProbe::*)(const std::vector<std::string>&)>(&HostileProbe::Kinds));
        r.method("Ask", &HostileProbe::Ask);
        r.method("Run", &HostileProbe::Run);
        r.method("New", &HostileProbe::New);
        r.event("ints", &HostileProbe::ints);
        r.event("texts", &HostileProbe::texts);
    }

private:
    Event<int> m_ints;
    Event<std::string> m_texts;
};
CORVANE_DEFINE_TYPE(HostileProbe, "HostileProbe")
CORVANE_LUA_EXPORT(HostileProbe)

// Values that are not objects: handles, records, host callables; and the binding's tick.
Lua::LuaEnv* g_tickedEnv = nullptr;
struct HostileTools {
    // Lets a script tick its own VM from inside a running call. LuaHostile::SetUp must have set
    // the pointer first.
    static void Tick() { g_tickedEnv->Tick(); }
    static std::shared_ptr<HostileToken> MakeToken() { return std::make_shared<HostileToken>(); }
    static int UseToken(const std::shared_ptr<HostileToken>& t) { return t ? t->value : -1; }
    static int PointX(Delegate<HostilePoint()> fn) { return fn().x; }
    // A host callable with no script function behind it: Doubler()(4) gives 8 in a script, and
    // debug.getupvalue on it must find nothing.
    static Delegate<int(int)> Doubler() { return Delegate<int(int)>([](int v) { return 2 * v; }); }
};
CORVANE_LUA_EXPORT_AS(HostileTools, "HostileTools", [](auto& r) {
    r.method("MakeToken", &HostileTools::MakeToken);
    r.method("UseToken", &HostileTools::UseToken);
    r.method("PointX", &HostileTools::PointX);
    r.method("Doubler", &HostileTools::Doubler);
    r.method("Tick", &HostileTools::Tick);
})

// Described, not exported: its method is reached through reflection and reads memory only a
// HiddenHostile has.
class HiddenHostile : public HostileProbe {
    CORVANE_OBJECT(HiddenHostile, HostileProbe)
public:
    // Reads the last of the 64 ints, which lies past the end of a plain HostileProbe. Running it
    // on p would be an out-of-bounds read that AddressSanitizer can report, so the binding has to
    // check self before the call.
    int Secret() const { return m_secret[63]; }
    template <class R>
    static void Describe(R& r) {
        r.method("Secret", &HiddenHostile::Secret);
    }

private:
    int m_secret[64] = {};
};
CORVANE_DEFINE_TYPE(HiddenHostile, "HiddenHostile")

class LuaHostile : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;
    // This reference keeps the object's memory alive when a script finalises or destroys p, so the
    // checks after the script can still call it.
    Ref<HostileProbe> probe = Engine::New<HostileProbe>();
    void SetUp() override {
        LuaFixture::SetUp();
        env->SetGlobal("p", Variant(probe));
        // Passed as Ref<Object>, so the static type does not mention Secret; a script finds it
        // through the object's runtime type.
        env->SetGlobal("hidden", Variant(Ref<Object>(Engine::New<HiddenHostile>())));
        auto go = GameObject::Create("Runner");
        env->SetGlobal("runner", Variant(go->AddComponent<Behaviour>()));
        g_tickedEnv = env.get();
    }
    void TearDown() override {
        // probe is a member and outlives the base TearDown, so the script handlers left in its
        // events are removed before the base tears its part down.
        probe->ints().RemoveAll();
        probe->texts().RemoveAll();
        LuaFixture::TearDown();
    }
};

struct HostileCase {
    const char* name;
    const char* script;
    const char* outcome;  // the error the script ends with ("" when it runs to its end)
};

// googletest prints a parameter through this operator; without it a failing case would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const HostileCase& c) { return os << c.name; }

class LuaHostileScript : public LuaHostile, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(LuaHostileScript, EndsInALuaErrorOrHarmlessly) {
    const HostileCase& c = GetParam();
    std::string error = ErrorOf(c.script);
    // An empty outcome needs its own branch: find("") succeeds in every string, so the search
    // below would accept any error at all.
    if (*c.outcome == 0)
        EXPECT_EQ(error, "");
    else
        EXPECT_NE(error.find(c.outcome), std::string::npos) << "error: " << error;
    // The host side is still sound: both events fire what they hold, the object answers.
    probe->ints().Invoke(1);
    // A handler attached to the wrong event type would surface here: the function in
    // EventAddOnAnotherEventType, for instance, computes n + 1 and would be given "x".
    probe->texts().Invoke("x");
    EXPECT_EQ(probe->Add(1, 2), 3);
}

// Scripts call members with a dot where self must be chosen freely: p.ints.Add(p.texts, f) passes
// the string event as self to the integer event's Add. Finalisers are fetched into a local and
// called twice, so releasing must be repeatable and a later use must find the value marked as
// gone. Outcomes are matched as parts of the message, so those that leave out the position or the
// argument number still match. An empty outcome goes with asserts inside the script, which turn a
// wrong result into an error.
const HostileCase kHostileCases[] = {
    // Event proxies know their handler type.
    {"EventAddOnAHandle", "p.ints.Add(HostileTools.MakeToken(), function() end)",
     "bad argument #1 to 'Add' (Event(integer) expected, got userdata)"},
    {"EventAddOnAnotherEventType", "p.ints.Add(p.texts, function(n) return n + 1 end)",
     "bad argument #1 to 'Add' (Event(integer) expected, got Event(string))"},
    {"EventRemoveOnAnObject", "p.texts.Remove(p, print)", "(Event(string) expected, got HostileProbe)"},
    {"EventRemoveAllOnANumber", "p.ints.RemoveAll(5)", "(Event(integer) expected, got number)"},
    {"EventAfterItsFinaliser",
     "local e = p.ints; local gc = getmetatable(e).__gc; gc(e); gc(e); e:Add(function() end)",
     "attempt to use a released event"},
    {"EventOfADestroyedObject", "local e = p.ints; Object.DestroyImmediate(p); e:Add(function() end)",
     "attempt to use a destroyed HostileProbe"},

    // Finalisers called by hand, twice, and the userdata used afterwards.
    {"ObjectAfterItsFinaliser", "local gc = getmetatable(p).__gc; gc(p); gc(p); return p:Add(1, 2)",
     "attempt to use a destroyed HostileProbe"},
    {"HandleAfterItsFinaliser",
     "local t = HostileTools.MakeToken(); local gc = getmetatable(t).__gc; gc(t); gc(t); return HostileTools.UseToken(t)",
     "bad argument #1 to 'UseToken' (userdata expected, got userdata)"},
    {"CurveAfterItsFinaliser",
     "local c = AnimationCurve.Linear(0, 0, 1, 1); local gc = getmetatable(c).__gc; gc(c); gc(c);"
     "assert(c.length == 0); c:AddKey(0, 2); assert(c:Evaluate(0) == 2); gc(5)",
     "bad argument #1 to 'gc' (AnimationCurve expected, got number)"},
    {"FinalisersOfOtherKinds",
     "getmetatable(p).__gc(p.ints); getmetatable(p.ints).__gc(p); getmetatable(HostileTools.MakeToken()).__gc(p);"
     "getmetatable(p).__gc(5); getmetatable(p).__gc(); assert(p:Add(1, 2) == 3)",
     ""},
    {"FinaliserAsACloseHandler",
     "getmetatable(p).__close = getmetatable(p).__gc; do local x <close> = p end; return p.count",
     "attempt to use a destroyed HostileProbe"},

    // Other metamethods called by hand with the wrong self.
    {"ValueOperatorOnNumbers", "getmetatable(Vector3.New(1, 2, 3)).__add(1, 2)",
     "bad argument #1 to '__add' (Vector3 expected, got number)"},
    {"IndexOnANumber", "return getmetatable(p).__index(5, 'count')", "bad argument #1"},
    {"IndexOfAMethodOnANumber", "assert(getmetatable(p).__index(5, 'Add') == p.Add)", ""},
    {"NewIndexOnANumber", "getmetatable(p).__newindex(5, 'count', 1)", "bad argument #1"},
    {"ToStringOfANumber", "assert(getmetatable(p).__tostring(5) == 'null')", ""},
    {"ClassNewIndexOnANumber", "getmetatable(HostileProbe).__newindex(5, 'x', 1)",
     "bad argument #1 to '__newindex' (table expected, got number)"},
    {"ClassIndexOnANumber", "assert(getmetatable(HostileProbe).__index(5, 'x') == nil)", ""},
    {"ClassCallOnANumber", "getmetatable(GameObject).__call(5)", "attempt to index a number value"},

    // A member called with the wrong self.
    {"MethodOfAnotherClass", "HostileProbe.Add(GameObject('g'), 1, 2)",
     "bad argument #1 to 'Add' (HostileProbe expected, got GameObject)"},
    {"ReflectedMethodOnABaseObject", "local secret = hidden.Secret; return secret(p)",
     "(HiddenHostile expected, got HostileProbe)"},
    {"ReflectedMethodOnAValue", "local secret = hidden.Secret; return secret(Vector3.New())",
     "(HiddenHostile expected, got Vector3)"},
    {"ReflectedMethodOnItsOwnObject", "assert(hidden:Secret() == 0)", ""},

    // Objects scripts alone hold, destroyed while one of their members runs.
    {"TickWhileAMemberOfADestroyedObjectRuns",
     "local q = HostileProbe.New(); q:Run(function() Object.DestroyImmediate(q); HostileTools.Tick() end);"
     "return q.count",
     "attempt to use a destroyed HostileProbe"},

    // Recursion through host callbacks and routines.
    {"RecursionThroughCallbacks",
     "local function dive(n) return p:Ask(function(v) return dive(v + 1) end, n) end; dive(0)",
     "calls between the host and scripts nested too deeply (more than 160)"},

    // Precompiled chunks: Lua does not check their bytecode.
    {"LoadBinaryChunk", "local f, e = load(string.dump(function() end)); assert(not f); error(e)",
     "attempt to load a binary chunk (mode is 't')"},
    {"LoadBinaryChunkOnly", "local f, e = load(string.dump(function() end), 'x', 'b'); assert(not f); error(e)",
     "attempt to load a binary chunk (mode is '')"},
    {"LoadSourceText", "assert(load('return 1 + 1')() == 2); assert(load('return ...', 'x', 't', {})(3) == 3)",
     ""},
    {"DoFileOfABinaryChunk",
     "local name = os.tmpname(); local f = io.open(name, 'wb'); f:write(string.dump(function() end)); f:close();"
     "local ok, e = pcall(dofile, name); os.remove(name); error(e)",
     "attempt to load a binary chunk (mode is 't')"},
    {"RequireOfABinaryChunk",
     "local name = os.tmpname(); local f = io.open(name .. '.lua', 'wb'); f:write(string.dump(function() end));"
     "f:close(); package.path = name .. '.lua'; local ok, e = pcall(require, 'anything');"
     "os.remove(name .. '.lua'); os.remove(name); error(e)",
     "attempt to load a binary chunk (mode is 't')"},
    {"NativeLibraries", "assert(package.loadlib == nil); assert(#package.searchers == 2)", ""},

    // The debug library does not reach into host functions.
    {"RegistryIsOutOfReach", "assert(debug.getregistry == nil)", ""},
    {"UpvaluesOfHostFunctions",
     "local index = getmetatable(p).__index; assert(debug.getupvalue(index, 1) == nil);"
     "assert(debug.setupvalue(index, 1, {}) == nil); assert(debug.upvalueid(index, 1) == nil);"
     "assert(debug.getupvalue(HostileTools.Doubler(), 1) == nil); assert(p.count == 0 and HostileTools.Doubler()(4) == 8)",
     ""},
    {"UpvaluesOfScriptFunctions",
     "local up = 1; local function f() return up end; assert(debug.getupvalue(f, 1) == 'up');"
     "debug.setupvalue(f, 1, 5); assert(f() == 5)",
     ""},
    {"LocalsOfAHostCall",
     "p:Run(function() seen = {debug.getlocal(2, 1)}; set = debug.setlocal(2, 1, 5) end);"
     "assert(#seen == 0 and set == nil); local a = 1; assert(debug.getlocal(1, 1) == 'a')",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, LuaHostileScript, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Routines report their failures to the log and end; the script that started them goes on.
TEST_F(LuaHostile, RoutinesThatCannotRunEndWithALoggedError) {
    struct Case {
        const char* script;
        const char* logged;
    };
    // The first script starts a routine whose first step starts the next, so the starts nest
    // inside one another until the limit of 160 stops them. The second hands over the main thread,
    // which cannot be resumed. The third hands over the coroutine that is running at that moment,
    // while Lua resumes suspended ones only.
    const Case cases[] = {
        {"local function dive() runner:StartCoroutine(dive) end; dive()",
         "calls between the host and scripts nested too deeply (more than 160)"},
        {"runner:StartCoroutine(coroutine.running())", "the main thread cannot run as a routine"},
        {"coroutine.wrap(function() runner:StartCoroutine(coroutine.running()) end)()",
         "cannot resume non-suspended coroutine"},
    };
    for (const Case& c : cases) {
        // A capture per case, so a message logged by an earlier case cannot satisfy this one.
        CorvaneTest::LogCapture log;
        // The failure stays with the routine: the script that called StartCoroutine ends without
        // an error, and the text has to be found in the log instead.
        EXPECT_EQ(ErrorOf(c.script), "") << c.script;
        EXPECT_TRUE(log.Contains(c.logged)) << c.script;
        player.Frame();
    }
}

TEST_F(LuaHostile, ALoaderMayAddLoadersWhileItRuns) {
    Lua::LuaEnv* vm = env.get();
    // Longer than the buffer that common std::string implementations keep inside the object, so
    // the captured copy lives on the heap, and reading it from a destroyed closure would be a use
    // after free that AddressSanitizer can report.
    std::string reply = "return 'answered after adding loaders'";
    env->AddLoader([vm, reply](const std::string& name) -> std::optional<std::string> {
        if (name != "first") return std::nullopt;
        // Sixteen additions in the middle of a call make the collection of loaders grow; if that
        // moved or destroyed the running closure, returning reply after the loop would read a dead
        // capture.
        for (int i = 0; i < 16; ++i) vm->AddLoader([](const std::string&) { return std::nullopt; });
        return reply;
    });
    EXPECT_EQ(Eval("require('first')").AsString(), "answered after adding loaders");
}

TEST_F(LuaHostile, ObjectsComeBackAfterTheirFinaliserWasCalledByHand) {
    // Releases the script's hold on the object while the fixture's probe still keeps it alive, so
    // the object can be handed to the script a second time.
    Run("getmetatable(p).__gc(p)");
    env->SetGlobal("again", Variant(probe));
    // The same userdata, holding the object again.
    EXPECT_TRUE(Eval("again == p and p:Add(1, 2) == 3").AsBool());
}

TEST_F(LuaHostile, OverloadsConvertArgumentsAsSingleMembersDo) {
    struct Case {
        const char* single;
        const char* overloaded;
        Variant expected;
    };
    // Each pair sends the same argument to a lone member and to an overloaded one: '21' becomes 21
    // and doubles to 42, 3.0 has an exact integer value and gives 6, '3' becomes 3.0 and halves to
    // 1.5.
    const Case cases[] = {
        {"p:Text(5)", "p:Texts(5)", Variant(std::string("text 5"))},
        {"p:Twice('21')", "p:Twices('21')", Variant(42LL)},
        {"p:Twice(3.0)", "p:Twices(3.0)", Variant(6LL)},
        {"p:Half('3')", "p:Halves('3')", Variant(1.5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.single), c.expected) << c.single;
        EXPECT_EQ(Eval(c.overloaded), c.expected) << c.overloaded;
    }
    // What one does not take, the other does not either.
    EXPECT_NE(ErrorOf("return p:Twice(2.5)").find("bad argument #1 to 'Twice'"), std::string::npos);
    // With several candidates there is no single parameter to blame, so the message lists the
    // argument types. Lua calls integers and floats both 'number', which is why 2.5, refused for
    // its fraction, appears as (number).
    EXPECT_EQ(ErrorOf("return p:Twices(2.5)"), "test:1: no overload of 'Twices' takes (number)");
    EXPECT_EQ(ErrorOf("return p:Twices(1, 2, 3)"), "test:1: no overload of 'Twices' takes (number, number, number)");
    // Lists fit by their elements.
    EXPECT_EQ(Eval("p:Kinds({1, 2})").AsString(), "integers");
    EXPECT_EQ(Eval("p:Kinds({'a', 'b'})").AsString(), "strings");
    EXPECT_EQ(Eval("p:Texts('a', 1)").AsString(), "texts a1");
}

TEST_F(LuaHostile, StrictGlobalsRaiseInTheHostInsteadOfEndingIt) {
    // Reads and writes of absent globals now raise from a metamethod. A host call that touched _G
    // outside a protected call would end in Lua's panic handler and abort the process, so
    // GetGlobal, SetGlobal and GetInPath must catch the error and throw it as a LuaError.
    Run(R"(
        setmetatable(_G, {
            __index = function(_, k) error('undefined global ' .. k, 2) end,
            __newindex = function(_, k) error('assignment to undefined global ' .. k, 2) end,
        })
    )");
    // Gives an empty string when nothing is thrown, so the searches below then fail; exceptions of
    // other types pass through and fail the test.
    auto messageOf = [](auto&& fn) -> std::string {
        try {
            fn();
        } catch (const Lua::LuaError& e) {
            return e.message();
        }
        return "";
    };
    EXPECT_NE(messageOf([&] { env->GetGlobal("missing"); }).find("undefined global missing"), std::string::npos);
    EXPECT_NE(messageOf([&] { env->SetGlobal("fresh", Variant(1)); }).find("assignment to undefined global fresh"),
              std::string::npos);
    EXPECT_NE(messageOf([&] { env->GetInPath("missing.value"); }).find("undefined global missing"),
              std::string::npos);
    EXPECT_EQ(env->GetGlobal("p"), Variant(Ref<Object>(probe)));  // what exists reads as before
    // Host loaders are added to the package library's own searchers.
    Run("rawset(_G, 'package', nil)");
    // The global package is gone and reading it would raise, so AddLoader has to reach the
    // searchers by another way than the global name.
    env->AddLoader([](const std::string& name) -> std::optional<std::string> {
        if (name == "m") return std::string("return 5");
        return std::nullopt;
    });
    EXPECT_EQ(env->Evaluate("return require('m')").AsInteger(), 5);
}

TEST_F(LuaHostile, RecordsReadFromRaisingTablesRaiseInTheHost) {
    // The returned table is empty, so reading x falls to __index, which raises.
    Run("pointer = function() return setmetatable({}, {__index = function() error('no field here') end}) end");
    Variant fn = env->GetGlobal("pointer");
    auto ref = std::dynamic_pointer_cast<Lua::LuaRef>(fn.AsScript());
    ASSERT_TRUE(ref);
    // The function itself returns normally; the error comes when its result is read as a
    // HostilePoint, so that conversion needs protection just as the call does.
    try {
        Lua::CallFunction<HostilePoint>(*ref);  // from the host, outside any call from Lua
        FAIL() << "no error";
    } catch (const Lua::LuaError& e) {
        EXPECT_NE(e.message().find("no field here"), std::string::npos) << e.message();
    }
    EXPECT_EQ(Eval("HostileTools.PointX(function() return {x = 4} end)").AsInteger(), 4);
}

// An object owning a VM that its own scripts can reach: a script can make the host drop the
// VM while the VM is running that very script.
class VmOwner : public Object {
    CORVANE_OBJECT(VmOwner, Object)
public:
    // Once SetUp stores owner in a global there is a cycle: the owner holds the VM and the VM
    // holds the owner. Closing, disposing or clearing the global breaks it.
    std::unique_ptr<Lua::LuaEnv> env = std::make_unique<Lua::LuaEnv>();
    // Destroys the LuaEnv object, whereas Dispose closes the VM and leaves the object in place to
    // be asked about its state.
    void Close() { env.reset(); }
    void Dispose() { env->Dispose(); }
    template <class R>
    static void Describe(R& r) {
        r.method("Close", &VmOwner::Close);
        r.method("Dispose", &VmOwner::Dispose);
    }
};
CORVANE_DEFINE_TYPE(VmOwner, "VmOwner")
CORVANE_LUA_EXPORT(VmOwner)

class LuaHostileVm : public ::testing::Test {
protected:
    CorvaneTest::SteppedPlayer player;
    Ref<VmOwner> owner = Engine::New<VmOwner>();
    // Depends on owner being declared above it, since members are initialised in that order. It
    // does not own the VM, so after Close the tests look at owner->env or the log and leave this
    // pointer alone.
    Lua::LuaEnv* env = owner->env.get();
    void SetUp() override { env->SetGlobal("owner", Variant(owner)); }
};

TEST_F(LuaHostileVm, DisposingFromAScriptClosesTheVmWhenTheCallReturns) {
    // The rest of the chunk still runs; the VM closes as the outermost call returns.
    EXPECT_EQ(env->Evaluate("owner:Dispose(); local t = {} for i = 1, 100 do t[i] = {} end; return #t").AsInteger(),
              100);
    // Dispose leaves the LuaEnv object with owner, so it can still be queried here. The value 100
    // also shows that the result was read out before the state closed.
    EXPECT_TRUE(env->disposed());
    EXPECT_EQ(env->state(), nullptr);
    EXPECT_THROW(env->DoString("x = 1"), InvalidOperationException);
}

TEST_F(LuaHostileVm, DestroyingTheEnvironmentFromAScriptClosesTheVmWhenTheCallReturns) {
    // The collection after Close makes Lua walk its heap, so the state must stay open until the
    // chunk has ended.
    env->DoString("owner:Close(); collectgarbage()");
    EXPECT_EQ(owner->env, nullptr);
}

TEST_F(LuaHostileVm, AFinaliserThatDestroysTheEnvironmentClosesTheVmAfterTheCall) {
    std::weak_ptr<VmOwner> weak = owner;
    owner.reset();  // only the script holds the owner now
    // Clearing the global makes the userdata garbage; its finaliser then drops the last reference
    // to the owner, which destroys the LuaEnv in the middle of a collection.
    env->DoString("owner = nil; collectgarbage(); collectgarbage()");
    EXPECT_TRUE(weak.expired());
}

TEST_F(LuaHostileVm, RoutinesOfADisposedVmEndWithALoggedError) {
    auto go = GameObject::Create("Runner");
    env->SetGlobal("runner", Variant(go->AddComponent<Behaviour>()));
    env->DoString("steps = 0; runner:StartCoroutine(function() while true do steps = steps + 1; coroutine.yield() end end)");
    player.Frame();
    // The first step runs inside StartCoroutine and the second in the frame: 1 + 1 = 2.
    EXPECT_EQ(env->Evaluate("return steps").AsInteger(), 2);
    CorvaneTest::LogCapture log;
    owner->Close();
    player.RunFrames(3);
    EXPECT_TRUE(log.Contains("the Lua environment has been disposed"));
    // Three frames but one exception: the routine ends at its first failed step and is not tried
    // again.
    EXPECT_EQ(log.Count(LogType::Exception), 1u);
}

} // namespace
