/*
 * Drives a Container with a RecordingControl that logs each call it gets, so the tests can compare
 * the order of calls as a list of strings. RecordingFactory makes the control from a page design,
 * and Gadget is the child class registered for that page. A create() makes the control, then its
 * children with their geometry and settings, then runs initialize; afterwards resize, show, paint,
 * tick and child events reach the control until destroy. Script carries the log and the hooks
 * through which a test acts from inside a handler. It is shared by reference and has to outlive
 * the control.
 */
#include "platform/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/user_control.h"
#include "platform/standin_platform.h"
#include "tests/platform/platform_test_support.h"

namespace {

using framework::MemberTableObject;
using host::Variant;
using platform::Container;
using platform::LabelObject;
using platform::TimerObject;

// What a recorded control does in its handlers, beyond writing them into the log.
struct Script {
  std::vector<std::string> log;
  // Hooks may stay empty, and a handler then does nothing beyond its log entry.
  std::function<void(host::ControlSite&)> on_initialize;
  std::function<void(host::ControlSite&)> on_resize;
  std::function<void(host::ControlSite&)> on_show;
  std::function<void(host::ControlSite&)> on_paint;
  // The span refers to the arguments of whoever raised the event, so a value written here is seen
  // by the raiser.
  std::function<void(std::span<Variant>)> on_event;
};

// A control that writes every call of its container into the script's log.
class RecordingControl : public host::Control {
 public:
  // Site, design and script are held by reference. The design belongs to the factory, so the
  // factory has to outlive the control it made.
  RecordingControl(host::ControlSite& site, const host::ControlDesign& design, Script& script)
      : site_(site), design_(design), script_(script) {}
  // Logged by the destructor, which lets a test tell the release of the control from the terminate
  // call before it.
  ~RecordingControl() override { script_.log.push_back("released"); }

  const host::ControlDesign& design() const override { return design_; }
  void initialize() override { run("initialize", script_.on_initialize); }
  void resize() override { run("resize", script_.on_resize); }
  void show() override { run("show", script_.on_show); }
  void paint() override { run("paint", script_.on_paint); }
  void terminate() override { script_.log.push_back("terminate"); }
  void on_event(std::string_view child, std::string_view event, std::span<Variant> args) override {
    // Written before the hook runs, in the form "event Gadget1.TasteClick", so entries added by
    // the hook come after it.
    script_.log.push_back("event " + std::string(child) + "." + std::string(event));
    if (script_.on_event) script_.on_event(args);
  }

 private:
  // The name goes into the log first, so whatever the hook adds stands behind the handler it
  // belongs to.
  void run(const char* name, const std::function<void(host::ControlSite&)>& hook) {
    script_.log.push_back(name);
    if (hook) hook(site_);
  }
  host::ControlSite& site_;
  const host::ControlDesign& design_;
  Script& script_;
};

class RecordingFactory : public host::ClassFactory {
 public:
  RecordingFactory(host::ControlDesign design, Script& script)
      : design_(std::move(design)), script_(script) {}
  host::Result<std::unique_ptr<host::Control>> create_instance(host::ControlSite& site) override {
    // Fails before a control is built, so a refused creation leaves no trace in the log.
    if (refuse) return host::Failure{7, "Out of memory", "Recording"};
    return std::unique_ptr<host::Control>(
        std::make_unique<RecordingControl>(site, design_, script_));
  }
  bool refuse = false;

