/*
 * Turns the exported classes and enums into Lua annotation text and returns it as one string or
 * writes it as one file per type. Each class becomes an annotation block, a table assignment and
 * empty function bodies, in that order, because annotations attach to the statement right below
 * them. Registry names and types pass through small helpers first, so that odd keys, keywords,
 * blank types and line breaks still give valid Lua. The text builders share no mutable state and
 * only append to strings; the disk is touched at the end, by WriteFiles.
 */
#include "lua/bind/LuaStubWriter.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <system_error>

#include "engine/base/Exceptions.h"

namespace Engine::Lua {

namespace {

constexpr std::string_view kEventClass = "Event";
constexpr std::string_view kMeta = "---@meta\n\n";

// The array size is written out by hand: a new word needs the 22 raised, and a size too large
// would add empty entries that match an empty name.
bool IsKeyword(std::string_view s) {
    static constexpr std::array<std::string_view, 22> keywords = {
        "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "goto",  "if",
        "in",    "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};
    return std::find(keywords.begin(), keywords.end(), s) != keywords.end();
}

// Plain ASCII ranges keep the answer independent of the locale. The empty test has to come first,
// since s[0] is read after it.
bool IsIdentifier(std::string_view s) {
    if (s.empty() || IsKeyword(s)) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// A Lua string literal for a key that is not a plain name.
std::string Quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // A raw line break would end a quoted Lua literal, so it is written as the two characters
        // \n.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// `table.key` or `table["key"]`.
std::string Index(const std::string& table, const std::string& key) {
    return IsIdentifier(key) ? table + "." + key : table + "[" + Quoted(key) + "]";
}

// The registry already speaks Lua type names; only gaps and C++ scope separators are mended.
std::string LuaType(std::string type) {
    // For a string of blanks the search gives npos, so this erase empties it; in the next line
    // npos + 1 wraps to 0, which is harmless on an empty string. The result is then "any".
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t") + 1);
    if (type.empty()) return "any";
    // Each round removes one "::", so the loop ends: "UI::Shop::Item" becomes "UI.Shop::Item",
    // then "UI.Shop.Item".
    for (std::size_t at; (at = type.find("::")) != std::string::npos;) type.replace(at, 2, ".");
    return type;
}

// Falls back to a position counted from 1: an empty or malformed name at index 1 gives "arg2". A
// keyword stays readable instead, "end" becoming "end_".
std::string ParameterName(const ExportedParameter& p, std::size_t index) {
    if (p.name.empty()) return "arg" + std::to_string(index + 1);
    if (IsKeyword(p.name)) return p.name + "_";
    if (!IsIdentifier(p.name)) return "arg" + std::to_string(index + 1);
    return p.name;
}

// Gives one name per parameter in the same order, so callers may use one index for both the names
// and o.parameters.
std::vector<std::string> ParameterNames(const ExportedOverload& o) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < o.parameters.size(); ++i) {
        std::string n = ParameterName(o.parameters[i], i);
        // Two parameters of one name would not compile.
        if (std::find(names.begin(), names.end(), n) != names.end()) n = "arg" + std::to_string(i + 1);
        names.push_back(n);
    }
    return names;
}

// "fun(a: integer, b: string): boolean"
std::string FunType(const ExportedOverload& o, const std::string& result) {
    std::vector<std::string> names = ParameterNames(o);
    std::string out = "fun(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i] + ": " + LuaType(o.parameters[i].type);
    }
    out += ")";
    if (!result.empty()) out += ": " + LuaType(result);
    return out;
}

std::string OneLine(std::string text) {
    // The summary is written behind a single "---", so a line break inside it would turn the rest
    // into Lua code.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    // A description must not read as an annotation.
    text.erase(0, text.find_first_not_of("@ "));
    return text;
}

// Dotted names ("UI.Shop") need their parent tables. They go above the annotations, which
// belong to the statement right below them.
std::string ParentTables(const std::string& name) {
    std::string out;
    // Works from the outermost table inwards, as each line needs the one before: "UI.Shop.Item"
    // gives "UI = UI or {}", then "UI.Shop = UI.Shop or {}". The last part is left to the caller,
    // and a name without dots gives nothing.
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        std::string parent = name.substr(0, dot);
        out += parent + " = " + parent + " or {}\n";
    }
    return out;
}

// Puts the handler's signature in place of T in the generic class from WriteEventClass: "fun(a:
// integer)" gives "Event<fun(a: integer)>".
std::string EventType(const std::string& handler) {
    return std::string(kEventClass) + "<" + (handler.empty() ? std::string("fun()") : LuaType(handler)) + ">";
}

