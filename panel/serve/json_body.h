#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "host/result.h"

// Readers of the members of a POST's JSON body. Each fails with 5 (Invalid procedure call
// or argument), the description saying what is wrong, which the server answers with 400.
namespace panel::json_body {

host::Failure bad(const std::string& why);

// Takes the body and the members it may have; fails for any other.
host::Status only_members(const nlohmann::json& body, std::initializer_list<const char*> allowed);

// A whole number member within [low, high].
host::Result<int64_t> whole(const nlohmann::json& body, const char* name, int64_t low,
                            int64_t high);

// Any finite number member within [low, high].
host::Result<double> number(const nlohmann::json& body, const char* name, double low, double high);

host::Result<std::string> text(const nlohmann::json& body, const char* name);

host::Result<bool> boolean(const nlohmann::json& body, const char* name);

}  // namespace panel::json_body