 private:
  host::ControlDesign design_;
  Script& script_;
};

// A child class of the registry: a placed control with one event, which logs its creation.
class Gadget : public MemberTableObject {
 public:
  // The creation is logged here and not in the factory, so the entry marks the moment at which the
  // child is built.
  Gadget(framework::Instruments& instruments, std::vector<std::string>& log)
      : MemberTableObject("Gadget", "Gadget", instruments) {
    log.push_back("create Gadget");
    host::DispId id = 1;
    for (const char* name : {"Left", "Top", "Width", "Height"}) {
      // The loop gives the ids 1 to 4 in the order of the names. The lambdas copy the pointer,
      // which stays valid because it points to a string literal.
      add_property(
          name, id++, [this, name] { return geometry[name]; },
          [this, name](const Variant& v) -> host::Status {
            geometry[name] = v;
            return {};
          });
    }
    add_property(
        "Text", 10, [this] { return Variant(text); },
        [this](const Variant& v) -> host::Status {
          // A value that cannot be turned into text is stored as "?" and the put still succeeds.
          text = v.to_string().value_or("?");
          return {};
        });
  }
  // Filled by puts, so an empty map shows that no geometry was applied. Reading one of the
  // properties also creates an entry, because operator[] inserts a missing key.
  std::map<std::string, Variant> geometry;
  std::string text;
};

// The size of the page comes first, then five children in creation order. They cover a registered
// class, the built-in Timer and Label, a class that nobody registered, and a second Gadget named
// in lower case and without geometry. Settings such as Font.Name lead through the label to its
// font.
host::ControlDesign page_design() {
  return {19200.f,
          15360.f,
          {{"Gadget1", "Test.Gadget", 0.f, 13740.f, 19200.f, 1620.f, 2, {{"Text", Variant("F")}}},
           {"Timer",
            "Timer",
            {},
            {},
            {},
            {},
            {},
            {{"Interval", Variant(int32_t{1000})}, {"Enabled", Variant(false)}}},
           {"Missing", "Test.NotRegistered", 0.f, 0.f, 100.f, 100.f, {}, {}},
           {"Kurve",
            "Label",
            17820.f,
            1650.f,
            1005.f,
            680.f,
            0,
            {{"Caption", Variant("000")},
             {"BackColor", Variant(int32_t{0x000000})},
             {"ForeColor", Variant(int32_t{0xFFFFFF})},
             {"Alignment", Variant(int32_t{2})},
             {"Font.Name", Variant("Lucida Sans Unicode")},
             {"Font.Size", Variant(24.0)},
             {"Font.Bold", Variant(true)}}},
           {"Gadget2", "test.gadget", {}, {}, {}, {}, {}, {}}}};
}

class ContainerTest : public ::testing::Test {
 protected:
  ContainerTest() {
    // The factory uses script_ and instruments_ through this. It runs when a container creates a
    // child, by which time the whole fixture is constructed.
    registry_.add_local_class(
        "{6ADGE7}", "Test.Gadget", [this]() -> host::Result<host::DispatchPtr> {
          return host::DispatchPtr(std::make_shared<Gadget>(instruments_, script_.log));
        });
  }

  // Creates the page's control with stderr held back; returns what went to stderr.
  std::string create() {
    // The page contains a child that cannot be created, so each creation writes a message.
    // Capturing it keeps the test output readable and lets a test examine the text.
    testing::internal::CaptureStderr();
    auto created = container_.create(factory_);
    std::string errors = testing::internal::GetCapturedStderr();
    // The text after << is evaluated just when the check fails, so failure() is not called on a
    // success.
    EXPECT_TRUE(created.ok()) << created.failure().description;
    return errors;
  }
  // The log from `from` on.
  std::vector<std::string> log_since(size_t from) const {
    // The position must not lie beyond the end of the log; tests take it from an earlier size().
    return {script_.log.begin() + static_cast<std::ptrdiff_t>(from), script_.log.end()};
  }
  // Takes a ControlSite, so it works with the site passed to a hook as well as with the container
  // itself.
  host::UserControl surface(host::ControlSite& site) {
    return host::UserControl(site.user_control());
  }

