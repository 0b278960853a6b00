/*
 * Registers the page members of a language-indexed text. Most are bound to a field of the control,
 * while Text is worked out on each read from the project and the text key.
 */
#include "runtime/language_text_control.h"

#include <utility>

#include "host/user_control.h"

namespace runtime {

LanguageTextControl::LanguageTextControl(framework::Instruments& instruments,
                                         std::shared_ptr<const Project> project)
    : PlacedControl(kTypeName, instruments),
      project_(std::move(project)),
      font_(std::make_shared<framework::FontObject>(kTypeName, instruments)) {
  add_value_property("BackgroundColor", host::LanguageText::kBackgroundColor, background_color_);
  // The instance name is asked for on each read, so the font goes by the control's present name.
  add_property(
      "Font", host::member::kFont, [this] { return font_->as_property_of(instance_name()); },
      [this](const host::Variant& v) { return font_->take_from(v, kTypeName); });
  add_value_property("FontClass", kFontClass, font_class_);
  add_value_property("Alignment", kAlignment, alignment_, within<int32_t>(0, 5));
  add_value_property("TextKey", kTextKey, text_key_);
  add_read_only_property("Text", kText, [this] { return host::Variant(text()); });
}

}  // namespace runtime
