#pragma once
// Documents of described types: the JSON form of an object's fields.
//   {"type": "Settings", "fields": {"m_list": [{"key": "a", "value": "1"}]}}
#include <nlohmann/json_fwd.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/base/Ref.h"

namespace Engine {

class Object;
struct LoadContext;

// How deeply arrays and objects may nest in a document. Parsing itself would go deeper, but
// copying, printing and building from a document recurse, and must not run out of stack.
constexpr std::size_t kMaxDocumentNesting = 1024;

// Parses the text of a document (a data asset, a scene, a template): the discarded value when
// it is not JSON; throws FormatException, naming it `what`, when it nests deeper than
// kMaxDocumentNesting.
nlohmann::json ParseDocument(std::string_view text, std::string_view what);

// Creates the document's type by name and reads its fields; throws FormatException.
Ref<Object> CreateFromDocument(std::string_view text, std::string name);
Ref<Object> CreateFromJson(const nlohmann::json& doc, std::string name, const LoadContext* context = nullptr);
// Reads the fields present in `fields` into obj; unknown names are ignored.
void ReadFields(Object& obj, const nlohmann::json& fields, const LoadContext* context = nullptr);
void WriteFields(const Object& obj, nlohmann::json& fields);
std::string WriteDocument(const Object& obj);

} // namespace Engine