  platform_test::TempDirectory directory_;
  framework::Instruments instruments_;
  platform::ClassRegistry registry_{directory_ / "class-registry.json"};
  platform::StandInPlatform platform_{registry_, instruments_};
  // At 120 dpi a pixel is 1440 / 120 = 12 twips. The two handles are plain numbers that the tests
  // look for again, in decimal 4660 and 22136.
  platform::ContainerSettings settings_{0x1234, 0x5678, platform::Display::at_dpi(120, 120)};
  // The script outlives the container, whose end shuts the control down.
  Script script_;
  // Members are destroyed in reverse order, so the container goes first, while the factory, whose
  // design the control refers to, still exists.
  RecordingFactory factory_{page_design(), script_};
  Container container_{platform_, registry_, instruments_, settings_};
};

TEST_F(ContainerTest, creates_the_children_in_design_order_before_the_creation_handler_runs) {
  // The hook asks for the children from inside initialize, which shows what a creation handler can
  // already use.
  script_.on_initialize = [this](host::ControlSite& site) {
    for (const char* name : {"Gadget1", "Timer", "Missing", "Kurve", "Gadget2"}) {
      script_.log.push_back(std::string(name) + (site.child(name) ? " there" : " null"));
    }
  };
  create();
  // Two gadgets are logged before initialize. Timer and label are made too but write no entry, as
  // just Gadget logs its creation.
  EXPECT_EQ(script_.log, (std::vector<std::string>{"create Gadget", "create Gadget", "initialize",
                                                   "Gadget1 there", "Timer there", "Missing null",
                                                   "Kurve there", "Gadget2 there"}));
  // The child that could not be created keeps its name in the list, although asking for it gives
  // null.
  EXPECT_EQ(container_.child_names(),
            (std::vector<std::string>{"Gadget1", "Timer", "Missing", "Kurve", "Gadget2"}));
}

TEST_F(ContainerTest, names_each_child_after_its_design_and_answers_for_it_in_any_case) {
  create();
  for (const char* name : {"Gadget1", "Timer", "Kurve", "Gadget2"}) {
    SCOPED_TRACE(name);
    auto child = container_.child_object(name);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->instance_name(), name);
    // Both ways of asking must lead to the same object and not to two wrappers around it.
    EXPECT_EQ(container_.child(name), child);
  }
  EXPECT_EQ(container_.child("KURVE"), container_.child("Kurve"));
  EXPECT_EQ(container_.child_object("Timer")->type_name(), "Timer");
  EXPECT_EQ(container_.child_object("Kurve")->type_name(), "Label");
  EXPECT_EQ(container_.child("Nowhere"), nullptr);
}

TEST_F(ContainerTest, a_child_that_cannot_be_created_is_reported_and_left_null) {
  std::string errors = create();
  // The message has to name the child, its class and the error number, so that a missing
  // registration can be traced from the output alone.
  EXPECT_NE(errors.find("'Missing'"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Test.NotRegistered"), std::string::npos) << errors;
  EXPECT_NE(errors.find("429"), std::string::npos) << errors;
  EXPECT_EQ(container_.child("Missing"), nullptr);
  EXPECT_NE(container_.child("Gadget2"), nullptr) << "the children after it are still created";
}

TEST_F(ContainerTest, applies_design_geometry_and_settings_by_name) {
  create();
  auto gadget = container_.child_as<Gadget>("Gadget1");
  ASSERT_NE(gadget, nullptr);
  // The geometry arrives as single-precision values, the type it has in the design.
  EXPECT_EQ(gadget->geometry["Top"], Variant(13740.f));
  EXPECT_EQ(gadget->geometry["Height"], Variant(1620.f));
  EXPECT_EQ(gadget->text, "F");
  EXPECT_TRUE(container_.child_as<Gadget>("Gadget2")->geometry.empty())
      << "an invisible child gets no geometry";

  auto label = container_.label("Kurve");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->caption(), "000");
  EXPECT_EQ(label->back_color(), 0x000000);
  EXPECT_EQ(label->fore_color(), 0xFFFFFF);
  EXPECT_EQ(label->alignment(), 2);
  // These three come from the settings with a dot in their name, which are applied to the font
  // object and not to the label.
  EXPECT_EQ(label->font().name, "Lucida Sans Unicode");
  EXPECT_EQ(label->font().size, 24.0);
  EXPECT_TRUE(label->font().bold);
  EXPECT_EQ(label->left(), 17820.f);
  EXPECT_EQ(label->top(), 1650.f);
  EXPECT_EQ(label->width(), 1005.f);
  EXPECT_EQ(label->height(), 680.f);

  auto timer = container_.timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_FALSE(timer->enabled());
}

TEST_F(ContainerTest, the_frameworks_own_set_up_is_not_journaled_and_spends_no_planned_fault) {
  // Planned before create() on purpose: the design sets the same Caption to "000", and a set-up
  // that went the way of ordinary calls would use up the fault.
  instruments_.faults.add({"Kurve", "Caption", {70, "Permission denied", "Kurve"}, 1});
  create();
  EXPECT_TRUE(instruments_.journal.entries().empty());
  EXPECT_EQ(container_.label("Kurve")->caption(), "000");

  // The planned fault is still there for the control's own call.
  auto put = host::Label(container_.child("Kurve")).Caption("123");
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.failure().number, 70);
  // The refused call is journaled as well, and it is the sole entry because the set-up left none.
  ASSERT_EQ(instruments_.journal.entries().size(), 1u);
  EXPECT_EQ(instruments_.journal.entries()[0].target, "Kurve");
}

