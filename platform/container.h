#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/instruments.h"
#include "host/class_factory.h"
#include "host/control.h"
#include "host/platform.h"
#include "platform/class_registry.h"
#include "platform/label_object.h"
#include "platform/standin_platform.h"
#include "platform/timer_object.h"
#include "platform/user_control_object.h"

namespace platform {

// What the container gives the control it holds.
struct ContainerSettings {
  int32_t window_handle = 0x000A0412;   // the control's hWnd
  int32_t device_context = 0x010A0412;  // the control's hDC
  Display display;                      // the same display the platform reports
};

// How the framework last drew the control's background, before the control's own paint
// handler ran.
struct Painting {
  int32_t back_color = 0;
  host::DispatchPtr picture;  // null: no picture
};

// Our stand-in for the ActiveX control framework with its container: it holds one control,
// creates its children from the control's design and drives its life cycle.
//
// The life cycle: create() makes the control and then its children in design order ("Timer"
// and "Label" are the framework's own objects, any other kind is a ProgID created through
// the class registry), names them, applies their design geometry and settings, connects
// their events to the control's on_event(), sets the control's design size and runs its
// creation handler. Then resize(), show(), paint() and tick() in any order the host likes,
// and destroy() at the end, which runs the shutdown handler and releases everything. As the
// control framework does, the control has its first resize before its first show: a
// show() that comes before any resize() runs the resize handler at the control's present
// size first.
//
// The framework's own calls (geometry, settings, the design size) are neither journaled nor
// subject to the fault plan; the control's calls on its user control object and children
// are both.
//
// Threads: none. Every input runs the control's handler to its end on the calling thread;
// inputs must be delivered one at a time, and one that arrives while another is running
// (from another thread, or from inside a handler, such as a message box answer) fails with
// 5 and runs nothing. Child events raised while a handler runs reach the control at once,
// as the platform's events do.
class Container : public host::ControlSite {
 public:
  // `platform`, `registry` and `instruments` must outlive the container. `page` names the
  // control's page in the journal and the fault plan when one process holds several pages;
  // empty: the only page.
  Container(host::Platform& platform, ClassRegistry& registry, framework::Instruments& instruments,
            ContainerSettings settings = {}, std::string page = {});
  // Destroys the control, if destroy() has not.
  ~Container() override;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // Takes the control's class object; creates the control and its children as described
  // above and runs the control's creation handler. A child that cannot be created is
  // reported on stderr and left null. Fails when a control was created before, or as
  // the class object's create_instance() fails (then nothing is created).
  host::Status create(host::ClassFactory& factory);

  // Takes the size the container asks for, in twips (neither below 0; else 380); sets it
  // and runs the control's resize handler. If the handler changed the size, the handler is
  // run once more, after the first run has returned; a change in that run is kept and not
  // reported again.
  host::Status resize(float width_twips, float height_twips);
  // Takes a size in pixels of the display; resizes as above.
  host::Status resize_pixels(int width_pixels, int height_pixels);
  // Makes the control visible and runs its show handler, every time; the first show runs
  // the resize handler first unless resize() ran before.
  host::Status show();
  // Draws the background colour and picture (recorded as last_painting()), then runs the
  // control's paint handler.
  host::Status paint();
  // One tick of every timer child that is enabled with an interval above 0, in design order:
  // raises its "Timer" event, which reaches the control as on_event(<timer name>, "Timer").
  // Returns whether any timer ticked.
  host::Result<bool> tick();
  // Runs the control's shutdown handler, then releases the control and its children. Does
  // nothing when there is no control.
  host::Status destroy();

  // host::ControlSite
  host::DispatchPtr user_control() override { return surface_; }
  host::DispatchPtr child(std::string_view name) override;
  host::Platform& platform() override { return platform_; }

  // For hosts and tests.
  bool alive() const { return control_ != nullptr; }
  bool visible() const { return visible_; }
  host::Control* control() const { return control_.get(); }
  const ContainerSettings& settings() const { return settings_; }
  const std::string& page() const { return page_; }
  // The user control object; null before create() and after destroy().
  const std::shared_ptr<UserControlObject>& surface() const { return surface_; }
  // A child by its design name (ASCII case ignored), as our stand-in object; null when
  // there is none, its creation failed, or it is not one of our stand-ins.
  std::shared_ptr<framework::MemberTableObject> child_object(std::string_view name) const;
  template <class T>
  std::shared_ptr<T> child_as(std::string_view name) const {
    return std::dynamic_pointer_cast<T>(child_object(name));
  }
  // The first timer child and the label child of that name, or null.
  std::shared_ptr<TimerObject> timer() const;
  std::shared_ptr<LabelObject> label(std::string_view name) const {
    return child_as<LabelObject>(name);
  }
  // The children's design names, in creation order (failed ones included).
  std::vector<std::string> child_names() const;
  const std::optional<Painting>& last_painting() const { return last_painting_; }
  int paint_count() const { return paint_count_; }

 private:
  struct Child {
    std::string name;
    host::DispatchPtr object;                               // null when its creation failed
    std::shared_ptr<framework::MemberTableObject> standin;  // null when not one of ours
  };
  class Input;

  const Child* find(std::string_view name) const;
  void run_resize();
  Child create_child(const host::ChildDesign& design);
  void set_up(Child& child, const host::ChildDesign& design);

  host::Platform& platform_;
  ClassRegistry& registry_;
  framework::Instruments& instruments_;
  ContainerSettings settings_;
  std::string page_;
  std::unique_ptr<host::Control> control_;
  std::shared_ptr<UserControlObject> surface_;
  std::vector<Child> children_;
  bool terminated_ = false;
  bool events_open_ = false;  // child events reach the control from its creation handler on
  bool visible_ = false;
  bool sized_ = false;  // the resize handler has run
  std::optional<Painting> last_painting_;
  int paint_count_ = 0;
  std::atomic<bool> busy_{false};
};

}  // namespace platform