// Operators the language server understands, by metamethod; the rest (__eq, __tostring ...)
// need no annotation.
struct Operator {
    std::string_view metamethod;
    std::string_view name;
    bool unary;
};
constexpr std::array<Operator, 16> kOperators = {{
    {"__add", "add", false},   {"__sub", "sub", false},   {"__mul", "mul", false}, {"__div", "div", false},
    {"__mod", "mod", false},   {"__pow", "pow", false},   {"__idiv", "idiv", false}, {"__band", "band", false},
    {"__bor", "bor", false},   {"__bxor", "bxor", false}, {"__shl", "shl", false}, {"__shr", "shr", false},
    {"__concat", "concat", false}, {"__unm", "unm", true}, {"__bnot", "bnot", true}, {"__len", "len", true},
}};

// "---@operator add(Vector3): Vector3" per overload: the operand is the last parameter.
void WriteOperators(std::string& out, const ExportedClass& cls, const ExportedMember& m) {
    auto op = std::find_if(kOperators.begin(), kOperators.end(), [&](const Operator& o) { return o.metamethod == m.name; });
    if (op == kOperators.end()) return;
    for (const auto& o : m.overloads) {
        std::string result = LuaType(o.result.empty() ? cls.name : o.result);
        out += "---@operator " + std::string(op->name);
        // Taking the last parameter works whether or not the registration lists the left operand:
        // (Vector3, number) and (number) both give "(number)". With no parameters the class itself
        // is assumed.
        if (!op->unary) out += "(" + LuaType(o.parameters.empty() ? cls.name : o.parameters.back().type) + ")";
        out += ": " + result + "\n";
    }
}

// The first overload supplies the parameter and return lines and the function's own parameter
// list; the later ones become overload lines above it. A method without overloads is written with
// an empty parameter list.
void WriteMethod(std::string& out, const ExportedClass& cls, const ExportedMember& m) {
    const bool isStatic = m.kind == ExportKind::StaticMethod;
    // Has to outlive `first`, which may refer to it.
    const ExportedOverload none;
    const ExportedOverload& first = m.overloads.empty() ? none : m.overloads.front();
    std::vector<std::string> names = ParameterNames(first);
    out += "\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += "---@param " + names[i] + " " + LuaType(first.parameters[i].type) + "\n";
    if (!first.result.empty()) out += "---@return " + LuaType(first.result) + "\n";
    for (std::size_t i = 1; i < m.overloads.size(); ++i)
        out += "---@overload " + FunType(m.overloads[i], m.overloads[i].result) + "\n";
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    if (IsIdentifier(m.name)) {
        out += "function " + cls.name + (isStatic ? "." : ":") + m.name + "(" + list + ") end\n";
    } else {
        // The colon form supplies self by itself, but it needs a plain name. A bracketed key is
        // assigned a function value, so an instance method must list self explicitly.
        std::string withSelf = isStatic ? list : (list.empty() ? "self" : "self, " + list);
        out += Index(cls.name, m.name) + " = function(" + withSelf + ") end\n";
    }
}

} // namespace

std::string LuaStubWriter::WriteEventClass() {
    std::string e(kEventClass);
    std::string out;
    out += "---A list of handlers that the host calls when the event fires.\n";
    out += "---@class " + e + "<T>\n";
    out += e + " = {}\n";
    out += "\n---@param fn T\n";
    out += "function " + e + ":Add(fn) end\n";
    out += "\n---@param fn T\n";
    out += "function " + e + ":Remove(fn) end\n";
    return out;
}