TEST_F(ContainerTest, the_control_starts_at_its_design_size_with_the_containers_handles) {
  script_.on_initialize = [this](host::ControlSite& site) {
    auto width = host::get_property(site.user_control(), host::member::kWidth);
    script_.log.push_back("width " + width.value().to_string().value());
    script_.log.push_back("hWnd " + std::to_string(surface(site).hWnd().value()));
    script_.log.push_back("hDC " + std::to_string(surface(site).hDC().value()));
  };
  create();
  // Position 3 skips the two gadget creations and initialize. The width already has its design
  // value while the creation handler runs.
  EXPECT_EQ(log_since(3), (std::vector<std::string>{"width 19200", "hWnd 4660", "hDC 22136"}));
  EXPECT_EQ(container_.surface()->height(), 15360.f);
}

TEST_F(ContainerTest, child_events_reach_the_control_with_their_by_reference_arguments) {
  // Overwrites the argument, which was 4, so the raiser can check that it gets 99 back.
  script_.on_event = [](std::span<Variant> args) { args[0] = Variant(int16_t{99}); };
  create();
  Variant args[] = {Variant(int16_t{4})};
  container_.child_object("Gadget1")->raise("TasteClick", args);
  EXPECT_EQ(script_.log.back(), "event Gadget1.TasteClick");
  EXPECT_EQ(args[0], Variant(int16_t{99}));
}

TEST_F(ContainerTest, resize_sets_the_asked_size_and_reports_the_handlers_own_change_once_more) {
  struct Case {
    const char* name;
    std::function<void(host::ControlSite&)> handler;
    // Counts the calls of the resize handler: one for the size asked for, and one more if the
    // handler changed it.
    int resizes;
    float width, height;
  };
  const Case cases[] = {
      {"a handler that keeps the size", {}, 1, 10000, 5000},
      {"a handler that sets the size it was given",
       [this](host::ControlSite& site) { ASSERT_TRUE(surface(site).Width(10000)); }, 1, 10000,
       5000},
      {"a handler that holds the design size",
       [this](host::ControlSite& site) {
         // The first run turns 10000 by 5000 into 19200 by 15360. Two properties changed, yet one
         // further resize follows, and as that run sets the same values again nothing is left to
         // report.
         ASSERT_TRUE(surface(site).Height(15360));
         ASSERT_TRUE(surface(site).Width(19200));
       },
       2, 19200, 15360},
      {"a handler that grows the control every time",
       [this](host::ControlSite& site) {
         // The width goes from 10000 to 10015, which is reported once more, and then to 10030,
         // which is not. Without that limit a handler like this one would never come to rest.
         auto width = host::get_property(site.user_control(), host::member::kWidth);
         ASSERT_TRUE(surface(site).Width(width.value().to_single().value() + 15));
       },
       2, 10030, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own script, so the count starts at nothing. It is declared before the
    // container and therefore still exists when the control writes its last entries.
    Script script;
    script.on_resize = c.handler;
    RecordingFactory factory(page_design(), script);
    Container container(platform_, registry_, instruments_, settings_);
    // The child that cannot be created would otherwise write its message once for each case.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(container.create(factory));
    testing::internal::GetCapturedStderr();

    ASSERT_TRUE(container.resize(10000, 5000));
    EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "resize"), c.resizes);
    EXPECT_EQ(container.surface()->width(), c.width);
    EXPECT_EQ(container.surface()->height(), c.height);
  }
}

