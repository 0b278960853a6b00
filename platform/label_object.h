#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/font_object.h"
#include "framework/member_table_object.h"
#include "host/user_control.h"

namespace platform {

// The framework's text label child, type name "Label". Members: Caption (String),
// BackColor and ForeColor (Long), Font (a FontObject, journaled as "<name>.Font"),
// Alignment (Long: 0 left, 1 right, 2 centred; others fail with 380), and Left, Top, Width,
// Height (Single, twips relative to the page; a negative width or height fails with 380).
class LabelObject : public framework::MemberTableObject {
 public:
  static constexpr host::DispId kAlignment = 0x60030001;
  static constexpr host::DispId kLeft = 0x60030002;
  static constexpr host::DispId kTop = 0x60030003;
  // The platform's default colours: the system colours of button faces and their text.
  static constexpr int32_t kSystemButtonFace = static_cast<int32_t>(0x8000000Fu);
  static constexpr int32_t kSystemButtonText = static_cast<int32_t>(0x80000012u);

  explicit LabelObject(framework::Instruments& instruments)
      : framework::MemberTableObject("Label", "Label", instruments),
        font_(std::make_shared<framework::FontObject>("Label", instruments)) {
    add_value_property("Caption", host::member::kCaption, caption_);
    add_value_property("BackColor", host::member::kBackColor, back_color_);
    add_value_property("ForeColor", host::member::kForeColor, fore_color_);
    add_property(
        "Font", host::member::kFont, [this] { return font_->as_property_of(instance_name()); },
        [this](const host::Variant& v) { return font_->take_from(v, type_name()); });
    add_value_property("Alignment", kAlignment, alignment_, within<int32_t>(0, 2));
    add_placement_properties(geometry_, {kLeft, kTop, host::member::kWidth, host::member::kHeight});
  }

  const std::string& caption() const { return caption_; }
  int32_t back_color() const { return back_color_; }
  int32_t fore_color() const { return fore_color_; }
  const framework::FontObject& font() const { return *font_; }
  int32_t alignment() const { return alignment_; }
  const framework::Geometry& geometry() const { return geometry_; }
  float left() const { return geometry_.left; }
  float top() const { return geometry_.top; }
  float width() const { return geometry_.width; }
  float height() const { return geometry_.height; }

 private:
  std::shared_ptr<framework::FontObject> font_;
  std::string caption_;
  int32_t back_color_ = kSystemButtonFace;
  int32_t fore_color_ = kSystemButtonText;
  int32_t alignment_ = 0;
  framework::Geometry geometry_;
};

}  // namespace platform
