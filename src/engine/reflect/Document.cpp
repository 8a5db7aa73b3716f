#include "engine/reflect/Document.h"

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"
#include "engine/object/Object.h"
#include "engine/reflect/TypeInfo.h"

namespace Engine {

Ref<Object> CreateFromDocument(std::string_view text, std::string name) {
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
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
    if (auto it = doc.find("fields"); it != doc.end()) ReadFields(*obj, *it, context);
    return obj;
}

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

void WriteFields(const Object& obj, nlohmann::json& fields) {
    if (!fields.is_object()) fields = nlohmann::json::object();
    for (const MemberInfo* m : obj.GetTypeInfo().AllFields())
        if (m->save) m->save(obj, fields[m->name]);
}

std::string WriteDocument(const Object& obj) {
    nlohmann::json doc;
    doc["type"] = obj.GetTypeInfo().name();
    WriteFields(obj, doc["fields"]);
    return doc.dump(2);
}

} // namespace Engine