TEST_F(ContainerTest, resize_in_pixels_uses_the_displays_twips_per_pixel) {
  create();
  ASSERT_TRUE(container_.resize_pixels(1024, 768));
  EXPECT_EQ(container_.surface()->width(), 12288.f);  // 12 twips per pixel at 120 dpi
  // 768 pixels at 12 twips give 9216.
  EXPECT_EQ(container_.surface()->height(), 9216.f);
  // A negative size is refused with 380 and not cut to zero.
  EXPECT_EQ(container_.resize(-1, 10).failure().number, 380);
}

TEST_F(ContainerTest, a_tick_reaches_the_control_only_while_its_timer_is_enabled) {
  create();
  const size_t start = script_.log.size();
  host::Timer timer(container_.child("Timer"));

  // A tick that finds the timer off is a success with the value false, not a failure, so a host
  // can go on ticking without looking at the timer.
  EXPECT_FALSE(container_.tick().value()) << "designed off";
  ASSERT_TRUE(timer.Enabled(true));
  EXPECT_TRUE(container_.tick().value());
  // The timer stays enabled here, so the interval alone holds back the tick.
  ASSERT_TRUE(host::put_property(timer.object(), host::member::kInterval, {Variant(int32_t{0})}));
  EXPECT_FALSE(container_.tick().value()) << "an interval of 0 never ticks";
  ASSERT_TRUE(
      host::put_property(timer.object(), host::member::kInterval, {Variant(int32_t{1000})}));
  ASSERT_TRUE(timer.Enabled(false));
  EXPECT_FALSE(container_.tick().value());

  // Of the four ticks just the second, with the timer enabled and an interval of 1000, reached the
  // control.
  EXPECT_EQ(log_since(start), std::vector<std::string>{"event Timer.Timer"});
}

TEST_F(ContainerTest, the_tick_is_journaled_as_the_timers_event) {
  create();
  ASSERT_TRUE(host::Timer(container_.child("Timer")).Enabled(true));
  // Enabling the timer was journaled as a call, so the journal is emptied to leave the tick by
  // itself.
  instruments_.journal.clear();
  ASSERT_TRUE(container_.tick().value());
  ASSERT_EQ(instruments_.journal.entries().size(), 1u);
  const auto& entry = instruments_.journal.entries()[0];
  EXPECT_EQ(entry.direction, framework::JournalEntry::Direction::Event);
  // The target is the name of the child and the member the name of the event; both happen to read
  // Timer on this page.
  EXPECT_EQ(entry.target, "Timer");
  EXPECT_EQ(entry.member, "Timer");
}

TEST_F(ContainerTest, paint_draws_the_background_before_the_paint_handler_runs) {
  create();
  auto picture = container_.child("Gadget2");  // any object will do as the picture here
  script_.on_paint = [this](host::ControlSite& site) {
    // Changes in the handler are drawn by the next paint, not this one.
    ASSERT_TRUE(surface(site).BackColor(0x0000FF));
    // Reads the painting while the handler runs: it is already complete and has the colour from
    // before the handler, 0xAAAAAA or 11184810 in decimal.
    script_.log.push_back("drawn " + std::to_string(container_.last_painting()->back_color));
  };
  // Before the first paint there is no painting at all, so the optional must be tested before it
  // is read.
  ASSERT_FALSE(container_.last_painting());
  ASSERT_TRUE(surface(container_).BackColor(0xAAAAAA));
  ASSERT_TRUE(surface(container_).Picture(picture));
  ASSERT_TRUE(container_.paint());
  EXPECT_EQ(script_.log.back(), "drawn 11184810");
  EXPECT_EQ(container_.last_painting()->picture, picture);

  ASSERT_TRUE(surface(container_).Picture(nullptr));
  ASSERT_TRUE(container_.paint());
  // The colour set by the first paint handler appears in the second painting.
  EXPECT_EQ(container_.last_painting()->back_color, 0x0000FF);
  EXPECT_EQ(container_.last_painting()->picture, nullptr);
  EXPECT_EQ(container_.paint_count(), 2);
}

