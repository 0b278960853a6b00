#pragma once

#include <nlohmann/json.hpp>

#include "panel/session/session.h"

namespace panel {

// A colour in the state output and in messages: "0x00BBGGRR".
std::string colour_text(int32_t colour);

// Takes a session; returns what the page shows and what it did, as one JSON document:
//
//   page             created, alive, visible, paints
//   control          width, height (twips), back_colour ("0x00BBGGRR"), back_colour_value,
//                    picture (the picture file's path, or null), picture_handle, hwnd, hdc
//   timer            enabled, interval
//   footer           keys: eleven of {key, active, colour, colour_value, picture, parameter,
//                    in_use}; left, top, width, height
//   header           alarm_display; left, top, width, height
//   heading          text, text_key, font_class, alignment, font {name, size, bold},
//                    background_colour, background_colour_value; left, top, width, height
//   label            caption, font {name, size, bold}, back_colour, fore_colour, alignment;
//                    left, top, width, height
//   variable_server  variable, value ({type, value}), changes
//   alarm_info       activated, walking, position, current_line, current_alarm,
//                    symbol_requests, last_symbol {name, picture}, parent_info {hwnd, name},
//                    drawings
//   runtime          variables {name: {type, value}}, active_alarms (newest first),
//                    screen_requests, variable_writes, error_reports
//   message_boxes    the texts of the boxes shown, in order
//   pages            only when the session holds named pages: per name, that page's
//                    sections (page to alarm_info, and message_boxes); the runtime is the
//                    line's, shared by all pages, and stands only once
//
// The sections at the top describe the page without a name. A section whose object does
// not exist (no page yet, a child that could not be created) is null. After a page's
// shutdown its sections show what the page last left there. Reads only; it takes the
// session as it is because the runtime's stores hand out their contents through non-const
// accessors.
nlohmann::json capture_state(Session& session);

// The same document for one page: its sections at the top, with the runtime, and no pages.
nlohmann::json capture_page_state(Session& session, std::string_view page);

}  // namespace panel
