#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dispatch.h"
#include "host/platform.h"
#include "host/variant.h"

namespace host {

// One child of a control as it was designed: created by the container, in design order,
// before the control's creation handler runs.
struct ChildDesign {
  std::string name;   // the child's name in the control, e.g. "Fußzeile"
  std::string kind;   // ProgID, or the framework's own "Timer" and "Label"
  std::optional<float> left, top, width, height;  // twips; absent for invisible children
  std::optional<int> tab_index;
  // Further design settings, applied by member name in this order; "Font.Size" and the
  // like set a property of the child's font object.
  std::vector<std::pair<std::string, Variant>> settings;
};

// The control's own surface as its container holds it, with the members of the
// framework's user control object (see Container's documentation for the identifiers).
struct ControlDesign {
  float width = 0;   // twips
  float height = 0;  // twips
  std::vector<ChildDesign> children;
};

// What a container gives a control: its own user control object, the platform, and the
// children it created from the design.
class ControlSite {
 public:
  virtual ~ControlSite() = default;

  // The user control object: Height, Width, BackColor, Picture, hWnd, hDC.
  virtual DispatchPtr user_control() = 0;
  // A child created from the design, by its design name; null when its creation failed.
  virtual DispatchPtr child(std::string_view name) = 0;
  virtual Platform& platform() = 0;
};

// A user control as its container drives it. The container calls one handler at a time,
// on one thread, in the life-cycle order: initialize, resize (any number of times), show,
// paint, ..., terminate; child events arrive between them.
class Control {
 public:
  virtual ~Control() = default;

  virtual const ControlDesign& design() const = 0;

  virtual void initialize() = 0;
  virtual void resize() = 0;
  virtual void show() = 0;
  virtual void paint() = 0;
  virtual void terminate() = 0;

  // An event of the child `child`; by-reference arguments may be written.
  virtual void on_event(std::string_view child, std::string_view event,
                        std::span<Variant> args) = 0;
};

}  // namespace host