TEST_F(ContainerTest, show_runs_the_show_handler_every_time) {
  create();
  EXPECT_FALSE(container_.visible());
  ASSERT_TRUE(container_.show());
  ASSERT_TRUE(container_.show());
  EXPECT_TRUE(container_.visible());
  // Looks at the last two entries because the first show is preceded by a resize.
  EXPECT_EQ(log_since(script_.log.size() - 2), (std::vector<std::string>{"show", "show"}));
}

TEST_F(ContainerTest, the_first_show_comes_after_a_first_resize_as_in_the_framework) {
  create();
  // Remembered to show that the resize before the first show reports the present size and does not
  // change it.
  const float width = container_.surface()->width();
  size_t start = script_.log.size();
  ASSERT_TRUE(container_.show());
  ASSERT_TRUE(container_.show());
  EXPECT_EQ(log_since(start), (std::vector<std::string>{"resize", "show", "show"}));
  EXPECT_EQ(container_.surface()->width(), width) << "at the size the control has";

  // A host that sizes the control itself gets no further resize.
  ASSERT_TRUE(container_.destroy());
  // After destroy the same container can hold a new control, which again counts as never shown or
  // resized.
  create();
  ASSERT_TRUE(container_.resize(10000, 5000));
  start = script_.log.size();
  ASSERT_TRUE(container_.show());
  EXPECT_EQ(log_since(start), (std::vector<std::string>{"show"}));
}

TEST_F(ContainerTest, a_named_page_journals_its_inputs_and_its_childrens_events_under_its_name) {
  Container named{platform_, registry_, instruments_, settings_, "B"};
  ASSERT_TRUE(named.create(factory_));
  // Enabling the timer comes before the journal is cleared, so the entries counted below come from
  // the tick.
  ASSERT_TRUE(host::Timer(named.child("Timer")).Enabled(true));
  // The handler makes a call of its own, so one tick gives two entries, the event and the put, and
  // both must carry the page name.
  script_.on_event = [&](std::span<Variant>) {
    ASSERT_TRUE(host::Timer(named.child("Timer")).Enabled(true));
  };
  instruments_.journal.clear();
  ASSERT_TRUE(named.tick().value());
  ASSERT_EQ(instruments_.journal.entries().size(), 2u);
  for (const auto& entry : instruments_.journal.entries()) EXPECT_EQ(entry.page, "B");
  EXPECT_EQ(framework::to_json(instruments_.journal.entries()[0])["page"], "B");

  // The page without a name leaves its entries without one, as before.
  create();
  instruments_.journal.clear();
  ASSERT_TRUE(host::Timer(container_.child("Timer")).Enabled(true));
  ASSERT_TRUE(container_.tick().value());
  for (const auto& entry : instruments_.journal.entries()) EXPECT_EQ(entry.page, "");
  // Without a name the key is left out of the JSON and not written as an empty string.
  EXPECT_FALSE(framework::to_json(instruments_.journal.entries()[0]).contains("page"));
}

TEST_F(ContainerTest, an_input_that_arrives_while_a_handler_runs_is_refused) {
  script_.on_show = [this](host::ControlSite&) {
    // The show handler is still running, so the container refuses both inputs with a failure. It
    // neither nests them nor keeps them for later.
    auto ticked = container_.tick();
    script_.log.push_back(ticked.ok() ? "ticked"
                                      : "refused " + std::to_string(ticked.failure().number));
    auto painted = container_.paint();
    script_.log.push_back(painted.ok() ? "painted" : "refused");
  };
  create();
  ASSERT_TRUE(container_.show());
  // No event and no paint stands between these entries, so the refused inputs did not get as far
  // as the control.
  EXPECT_EQ(log_since(script_.log.size() - 3),
            (std::vector<std::string>{"show", "refused 5", "refused"}));
  EXPECT_TRUE(container_.paint()) << "the next input runs again";
}

