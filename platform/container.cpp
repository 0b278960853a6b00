/*
 * Drives one control from creation to shutdown and answers its requests for its surface and its
 * children. Each life-cycle call first makes an Input, which claims busy_ for as long as the
 * control's handler runs, so a nested or concurrent call is refused instead of interleaved.
 * create() builds the surface, the control and the children in that order and opens the event path
 * just before the creation handler; destroy() takes them down, control first. The flags
 * terminated_, events_open_ and sized_ decide whether child events are passed on and whether
 * show() still owes the control a resize.
 */
#include "platform/container.h"

#include <cassert>
#include <cstdio>
#include <utility>

#include "framework/child_design.h"
#include "host/dispatch.h"
#include "host/text.h"

namespace platform {

namespace {

host::Failure no_control(const char* input) {
  return {host::errors::kInvalidArgument, std::string("The container holds no control to ") + input,
          "Container"};
}

void warn(const std::string& child, const std::string& what, const host::Failure& failure) {
  std::fprintf(stderr, "Container: child '%s': %s: %d %s%s%s\n", child.c_str(), what.c_str(),
               failure.number, failure.description.c_str(), failure.source.empty() ? "" : " in ",
               failure.source.c_str());
}

}  // namespace

// One input to the control at a time: an Input that finds another one running refuses.
class Container::Input {
 public:
  // exchange() returns the former value, so only the input that turned busy_ from false to true is
  // admitted.
  explicit Input(Container& container)
      : container_(container),
        admitted_(!container.busy_.exchange(true)),
        on_page_(container.instruments_.journal, container.page_) {}
  // A refused input must leave the flag alone: clearing it would admit a third input while the
  // first is still running.
  ~Input() {
    if (admitted_) container_.busy_ = false;
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool admitted() const { return admitted_; }
  static host::Failure busy(const char* input) {
    return {host::errors::kInvalidArgument,
            std::string("The control is busy with another input; cannot ") + input, "Container"};
  }
  // Why the input cannot run: another one is running, or there is no control to take it.
  std::optional<host::Failure> refusal(const char* input) const {
    // Checked first, so that a refused input does not read control_ while the running one may be
    // changing it.
    if (!admitted_) return busy(input);
    if (!container_.control_ || container_.terminated_) return no_control(input);
    return std::nullopt;
  }

 private:
  Container& container_;
  bool admitted_;
  framework::Journal::OnPage on_page_;
};

Container::Container(host::Platform& platform, ClassRegistry& registry,
                     framework::Instruments& instruments, ContainerSettings settings,
                     std::string page)
    : platform_(platform),
      registry_(registry),
      instruments_(instruments),
      settings_(settings),
      page_(std::move(page)) {}

Container::~Container() {
  destroy().ignore_failure();
}

host::Status Container::create(host::ClassFactory& factory) {
  Input input(*this);
  if (!input.admitted()) return input.busy("create");
  if (control_) {
    return host::Failure{host::errors::kInvalidArgument, "The container holds a control already",
                         "Container"};
  }
  // The surface must exist before create_instance(), which receives this container as its site and
  // can already ask it for user_control().
  surface_ = std::make_shared<UserControlObject>(instruments_, settings_.window_handle,
                                                 settings_.device_context);
  // A container can be filled again after destroy(), which leaves terminated_ set; whatever the
  // previous control left behind is reset here.
  terminated_ = false;
  events_open_ = false;
  visible_ = false;
  sized_ = false;
  last_painting_.reset();
  paint_count_ = 0;
  auto made = factory.create_instance(*this);
  if (!made) {
    surface_.reset();
    return made.failure();
  }
  control_ = std::move(made).value();
  assert(control_);
  const host::ControlDesign& design = control_->design();
  for (const host::ChildDesign& child : design.children) children_.push_back(create_child(child));
  // The design size is set without running the resize handler, so sized_ stays false and a first
  // show() still runs it.
  surface_->set_size(design.width, design.height);
  // Events raised while the children were being set up were dropped; from here on, those raised by
  // the creation handler itself get through.
  events_open_ = true;
  control_->initialize();
  return {};
}

// A child whose creation fails is returned with its name and null pointers, so it keeps its place
// in children_ and create() goes on.
Container::Child Container::create_child(const host::ChildDesign& design) {
  Child child{design.name, nullptr, nullptr};
  if (design.kind == "Timer") {
    child.object = std::make_shared<TimerObject>(instruments_);
  } else if (design.kind == "Label") {
    child.object = std::make_shared<LabelObject>(instruments_);
  } else {
    auto created = registry_.create_object(design.kind);
    if (!created) {
      warn(design.name, "cannot create '" + design.kind + "'", created.failure());
      return child;
    }
    child.object = created.value();
    if (!child.object) {
      warn(design.name, "cannot create '" + design.kind + "'", host::object_not_set());
      return child;
    }
  }
  child.standin = std::dynamic_pointer_cast<framework::MemberTableObject>(child.object);
  if (child.standin) {
    child.standin->set_instance_name(design.name);
    child.standin->set_page(page_);
    child.standin->connect(
        [this, name = design.name](std::string_view event, std::span<host::Variant> args) {
          if (events_open_ && control_ && !terminated_) control_->on_event(name, event, args);
        });
  }
  set_up(child, design);
  return child;
}

// The framework's own calls: neither journaled nor failing by plan.
void Container::set_up(Child& child, const host::ChildDesign& design) {
  framework::Journal::Pause pause(instruments_.journal);
  // The plan is swapped for an empty one, so that a failure planned for the control's own calls
  // neither strikes nor is used up here.
  framework::FaultPlan planned = std::exchange(instruments_.faults, framework::FaultPlan{});
  framework::apply_child_design(child.object, design, "Container");
  instruments_.faults = std::move(planned);
}

host::Status Container::resize(float width_twips, float height_twips) {
  Input input(*this);
  if (auto refused = input.refusal("resize")) return *refused;
  if (width_twips < 0 || height_twips < 0) {
    return host::Failure{380, "Invalid property value", "Container"};
  }
  surface_->set_size(width_twips, height_twips);
  run_resize();
  return {};
}

// Needs an admitted Input and a live control. The asked size is read back from the surface, which
// lets show() use this too. If 3000 by 2000 was asked and the handler makes the width 3600, the
// handler runs again; the size is not compared after that.
void Container::run_resize() {
  sized_ = true;
  const float asked_width = surface_->width(), asked_height = surface_->height();
  control_->resize();
  // The handler's own change of size is reported once more, after it has returned.
  if (control_ && !terminated_ &&
      (surface_->width() != asked_width || surface_->height() != asked_height)) {
    control_->resize();
  }
}

// Makes no Input of its own: resize() makes one, and would be refused if this call already held
// busy_. At 15 twips per pixel, 200 by 100 pixels become 3000 by 1500 twips.
host::Status Container::resize_pixels(int width_pixels, int height_pixels) {
  return resize(static_cast<float>(width_pixels) * settings_.display.twips_per_pixel_x,
                static_cast<float>(height_pixels) * settings_.display.twips_per_pixel_y);
}

host::Status Container::show() {
  Input input(*this);
  if (auto refused = input.refusal("show")) return *refused;
  if (!sized_) run_resize();
  visible_ = true;
  control_->show();
  return {};
}

host::Status Container::paint() {
  Input input(*this);
  if (auto refused = input.refusal("paint")) return *refused;
  // Taken before the handler runs, so a colour the handler sets shows only in the next painting.
  last_painting_ = Painting{surface_->back_color(), surface_->picture()};
  ++paint_count_;
  control_->paint();
  return {};
}

host::Result<bool> Container::tick() {
  Input input(*this);
  if (auto refused = input.refusal("tick")) return *refused;
  bool ticked = false;
  // Handlers run inside this loop, but children_ cannot change under it: create() and destroy()
  // are refused while this input is running.
  for (const Child& child : children_) {
    auto timer = std::dynamic_pointer_cast<TimerObject>(child.standin);
    // A handler may stop the timers after this one, or end the control.
    if (!timer || !timer->ticking() || !control_ || terminated_) continue;
    timer->raise("Timer");
    ticked = true;
  }
  return ticked;
}

host::Status Container::destroy() {
  Input input(*this);
  // Comes before refusal(), which would report a missing control as a failure; a repeated
  // destroy(), such as the destructor's, succeeds.
  if (!control_) return {};
  if (auto refused = input.refusal("destroy")) return *refused;
  // Runs while children and surface are still there and terminated_ is still false, so the
  // shutdown handler can use them and receive their events.
  control_->terminate();
  terminated_ = true;
  for (Child& child : children_) {
    // Someone else may still hold the child, and its callback points to this container.
    if (child.standin) child.standin->connect(nullptr);
  }
  control_.reset();
  children_.clear();
  surface_.reset();
  visible_ = false;
  return {};
}

// Returns the first match in design order; the pointer is good only until children_ changes.
const Container::Child* Container::find(std::string_view name) const {
  for (const Child& child : children_) {
    if (host::equal_ignoring_case(child.name, name)) return &child;
  }
  return nullptr;
}

host::DispatchPtr Container::child(std::string_view name) {
  const Child* found = find(name);
  return found ? found->object : nullptr;
}

std::shared_ptr<framework::MemberTableObject> Container::child_object(std::string_view name) const {
  const Child* found = find(name);
  return found ? found->standin : nullptr;
}

std::shared_ptr<TimerObject> Container::timer() const {
  for (const Child& child : children_) {
    if (auto timer = std::dynamic_pointer_cast<TimerObject>(child.standin)) return timer;
  }
  return nullptr;
}

std::vector<std::string> Container::child_names() const {
  std::vector<std::string> names;
  for (const Child& child : children_) names.push_back(child.name);
  return names;
}

}  // namespace platform
