// Small helpers shared by the plugin libraries for reading a call's JSON arguments and answering.
#ifndef MORVANE_PLUGINS_PLUGIN_CALL_H_
#define MORVANE_PLUGINS_PLUGIN_CALL_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "morvane_engine/me_messenger.h"

namespace morvane::plugins {

// The arguments as an object; an empty object when the caller sent none; nullopt (after
// answering "bad-arguments") when they are not a JSON object.
inline std::optional<nlohmann::json> objectArguments(MeMethodCall* call) {
  auto args = nlohmann::json::parse(me_method_call_get_arguments(call), nullptr, false);
  if (args.is_null()) return nlohmann::json::object();
  if (!args.is_object()) {
    me_method_call_respond_error(call, "bad-arguments", "the arguments must be a JSON object",
                                 nullptr);
    return std::nullopt;
  }
  return args;
}

// A string member, or nullopt when absent or not a string.
inline std::optional<std::string> stringMember(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A required string member; answers "bad-arguments" when it is missing.
inline std::optional<std::string> requireString(MeMethodCall* call, const nlohmann::json& args,
                                                const char* name) {
  auto value = stringMember(args, name);
  if (!value) {
    std::string message = std::string("missing text argument \"") + name + "\"";
    me_method_call_respond_error(call, "bad-arguments", message.c_str(), nullptr);
  }
  return value;
}

inline void respondJson(MeMethodCall* call, const nlohmann::json& result) {
  me_method_call_respond_success(call, result.dump().c_str());
}

}  // namespace morvane::plugins

#endif  // MORVANE_PLUGINS_PLUGIN_CALL_H_
