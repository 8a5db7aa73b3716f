/*
 * Two small classes and a struct are registered with the reflection layer and then used only
 * through it: looked up by type name, read, written and called by member name, and written to text
 * and rebuilt. Each type lists its members once in a static Describe template, and the later tests
 * depend on the names and order given there. Types are found by their registered names, such as
 * TestGadget, not by their C++ names. Failures differ by route: member access throws
 * ArgumentException, documents throw FormatException.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/reflect/Document.h"
#include "engine/reflect/TypeBuilder.h"

using namespace Engine;

namespace {

struct Entry {
    using IsDescribedStruct = void;
    std::string key;
    // An empty optional has to survive the document round trip as empty, which the second entry
    // below checks.
    std::optional<std::string> value;
    template <class R>
    static void Describe(R& r) {
        r.field("key", &Entry::key);
        r.field("value", &Entry::value);
    }
};

enum class Mode { Off = 0, On = 1 };

class Gadget : public Object {
    CORVANE_OBJECT(Gadget, Object)
public:
    int count = 0;
    float ratio = 0.5f;
    bool flag = false;
    Mode mode = Mode::Off;
    std::vector<Entry> entries;
    Ref<Gadget> peer;

    int level() const { return m_level; }
    void set_level(int v) { m_level = v; }
    // The C++ name differs from the registered one, "Describe", because Describe is already the
    // static template that lists the members.
    std::string Describe2() const { return "g" + std::to_string(count); }
    // Adding count makes the result depend on the instance, so a call by name on the wrong object
    // would show up.
    int Add(int a, int b) { return a + b + count; }
    static int Twice(int v) { return v * 2; }

    template <class R>
    static void Describe(R& r) {
        r.field("count", &Gadget::count);
        r.field("ratio", &Gadget::ratio);
        r.field("flag", &Gadget::flag);
        r.field("mode", &Gadget::mode);
        r.field("entries", &Gadget::entries);
        r.field("peer", &Gadget::peer);
        // A property goes through its getter and setter, and AllFields leaves it out: "level" is
        // missing from the list expected below.
        r.property("level", &Gadget::level, &Gadget::set_level);
        r.method("Describe", &Gadget::Describe2);
        r.method("Add", &Gadget::Add);
        r.method("Twice", &Gadget::Twice);
    }

private:
    int m_level = 1;
};

class SubGadget : public Gadget {
    CORVANE_OBJECT(SubGadget, Gadget)
public:
    std::string extra;
    template <class R>
    static void Describe(R& r) {
        // Only the class's own field is listed here; those of Gadget come through the base type,
        // ahead of this one.
        r.field("extra", &SubGadget::extra);
    }
};

} // namespace

CORVANE_DEFINE_TYPE(Gadget, "TestGadget")
CORVANE_DEFINE_TYPE(SubGadget, "TestSubGadget")

TEST(Reflect, OneDescriptionGivesNamesTypesAndCreation) {
    const TypeInfo* t = TypeInfo::Find("TestSubGadget");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->base(), &Gadget::StaticType());
    EXPECT_TRUE(t->IsA(Object::StaticType()));
    EXPECT_FALSE(Gadget::StaticType().IsA(*t));
    auto obj = t->Create();
    EXPECT_EQ(&obj->GetTypeInfo(), t);
    std::vector<std::string> fields;
    for (auto* m : t->AllFields()) fields.push_back(m->name);
    EXPECT_EQ(fields, (std::vector<std::string>{"count", "ratio", "flag", "mode", "entries", "peer", "extra"}));
    const MemberInfo* add = t->FindMember("Add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->kind, MemberKind::Method);
    EXPECT_EQ(add->typeName(), "integer");
    // Only the declared parameters count; the object itself is not among them.
    EXPECT_EQ(add->parameterTypes(), (std::vector<std::string>{"integer", "integer"}));
    EXPECT_EQ(t->FindMember("entries")->typeName(), "table[]");
    EXPECT_EQ(t->FindMember("peer")->typeName(), "TestGadget");
    EXPECT_EQ(t->FindMember("Twice")->kind, MemberKind::StaticMethod);
}

TEST(Reflect, MembersAreReachableByName) {
    Gadget g;
    SetMember(g, "count", 4);
    EXPECT_EQ(g.count, 4);
    SetMember(g, "level", 9);
    EXPECT_EQ(GetMember(g, "level").AsInteger(), 9);
    SetMember(g, "ratio", 2);  // an integer into a float field
    EXPECT_FLOAT_EQ(g.ratio, 2.0f);
    std::vector<Variant> args{Variant(1), Variant(2)};
    // 1 + 2 plus the count of 4 set above gives 7.
    EXPECT_EQ(InvokeMember(g, "Add", args).AsInteger(), 7);
    EXPECT_EQ(InvokeMember(g, "Describe", {}).AsString(), "g4");
    std::vector<Variant> one{Variant(21)};
    EXPECT_EQ(InvokeMember(g, "Twice", one).AsInteger(), 42);
    EXPECT_THROW(GetMember(g, "nope"), ArgumentException);
    // Text is not converted to an integer, while the integer 2 was accepted for the float field.
    EXPECT_THROW(SetMember(g, "count", "text"), ArgumentException);
    // Add takes two arguments and this list holds one.
    EXPECT_THROW(InvokeMember(g, "Add", one), ArgumentException);
}

TEST(Reflect, DocumentsRoundTripEveryFieldKind) {
    Gadget g;
    // Each value set here differs from the member's default, so a field lost on the way would be
    // noticed.
    g.count = 3;
    g.ratio = 0.25f;
    g.flag = true;
    g.mode = Mode::On;
    g.entries = {{"a", "1"}, {"b", std::nullopt}};
    std::string text = WriteDocument(g);
    auto copy = std::dynamic_pointer_cast<Gadget>(CreateFromDocument(text, "copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "copy");
    EXPECT_EQ(copy->count, 3);
    EXPECT_FLOAT_EQ(copy->ratio, 0.25f);
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->mode, Mode::On);
    ASSERT_EQ(copy->entries.size(), 2u);
    EXPECT_EQ(copy->entries[0].value, std::optional<std::string>("1"));
    EXPECT_EQ(copy->entries[1].value, std::nullopt);
    EXPECT_EQ(copy->peer, nullptr);
}

TEST(Reflect, BadDocumentsFailWithFormatErrors) {
    const char* bad[] = {
        "not json",
        R"({"fields": {}})",
        R"({"type": "NoSuchType"})",
        R"({"type": "TestGadget", "fields": {"count": "seven"}})",
    };
    // In turn: text that is not JSON, no type, an unknown type, and a word where count needs an
    // integer.
    for (const char* text : bad) EXPECT_THROW(CreateFromDocument(text, "x"), FormatException) << text;
}