// Everything up to the table assignment forms one annotation block, so a statement placed inside
// it would cut the later lines off from the class. Static members, events and functions follow
// because they index that table.
std::string LuaStubWriter::WriteClass(const ExportedClass& cls) {
    std::string out = ParentTables(cls.name);
    if (!cls.summary.empty()) out += "---" + OneLine(cls.summary) + "\n";
    out += "---@class " + cls.name;
    if (!cls.base.empty()) out += " : " + cls.base;
    out += "\n";
    for (const auto& m : cls.members) {
        if (m.kind == ExportKind::Property)
            out += "---@field " + (IsIdentifier(m.name) ? m.name : "[" + Quoted(m.name) + "]") + " " +
                   LuaType(m.type) + "\n";
        else if (m.kind == ExportKind::Event)
            out += "---@field " + (IsIdentifier(m.name) ? m.name : "[" + Quoted(m.name) + "]") + " " +
                   EventType(m.type) + "\n";
    }
    for (const auto& m : cls.members)
        if (m.kind == ExportKind::Metamethod) WriteOperators(out, cls, m);
    // Creating one: by calling the class table, or through New.
    const ExportedMember* ctor = cls.Find("New");
    if (cls.constructible) {
        if (ctor && ctor->kind == ExportKind::StaticMethod && !ctor->overloads.empty()) {
            // The result is set to the class name whatever the registration says, since calling
            // the class table creates an instance.
            for (const auto& o : ctor->overloads) out += "---@overload " + FunType(o, cls.name) + "\n";
        } else {
            out += "---@overload fun(...): " + cls.name + "\n";
        }
    }
    // Closes the annotation block and creates the table that the statements below assign into.
    out += cls.name + " = {}\n";

    for (const auto& m : cls.members) {
        switch (m.kind) {
            case ExportKind::StaticProperty:
            case ExportKind::Constant:
                // The nil is only a placeholder that gives the annotation a statement to attach
                // to; the type comes from the line above it.
                out += "\n---@type " + LuaType(m.type) + "\n" + Index(cls.name, m.name) + " = nil\n";
                break;
            case ExportKind::StaticEvent:
                out += "\n---@type " + EventType(m.type) + "\n" + Index(cls.name, m.name) + " = nil\n";
                break;
            default: break;
        }
    }
    // Only for a class with no member called New of whatever kind; a registered static New is
    // written by the loop below with its real parameters.
    if (cls.constructible && !ctor) {
        out += "\n---@return " + cls.name + "\n";
        out += "function " + cls.name + ".New(...) end\n";
    }
    for (const auto& m : cls.members) {
        if (m.kind == ExportKind::Method || m.kind == ExportKind::StaticMethod) {
            // Compares addresses, so the loop must go by reference: a copy of the member would
            // never equal the pointer that Find returned.
            if (m.kind == ExportKind::StaticMethod && &m == ctor) {
                // The constructor returns the class even when the registration left the result open.
                ExportedMember named = m;
                // Changes the copy, as cls is const. An explicit result other than "any" is kept.
                for (auto& o : named.overloads)
                    if (o.result.empty() || o.result == "any") o.result = cls.name;
                WriteMethod(out, cls, named);
            } else {
                WriteMethod(out, cls, m);
            }
        }
    }
    return out;
}

// Values are written as explicit numbers in the order given, so a pair of Red and 0 becomes "Red =
// 0,". Names that are not plain identifiers become bracketed string keys.
std::string LuaStubWriter::WriteEnum(const ExportedEnum& e) {
    std::string out = ParentTables(e.name) + "---@enum " + e.name + "\n";
    std::string body = "{\n";
    for (const auto& [name, value] : e.values)
        body += "    " + (IsIdentifier(name) ? name : "[" + Quoted(name) + "]") + " = " + std::to_string(value) + ",\n";
    body += "}";
    return out + e.name + " = " + body + "\n";
}

// The meta line is added here once for the whole text, which is why the pieces leave it out.
std::string LuaStubWriter::Write(const std::vector<ExportedClass>& classes, const std::vector<ExportedEnum>& enums) {
    std::string out(kMeta);
    out += WriteEventClass();
    for (const auto& c : classes) out += "\n" + WriteClass(c);
    for (const auto& e : enums) out += "\n" + WriteEnum(e);
    return out;
}

namespace {

// Dots survive, so "UI.Shop" gives "UI.Shop.lua", while separators such as '/' and ':' become '_'
// and the file stays directly in the target directory.
std::string FileName(std::string name) {
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            c = '_';
    return name + ".lua";
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    // Binary mode keeps each '\n' as a single byte on every platform, so the output is the same on
    // Windows.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test below also catches a failure that only shows at that
    // point, along with a failed open or write.
    out.close();
    if (!out) throw IOException("cannot write " + file.string());
}

} // namespace

void LuaStubWriter::WriteFiles(const std::filesystem::path& dir, const std::vector<ExportedClass>& classes,
                               const std::vector<ExportedEnum>& enums) {
    std::error_code ec;
    // With an error code the call reports failure through ec instead of throwing its own exception
    // type; a directory that already exists is no error.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw IOException("cannot create " + dir.string() + ": " + ec.message());
    // Files are written one after another, so an IOException part way leaves the earlier ones in
    // place. Each file carries its own meta line.
    WriteText(dir / FileName(std::string(kEventClass)), std::string(kMeta) + WriteEventClass());
    for (const auto& c : classes) WriteText(dir / FileName(c.name), std::string(kMeta) + WriteClass(c));
    for (const auto& e : enums) WriteText(dir / FileName(e.name), std::string(kMeta) + WriteEnum(e));
}

} // namespace Engine::Lua
