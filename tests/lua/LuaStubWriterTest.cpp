/*
 * Checks the Lua annotation stubs that LuaStubWriter produces for editors. SampleApi builds a
 * small exported API by hand, and the tests compare the writer's text with expected fragments and
 * its output folder with an expected list of files. ExpectWellFormed holds a text to two separate
 * checks: the real Lua compiler must accept it, and its annotation lines, which Lua sees as mere
 * comments, must pass IsAnnotation, which leaves the types to TypeParser. Since a lax grammar
 * would hide mistakes of the writer, the grammar has a test of its own, and the last test puts the
 * really registered API through the same checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lua/bind/ClassRegistry.h"
#include "lua/bind/LuaStubWriter.h"
#include "support/TempDir.h"

using namespace Engine::Lua;

namespace {

// An empty result stands for a function that returns nothing and gets no return annotation. A
// parameter with an empty name is numbered by the writer.
ExportedOverload Overload(std::vector<ExportedParameter> parameters, std::string result = {}) {
    ExportedOverload o;
    o.parameters = std::move(parameters);
    o.result = std::move(result);
    return o;
}

// The kind decides between the colon and the dot in the stub. Metamethods are built here as static
// methods too and get their own kind in SampleApi.
ExportedMember Method(std::string name, std::vector<ExportedOverload> overloads, bool isStatic = false) {
    ExportedMember m;
    m.name = std::move(name);
    m.kind = isStatic ? ExportKind::StaticMethod : ExportKind::Method;
    m.overloads = std::move(overloads);
    return m;
}

// For members without a parameter list. An event may have an empty type, which the writer turns
// into "fun()".
ExportedMember Value(std::string name, ExportKind kind, std::string type) {
    ExportedMember m;
    m.name = std::move(name);
    m.kind = kind;
    m.type = std::move(type);
    return m;
}

// A small exported API that touches every kind of member the writer knows.
struct Api {
    std::vector<ExportedClass> classes;
    std::vector<ExportedEnum> enums;
};

Api SampleApi() {
    Api api;
    ExportedClass object;
    object.name = "Object";
    object.members = {Value("name", ExportKind::Property, "string")};

    ExportedClass go;
    go.name = "GameObject";
    go.base = "Object";
    go.constructible = true;
    // The line break has to be replaced in the stub: "Line two." on a line of its own would be
    // outside the comment and would not compile.
    go.summary = "A scene object.\nLine two.";
    go.members = {
        Value("activeSelf", ExportKind::Property, "boolean"),
        Method("SetActive", {Overload({{"value", "boolean"}})}),
        Method("GetComponent", {Overload({{"type", "string"}}, "Component?"), Overload({{"", "integer"}}, "Component?")}),
        Method("Find", {Overload({{"name", "string"}}, "GameObject?")}, true),
        Value("count", ExportKind::StaticProperty, "integer"),
        Value("MaxDepth", ExportKind::Constant, "integer"),
    };

    ExportedClass button;
    button.name = "NButton";
    // Button is not among the exported classes; the stub still has to name it as the base.
    button.base = "Button";
    // Unnamed parameters are numbered by their position and not by a count of unnamed ones:
    // SetLabels becomes (arg1, end_, arg3), where the keyword `end` gets an underscore.
    button.members = {
        Value("onClick", ExportKind::Event, "fun()"),
        Value("onClickn", ExportKind::Event, "fun(btn: NButton)"),
        Value("onAnyClick", ExportKind::StaticEvent, ""),
        Method("SetLabels", {Overload({{"", "string[]"}, {"end", "integer"}, {"", "fun(i: integer): string"}}, "any")}),
    };

    ExportedClass shop;  // static only, under a dotted name, with names that are Lua keywords
    shop.name = "UI.Shop";
    // Lua does not accept a keyword after a dot or colon, so these two must be written as
    // bracketed string keys. The function for "repeat" then needs an explicit self parameter,
    // because the colon form that supplies it is not available.
    shop.members = {
        Method("Open", {Overload({})}, true),
        Method("repeat", {Overload({{"times", "integer"}})}),
        Value("end", ExportKind::Property, "number"),
    };

    ExportedClass vector;
    vector.name = "Vector3";
    vector.constructible = true;
    // `__eq` is here to be left out: the expected text goes straight from the unm operator to the
    // overloads.
    vector.members = {
        Method("New", {Overload({}), Overload({{"x", "number"}, {"y", "number"}, {"z", "number?"}})}, true),
        Value("x", ExportKind::Property, "number"),
        Method("__add", {Overload({{"a", "Vector3"}, {"b", "Vector3"}}, "Vector3")}, true),
        Method("__mul", {Overload({{"a", "Vector3"}, {"b", "number"}}, "Vector3")}, true),
        Method("__unm", {Overload({{"a", "Vector3"}}, "Vector3")}, true),
        Method("__eq", {Overload({{"a", "Vector3"}, {"b", "Vector3"}}, "boolean")}, true),
    };
    // Method() knows only static and instance methods, so the last four members are given their
    // kind afterwards. With six members these are indexes 2 to 5; the metamethods must therefore
    // stay at the end of the list.
    for (std::size_t i = vector.members.size() - 4; i < vector.members.size(); ++i)
        vector.members[i].kind = ExportKind::Metamethod;

    api.classes = {object, go, button, shop, vector};
    api.enums = {{"KeyCode", {{"A", 97}, {"Space", 32}}}, {"UI.Align", {{"Start", 0}, {"end", 2}}}};
    return api;
}

// --- A grammar of the annotations the writer emits -------------------------------------------

class TypeParser {
public:
    // A recursive descent parser: Type joins Postfix parts with '|', Postfix adds suffixes to a
    // Primary, and Primary comes back to Type for nested types. It never steps back, so after a
    // failure the position is of no further use. The parser keeps a view, so the text must outlive
    // it.
    explicit TypeParser(std::string_view s) : m_s(s) {}

    // The whole text is one type.
    bool ParseAll() { return Type() && (Skip(), m_i == m_s.size()); }
    // A type, leaving the rest (for "name type" forms the caller splits first).
    bool Type() {
        // Suffixes bind tighter than '|': "string[]|nil" is an array of strings or nil.
        if (!Postfix()) return false;
        while (Eat("|"))
            if (!Postfix()) return false;
        return true;
    }

private:
    void Skip() {
        while (m_i < m_s.size() && m_s[m_i] == ' ') ++m_i;
    }
    // Skips spaces before the token. On a mismatch the spaces stay skipped but the token is left
    // for the next attempt, which is what lets callers try alternatives in turn. m_i never passes
    // the end, so substr cannot throw.
    bool Eat(std::string_view t) {
        Skip();
        if (m_s.substr(m_i, t.size()) != t) return false;
        m_i += t.size();
        return true;
    }
    // Takes the longest run of letters, digits, underscores and inner dots and judges it
    // afterwards: "UI.Shop" passes, while "1x" and "UI." fail.
    bool Name() {
        Skip();
        std::size_t start = m_i;
        while (m_i < m_s.size() && (std::isalnum(static_cast<unsigned char>(m_s[m_i])) || m_s[m_i] == '_' ||
                                    (m_s[m_i] == '.' && m_i > start)))
            ++m_i;
        return m_i > start && !std::isdigit(static_cast<unsigned char>(m_s[start])) && m_s[m_i - 1] != '.';
    }
    bool Postfix() {
        if (!Primary()) return false;
        // Suffixes may repeat and mix, as in "string[]?". Each round moves the position forward,
        // so the loop ends.
        while (Eat("[]") || Eat("?")) {
        }
        return true;
    }
    bool Primary() {
        if (Eat("(")) return Type() && Eat(")");
        // Must be tried before Name, which would accept "fun" as an ordinary type name and leave
        // the parenthesis unread. The parenthesis is part of the token, so a name that merely
        // begins with "fun" still reaches Name.
        if (Eat("fun(")) {
            if (!Eat(")")) {
                do {
                    // The dots may stand alone or carry a type, as in "...: any".
                    if (Eat("...")) {
                        if (Eat(":") && !Type()) return false;
                    } else if (!Name() || !Eat(":") || !Type()) {
                        return false;
                    }
                } while (Eat(","));
                if (!Eat(")")) return false;
            }
            // The result is optional and is read as a full Type, so in "fun(): string?|nil" the
            // suffix and the union belong to the result and not to the function.
            return !Eat(":") || Type();
        }
        if (!Name()) return false;
        // Type arguments, as in "Event<fun(btn: NButton)>"; at least one is required.
        if (Eat("<")) {
            do {
                if (!Type()) return false;
            } while (Eat(","));
            return Eat(">");
        }
        return true;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

// Empty text is no type, which is how "---@param x" without a type gets refused.
bool IsType(std::string_view s) { return TypeParser(s).ParseAll(); }

bool IsName(std::string_view s, bool dotted) {
    // The test for empty text comes first because s[0], front() and back() need at least one
    // character.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) || s.front() == '.' || s.back() == '.') return false;
    return std::all_of(s.begin(), s.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (dotted && c == '.');
    });
}

// "head rest" split at the first space.
std::pair<std::string_view, std::string_view> Split(std::string_view s) {
    // Only the first space counts, so a type with spaces stays whole: "cb fun(a: integer)" gives
    // "cb" and "fun(a: integer)".
    auto at = s.find(' ');
    if (at == std::string_view::npos) return {s, {}};
    return {s.substr(0, at), s.substr(at + 1)};
}

// Accepts just the tags handled below, each with its own form; anything else, such as the misspelt
// "feild", falls through to the final false.
bool IsAnnotation(std::string_view line) {
    if (line.substr(0, 4) != "---@") return false;
    auto [tag, rest] = Split(line.substr(4));
    if (tag == "meta") return rest.empty();
    if (tag == "class") {
        auto [name, base] = Split(rest);
        // The one generic form allowed, needed for "Event<T>"; IsName would refuse the angle
        // brackets.
        if (name.ends_with("<T>")) name.remove_suffix(3);
        if (!IsName(name, true)) return false;
        // For "UI.Shop : Object" the split leaves ": Object" as the base. "Name :Base" leaves
        // ":Base", which lacks the space after the colon and is refused.
        return base.empty() || (base.substr(0, 2) == ": " && IsName(base.substr(2), true));
    }
    if (tag == "enum") return IsName(rest, true);
    if (tag == "field" || tag == "param") {
        auto [name, type] = Split(rest);
        // A key such as ["end"], which only a field may have. The brackets and quotes take four
        // characters, so a length above 4 means that the key is not empty.
        bool quotedKey = tag == "field" && name.size() > 4 && name.substr(0, 2) == "[\"" && name.ends_with("\"]");
        return (quotedKey || IsName(name, false)) && IsType(type);
    }
    if (tag == "return" || tag == "type") return IsType(rest);
    // IsType alone would let a plain name through, but an overload has to be a function.
    if (tag == "overload") return rest.substr(0, 4) == "fun(" && IsType(rest);
    if (tag == "operator") {
        // Splits "add(Vector3): Vector3" into the operator with its operand and the result type.
        auto colon = rest.find(": ");
        if (colon == std::string_view::npos || !IsType(rest.substr(colon + 2))) return false;
        std::string_view op = rest.substr(0, colon);
        auto paren = op.find('(');
        // A unary operator has no operand in parentheses, as in "unm: Vector3".
        if (paren == std::string_view::npos) return IsName(op, false);
        // The closing parenthesis is tested before the operand is cut out: for "add(" the length
        // op.size() - paren - 2 would be 4 - 3 - 2 and wrap around. For "add(Vector3)" it is 12 -
        // 3 - 2 = 7, exactly the operand.
        return IsName(op.substr(0, paren), false) && op.back() == ')' &&
               IsType(op.substr(paren + 1, op.size() - paren - 2));
    }
    return false;
}

// The line ends are dropped, and a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The chunk compiles as Lua; the message of the failure otherwise.
std::string CompileError(const std::string& text, const std::string& chunkName) {
    // The chunk is compiled but not run, so the state needs no libraries and the names in the stub
    // need not exist.
    lua_State* L = luaL_newstate();
    // The leading '=' makes Lua use the chunk name as it stands in its messages.
    int rc = luaL_loadbuffer(L, text.data(), text.size(), ("=" + chunkName).c_str());
    // The message belongs to the Lua state, so it is copied before lua_close frees it.
    std::string error = rc == LUA_OK ? "" : lua_tostring(L, -1);
    lua_close(L);
    return error;
}

void ExpectWellFormed(const std::string& text, const std::string& chunkName) {
    SCOPED_TRACE(chunkName);
    EXPECT_EQ(CompileError(text, chunkName), "");
    for (const auto& line : Lines(text)) {
        // Plain "---" lines carry a free summary text and have no grammar to check.
        if (line.starts_with("---@")) {
            EXPECT_TRUE(IsAnnotation(line)) << line;
        }
    }
    EXPECT_TRUE(text.starts_with("---@meta\n"));
}

// Moves on by one character after each match, so overlapping matches count as well.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST(LuaStubWriter, AnnotatesEveryKindOfMember) {
    Api api = SampleApi();
    std::string text = LuaStubWriter::Write(api.classes, api.enums);
    // Fragments and not the whole text, so the order of the declarations among each other is left
    // open. A leading "\n" ties a fragment to the start of a line.
    const char* expected[] = {
        // The shared event type, declared once.
        "---@class Event<T>\nEvent = {}\n\n---@param fn T\nfunction Event:Add(fn) end\n\n---@param fn T\n"
        "function Event:Remove(fn) end\n",
        // Classes, bases, summaries on one line, properties.
        "---A scene object. Line two.\n---@class GameObject : Object\n---@field activeSelf boolean\n",
        "---@class Object\n---@field name string\nObject = {}\n",
        // Instance methods with ':', overloads, numbered parameters.
        "\n---@param value boolean\nfunction GameObject:SetActive(value) end\n",
        "\n---@param type string\n---@return Component?\n---@overload fun(arg1: integer): Component?\n"
        "function GameObject:GetComponent(type) end\n",
        // Static methods with '.', static members as fields of the class table.
        "\n---@param name string\n---@return GameObject?\nfunction GameObject.Find(name) end\n",
        "\n---@type integer\nGameObject.count = nil\n",
        "\n---@type integer\nGameObject.MaxDepth = nil\n",
        // Constructible without a registered New: callable class and a generic New.
        "---@overload fun(...): GameObject\nGameObject = {}\n",
        "\n---@return GameObject\nfunction GameObject.New(...) end\n",
        // Events on instances and on the class.
        "---@field onClick Event<fun()>\n---@field onClickn Event<fun(btn: NButton)>\n",
        "\n---@type Event<fun()>\nNButton.onAnyClick = nil\n",
        "\n---@param arg1 string[]\n---@param end_ integer\n---@param arg3 fun(i: integer): string\n"
        "---@return any\nfunction NButton:SetLabels(arg1, end_, arg3) end\n",
        // Dotted names and keyword members.
        // Parent tables come first: an annotation belongs to the statement right below it.
        "UI = UI or {}\n---@class UI.Shop\n---@field [\"end\"] number\nUI.Shop = {}\n",
        "\nfunction UI.Shop.Open() end\n",
        "\n---@param times integer\nUI.Shop[\"repeat\"] = function(self, times) end\n",
        // A registered New makes the class callable with the same signatures.
        "---@class Vector3\n---@field x number\n"
        "---@operator add(Vector3): Vector3\n---@operator mul(number): Vector3\n---@operator unm: Vector3\n"
        "---@overload fun(): Vector3\n"
        "---@overload fun(x: number, y: number, z: number?): Vector3\nVector3 = {}\n",
        "\n---@return Vector3\n---@overload fun(x: number, y: number, z: number?): Vector3\nfunction Vector3.New() end\n",
        // Enums.
        "---@enum KeyCode\nKeyCode = {\n    A = 97,\n    Space = 32,\n}\n",
        "UI = UI or {}\n---@enum UI.Align\nUI.Align = {\n    Start = 0,\n    [\"end\"] = 2,\n}\n",
    };
    for (const char* e : expected) EXPECT_NE(text.find(e), std::string::npos) << "missing:\n" << e << "\nin:\n" << text;
    // Several members are events, yet the type they share must not be declared again for each of
    // them.
    EXPECT_EQ(Occurrences(text, "---@class Event<T>"), 1u);
    EXPECT_EQ(Occurrences(text, "---@meta"), 1u);
    // The generic New is only for classes that register none of their own.
    EXPECT_EQ(text.find("Vector3.New(...)"), std::string::npos);
    EXPECT_EQ(text.find("__"), std::string::npos);  // metamethods are operators, not methods
    ExpectWellFormed(text, "api.lua");
}

TEST(LuaStubWriter, WritesOneValidFilePerClassAndEnum) {
    CorvaneTest::TempDir dir;
    Api api = SampleApi();
    LuaStubWriter::WriteFiles(dir / "stubs", api.classes, api.enums);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "stubs")) {
        names.push_back(entry.path().filename().string());
        // Binary mode, so that the line ends are compared as they were written.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ExpectWellFormed(text, names.back());
    }
    // A directory iterator promises no order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // Dotted names stay in the file name and make no subfolders, and the shared event type gets a
    // file of its own.
    EXPECT_EQ(names, (std::vector<std::string>{"Event.lua", "GameObject.lua", "KeyCode.lua", "NButton.lua",
                                               "Object.lua", "UI.Align.lua", "UI.Shop.lua", "Vector3.lua"}));

    std::ifstream in(dir / "stubs" / "NButton.lua");
    std::string button((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(button.starts_with("---@meta\n\n---@class NButton : Button\n")) << button;
    EXPECT_EQ(button.find("GameObject"), std::string::npos);  // each file holds its own class only
}

TEST(LuaStubWriter, GrammarRejectsMalformedAnnotations) {
    // The checker itself: a writer typo must not slip through it.
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"---@field name string", true},
        {"---@param cb fun(a: integer, b: string?): boolean", true},
        {"---@field onClick Event<fun(btn: NButton)>", true},
        {"---@return string[]|nil", true},
        {"---@class UI.Shop : Object", true},
        {"---@feild name string", false},
        {"---@param 1x number", false},
        {"---@param x", false},
        {"---@return fun(a: integer", false},
        {"---@class : Base", false},
        {"---@class Name :Base", false},
        {"---@overload (a: integer)", false},
        {"---@field onClick Event<fun()", false},
        {"---@enum", false},
        {"---@operator add(Vector3): Vector3", true},
        {"---@operator unm: Vector3", true},
        {"---@operator add(Vector3) Vector3", false},
        {"---@operator add(: Vector3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAnnotation(c.line), c.ok) << c.line;
}

// What `corvane api --lua-stubs` writes for the API scripts really get.
TEST(LuaStubWriter, TheRegisteredApiIsWellFormed) {
    const auto& classes = ClassRegistry::Classes();
    // With an empty registry the form check would have next to nothing to look at and would still
    // pass.
    ASSERT_FALSE(classes.empty());
    const std::string text = LuaStubWriter::Write(classes, ClassRegistry::Enums());
    ExpectWellFormed(text, "registered.lua");
    for (const char* cls : {"LuaManager", "GameObject", "Vector3", "ScheduleService"})
        EXPECT_NE(text.find("---@class " + std::string(cls)), std::string::npos) << cls;
}
