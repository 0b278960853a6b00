#pragma once

#include <cstdint>
#include <string>

#include "framework/member_table_object.h"
#include "host/user_control.h"

namespace platform {

// The framework's user control object: the control's own surface, type name "UserControl".
// Members, with the identifiers of host/user_control.h: Height and Width (Single, twips;
// negative values fail with 380), BackColor (Long, 0x00BBGGRR or a system colour), Picture
// (Object; Nothing clears it; a value that is no object fails with 13), hWnd and hDC (Long,
// read-only: a put fails with 383).
// The container sets the size directly through set_size(), which journals nothing.
class UserControlObject : public framework::MemberTableObject {
 public:
  // The platform's default background: the system colour of button faces.
  static constexpr int32_t kSystemButtonFace = static_cast<int32_t>(0x8000000Fu);

  UserControlObject(framework::Instruments& instruments, int32_t window_handle, int32_t device_context)
      : framework::MemberTableObject("UserControl", "UserControl", instruments),
        window_handle_(window_handle),
        device_context_(device_context) {
    add_value_property("Height", host::member::kHeight, height_, not_negative());
    add_value_property("Width", host::member::kWidth, width_, not_negative());
    add_value_property("BackColor", host::member::kBackColor, back_color_);
    add_property(
        "Picture", host::member::kPicture, [this] { return host::Variant(picture_); },
        [this](const host::Variant& v) -> host::Status {
          if (!v.is_object()) return host::type_mismatch("UserControl");
          picture_ = v.to_object().value();
          return {};
        });
    add_read_only_property("hWnd", host::member::kHWnd,
                           [this] { return host::Variant(window_handle_); });
    add_read_only_property("hDC", host::member::kHDC,
                           [this] { return host::Variant(device_context_); });
  }

  float height() const { return height_; }
  float width() const { return width_; }
  int32_t back_color() const { return back_color_; }
  const host::DispatchPtr& picture() const { return picture_; }
  int32_t window_handle() const { return window_handle_; }
  int32_t device_context() const { return device_context_; }

  // The container's own sizing, in twips (both at least 0).
  void set_size(float width, float height) {
    width_ = width;
    height_ = height;
  }

 private:
  float height_ = 0;
  float width_ = 0;
  int32_t back_color_ = kSystemButtonFace;
  host::DispatchPtr picture_;
  int32_t window_handle_;
  int32_t device_context_;
};

}  // namespace platform
