#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/font_object.h"
#include "framework/member_table_object.h"
#include "host/user_control.h"

namespace win {

// The framework's own objects on Windows, with the members and dispatch identifiers that
// the page uses everywhere (host/user_control.h), each journaled like our other objects.

// The control's surface, type name "UserControl": Height and Width (Single, twips; negative
// fails with 380), BackColor (Long), Picture (Object; Nothing clears it), hWnd and hDC
// (Long, read-only, 383). A change of size or look is told to the control.
class SurfaceObject : public framework::MemberTableObject {
 public:
  static constexpr int32_t kSystemButtonFace = static_cast<int32_t>(0x8000000Fu);

  SurfaceObject(framework::Instruments& instruments, std::function<HWND()> window,
                std::function<HDC()> device_context);

  float height() const { return height_; }
  float width() const { return width_; }
  int32_t back_color() const { return back_color_; }
  const host::DispatchPtr& picture() const { return picture_; }
  // The container's own sizing, not journaled and not told back.
  void set_size(float width, float height) {
    width_ = width;
    height_ = height;
  }

  std::function<void()> on_size_changed;
  std::function<void()> on_look_changed;
  std::function<void()> on_back_color_changed;  // after on_look_changed

 private:
  host::Status put_twips(const host::Variant& v, float& field);

  std::function<HWND()> window_;
  std::function<HDC()> device_context_;
  float height_ = 0;
  float width_ = 0;
  int32_t back_color_ = kSystemButtonFace;
  host::DispatchPtr picture_;
};

// The timer child, type name "Timer": Interval (Long, 0 to 65535 ms) and Enabled
// (Boolean); it starts enabled with interval 0. While it is enabled with an interval above
// 0 it holds a window timer (SetTimer) on the control's window under `timer_id`, and each
// WM_TIMER of that id raises its "Timer" event.
class TimerChild : public framework::MemberTableObject {
 public:
  TimerChild(framework::Instruments& instruments, std::function<HWND()> window, UINT_PTR timer_id);
  ~TimerChild() override;

  bool ticking() const { return enabled_ && interval_ > 0; }
  // A WM_TIMER of our id: raises "Timer" when the timer is on (a late message after it was
  // switched off is dropped).
  void on_window_timer();
  void stop();

 private:
  void apply();

  std::function<HWND()> window_;
  UINT_PTR timer_id_;
  int32_t interval_ = 0;
  bool enabled_ = true;
  bool armed_ = false;
};

// The text label child, type name "Label": Caption, BackColor, ForeColor, Font (a font
// object journaled as "<name>.Font"), Alignment (0 left, 1 right, 2 centred), Left, Top,
// Width, Height (twips, relative to the page). It is drawn by the control after the page's
// paint handler. A change is told to the control.
class LabelChild : public framework::MemberTableObject {
 public:
  static constexpr host::DispId kAlignment = 0x60030001;
  static constexpr host::DispId kLeft = 0x60030002;
  static constexpr host::DispId kTop = 0x60030003;

  explicit LabelChild(framework::Instruments& instruments);

  // Draws the label on `dc`, at `twips_per_pixel_x/y` of the display.
  void draw(HDC dc, float twips_per_pixel_x, float twips_per_pixel_y) const;

  std::function<void()> on_look_changed;

 private:
  host::Status changed();

  std::shared_ptr<framework::FontObject> font_;
  std::string caption_;
  int32_t back_color_ = static_cast<int32_t>(0x8000000Fu);
  int32_t fore_color_ = static_cast<int32_t>(0x80000012u);
  int32_t alignment_ = 0;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// A colour of the page (0x00BBGGRR, or a system colour 0x800000nn) as a COLORREF.
COLORREF colour_ref(int32_t colour);

}  // namespace win