TEST_F(ContainerTest, destroy_runs_the_shutdown_handler_then_releases_control_and_children) {
  create();
  // A weak pointer does not keep the gadget alive, so its expiry proves that the container gave up
  // the last reference.
  std::weak_ptr<MemberTableObject> gadget = container_.child_object("Gadget1");
  const size_t start = script_.log.size();
  ASSERT_TRUE(container_.destroy());
  // The shutdown handler has to run while the control still exists, so terminate comes before the
  // entry of the destructor.
  EXPECT_EQ(log_since(start), (std::vector<std::string>{"terminate", "released"}));
  EXPECT_TRUE(gadget.expired());
  EXPECT_FALSE(container_.alive());
  EXPECT_EQ(container_.child("Gadget1"), nullptr);

  // Nothing reaches the control any more.
  EXPECT_FALSE(container_.show().ok());
  EXPECT_FALSE(container_.paint().ok());
  EXPECT_FALSE(container_.tick().ok());
  EXPECT_FALSE(container_.resize(100, 100).ok());
  // Destroying an empty container succeeds and does nothing, and the log stays at its two entries.
  ASSERT_TRUE(container_.destroy());
  EXPECT_EQ(log_since(start).size(), 2u);
}

TEST_F(ContainerTest, a_child_kept_beyond_the_control_raises_its_events_into_nothing) {
  create();
  // This reference keeps the gadget alive after its control is gone, as a host holding on to a
  // child would.
  auto gadget = container_.child_object("Gadget1");
  ASSERT_TRUE(container_.destroy());
  const size_t start = script_.log.size();
  // The control has been released by now, so an event still connected to it would call into freed
  // memory.
  gadget->raise("TasteClick");
  EXPECT_TRUE(log_since(start).empty());
}

TEST_F(ContainerTest, a_container_that_goes_away_shuts_its_control_down) {
  // Declared outside the block, because the entries to check are written while the container is
  // being destroyed.
  Script script;
  {
    RecordingFactory factory(page_design(), script);
    Container container(platform_, registry_, instruments_, settings_);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(container.create(factory));
    testing::internal::GetCapturedStderr();
  }
  // Stops the test if the log is shorter, as end() - 2 would then point before its beginning.
  ASSERT_GE(script.log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(script.log.end() - 2, script.log.end()),
            (std::vector<std::string>{"terminate", "released"}));
}

TEST_F(ContainerTest, a_control_that_cannot_be_made_leaves_the_container_empty) {
  factory_.refuse = true;
  auto created = container_.create(factory_);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.failure().number, 7);
  EXPECT_FALSE(container_.alive());
  EXPECT_EQ(container_.user_control(), nullptr);
  // The empty log also fixes the order inside create: the control is made first, and children
  // follow only if that succeeded.
  EXPECT_TRUE(script_.log.empty()) << "no child is created for a control that is not there";
}

TEST_F(ContainerTest, a_second_control_is_refused_while_the_first_lives) {
  create();
  EXPECT_FALSE(container_.create(factory_).ok());
  // The refusal comes before the new control runs its creation handler, and the first one is not
  // initialised again.
  EXPECT_EQ(std::count(script_.log.begin(), script_.log.end(), "initialize"), 1);
}

