/*
 * Parses the JSON bodies of the workbench's inputs and adds the HTTP routes that are not plain
 * POST inputs. parse_workbench_input picks a parser by endpoint name; that parser refuses unknown
 * members, checks the values and returns a PageInput or a failure. DELETE /api/faults sends its
 * body through the same parser as "faults/clear" and hands the input to answer_input. The GET
 * routes only read: the scenario from page_, the faults from the latest snapshot on board_.
 */
#include "panel/serve/serve_workbench.h"

#include <httplib.h>

#include <charconv>
#include <limits>
#include <string>

#include "framework/json_text.h"
#include "panel/serve/json_body.h"
#include "panel/serve/serve.h"
#include "panel/serve/serve_security.h"

namespace panel {

namespace {

using json_body::bad;
using json_body::boolean;
using json_body::number;
using json_body::only_members;
using json_body::text;
using json_body::whole;
using nlohmann::json;

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kLargest = 1e15;  // a generator's range; far beyond any variable's

// A failure number: a whole number from -2^31 to 2^32 - 1 (0x80041001 and -2147217407 are
// the same failure), or its "0x" text.
host::Result<int32_t> failure_number(const json& body) {
  // Only a text is handled in this branch; a missing "number" or one of another kind is left to
  // whole() below, which reports it.
  if (body.contains("number") && body["number"].is_string()) {
    std::string t = body["number"].get<std::string>();
    uint32_t value = 0;
    // More than two characters are required, so "0x" without digits is refused. A decimal text
    // such as "5" is parsed but then refused for lack of the prefix; decimal numbers must come as
    // JSON numbers.
    bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    // std::from_chars does not accept a "0x" prefix, so it starts behind it.
    auto [end, error] = hex ? std::from_chars(t.data() + 2, t.data() + t.size(), value, 16)
                            : std::from_chars(t.data(), t.data(), value);
    // end must reach the end of the text, or "0x12g" would pass as 0x12. More than 32 bits, as in
    // "0x1FFFFFFFF", sets error.
    if (!hex || error != std::errc() || end != t.data() + t.size()) {
      return bad("\"number\" must be a whole number or a text such as \"0x80041001\"");
    }
    // Keeps the bits and changes the sign: 0x80041001 is 2147749889, which becomes 2147749889 -
    // 4294967296 = -2147217407.
    return static_cast<int32_t>(value);
  }
  auto n = whole(body, "number", kInt32Min, 0xFFFFFFFFLL);
  if (!n) return n.failure();
  // Going through uint32_t folds both spellings into one: -2147217407 and 2147749889 give the same
  // int32_t.
  return static_cast<int32_t>(static_cast<uint32_t>(n.value()));
}

// Builds the fault from three required members, "target", "member" and "number", then fills in
// defaults that the optional ones replace.
host::Result<PageInput> fail(const json& body) {
  HOST_TRY(only_members(body, {"target", "member", "number", "description", "source", "times"}));
  page_input::Fail f;
  auto target = text(body, "target");
  if (!target) return target.failure();
  auto member = text(body, "member");
  if (!member) return member.failure();
  // An empty text is refused because "*" is the way to match anything.
  if (target.value().empty() || member.value().empty()) {
    return bad("\"target\" and \"member\" must not be empty (\"*\" matches any)");
  }
  auto n = failure_number(body);
  if (!n) return n.failure();
  f.fault.target = target.value();
  f.fault.member = member.value();
  f.fault.failure.number = n.value();
  // The defaults must be set before the optional members are read, since those overwrite them.
  // Without "source" the failure names the target as its source, even when that is "*".
  f.fault.failure.description = "Injected failure";
  f.fault.failure.source = f.fault.target;
  if (body.contains("description")) {
    auto d = text(body, "description");
    if (!d) return d.failure();
    f.fault.failure.description = d.value();
  }
  if (body.contains("source")) {
    auto src = text(body, "source");
    if (!src) return src.failure();
    f.fault.failure.source = src.value();
  }
  // When left out, the count that page_input::Fail starts with stays in force.
  if (body.contains("times")) {
    auto times = whole(body, "times", 1, 1000000);
    if (!times) return times.failure();
    f.fault.times = static_cast<int>(times.value());
  }
  return PageInput(std::move(f));
}

host::Result<PageInput> clear_faults(const json& body) {
  HOST_TRY(only_members(body, {"target", "member"}));
  page_input::ClearFaults c;
  // Pairs each member name with the field it fills, so both go through the same steps. A member
  // left out keeps the field's initial value, and an empty object is accepted.
  for (auto [name, field] : {std::pair{"target", &c.target}, std::pair{"member", &c.member}}) {
    if (!body.contains(name)) continue;
    auto t = text(body, name);
    if (!t) return t.failure();
    *field = t.value();
  }
  return PageInput(std::move(c));
}

// Changes only what the body names: a missing "paused" or "speed" leaves that field of the
// TimerControl as it was initialised. It never sets steps, which belongs to timer_step.
host::Result<PageInput> timer(const json& body) {
  HOST_TRY(only_members(body, {"paused", "speed"}));
  page_input::TimerControl t;
  if (body.contains("paused")) {
    auto paused = boolean(body, "paused");
    if (!paused) return paused.failure();
    t.paused = paused.value();
  }
  if (body.contains("speed")) {
    auto speed = whole(body, "speed", 1, 10);
    if (!speed) return speed.failure();
    t.speed = static_cast<int>(speed.value());
  }
  return PageInput(t);
}

host::Result<PageInput> timer_step(const json& body) {
  HOST_TRY(only_members(body, {"ticks"}));
  page_input::TimerControl t;
  // One step unless "ticks" asks for more, so an empty object means a single step. paused and
  // speed stay untouched, although the input has the same type as the one timer makes.
  t.steps = 1;
  if (body.contains("ticks")) {
    auto ticks = whole(body, "ticks", 1, 100);
    if (!ticks) return ticks.failure();
    t.steps = static_cast<int>(ticks.value());
  }
  return PageInput(t);
}

// The kind decides which members are needed: "steps" takes a list of values, the other shapes take
// "low" and "high". It is therefore read before them, and the two cases return separately.
host::Result<PageInput> generator(const json& body) {
  HOST_TRY(only_members(body, {"variable", "kind", "period", "low", "high", "steps"}));
  ValueGenerator g;
  auto variable = text(body, "variable");
  if (!variable) return variable.failure();
  g.variable = variable.value();
  auto kind = text(body, "kind");
  if (!kind) return kind.failure();
  auto shape = shape_of_name(kind.value());
  if (!shape) return bad("\"kind\" must be \"ramp\", \"sine\", \"random_walk\" or \"steps\"");
  g.shape = *shape;
  auto period = number(body, "period", 0.001, 86400);
  if (!period) return period.failure();
  g.period_s = period.value();
  if (g.shape == ValueGenerator::Shape::Steps) {
    // The order matters: body is const, so body["steps"] may be used only once the member is known
    // to exist, and its size means a list length only once it is an array.
    if (!body.contains("steps") || !body["steps"].is_array() || body["steps"].empty() ||
        body["steps"].size() > 1000) {
      return bad("\"steps\" must be a list of 1 to 1000 numbers");
    }
    for (const json& v : body["steps"]) {
      // is_number comes first because get<double>() throws on a text or a null.
      if (!v.is_number() || !std::isfinite(v.get<double>())) {
        return bad("\"steps\" must hold numbers only");
      }
      g.steps.push_back(v.get<double>());
    }
    return PageInput(page_input::SetGenerator{std::move(g)});
  }
  // Refused rather than ignored, so that a list sent with the wrong kind is noticed.
  if (body.contains("steps")) return bad("\"steps\" belongs to a generator of kind \"steps\"");
  auto low = number(body, "low", -kLargest, kLargest);
  if (!low) return low.failure();
  auto high = number(body, "high", -kLargest, kLargest);
  if (!high) return high.failure();
  g.low = low.value();
  g.high = high.value();
  return PageInput(page_input::SetGenerator{std::move(g)});
}

host::Result<PageInput> alarm_script(const json& body) {
  HOST_TRY(only_members(body, {"id", "every"}));
  auto id = whole(body, "id", kInt32Min, kInt32Max);
  if (!id) return id.failure();
  auto every = number(body, "every", 0.001, 86400);
  if (!every) return every.failure();
  AlarmScript a;
  a.alarm = static_cast<int32_t>(id.value());
  a.every_s = every.value();
  return PageInput(page_input::SetAlarmScript{a});
}

// Both members are optional, and a missing one leaves its field as page_input::Reload initialises
// it.
host::Result<PageInput> reload(const json& body) {
  HOST_TRY(only_members(body, {"resolution", "rtl"}));
  page_input::Reload r;
  if (body.contains("resolution")) {
    // The wide range only makes the cast to int lossless; the real choice follows. 1100 passes
    // here and is then refused with the message that lists the three widths.
    auto resolution = whole(body, "resolution", 0, 100000);
    if (!resolution) return resolution.failure();
    int w = static_cast<int>(resolution.value());
    if (w != 1280 && w != 1024 && w != 800) return bad("\"resolution\" must be 1280, 1024 or 800");
    r.resolution = w;
  }
  if (body.contains("rtl")) {
    auto rtl = boolean(body, "rtl");
    if (!rtl) return rtl.failure();
    r.right_to_left = rtl.value();
  }
  return PageInput(r);
}

}  // namespace

// These names must agree with the branches of parse_workbench_input: a name listed here without a
// branch there would end in its "no such input" failure.
const std::vector<std::string_view>& workbench_endpoints() {
  static const std::vector<std::string_view> endpoints = {
      "faults",        "faults/clear",        "timer",
      "timer/step",    "generators",          "generators/clear",
      "alarm-scripts", "alarm-scripts/clear", "reload",
  };
  return endpoints;
}

host::Result<PageInput> parse_workbench_input(std::string_view endpoint, const json& body) {
  // Repeated from parse_input because the DELETE route calls this function directly, and its body
  // may be valid JSON that is no object, such as [].
  if (!body.is_object()) return bad("the body must be a JSON object");
  if (endpoint == "faults") return fail(body);
  if (endpoint == "faults/clear") return clear_faults(body);
  if (endpoint == "timer") return timer(body);
  if (endpoint == "timer/step") return timer_step(body);
  if (endpoint == "generators") return generator(body);
  if (endpoint == "generators/clear") {
    HOST_TRY(only_members(body, {"variable"}));
    page_input::ClearGenerators c;
    // Left out, the field keeps its initial value; the input is still made.
    if (body.contains("variable")) {
      auto v = text(body, "variable");
      if (!v) return v.failure();
      c.variable = v.value();
    }
    return PageInput(c);
  }
  if (endpoint == "alarm-scripts") return alarm_script(body);
  if (endpoint == "alarm-scripts/clear") {
    HOST_TRY(only_members(body, {"id"}));
    page_input::ClearAlarmScripts c;
    if (body.contains("id")) {
      auto id = whole(body, "id", kInt32Min, kInt32Max);
      if (!id) return id.failure();
      // 0 lies within the 32-bit range that whole() allows, so it needs its own check. Refusing it
      // keeps "no id" as the one way to ask for every script.
      if (id.value() == 0) return bad("\"id\" 0 is no alarm; leave it out to clear every script");
      c.alarm = static_cast<int32_t>(id.value());
    }
    return PageInput(c);
  }
  if (endpoint == "reload") return reload(body);
  // The end of the line for parse_input as well, which passes on the names it does not know.
  return host::Failure{host::errors::kMemberNotSupported, "no such input: " + std::string(endpoint),
                       "Panel"};
}

// ---- The workbench's routes ------------------------------------------------------------

namespace {

void json_reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(framework::json_text(body), "application/json");
}

}  // namespace

