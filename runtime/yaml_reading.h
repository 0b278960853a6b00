#pragma once

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/result.h"

// Reading the YAML files of the runtime and the panel: every problem names the place in the
// file where it lies. The readers throw BadInput from deep inside and turn it into a failure
// at their top, so that nothing half-read escapes. `what` names the thing being read in
// messages ("an alarm", "the file"); `quote` is the quotation mark the file's messages put
// around names and values.
namespace runtime::yaml_reading {

// A problem with the input at a place in it.
struct BadInput {
  YAML::Mark mark;
  std::string message;
};

// Throws BadInput at the place of `at`.
[[noreturn]] void bad(const YAML::Node& at, std::string message);

// The kind of node for messages: "a single value", "a list", "a mapping" or "nothing".
const char* kind_of(const YAML::Node& node);

// Throw BadInput unless `node` is a mapping, a list, a single value; scalar() returns the
// value's text.
void expect_map(const YAML::Node& node, std::string_view what);
void expect_sequence(const YAML::Node& node, std::string_view what);
std::string scalar(const YAML::Node& node, std::string_view what);

// Takes a key of a mapping, the keys allowed there and those read so far; returns the key's
// text, now among `seen`. Throws BadInput for a key that is not allowed or comes twice (the
// parser keeps duplicates without a word, so a second entry would silently be ignored).
std::string allowed_key(const YAML::Node& key, std::span<const std::string_view> allowed,
                        std::set<std::string>& seen, std::string_view what, char quote);
// Every key of `map` must be one of `allowed`, and none may come twice.
void check_keys(const YAML::Node& map, std::initializer_list<std::string_view> allowed,
                std::string_view what, char quote);

// A single value "true" or "false" in any case; throws BadInput for any other.
bool boolean(const YAML::Node& node, std::string_view what, char quote);

// "file:line:column" of a place in the file; only the file for a place that is not known.
std::string place(const std::filesystem::path& file, const YAML::Mark& mark);

// Takes a file's text, the file's name for messages, and a reader of its root node that
// throws BadInput at the first problem; returns what the reader made of it. Fails at the
// first problem, be it the parser's or the reader's, with `failure_number` from `source`,
// described as "file:line:column: problem".
template <class Read>
auto read_document(std::string_view text, const std::filesystem::path& file, int32_t failure_number,
                   const std::string& source, Read read)
    -> host::Result<std::invoke_result_t<Read, const YAML::Node&>> {
  auto invalid = [&](const YAML::Mark& mark, const std::string& message) {
    return host::Failure{failure_number, place(file, mark) + ": " + message, source};
  };
  try {
    return read(YAML::Load(std::string(text)));
  } catch (const BadInput& e) {
    return invalid(e.mark, e.message);
  } catch (const YAML::Exception& e) {
    return invalid(e.mark, e.msg);
  }
}

}  // namespace runtime::yaml_reading