TEST_F(ContainerTest, the_user_control_object_answers_its_members) {
  create();
  host::DispatchPtr uc = container_.user_control();
  EXPECT_EQ(uc->type_name(), "UserControl");
  // The name is looked up without regard to case and leads to the same id that direct calls use.
  EXPECT_EQ(uc->id_of_name("hdc").value(), host::member::kHDC);
  EXPECT_EQ(container_.surface()->back_color(), platform::UserControlObject::kSystemButtonFace);

  struct Put {
    const char* name;
    host::DispId id;
    Variant value;
    int32_t failure;  // 0: accepted
  };
  // A size below zero gives 380, a value of the wrong kind 13, and a put to one of the two handles
  // 383. A double is accepted for a width.
  const Put puts[] = {
      {"height", host::member::kHeight, Variant(11520.f), 0},
      {"width from a double", host::member::kWidth, Variant(15360.0), 0},
      {"negative height", host::member::kHeight, Variant(-1.f), 380},
      {"width from text", host::member::kWidth, Variant("wide"), 13},
      {"back colour", host::member::kBackColor, Variant(int32_t{0xAAAAAA}), 0},
      {"picture that is no object", host::member::kPicture, Variant(int32_t{1}), 13},
      {"hWnd", host::member::kHWnd, Variant(int32_t{1}), 383},
      {"hDC", host::member::kHDC, Variant(int32_t{1}), 383},
  };
  for (const Put& p : puts) {
    SCOPED_TRACE(p.name);
    auto put = host::put_property(uc, p.id, {p.value});
    // Turns success into 0, so accepted and refused puts can share one column of the table.
    EXPECT_EQ(put.ok() ? 0 : put.failure().number, p.failure);
  }
  // The height of -1 was tried after 11520, so the old value shows that a refused put changes
  // nothing.
  EXPECT_EQ(container_.surface()->height(), 11520.f);
  EXPECT_EQ(container_.surface()->width(), 15360.f);
  EXPECT_EQ(container_.surface()->back_color(), 0xAAAAAA);
  EXPECT_EQ(container_.surface()->window_handle(), 0x1234);
  // The control's own calls are journaled under the object's name.
  EXPECT_EQ(instruments_.journal.entries().front().target, "UserControl");
  // The first put of the table is also the first journal entry, since the set-up is not journaled.
  EXPECT_EQ(instruments_.journal.entries().front().member, "Height");
}

TEST_F(ContainerTest, the_labels_font_is_journaled_under_the_labels_name) {
  create();
  // The font is an object of its own: it is fetched from the label first, and the put of Size then
  // goes to the font.
  auto font = host::get_by_name(container_.child("Kurve"), "Font").value().to_object().value();
  ASSERT_TRUE(host::put_by_name(font, "Size", Variant(18)));
  // The whole number 18 is accepted and held as a double, and the label sees the change because it
  // shares the font object.
  EXPECT_EQ(container_.label("Kurve")->font().size, 18.0);
  EXPECT_EQ(instruments_.journal.entries().back().target, "Kurve.Font");
}

TEST_F(ContainerTest, the_label_refuses_values_it_cannot_hold) {
  create();
  auto label = container_.child("Kurve");
  struct Put {
    const char* member;
    Variant value;
    int32_t failure;
  };
  // A label may lie left of its container but cannot have a negative width. The number 7 is
  // accepted as a caption and becomes text, whereas Null is refused with 94.
  const Put puts[] = {
      {"Alignment", Variant(int32_t{3}), 380}, {"Alignment", Variant(int32_t{-1}), 380},
      {"Width", Variant(-1.f), 380},           {"Left", Variant(-15.f), 0},
      {"Caption", Variant(int16_t{7}), 0},     {"Caption", host::Variant(host::Null), 94},
      {"ForeColor", Variant("red"), 13},
  };
  for (const Put& p : puts) {
    SCOPED_TRACE(std::string(p.member) + " " + host::describe(p.value));
    auto put = host::put_by_name(label, p.member, p.value);
    EXPECT_EQ(put.ok() ? 0 : put.failure().number, p.failure);
  }
  // Null was put after the 7 and refused, so the earlier text remains.
  EXPECT_EQ(container_.label("Kurve")->caption(), "7");
  EXPECT_EQ(container_.label("Kurve")->alignment(), 2);
}

TEST_F(ContainerTest, the_timer_refuses_intervals_beyond_its_range) {
  create();
  auto timer = container_.child("Timer");
  // One value is just below 0, which the timer accepts as an interval that never ticks, and the
  // other is one above 65535.
  for (int32_t ms : {-1, 65536}) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(host::put_property(timer, host::member::kInterval, {Variant(ms)}).failure().number,
              380);
  }
  // The interval from the design is still in force, so a refused value is not cut to the nearest
  // limit.
  EXPECT_EQ(container_.timer()->interval(), 1000);
}

}  // namespace