// The handlers capture this and use page_ and board_ when a request comes in, so the PanelServer
// must live as long as http_ can call them.
void PanelServer::add_workbench_routes() {
  using httplib::Request;
  using httplib::Response;

  http_->Get("/api/scenario", [this](const Request&, Response& res) {
    // 0 means that no box is open. With one open the request ends with 409 before scenario() is
    // called, and the client can repeat it after confirming the box.
    if (page_->open_box() != 0) {
      return json_reply(res, 409, {{"error", "A message box is open: confirm it first"}});
    }
    // Makes a browser save the answer as a file instead of showing it.
    res.set_header("Content-Disposition", "attachment; filename=\"panel-session.yaml\"");
    res.set_content(page_->scenario(), "application/yaml; charset=utf-8");
  });

  http_->Get("/api/faults", [this](const Request&, Response& res) {
    auto snapshot = board_.latest();
    // Stays an empty list when there is no snapshot yet or it has no "workbench" member, so the
    // reply has the same form and status 200.
    json faults = json::array();
    if (snapshot) {
      // With exceptions turned off, a text that does not parse gives a discarded value;
      // is_object() is false for it and the list stays empty.
      json s = json::parse(snapshot->json, nullptr, false);
      if (s.is_object() && s.contains("workbench")) faults = s["workbench"]["faults"];
    }
    json_reply(res, 200, {{"faults", faults}});
  });

  http_->Delete("/api/faults", [this](const Request& req, Response& res) {
    if (!origin_matches_host(req.get_header_value("Origin"), req.get_header_value("Host"))) {
      return json_reply(
          res, 403,
          {{"error", "A DELETE must carry an Origin header that names this panel's address"}});
    }
    // An empty request body counts as {}, which "faults/clear" accepts because both of its members
    // are optional. The Content-Type is checked only when there is a body.
    json body = json::object();
    if (!req.body.empty()) {
      if (!is_json_content_type(req.get_header_value("Content-Type"))) {
        return json_reply(res, 415,
                          {{"error", "A body must be JSON (Content-Type: application/json)"}});
      }
      body = json::parse(req.body, nullptr, false);
      // A discarded value must be sorted out here; passed on, it would be reported as a body that
      // is no object instead of as invalid JSON.
      if (body.is_discarded())
        return json_reply(res, 400, {{"error", "The body is not valid JSON"}});
    }
    auto input = parse_workbench_input("faults/clear", body);
    if (!input) return json_reply(res, 400, {{"error", input.failure().description}});
    // From here the input takes the common path: answer_input writes the reply, so nothing may be
    // set on res afterwards.
    answer_input(res, std::move(input).value());
  });
}

}  // namespace panel
