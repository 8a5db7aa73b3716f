/*
 * Turns JSON text into objects and objects back into JSON, guided by the member descriptions in
 * TypeInfo. Reading goes from ParseDocument, which bounds the nesting, to CreateFromJson, which
 * finds the type and creates an instance, to ReadFields, which runs the load hooks of the fields
 * present. Writing mirrors it: WriteDocument stores the type name and WriteFields calls the save
 * hooks.
 */
#include "engine/reflect/Document.h"

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"
#include "engine/object/Object.h"
#include "engine/reflect/TypeInfo.h"

namespace Engine {

namespace {

// The tree builder that json::parse uses (so this costs nothing over it), stopped at the first
// array or object beyond the limit.
class NestingLimitedBuilder final : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    explicit NestingLimitedBuilder(nlohmann::json& result) : Base(result, false) {}

    bool start_object(std::size_t n) { return Enter() && Base::start_object(n); }
    bool start_array(std::size_t n) { return Enter() && Base::start_array(n); }
    bool end_object() {
        --m_depth;
        return Base::end_object();
    }
    bool end_array() {
        --m_depth;
        return Base::end_array();
    }

    bool tooDeep() const { return m_tooDeep; }

private:
    // Counts the array or object being opened. With the limit at 1024, the 1024th level still
    // passes; the 1025th sets the flag and returns false, which stops the parse before the base
    // builder sees it.
    bool Enter() {
        m_tooDeep = ++m_depth > kMaxDocumentNesting;
        return !m_tooDeep;
    }

    std::size_t m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

nlohmann::json ParseDocument(std::string_view text, std::string_view what) {
    nlohmann::json doc;
    NestingLimitedBuilder builder(doc);
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return doc;
    // sax_parse returns false for bad syntax as well as for depth, so the flag tells the two
    // apart.
    if (builder.tooDeep())
        throw FormatException(std::string(what) + " nests arrays and objects deeper than " +
                              std::to_string(kMaxDocumentNesting) + " levels");
    return nlohmann::json(nlohmann::json::value_t::discarded);
}

Ref<Object> CreateFromDocument(std::string_view text, std::string name) {
    nlohmann::json doc = ParseDocument(text, "'" + name + "'");
    if (doc.is_discarded()) throw FormatException("'" + name + "' is not a valid JSON document");
    return CreateFromJson(doc, std::move(name));
}

Ref<Object> CreateFromJson(const nlohmann::json& doc, std::string name, const LoadContext* context) {
    if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string())
        throw FormatException("document '" + name + "' names no type");
    const std::string& typeName = doc["type"].get_ref<const std::string&>();
    const TypeInfo* type = TypeInfo::Find(typeName);
    if (!type) throw FormatException("document '" + name + "' has the unknown type '" + typeName + "'");
    Ref<Object> obj = type->Create();
    obj->set_name(std::move(name));
    // Without a "fields" entry the object keeps the values it was created with.
    if (auto it = doc.find("fields"); it != doc.end()) ReadFields(*obj, *it, context);
    return obj;
}

// Fields load base class first. One absent from the document keeps its current value, and if a
// hook throws, those already loaded stay changed.
void ReadFields(Object& obj, const nlohmann::json& fields, const LoadContext* context) {
    if (!fields.is_object()) return;
    for (const MemberInfo* m : obj.GetTypeInfo().AllFields()) {
        auto it = fields.find(m->name);
        if (it == fields.end() || !m->load) continue;
        try {
            m->load(obj, *it, context);
        } catch (const nlohmann::json::exception& e) {
            throw FormatException("field '" + m->name + "' of '" + obj.GetTypeInfo().name() + "': " + e.what());
        } catch (const ArgumentException& e) {
            throw FormatException("field '" + m->name + "' of '" + obj.GetTypeInfo().name() + "': " + e.what());
        }
    }
}

// Merges into an existing object: keys that match no field are left as they are.
void WriteFields(const Object& obj, nlohmann::json& fields) {
    if (!fields.is_object()) fields = nlohmann::json::object();
    for (const MemberInfo* m : obj.GetTypeInfo().AllFields())
        if (m->save) m->save(obj, fields[m->name]);
}

std::string WriteDocument(const Object& obj) {
    nlohmann::json doc;
    doc["type"] = obj.GetTypeInfo().name();
    // The new "fields" entry starts as null, and WriteFields turns it into an object.
    WriteFields(obj, doc["fields"]);
    return doc.dump(2);
}

} // namespace Engine
