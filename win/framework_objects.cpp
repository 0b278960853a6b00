/*
 * Implements the surface, timer and label objects as tables of properties, each a getter and a
 * setter registered in the constructor. A setter converts the value, checks its range, stores it
 * and only then acts on it: the surface and the label call their optional callbacks, while the
 * timer sets its window timer anew. A value that fails conversion or a range check leaves the
 * field as it was. The lambdas capture this, so an object must stay at its address once built.
 */
#include "win/framework_objects.h"

#include <olectl.h>

#include <cmath>

#include "win/com_text.h"

namespace win {

namespace {

host::Failure invalid_value(const char* source) {
  return {380, "Invalid property value", source};
}
// Serves as the setter of hWnd and hDC and refuses whatever value is put.
host::Status read_only(const host::Variant&) {
  return host::Failure{383, "Property is read-only", "UserControl"};
}

// The field is written only after the conversion succeeds, so a failed put keeps the old value.
host::Status put_long(const host::Variant& v, int32_t& field) {
  auto value = v.to_long();
  if (!value) return value.failure();
  field = value.value();
  return {};
}

// Rounds to the nearest pixel: at 15 twips per pixel, 1500 twips give 100 and 1508 give 101. A
// scale of 0 or less is replaced by 15, the value for 96 dpi (1440 twips an inch / 96), which also
// avoids dividing by zero.
int pixels(float twips, float twips_per_pixel) {
  return static_cast<int>(std::lround(twips / (twips_per_pixel > 0 ? twips_per_pixel : 15)));
}

}  // namespace

COLORREF colour_ref(int32_t colour) {
  COLORREF out = 0;
  // A colour that cannot be translated comes out as 0, which is black.
  if (FAILED(OleTranslateColor(static_cast<OLE_COLOR>(colour), nullptr, &out))) out = 0;
  return out;
}

// --- SurfaceObject ----------------------------------------------------------------------

SurfaceObject::SurfaceObject(framework::Instruments& instruments, std::function<HWND()> window,
                             std::function<HDC()> device_context)
    : MemberTableObject("UserControl", "UserControl", instruments),
      window_(std::move(window)),
      device_context_(std::move(device_context)) {
  add_property(
      "Height", host::member::kHeight, [this] { return host::Variant(height_); },
      [this](const host::Variant& v) { return put_twips(v, height_); });
  add_property(
      "Width", host::member::kWidth, [this] { return host::Variant(width_); },
      [this](const host::Variant& v) { return put_twips(v, width_); });
  add_property(
      "BackColor", host::member::kBackColor, [this] { return host::Variant(back_color_); },
      [this](const host::Variant& v) -> host::Status {
        // Kept from before the put, because on_look_changed runs after every successful put, even
        // of the same colour, while on_back_color_changed needs a real difference.
        const int32_t before = back_color_;
        HOST_TRY(put_long(v, back_color_));
        if (on_look_changed) on_look_changed();
        if (back_color_ != before && on_back_color_changed) on_back_color_changed();
        return {};
      });
  add_property(
      "Picture", host::member::kPicture, [this] { return host::Variant(picture_); },
      [this](const host::Variant& v) -> host::Status {
        if (!v.is_object()) return host::type_mismatch("UserControl");
        // The object can be taken out without a further check, since is_object was tested just
        // above.
        picture_ = v.to_object().value();
        if (on_look_changed) on_look_changed();
        return {};
      });
  // The window is asked for at each read, so the value follows the control's current window
  // instead of one kept from construction. The device context below works the same way.
  add_property(
      "hWnd", host::member::kHWnd,
      [this] { return host::Variant(static_cast<int32_t>(reinterpret_cast<intptr_t>(window_()))); },
      read_only);
  add_property(
      "hDC", host::member::kHDC,
      [this] {
        return host::Variant(static_cast<int32_t>(reinterpret_cast<intptr_t>(device_context_())));
      },
      read_only);
}

// Shared by Height and Width. Zero is accepted; -1 fails with 380 and keeps the old size. The
// field is stored before on_size_changed runs, so the callback reads the new size, and putting the
// same size again calls nothing.
host::Status SurfaceObject::put_twips(const host::Variant& v, float& field) {
  auto twips = v.to_single();
  if (!twips) return twips.failure();
  if (twips.value() < 0) return invalid_value("UserControl");
  const bool changed = field != twips.value();
  field = twips.value();
  if (changed && on_size_changed) on_size_changed();
  return {};
}

// --- TimerChild -------------------------------------------------------------------------

TimerChild::TimerChild(framework::Instruments& instruments, std::function<HWND()> window,
                       UINT_PTR timer_id)
    : MemberTableObject("Timer", "Timer", instruments),
      window_(std::move(window)),
      timer_id_(timer_id) {
  add_property(
      "Interval", host::member::kInterval, [this] { return host::Variant(interval_); },
      [this](const host::Variant& v) -> host::Status {
        auto ms = v.to_long();
        if (!ms) return ms.failure();
        // Both ends are allowed: 65535 is stored, 65536 fails with 380 and leaves the running
        // timer alone.
        if (ms.value() < 0 || ms.value() > 65535) return invalid_value("Timer");
        interval_ = ms.value();
        apply();
        return {};
      });
  add_property(
      "Enabled", host::member::kEnabled, [this] { return host::Variant(enabled_); },
      [this](const host::Variant& v) -> host::Status {
        auto on = v.to_bool();
        if (!on) return on.failure();
        enabled_ = on.value();
        apply();
        return {};
      });
}

// Calls window_() once more through stop(), so whatever that function uses must still exist when
// the timer child is destroyed.
TimerChild::~TimerChild() {
  stop();
}

// Brings the window timer in line with the properties by dropping the old one and starting afresh.
// Any successful put of Interval or Enabled therefore restarts the wait: putting 1000 again
// halfway through gives a full second from then. Without a window the values are kept but no timer
// is set.
void TimerChild::apply() {
  HWND window = window_();
  if (armed_ && window) KillTimer(window, timer_id_);
  armed_ = false;
  if (ticking() && window) {
    // With no callback given, SetTimer makes the window receive WM_TIMER. armed_ records whether
    // it succeeded, so KillTimer is called only for a timer that was set.
    armed_ = SetTimer(window, timer_id_, static_cast<UINT>(interval_), nullptr) != 0;
  }
}

// Leaves interval_ and enabled_ alone, so ticking() can still be true afterwards and a later put
// can arm the timer again.
void TimerChild::stop() {
  HWND window = window_();
  if (armed_ && window) KillTimer(window, timer_id_);
  armed_ = false;
}

void TimerChild::on_window_timer() {
  // KillTimer does not remove WM_TIMER messages already in the queue, hence the test of the
  // properties here.
  if (ticking()) raise("Timer");
}

// --- LabelChild -------------------------------------------------------------------------

LabelChild::LabelChild(framework::Instruments& instruments)
    : MemberTableObject("Label", "Label", instruments),
      font_(std::make_shared<framework::FontObject>("Label", instruments)) {
  add_property(
      "Caption", host::member::kCaption, [this] { return host::Variant(caption_); },
      [this](const host::Variant& v) -> host::Status {
        auto text = v.to_string();
        if (!text) return text.failure();
        caption_ = text.value();
        return changed();
      });
  add_property(
      "BackColor", host::member::kBackColor, [this] { return host::Variant(back_color_); },
      [this](const host::Variant& v) -> host::Status {
        HOST_TRY(put_long(v, back_color_));
        return changed();
      });
  add_property(
      "ForeColor", host::member::kForeColor, [this] { return host::Variant(fore_color_); },
      [this](const host::Variant& v) -> host::Status {
        HOST_TRY(put_long(v, fore_color_));
        return changed();
      });
  add_property(
      "Font", host::member::kFont,
      [this] {
        // Set at each read, because the label's own instance name can change after construction.
        font_->set_instance_name(instance_name() + ".Font");
        return host::Variant(host::DispatchPtr(font_));
      },
      [this](const host::Variant& v) -> host::Status {
        auto object = v.to_object();
        if (!object) return object.failure();
        // Nothing and objects of another class both give null here and fail as a type mismatch.
        auto other = std::dynamic_pointer_cast<framework::FontObject>(object.value());
        if (!other) return host::type_mismatch("Label");
        // The values are copied and font_ itself stays, so later changes to the other font do not
        // reach this label.
        font_->name = other->name;
        font_->size = other->size;
        font_->bold = other->bold;
        return changed();
      });
  add_property(
      "Alignment", kAlignment, [this] { return host::Variant(alignment_); },
      [this](const host::Variant& v) -> host::Status {
        auto value = v.to_long();
        if (!value) return value.failure();
        if (value.value() < 0 || value.value() > 2) return invalid_value("Label");
        alignment_ = value.value();
        return changed();
      });
  // One row for each position or size property, with a pointer to the field it reads and writes. A
  // Left of -150 is stored, while a Width of -150 fails with 380.
  struct Geometry {
    const char* name;
    host::DispId id;
    float LabelChild::*field;
    bool may_be_negative;
  };
  for (Geometry g : {Geometry{"Left", kLeft, &LabelChild::left_, true},
                     Geometry{"Top", kTop, &LabelChild::top_, true},
                     Geometry{"Width", host::member::kWidth, &LabelChild::width_, false},
                     Geometry{"Height", host::member::kHeight, &LabelChild::height_, false}}) {
    // The row is captured by value, since the loop variable is gone by the time the lambdas run.
    add_property(
        g.name, g.id, [this, g] { return host::Variant(this->*g.field); },
        [this, g](const host::Variant& v) -> host::Status {
          auto twips = v.to_single();
          if (!twips) return twips.failure();
          if (!g.may_be_negative && twips.value() < 0) return invalid_value("Label");
          this->*g.field = twips.value();
          return changed();
        });
  }
}

// Returns success in every case, so that setters can end with it.
host::Status LabelChild::changed() {
  if (on_look_changed) on_look_changed();
  return {};
}

void LabelChild::draw(HDC dc, float tpp_x, float tpp_y) const {
  // The right and bottom edges are rounded from their own positions, not from a rounded width or
  // height. At 15 twips per pixel, a label at 100 with width 100 spans pixels 7 to 13, and a
  // neighbour at 200 starts at 13, with no gap or overlap.
  RECT box{pixels(left_, tpp_x), pixels(top_, tpp_y), pixels(left_ + width_, tpp_x),
           pixels(top_ + height_, tpp_y)};
  HBRUSH brush = CreateSolidBrush(colour_ref(back_color_));
  FillRect(dc, &box, brush);
  DeleteObject(brush);
  // Points to pixels: 1 point is 20 twips.
  int height = -static_cast<int>(std::lround(font_->size * 20.0 / (tpp_y > 0 ? tpp_y : 15)));
  std::wstring face = wide(font_->name);
  // A negative height asks for the height of the characters, not of the whole cell: 12 points are
  // 240 twips, which at 15 twips per pixel give -16.
  HFONT font = CreateFontW(height, 0, 0, 0, font_->bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
  HGDIOBJ previous = SelectObject(dc, font);
  // Keeps the text from painting its own background over the box just filled.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour_ref(fore_color_));
  std::wstring text = wide(caption_);
  UINT align = alignment_ == 1 ? DT_RIGHT : alignment_ == 2 ? DT_CENTER : DT_LEFT;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, align | DT_WORDBREAK);
  // The font must be out of the device context before it is deleted.
  SelectObject(dc, previous);
  DeleteObject(font);
}

}  // namespace win
