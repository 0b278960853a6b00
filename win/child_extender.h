#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/geometry.h"
#include "framework/member_table_object.h"

namespace win {

// The container's extender of one COM child: the object the page holds as the child. It
// answers the members that belong to the container rather than to the control itself:
// Left, Top, Width and Height (Single, twips relative to the page; a negative width or
// height fails with 380), Visible (Boolean), Name (the design name, read-only), Parent and
// Container (the page's user control, read-only) and Tag (String). Each of these calls is
// journaled under the child's name, as our other framework objects journal theirs. Every
// other member, by name or by dispatch identifier, goes to the child's own IDispatch
// unchanged (and the child journals it, if it journals anything); so does the type name.
//
// The dispatch identifiers of Left, Top, Width and Height are the ones our Linux framework's
// placed children answer (0x60040001 to 0x60040004), so that a journal reads the same on
// both platforms; the extender's identifiers are looked up first, so they hide the child's
// own members of the same identifiers.
class ChildExtender : public framework::MemberTableObject {
 public:
  static constexpr host::DispId kLeft = 0x60040001;
  static constexpr host::DispId kTop = 0x60040002;
  static constexpr host::DispId kWidth = 0x60040003;
  static constexpr host::DispId kHeight = 0x60040004;
  static constexpr host::DispId kVisible = 0x60040005;
  static constexpr host::DispId kName = 0x60040006;
  static constexpr host::DispId kParent = 0x60040007;
  static constexpr host::DispId kContainer = 0x60040008;
  static constexpr host::DispId kTag = 0x60040009;

  // `child` is the child's own object; `page` gives the page's user control for Parent and
  // Container (called on each get: the extender holds no reference to the page).
  ChildExtender(std::string name, host::DispatchPtr child, bool visible,
                std::function<host::DispatchPtr()> page, framework::Instruments& instruments);

  host::Result<host::DispId> id_of_name(std::string_view name) override;
  host::Result<host::Variant> invoke(host::DispId id, host::InvokeKind kind,
                                     std::span<host::Variant> args) override;
  std::string type_name() const override;

  const framework::Geometry& geometry() const { return geometry_; }
  bool visible() const { return visible_; }
  // The child moved itself (IOleInPlaceSite::OnPosRectChange): the new place, not told back.
  void set_geometry(const framework::Geometry& geometry) { geometry_ = geometry; }
  // The page goes: Parent and Container are Nothing from now on, and nothing is moved.
  void detach();

  // Told after a put of Left or Top (`resized` false) or of Width or Height (true), and of
  // Visible; the site moves, sizes or shows the child.
  std::function<void(bool resized)> on_moved;
  std::function<void()> on_visible_changed;

 private:
  static bool owns(host::DispId id) { return id >= kLeft && id <= kTag; }
  host::Status put_place(const host::Variant& value, float& field, bool may_be_negative,
                         bool resized);

  host::DispatchPtr child_;
  std::function<host::DispatchPtr()> page_;
  framework::Geometry geometry_;
  bool visible_;
  std::string tag_;
};

}  // namespace win
