/*
 * Turns a session into one JSON value for its viewers. Each section function reads one kept child
 * from PageObjects and gives null when that child is missing, so the section's key is there either
 * way. page_state() joins the sections of one page, and the capture functions add the runtime,
 * which belongs to the line and not to a page. Because the children are kept after a page has
 * gone, their sections then show its last values.
 */
#include "panel/session/state.h"

#include <cstdio>
#include <string>

#include "framework/journal.h"
#include "platform/picture_object.h"

namespace panel {

// The cast makes negative values print as their 32-bit pattern: 255 gives "0x000000FF" and -1
// gives "0xFFFFFFFF". That is ten characters and the terminator, so the buffer is large enough.
std::string colour_text(int32_t colour) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<uint32_t>(colour));
  return buffer;
}

namespace {

using nlohmann::json;

// Writes two members for one colour: for "back_colour" the hex text goes there and the unsigned
// number goes to "back_colour_value", where -1 becomes 4294967295.
void colour_fields(json& out, const char* name, int32_t colour) {
  out[name] = colour_text(colour);
  out[std::string(name) + "_value"] = static_cast<uint32_t>(colour);
}

// A picture as the state shows it: the path of the file it was loaded from, the type name
// of an object that is no picture of ours, or null for none.
json picture_of(const host::DispatchPtr& picture) {
  if (!picture) return nullptr;
  if (auto ours = std::dynamic_pointer_cast<platform::PictureObject>(picture)) return ours->path();
  return picture->type_name();
}

json font_of(const framework::FontObject& font) {
  return {{"name", font.name}, {"size", font.size}, {"bold", font.bold}};
}

// Adds the four members to the caller's object, so they stand flat beside its own fields and not
// in a nested object.
void geometry_fields(json& out, const runtime::Geometry& g) {
  out["left"] = g.left;
  out["top"] = g.top;
  out["width"] = g.width;
  out["height"] = g.height;
}

json control_of(const PageObjects& o) {
  if (!o.surface) return nullptr;
  const auto& s = *o.surface;
  json out = {{"width", s.width()}, {"height", s.height()}};
  colour_fields(out, "back_colour", s.back_color());
  out["picture"] = picture_of(s.picture());
  // Only a PictureObject has a handle to show. For any other object "picture" holds its type name
  // and "picture_handle" is null.
  auto picture = std::dynamic_pointer_cast<platform::PictureObject>(s.picture());
  out["picture_handle"] = picture ? json(picture->handle()) : json(nullptr);
  out["hwnd"] = s.window_handle();
  out["hdc"] = s.device_context();
  return out;
}

json timer_of(const PageObjects& o) {
  if (!o.timer) return nullptr;
  return {{"enabled", o.timer->enabled()}, {"interval", o.timer->interval()}};
}

json footer_of(const PageObjects& o) {
  if (!o.footer) return nullptr;
  json keys = json::array();
  // Keys are numbered from 1 up to and including kKeyCount, and the "key" member carries that same
  // number, which is one more than the entry's index in the array.
  for (int k = 1; k <= runtime::FooterControl::kKeyCount; ++k) {
    const runtime::FooterKey& key = o.footer->key(k);
    json entry = {{"key", k}, {"active", key.active}};
    colour_fields(entry, "colour", key.colour);
    entry["picture"] = key.picture;
    entry["parameter"] = key.parameter;
    entry["in_use"] = key.in_use;
    keys.push_back(std::move(entry));
  }
  json out = {{"keys", std::move(keys)}};
  geometry_fields(out, o.footer->geometry());
  return out;
}

json header_of(const PageObjects& o) {
  if (!o.header) return nullptr;
  json out = {{"alarm_display", o.header->alarm_anzeige()}};
  geometry_fields(out, o.header->geometry());
  return out;
}

json heading_of(const PageObjects& o) {
  if (!o.heading) return nullptr;
  const auto& h = *o.heading;
  json out = {{"text", h.text()},
              {"text_key", h.text_key()},
              {"font_class", h.font_class()},
              {"alignment", h.alignment()},
              {"font", font_of(h.font())}};
  colour_fields(out, "background_colour", h.background_color());
  geometry_fields(out, h.geometry());
  return out;
}

json label_of(const PageObjects& o) {
  if (!o.label) return nullptr;
  const auto& l = *o.label;
  json out = {{"caption", l.caption()}, {"font", font_of(l.font())}};
  colour_fields(out, "back_colour", l.back_color());
  colour_fields(out, "fore_colour", l.fore_color());
  out["alignment"] = l.alignment();
  // The label gives its position and size through separate getters, so they are gathered into a
  // Geometry to get the same member names as the other controls.
  geometry_fields(out, runtime::Geometry{l.left(), l.top(), l.width(), l.height()});
  return out;
}

json variable_server_of(const PageObjects& o) {
  if (!o.variable_server) return nullptr;
  return {{"variable", o.variable_server->variable_name()},
          {"value", framework::to_json(o.variable_server->value())},
          {"changes", o.variable_server->change_count()}};
}

// Takes the session instead of the PageObjects because the latest symbol answer may come from a
// request the host raised, which is kept with the page and not in the component.
json alarm_info_of(const Session& session, std::string_view page) {
  const auto& a = session.objects(page).alarm_info;
  if (!a) return nullptr;
  json out = {{"activated", a->activated()},
              {"walking", a->walking()},
              {"position", a->position()},
              {"current_line", a->current_line()},
              {"current_alarm", a->current_alarm() ? json(*a->current_alarm()) : json(nullptr)},
              {"symbol_requests", a->symbol_requests()},
              {"drawings", a->drawings()}};
  auto symbol = session.last_symbol_answer(page);
  // A null "last_symbol" means that there is no answer to show, while an object whose "picture" is
  // null means that the page answered without a picture.
  out["last_symbol"] = symbol
                           ? json{{"name", symbol->name}, {"picture", picture_of(symbol->picture)}}
                           : json(nullptr);
  const auto& parent = a->parent_info();
  out["parent_info"] =
      parent ? json{{"hwnd", parent->hwnd}, {"name", parent->name}} : json(nullptr);
  return out;
}

// Any colour other than Red is shown as "yellow". The "symbol" member is left out for an alarm
// without one, so a reader must not expect the key.
json alarm_of(const runtime::Alarm& alarm) {
  json out = {{"id", alarm.id},
              {"group", alarm.group},
              {"class", alarm.alarm_class},
              {"colour", alarm.colour == runtime::AlarmColour::Red ? "red" : "yellow"},
              {"text", alarm.text}};
  if (!alarm.symbol.empty()) out["symbol"] = alarm.symbol;
  return out;
}

json runtime_of(Session& session) {
  runtime::Runtime& rt = session.runtime();
  // Variables are an object keyed by name, which the JSON library keeps sorted, so the store's
  // order is not visible. Alarms, writes and reports are arrays because their order carries
  // meaning.
  json variables = json::object();
  for (const auto& v : rt.variables().variables()) variables[v.name] = framework::to_json(v.value);
  json alarms = json::array();
  for (const auto& a : rt.alarms().active_newest_first()) alarms.push_back(alarm_of(a));
  json writes = json::array();
  for (const auto& w : rt.variable_writes()) {
    json entry = {{"name", w.name}, {"value", framework::to_json(w.value)}};
    // The member is there only for a write that failed; its absence marks success.
    if (w.failure) entry["failure"] = framework::to_json(*w.failure);
    writes.push_back(std::move(entry));
  }
  json reports = json::array();
  for (const auto& r : rt.error_reports().all()) {
    reports.push_back({{"time", r.time},
                       {"number", runtime::report_number_json(r.number)},
                       {"description", r.description},
                       {"source", r.source},
                       {"procedure", r.procedure},
                       {"first_report", r.first_report}});
  }
  return {{"variables", std::move(variables)},
          {"active_alarms", std::move(alarms)},
          {"screen_requests", rt.screen_requests()},
          {"variable_writes", std::move(writes)},
          {"error_reports", std::move(reports)}};
}

// The sections of one page, with the line's runtime beside them.
json page_state(Session& session, std::string_view page) {
  const PageObjects& o = session.objects(page);
  const platform::Container& c = session.container(page);
  // container() answers an unknown name with the unnamed page's container. Without this test a
  // missing page would show the alive, visible and paint values of that other page.
  bool exists = session.has_page(page);
  return {{"page",
           {{"created", session.created(page)},
            {"alive", exists && c.alive()},
            {"visible", exists && c.visible()},
            {"paints", exists ? c.paint_count() : 0}}},
          {"control", control_of(o)},
          {"timer", timer_of(o)},
          {"footer", footer_of(o)},
          {"header", header_of(o)},
          {"heading", heading_of(o)},
          {"label", label_of(o)},
          {"variable_server", variable_server_of(o)},
          {"alarm_info", alarm_info_of(session, page)},
          {"message_boxes", session.message_boxes(page)}};
}

}  // namespace

// The page's sections and "runtime" stand side by side at the top level. An unknown page is not an
// error here: its child sections are null and its message box list is empty.
json capture_page_state(Session& session, std::string_view page) {
  json state = page_state(session, page);
  state["runtime"] = runtime_of(session);
  return state;
}

// The unnamed page is always at the top level, even when it was never created, so its sections
// keep their place whether or not there are named pages.
json capture_state(Session& session) {
  json state = capture_page_state(session, kOnlyPage);
  std::vector<std::string> named = session.named_pages();
  if (!named.empty()) {
    json pages = json::object();
    // Named pages come without a "runtime" of their own, since the one at the top level holds for
    // all of them.
    for (const auto& name : named) pages[name] = page_state(session, name);
    state["pages"] = std::move(pages);
  }
  return state;
}

}  // namespace panel
