#pragma once

#include <cstdint>

#include "host/dispatch.h"

namespace host {

// Members of the framework's own objects, with COM's standard dispatch identifiers where
// COM has one.
namespace member {
inline constexpr DispId kBackColor = -501;   // DISPID_BACKCOLOR
inline constexpr DispId kFont = -512;        // DISPID_FONT
inline constexpr DispId kForeColor = -513;   // DISPID_FORECOLOR
inline constexpr DispId kEnabled = -514;     // DISPID_ENABLED
inline constexpr DispId kHWnd = -515;        // DISPID_HWND
inline constexpr DispId kCaption = -518;     // DISPID_CAPTION
inline constexpr DispId kPicture = -523;     // DISPID_PICTURE
inline constexpr DispId kHeight = 0x60020001;
inline constexpr DispId kWidth = 0x60020002;
inline constexpr DispId kHDC = 0x60020003;
inline constexpr DispId kInterval = 0x60020004;
// The font object (StdFont) and the picture object (StdPicture).
inline constexpr DispId kFontName = 0;
inline constexpr DispId kFontSize = 2;
inline constexpr DispId kFontBold = 3;
inline constexpr DispId kPictureHandle = 0;
inline constexpr DispId kPictureType = 3;
inline constexpr DispId kPictureWidth = 4;
inline constexpr DispId kPictureHeight = 5;
}  // namespace member

// The control's own surface, as the framework holds it.
class UserControl {
 public:
  UserControl() = default;
  explicit UserControl(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  Status Height(float twips) { return put_property(object_, member::kHeight, {twips}); }
  Status Width(float twips) { return put_property(object_, member::kWidth, {twips}); }
  Status BackColor(int32_t colour) { return put_property(object_, member::kBackColor, {colour}); }
  // Sets the background picture; null clears it.
  Status Picture(DispatchPtr picture) {
    return put_property(object_, member::kPicture, {Variant(std::move(picture))});
  }
  Result<int32_t> hWnd() { return long_of(member::kHWnd); }
  Result<int32_t> hDC() { return long_of(member::kHDC); }

 private:
  Result<int32_t> long_of(DispId id) {
    return get_property(object_, id).and_then([](const Variant& v) { return v.to_long(); });
  }
  DispatchPtr object_;
};

// The framework's timer child: Interval in milliseconds, Enabled; each tick while enabled
// raises its Timer event.
class Timer {
 public:
  Timer() = default;
  explicit Timer(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  Status Enabled(bool on) { return put_property(object_, member::kEnabled, {on}); }

 private:
  DispatchPtr object_;
};

// The framework's text label child.
class Label {
 public:
  Label() = default;
  explicit Label(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  Status Caption(std::string text) {
    return put_property(object_, member::kCaption, {Variant(std::move(text))});
  }

 private:
  DispatchPtr object_;
};

}  // namespace host
