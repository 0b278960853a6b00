/*
 * Puts a small table of container members in front of a child's own object, so that a script sees
 * one object. A name is resolved here first and then by the child; the identifier that comes back
 * decides in invoke() which of the two serves the call. Puts that change the place or visibility
 * store the new value and then call the site's callbacks, which read it back through geometry()
 * and visible().
 */
#include "win/child_extender.h"

#include <utility>

namespace win {

// The base is initialized before the members, so `child` is still set when its type name is read
// and is moved into child_ only afterwards.
ChildExtender::ChildExtender(std::string name, host::DispatchPtr child, bool visible,
                             std::function<host::DispatchPtr()> page,
                             framework::Instruments& instruments)
    : MemberTableObject(child ? child->type_name() : "Object", name, instruments),
      child_(std::move(child)),
      page_(std::move(page)),
      visible_(visible) {
  struct Place {
    const char* name;
    host::DispId id;
    float framework::Geometry::*field;
    bool may_be_negative;
    bool resizes;
  };
  for (Place p : {Place{"Left", kLeft, &framework::Geometry::left, true, false},
                  Place{"Top", kTop, &framework::Geometry::top, true, false},
                  Place{"Width", kWidth, &framework::Geometry::width, false, true},
                  Place{"Height", kHeight, &framework::Geometry::height, false, true}}) {
    // The lambdas outlive the loop, so they take `p` by value; its member pointer picks the field
    // of geometry_ that this property reads and writes.
    add_property(
        p.name, p.id, [this, p] { return host::Variant(geometry_.*p.field); },
        [this, p](const host::Variant& v) {
          return put_place(v, geometry_.*p.field, p.may_be_negative, p.resizes);
        });
  }
  add_property(
      "Visible", kVisible, [this] { return host::Variant(visible_); },
      [this](const host::Variant& v) -> host::Status {
        auto on = v.to_bool();
        if (!on) return on.failure();
        const bool changed = on.value() != visible_;
        // Stored before the callback, which asks visible() which verb to send. Putting the value
        // it already has calls nothing.
        visible_ = on.value();
        if (changed && on_visible_changed) on_visible_changed();
        return {};
      });
  add_read_only_property("Name", kName, [this] { return host::Variant(instance_name()); });
  add_read_only_property("Parent", kParent, [this] { return host::Variant(page_()); });
  add_read_only_property("Container", kContainer, [this] { return host::Variant(page_()); });
  add_value_property("Tag", kTag, tag_);
}

void ChildExtender::detach() {
  // A function that returns an empty pointer, not an empty std::function: the Parent and Container
  // getters call page_() unchecked, and calling an empty one would throw.
  page_ = [] { return host::DispatchPtr(); };
  // These callbacks point into the site, and whoever shares the extender may keep it longer than
  // the site lives.
  on_moved = nullptr;
  on_visible_changed = nullptr;
}

host::Status ChildExtender::put_place(const host::Variant& value, float& field,
                                      bool may_be_negative, bool resized) {
  auto twips = value.to_single();
  if (!twips) return twips.failure();
  // Zero passes: a Width of 0 is stored, -15 fails and leaves the old width, while a Left of -15
  // is accepted.
  if (!may_be_negative && twips.value() < 0) return framework::invalid_property_value(type_name());
  const bool changed = field != twips.value();
  field = twips.value();
  if (changed && on_moved) on_moved(resized);
  return {};
}

host::Result<host::DispId> ChildExtender::id_of_name(std::string_view name) {
  if (auto own = MemberTableObject::id_of_name(name)) return own;
  if (!child_) return host::member_not_supported(type_name());
  return child_->id_of_name(name);
}

host::Result<host::Variant> ChildExtender::invoke(host::DispId id, host::InvokeKind kind,
                                                  std::span<host::Variant> args) {
  // The range test on the identifier is enough, as the nine identifiers are consecutive. Without a
  // child the table gets the foreign identifiers too and gives the answer for them.
  if (owns(id) || !child_) return MemberTableObject::invoke(id, kind, args);
  return child_->invoke(id, kind, args);
}

std::string ChildExtender::type_name() const {
  return child_ ? child_->type_name() : MemberTableObject::type_name();
}

}  // namespace win
