#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/user_control.h"
#include "platform/font_object.h"
#include "platform/standin_object.h"

namespace platform {

// The framework's text label child, type name "Label". Members: Caption (String),
// BackColor and ForeColor (Long), Font (a FontObject, journaled as "<name>.Font"),
// Alignment (Long: 0 left, 1 right, 2 centred; others fail with 380), and Left, Top, Width,
// Height (Single, twips relative to the page; a negative width or height fails with 380).
class LabelObject : public StandInObject {
 public:
  static constexpr host::DispId kAlignment = 0x60030001;
  static constexpr host::DispId kLeft = 0x60030002;
  static constexpr host::DispId kTop = 0x60030003;
  // The platform's default colours: the system colours of button faces and their text.
  static constexpr int32_t kSystemButtonFace = static_cast<int32_t>(0x8000000Fu);
  static constexpr int32_t kSystemButtonText = static_cast<int32_t>(0x80000012u);

  explicit LabelObject(Instruments& instruments)
      : StandInObject("Label", "Label", instruments),
        font_(std::make_shared<FontObject>("Label", instruments)) {
    add_property(
        "Caption", host::member::kCaption, [this] { return host::Variant(caption_); },
        [this](const host::Variant& v) -> host::Status {
          auto text = v.to_string();
          if (!text) return text.failure();
          caption_ = text.value();
          return {};
        });
    add_property(
        "BackColor", host::member::kBackColor, [this] { return host::Variant(back_color_); },
        [this](const host::Variant& v) { return put_long(v, back_color_); });
    add_property(
        "ForeColor", host::member::kForeColor, [this] { return host::Variant(fore_color_); },
        [this](const host::Variant& v) { return put_long(v, fore_color_); });
    // The font is journaled under the label's present name, which the container sets after
    // creation.
    add_property(
        "Font", host::member::kFont,
        [this] {
          font_->set_instance_name(instance_name() + ".Font");
          return host::Variant(host::DispatchPtr(font_));
        },
        [this](const host::Variant& v) -> host::Status {
          auto object = v.to_object();
          if (!object) return object.failure();
          auto other = std::dynamic_pointer_cast<FontObject>(object.value());
          if (!other) return host::type_mismatch("Label");
          font_->name = other->name;
          font_->size = other->size;
          font_->bold = other->bold;
          return {};
        });
    add_property(
        "Alignment", kAlignment, [this] { return host::Variant(alignment_); },
        [this](const host::Variant& v) -> host::Status {
          auto value = v.to_long();
          if (!value) return value.failure();
          if (value.value() < 0 || value.value() > 2) return invalid_value();
          alignment_ = value.value();
          return {};
        });
    add_property(
        "Left", kLeft, [this] { return host::Variant(left_); },
        [this](const host::Variant& v) { return put_twips(v, left_, true); });
    add_property(
        "Top", kTop, [this] { return host::Variant(top_); },
        [this](const host::Variant& v) { return put_twips(v, top_, true); });
    add_property(
        "Width", host::member::kWidth, [this] { return host::Variant(width_); },
        [this](const host::Variant& v) { return put_twips(v, width_, false); });
    add_property(
        "Height", host::member::kHeight, [this] { return host::Variant(height_); },
        [this](const host::Variant& v) { return put_twips(v, height_, false); });
  }

  const std::string& caption() const { return caption_; }
  int32_t back_color() const { return back_color_; }
  int32_t fore_color() const { return fore_color_; }
  const FontObject& font() const { return *font_; }
  int32_t alignment() const { return alignment_; }
  float left() const { return left_; }
  float top() const { return top_; }
  float width() const { return width_; }
  float height() const { return height_; }

 private:
  static host::Failure invalid_value() { return {380, "Invalid property value", "Label"}; }
  static host::Status put_long(const host::Variant& v, int32_t& field) {
    auto value = v.to_long();
    if (!value) return value.failure();
    field = value.value();
    return {};
  }
  static host::Status put_twips(const host::Variant& v, float& field, bool may_be_negative) {
    auto twips = v.to_single();
    if (!twips) return twips.failure();
    if (!may_be_negative && twips.value() < 0) return invalid_value();
    field = twips.value();
    return {};
  }

  std::shared_ptr<FontObject> font_;
  std::string caption_;
  int32_t back_color_ = kSystemButtonFace;
  int32_t fore_color_ = kSystemButtonText;
  int32_t alignment_ = 0;
  float left_ = 0;
  float top_ = 0;
  float width_ = 0;
  float height_ = 0;
};

}  // namespace platform
