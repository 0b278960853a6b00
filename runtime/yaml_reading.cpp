/*
 * Checks the shape of parsed YAML nodes and words the message when one does not fit. The checks
 * build on each other: check_keys() uses allowed_key(), which like boolean() goes through
 * scalar(), and problems end in bad(), which throws. read_document() catches that and puts the
 * position from place() before the message.
 */
#include "runtime/yaml_reading.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "host/text.h"

namespace runtime::yaml_reading {

namespace {

std::string in_quotes(std::string_view text, char quote) {
  return quote + std::string(text) + quote;
}

}  // namespace

void bad(const YAML::Node& at, std::string message) {
  throw BadInput{at.Mark(), std::move(message)};
}

const char* kind_of(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return "a single value";
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Map:
      return "a mapping";
    // Null and undefined nodes both end up here, such as the value of a key with nothing after its
    // colon.
    default:
      return "nothing";
  }
}

void expect_map(const YAML::Node& node, std::string_view what) {
  if (!node.IsMap()) bad(node, std::string(what) + " must be a mapping, not " + kind_of(node));
}

void expect_sequence(const YAML::Node& node, std::string_view what) {
  if (!node.IsSequence()) bad(node, std::string(what) + " must be a list, not " + kind_of(node));
}

std::string scalar(const YAML::Node& node, std::string_view what) {
  if (!node.IsScalar()) {
    bad(node, std::string(what) + " must be a single value, not " + kind_of(node));
  }
  // The text comes without its YAML quotes, so boolean() accepts a quoted "true" as well as a
  // plain one.
  return node.Scalar();
}

std::string allowed_key(const YAML::Node& key, std::span<const std::string_view> allowed,
                        std::set<std::string>& seen, std::string_view what, char quote) {
  std::string text = scalar(key, "a key of " + std::string(what));
  if (std::find(allowed.begin(), allowed.end(), text) == allowed.end()) {
    std::string expected;
    for (auto a : allowed) expected += (expected.empty() ? "" : ", ") + std::string(a);
    bad(key, "unknown key " + in_quotes(text, quote) + " in " + std::string(what) + " (expected " +
                 expected + ")");
  }
  if (!seen.insert(text).second) {
    bad(key, "key " + in_quotes(text, quote) + " given twice in " + std::string(what));
  }
  return text;
}

// The kind of node is not checked here: a single value has no entries to visit and would pass, so
// expect_map() belongs before this call. The set of seen keys is new for each call, so two
// mappings may use the same key.
void check_keys(const YAML::Node& map, std::initializer_list<std::string_view> allowed,
                std::string_view what, char quote) {
  std::set<std::string> seen;
  for (auto it = map.begin(); it != map.end(); ++it) {
    allowed_key(it->first, std::span(allowed.begin(), allowed.size()), seen, what, quote);
  }
}

bool boolean(const YAML::Node& node, std::string_view what, char quote) {
  std::string text = scalar(node, what);
  std::string lower = host::ascii_lowercase(text);
  if (lower == "true") return true;
  if (lower == "false") return false;
  bad(node, std::string(what) + " must be true or false, not " + in_quotes(text, quote));
}

std::string place(const std::filesystem::path& file, const YAML::Mark& mark) {
  std::string out = file.generic_string();
  if (mark.line >= 0) {
    out += ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
  }
  return out;
}

}  // namespace runtime::yaml_reading
