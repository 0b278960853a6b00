#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/font_object.h"
#include "host/language_text.h"
#include "runtime/placed_control.h"
#include "runtime/project.h"

namespace runtime {

// The runtime's language-indexed text. Members: BackgroundColor (17, Long), Font (a font
// object), FontClass (String), Alignment (0 to 5; others fail with 380), the geometry,
// TextKey (String, a design setting) and Text (read-only: the text of TextKey in the
// project's current language, the key itself when there is none).
class LanguageTextControl : public PlacedControl {
 public:
  static constexpr const char* kProgId = "VWSLanguageLib.VWSIndex";
  static constexpr const char* kClassId = "{748BB96D-3667-47AE-BA23-2EFFEB110CA2}";
  static constexpr const char* kTypeName = "VWSIndex";
  static constexpr host::DispId kFontClass = 0x60050001;
  static constexpr host::DispId kAlignment = 0x60050002;
  static constexpr host::DispId kTextKey = 0x60050003;
  static constexpr host::DispId kText = 0x60050004;
  static constexpr int32_t kDefaultBackground = 0xFFFFFF;

  // `project` gives the texts and the current language, read anew on every Text.
  LanguageTextControl(framework::Instruments& instruments, std::shared_ptr<const Project> project);

  int32_t background_color() const { return background_color_; }
  const framework::FontObject& font() const { return *font_; }
  const std::string& font_class() const { return font_class_; }
  int32_t alignment() const { return alignment_; }
  const std::string& text_key() const { return text_key_; }
  std::string text() const { return project_->text(text_key_); }

 private:
  std::shared_ptr<const Project> project_;
  std::shared_ptr<framework::FontObject> font_;
  int32_t background_color_ = kDefaultBackground;
  std::string font_class_;
  int32_t alignment_ = 0;
  std::string text_key_;
};

}  // namespace runtime
