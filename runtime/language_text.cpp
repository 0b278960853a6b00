/*
 * Registers the page members of a control whose text comes from the project. Each property is a
 * pair of lambdas over the control's fields; a setter converts the value first and stores it only
 * on success, so a failed put leaves the old one. Text is not stored but asked of text() on each
 * read, and its setter refuses whatever it is given.
 */
#include "runtime/language_text.h"

#include <utility>

#include "host/user_control.h"

namespace runtime {

namespace {

host::Failure read_only(std::string source) {
  return {383, "Property is read-only", std::move(source)};
}

}  // namespace

LanguageTextControl::LanguageTextControl(platform::Instruments& instruments,
                                         std::shared_ptr<const Project> project)
    : PlacedControl(kTypeName, instruments),
      project_(std::move(project)),
      font_(std::make_shared<platform::FontObject>(kTypeName, instruments)) {
  add_property(
      "BackgroundColor", host::LanguageText::kBackgroundColor,
      [this] { return host::Variant(background_color_); },
      [this](const host::Variant& v) -> host::Status {
        auto colour = v.to_long();
        if (!colour) return colour.failure();
        background_color_ = colour.value();
        return {};
      });
  // The font is journaled under the control's present name, which the container sets
  // after creation.
  add_property(
      "Font", host::member::kFont,
      [this] {
        font_->set_instance_name(instance_name() + ".Font");
        return host::Variant(host::DispatchPtr(font_));
      },
      [this](const host::Variant& v) -> host::Status {
        // Copies name, size and bold into the control's own font instead of sharing the object, so
        // later changes to the font passed in do not reach this control.
        auto object = v.to_object();
        if (!object) return object.failure();
        auto other = std::dynamic_pointer_cast<platform::FontObject>(object.value());
        // An object of another class casts to null and is refused before font_ is touched.
        if (!other) return host::type_mismatch(kTypeName);
        font_->name = other->name;
        font_->size = other->size;
        font_->bold = other->bold;
        return {};
      });
  add_property(
      "FontClass", kFontClass, [this] { return host::Variant(font_class_); },
      [this](const host::Variant& v) -> host::Status {
        auto name = v.to_string();
        if (!name) return name.failure();
        font_class_ = name.value();
        return {};
      });
  add_property(
      "Alignment", kAlignment, [this] { return host::Variant(alignment_); },
      [this](const host::Variant& v) -> host::Status {
        auto value = v.to_long();
        if (!value) return value.failure();
        // Both ends are allowed: 0 and 5 are stored, -1 and 6 fail.
        if (value.value() < 0 || value.value() > 5) return invalid_property_value(kTypeName);
        alignment_ = value.value();
        return {};
      });
  add_property(
      "TextKey", kTextKey, [this] { return host::Variant(text_key_); },
      [this](const host::Variant& v) -> host::Status {
        auto key = v.to_string();
        if (!key) return key.failure();
        text_key_ = key.value();
        return {};
      });
  add_property(
      "Text", kText, [this] { return host::Variant(text()); },
      [](const host::Variant&) -> host::Status { return read_only(kTypeName); });
}

}  // namespace runtime
