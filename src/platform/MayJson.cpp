/*
 * Parses the request text into a JSON tree and copies out its two string members.
 */
#include "platform/MayJson.h"

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"

namespace SDKS {

MayJson MayJson::FromJson(const std::string& text) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw Engine::FormatException(std::string("JSON parse error: ") + e.what());
    }
    // Needed because find on an array or number just returns end(), which would pass for an empty
    // request.
    if (!j.is_object()) throw Engine::FormatException("JSON must represent an object type.");
    MayJson out;
    if (auto it = j.find("type"); it != j.end() && it->is_string()) out.type = it->get<std::string>();
    // An empty string still counts as present.
    if (auto it = j.find("data"); it != j.end() && it->is_string()) out.data = it->get<std::string>();
    return out;
}

} // namespace SDKS
